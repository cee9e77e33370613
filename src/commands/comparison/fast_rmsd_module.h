// The RMS deviation of the main-chain atoms (CA, C, N, O) of models after
// their optimal superposition, in closed form: from the singular values of
// the 3 x 3 correlation matrix of the centred coordinates (the eigenvalues
// of R R^T by the trigonometric solution of its characteristic cubic), the
// smallest taken with the sign of det R, so that the superposition is a
// proper rotation. No rotation is computed and no model is changed.
#pragma once

namespace memory_model {
struct model;
}

namespace fast_rmsd_module {

// Compares models[1..n-1] with models[0], residue by residue and atom by
// name; deviation receives the last pair's deviation (unchanged when a
// pair fails, or with n < 2) and one log line per pair holds it and the
// RMS deviation as the models stand. Models of different residue counts:
// message 697; without residues: 160; a residue without one of the four
// atoms, or with one undefined: 696 (residue, model); a deviation that is
// not a finite number: 161 (model). Each with ierr 1.
void fast_rmsd(const memory_model::model* const* models, int n, float& deviation, int& ierr);

}  // namespace fast_rmsd_module
