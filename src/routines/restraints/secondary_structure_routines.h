// Secondary-structure restraints imposed on a model: an alpha helix over a
// residue range (main-chain binormal restraints of class "A" and the helix's
// hydrogen-bond and distance restraints), a beta strand (binormal
// restraints of class "B", "P" for proline) and the hydrogen-bond ladder of
// a beta sheet between two strands. Every restraint is appended and picked.
#pragma once

namespace memory_libraries {
struct libraries;
}
namespace memory_model {
struct model;
}

namespace secondary_structure_routines {

// Residues first..last (model residue indices, both within the model,
// message 890 otherwise; first > last makes nothing).
void r_alpha(int first, int last, memory_model::model& mdl, const memory_libraries::libraries& libs, int& ierr);
// Residues from first to last, upward or downward.
void r_strand(int first, int last, memory_model::model& mdl, const memory_libraries::libraries& libs, int& ierr);
// The ladder of |hbonds| hydrogen bonds (parallel for hbonds >= 1,
// antiparallel otherwise) from the N-O pair of atoms a and b; a pair that is
// not N and O is message 433 and an error; the ladder stops with message 890
// at a residue outside the model.
void r_sheet(int a, int b, int hbonds, memory_model::model& mdl, int& ierr);

}  // namespace secondary_structure_routines
