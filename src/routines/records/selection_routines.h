// Atom selections of a model: the index checks and masks, the energy
// selection (the atoms whose terms the objective function evaluates) and the
// numbering of atoms by the rigid body that holds them. Atom numbers are
// 1-based over all atoms of the model, real and pseudo. The optimize
// selection (the free atoms and the rigid bodies an optimizer moves) is
// state_routines'.
#pragma once

#include <cstdint>
#include <vector>

namespace memory_model {
struct model;
}
namespace memory_state_optimizer {
struct energy_selection;
}
namespace memory_rigid_body {
struct rigid_body;
}

namespace selection_routines {

// The first of the n indices outside 1..(atoms with pseudo atoms): message
// 596 (the index, the atom count) under "selection_check", ierr 1.
void selection_check(const memory_model::model& mdl, const int* atoms, int n, int& ierr);
// mask(1..atoms with pseudo atoms) := false, then true for each listed
// atom, each index checked first (message 596 under "selection_set_picatm";
// the flags set so far stay).
void selection_set_picatm(const memory_model::model& mdl, const int* atoms, int n, int32_t* mask, int& ierr);
// mask(1..residues) := false, then true for the residue of each listed atom,
// each index checked first (message 596 under "selection_set_picres"; the
// residues marked so far stay marked).
void selection_set_picres(const memory_model::model& mdl, const int* atoms, int n, int32_t* mask, int& ierr);
// Flags (1..nres, index r at [r - 1]) of the residues that hold one of the
// atoms; an index outside 1..(atoms with pseudo atoms) is an error line under
// "selection_get_picres" (type 10, the slot filled), ierr 1 and no flags.
std::vector<int32_t> selection_get_picres(const memory_model::model& mdl, const int* atoms, int n, int& ierr);
// Builds the energy selection from the listed atoms (duplicates counted
// once): the listed atoms and every pseudo atom with a selected defining
// atom, in ascending order in inds; npsdsel counts the pseudo atoms among
// them (the last entries of inds).
void new_energy_selection(const memory_model::model& mdl, const int* atoms, int n,
                          memory_state_optimizer::energy_selection& esel, int& ierr);
// Releases the arrays of the selection.
void free_energy_selection(memory_state_optimizer::energy_selection& esel);

// The number (1, 2, ... in list order, moved or not) of the rigid body that
// holds each atom: cls[0..n) := 0, then the body's number for each of its
// atoms; the later body wins. An atom outside 1..n: message 693 (the atom,
// n), ierr 1; the classes so far stay.
void rigid_body_classify_atoms(const memory_rigid_body::rigid_body* first, int32_t* cls, int n, int& ierr);

}  // namespace selection_routines
