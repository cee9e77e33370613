// Template-derived distance restraints: for atom pairs of two selections,
// the distances between the equivalent atoms of every aligned template
// become the modes of one restraint (a Gaussian for one template, a
// multiple Gaussian otherwise), weighted by template similarity, with
// widths from the restraint-width model.
#pragma once

#include <cstdint>
#include <string_view>

#include "korvanel.h"

namespace memory_alignment {
struct alignment;
}
namespace memory_libraries {
struct libraries;
}
namespace memory_model {
struct model;
}
namespace memory_restraints {
struct restraints;
}
namespace memory_state_optimizer {
struct energy_selection;
}

namespace r_distance_module {

struct settings {
  int group = 9;            // header word 4 of the new restraints
  bool local = false;       // weights from local similarity, else identity
  int width_model = 1;      // restraint-width model 1..7
  float cutoff = 0.0f;      // some template distance at most this (A)
  float threshold = 0.0f;   // mode weight threshold of the compression
  bool spline = false;      // multi-modal restraints become splines
  bool span_sign = false;   // signed residue separation
  int spline_min_points = 0;
  float spline_spacing = 0.0f;
  float spline_width = 0.0f;
  float width_offsets[2] = {0.0f, 1.0f};
  float gap_coefs[3] = {0.0f, 0.0f, 0.0f};
  int maxresf = 0;
};

// Appends the restraints (unpicked) for the pairs (a of sel2, b of sel3),
// a != b, whose residue separation lies in the set's residue span range, not
// in the model's excluded-pair table, and whose distance in some template
// is at most the cut-off. The templates (entries 1..nseq-1) must have their
// structures, neighbours, accessibilities and the identity fractions.
// Candidate pairs come from a cell grid of each template, so the cost grows
// with the close pairs, not the square of the atoms.
void r_distance(const settings& s, const memory_state_optimizer::energy_selection& sel2,
                const memory_state_optimizer::energy_selection& sel3, memory_alignment::alignment& aln,
                memory_model::model& mdl, memory_restraints::restraints& rsr, energy_data& edat,
                const memory_libraries::libraries& libs, int& ierr);

// The position (1-based) among the template residue's names of the atom
// equivalent to the model atom's name, or 0 (same type or an unknown type:
// the same name; two different standard types: through the equivalence
// table, searched in the list of the lower type code and mapped to the
// template's residue type in both directions).
int ieqvatm(std::string_view name, int model_type, int template_type, const char* names, int count,
            const memory_libraries::libraries& libs);

// The local similarity of residues r1 and r2 of template t: the energy
// data's pair callback, or the mean of the two one-residue similarities.
float distance_simloc(const memory_alignment::alignment& aln, int r1, int r2, int t,
                      const memory_libraries::libraries& libs, energy_data& edat, int& ierr);

}  // namespace r_distance_module
