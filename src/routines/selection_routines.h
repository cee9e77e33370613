// Energy selections: the atoms of a model whose energy terms an evaluation
// computes, built from a list of 1-based atom numbers (real atoms 1..natm,
// pseudo atoms after them). A pseudo atom is selected with the first of its
// defining atoms that is.
#pragma once

#include <cstdint>

#include "memory/include/garray.h"

namespace memory_model {
struct model;
}
namespace memory_state_optimizer {
struct energy_selection;
}

namespace selection_routines {

// Every one of the n atom numbers must lie in 1 .. the model's count of all
// atoms: at the first that does not, message 596 (the number, that count)
// under "selection_check" and ierr 1.
void selection_check(const memory_model::model& mdl, const int32_t* inds, int n, int& ierr);
// Clears the per-atom flags picatm (1 .. count of all atoms) and sets those
// of the n atoms; a bad number is message 596 under "selection_set_picatm"
// and ierr 1 (flags set before it stay).
void selection_set_picatm(const memory_model::model& mdl, const int32_t* inds, int n,
                          kor::garray<int32_t, 1>& picatm, int& ierr);
// Builds the selection from the n atoms (duplicates counted once) and the
// pseudo atoms built on them. The record must hold no arrays (a new or freed
// one). On failure it holds none and its counts are 0.
void new_energy_selection(const memory_model::model& mdl, const int32_t* inds, int n,
                          memory_state_optimizer::energy_selection& sel, int& ierr);
// Releases the selection's arrays; safe on a record that holds none.
void free_energy_selection(memory_state_optimizer::energy_selection& sel);

}  // namespace selection_routines
