// The non-bonded pair list of a model's restraint set (npairs, iapairs):
// the choice of its builder at the evaluation set-up and its update before
// each evaluation, driven by the energy data's accumulated atomic shift.
#pragma once

#include "korvanel.h"

namespace memory_model {
struct model;
}
namespace memory_restraints {
struct restraints;
}
namespace memory_state_optimizer {
struct energy_selection;
}

namespace nonb_pairs_routines {

// The builder code 1..6 for a run: 6 (no list) for one selected atom with
// NONBONDED_SEL_ATOMS > 1 or none selected; for all natm atoms selected, 2
// (cell grid) when min(nres, maximum residue span) > NLOGN_USE and the
// contact shell is below 8.0, else 1 (residue windows); otherwise 4 when
// NONBONDED_SEL_ATOMS is 2, else 5.
int ipairtyp(int natm, int nsel, int nres, int max_span, int nlogn_use, int nonbonded_sel_atoms,
             float contact_shell);
// True when DYNAMIC_PAIRS is set and the accumulated shift exceeds
// UPDATE_DYNAMIC.
bool doupddyn(const energy_data& edat);
// Brings the list up to date: counts a kept list (n_pair_non_updates) when
// no rebuild is due. The builders of the list are not part of this build: a
// due rebuild fails with message 900.
void getpairs(energy_data& edat, int code, const float* x, const float* y, const float* z, int natm,
              const int* iresatm, const int* iatmr1, int nres, const memory_state_optimizer::energy_selection& esel,
              memory_restraints::restraints& rsr, memory_model::model& mdl, int& ierr);

}  // namespace nonb_pairs_routines
