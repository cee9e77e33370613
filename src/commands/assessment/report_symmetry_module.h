// The symmetry-breaking report: for every two entries of one segment of a
// model's symmetry record, the distance of their atoms in copy A and in
// copy B, written to the run log when the two differ by more than the
// cut-off, with the entries' weights and the pair's contribution
// wA wB (dA - dB)^2 to the symmetry term.
#pragma once

namespace memory_model {
struct model;
}
namespace memory_symmetry {
struct symmetry;
}

namespace report_symmetry_module {

// Writes the heading, then one row per reported pair, segment by segment,
// by first entry and then by second entry. A record whose atoms lie outside
// the model (message 960) or whose segments do not start at increasing
// entries within 1..natmsym (message 961) gets the heading only.
void report_symmetry(const memory_model::model& mdl, const memory_symmetry::symmetry& sym, float cutoff);

}  // namespace report_symmetry_module
