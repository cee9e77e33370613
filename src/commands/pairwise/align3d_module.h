// The structure-structure alignment command: aligns the two entries of a
// two-entry alignment whose entries carry template structures by
// alternating least-squares superposition of the second structure on the
// first (over the fit atoms of the aligned residue pairs) and dynamic
// programming on the distances between the fit atoms of every residue pair
// (linear gap penalties, lower distances better), until the superposition
// settles. Optionally three more passes start from ungapped alignments and
// the alignment that aligns the most residues is kept. Reports the result
// and builds the framework (the average of the two superposed structures)
// in entry slot 3.
#pragma once

#include <string_view>

#include "korvanel.h"

namespace memory_alignment {
struct alignment;
}
namespace memory_libraries {
struct libraries;
}

namespace align3d_module {

struct align3d_options {
  int diagonal = 99999;
  int overhang = 0;
  bool local_alignment = false;
  float matrix_offset = 0.0f;
  float gap_penalties_3d[2] = {0.0f, 0.0f};  // introduction, extension
  bool fit = true;
  std::string_view fit_atoms = "CA";
  bool align3d_trf = false;  // transformed distances 20 - 20/(5 d^2 + 1)
  std::string_view output = "SHORT";
  bool extra_starts = false;
};

// The superposition leaves structure 2's coordinates moved onto structure
// 1 and each structure's idsta1 holding its fit atoms. A failure leaves the
// alignment's positions as they were (structure 2 as the last successful
// superposition left it). With fit false the given alignment is only
// superposed and assessed (message 320) and its score is reported as 0.
void align3d(memory_alignment::alignment& aln, const io_data& io, const align3d_options& o,
             memory_libraries::libraries& libs, int& ierr);

}  // namespace align3d_module
