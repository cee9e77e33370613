// Superposition of one model (MODEL2) on another (MODEL) by least squares
// over equivalent atoms: the picked atoms of MODEL's residues paired by
// name with the atoms of the MODEL2 residues aligned with them, after the
// symmetric side-chain atoms of chosen residue types have been exchanged in
// MODEL2 where that brings it closer to MODEL; optionally refined on the
// pairs within a distance cut-off. MODEL2 is moved; MODEL never changes.
#pragma once

#include <cstdint>
#include <string_view>

namespace memory_alignment {
struct alignment;
}
namespace memory_libraries {
struct libraries;
}
namespace memory_model {
struct model;
}

namespace superpose_module {

// What one superposition hands back. rotation (column-major, as every
// superposition of fit_routines) and translation are the whole transform
// from MODEL2's position before the call to its position after it:
// x_after = R * x_before + t (the identity without a fit). rms_before is
// measured before any fit, the other figures after the last one.
struct superposition {
  float rms_before = 0.0f;
  float rms_after = 0.0f;
  float drms = 0.0f;
  float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  float translation[3] = {0, 0, 0};
  int n_equiv_pos = 0;   // equivalent atom pairs
  int n_equiv_dist = 0;  // n_equiv_pos (n_equiv_pos - 1) / 2
  int n_cut_pos = 0;     // pairs within the distance cut-off
  int n_cut_dist = 0;    // distances within the cut-off
  float cut_rms = 0.0f;
  float cut_drms = 0.0f;
};

// The settings of one superposition.
struct settings {
  const int32_t* picked = nullptr;  // per MODEL atom (index a at [a-1]), nonzero: may pair
  int n_selected = 0;               // number of picked atoms (reported)
  std::string_view swap_residue_types;  // one-letter codes; blank: no exchanges
  std::string_view anchor_atom;         // blank: every aligned residue pair counts
  float anchor_distance = 0.0f;
  bool refine_equivalences = false;
  bool do_superposition = true;
  bool local_substructures = false;
  float distance_cutoff = 3.5f;
};

// Superposes MODEL2 on MODEL through the alignment (entry 1 MODEL, entry 2
// MODEL2) when it has positions, else residue i with residue i up to the
// smaller residue count (the atom names compared first, messages 245 and
// 246). A given alignment of fewer than two entries: message 844, ierr 1;
// an entry whose residue count is not its model's: message 340, ierr 1;
// nothing moved and result untouched in both cases. Writes the report to
// the run log and fills result.
void superpose(const memory_alignment::alignment& aln, const memory_model::model& mdl, memory_model::model& mdl2,
               const settings& set, const memory_libraries::libraries& libs, superposition& result, int& ierr);

}  // namespace superpose_module
