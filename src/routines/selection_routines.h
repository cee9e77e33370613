// Atom selections of a model: the index checks and masks, and the energy
// selection (the atoms whose terms the objective function evaluates).
// Atom numbers are 1-based over all atoms of the model, real and pseudo.
#pragma once

#include <cstdint>

namespace memory_model {
struct model;
}
namespace memory_state_optimizer {
struct energy_selection;
}

namespace selection_routines {

// The first of the n indices outside 1..(atoms with pseudo atoms): message
// 596 (the index, the atom count) under "selection_check", ierr 1.
void selection_check(const memory_model::model& mdl, const int* atoms, int n, int& ierr);
// mask(1..atoms with pseudo atoms) := false, then true for each listed
// atom, each index checked first (message 596 under "selection_set_picatm";
// the flags set so far stay).
void selection_set_picatm(const memory_model::model& mdl, const int* atoms, int n, int32_t* mask, int& ierr);
// Builds the energy selection from the listed atoms (duplicates counted
// once): the listed atoms and every pseudo atom with a selected defining
// atom, in ascending order in inds; npsdsel counts the pseudo atoms among
// them (the last entries of inds).
void new_energy_selection(const memory_model::model& mdl, const int* atoms, int n,
                          memory_state_optimizer::energy_selection& esel, int& ierr);
// Releases the arrays of the selection.
void free_energy_selection(memory_state_optimizer::energy_selection& esel);

}  // namespace selection_routines
