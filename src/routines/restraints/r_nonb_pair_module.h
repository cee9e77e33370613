// Non-bonded pair restraints: soft-sphere lower bounds, Lennard-Jones and
// Coulomb restraints on the atom pairs that are close in the model's current
// coordinates and not excluded as bonded neighbours (or, for the 1-4 kinds,
// only the 1-4 pairs).
#pragma once

#include <cstdint>

#include "korvanel.h"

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

namespace r_nonb_pair_module {

// flags: soft sphere, Lennard-Jones, Coulomb, 1-4 pairs only. Appends (and
// picks) the restraints of the pairs (i of the selection, j > i) closer
// than CONTACT_SHELL; pairs are found through a cell grid of the model's
// atoms. Rebuilds the model's excluded-pair table. Writes the settings block.
void r_nonb_pair(const bool (&flags)[4], bool intersegment, bool span_sign, memory_restraints::restraints& rsr,
                 const memory_state_optimizer::energy_selection& sel, memory_model::model& mdl,
                 const energy_data& edat, const memory_libraries::libraries& libs, int& ierr);

// Atoms i and j are closer than cut.
bool atdstf(int i, int j, const float* x, const float* y, const float* z, float cut);

}  // namespace r_nonb_pair_module
