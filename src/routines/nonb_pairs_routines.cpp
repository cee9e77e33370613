/*
 * Chooses the builder of the non-bonded pair list and decides, ahead of an evaluation, whether the
 * present list still serves. getpairs asks doupddyn first, and keeping the list costs only one
 * increment of a counter in the energy data.
 */
#include "routines/nonb_pairs_routines.h"

#include <algorithm>

#include "routines/io_routines.h"

namespace nonb_pairs_routines {

namespace {
// Evaluation counter of the kept lists (the third of the energy data).
constexpr int kNonUpdates = 2;
}  // namespace

int ipairtyp(int natm, int nsel, int nres, int max_span, int nlogn_use, int nonbonded_sel_atoms,
             float contact_shell) {
  if (nsel == 1 && nonbonded_sel_atoms > 1) return 6;
  if (nsel == 0) return 6;
  // Must precede the plain all-atom test below, which would otherwise take this case: nres 300,
  // max_span 150, nlogn_use 100 and contact_shell 6.0 give 2.
  if (nsel == natm && std::min(nres, max_span) > nlogn_use && contact_shell < 8.0f) return 2;
  if (nsel == natm) return 1;
  if (nonbonded_sel_atoms == 2) return 4;
  return 5;
}

bool doupddyn(const energy_data& edat) { return edat.dynamic_pairs && edat.max_shift > edat.update_dynamic; }

void getpairs(energy_data& edat, int /*code*/, const float*, const float*, const float*, int, const int*, const int*, int,
              const memory_state_optimizer::energy_selection&, memory_restraints::restraints&, memory_model::model&,
              int& ierr) {
  ierr = 0;
  if (!doupddyn(edat)) {
    edat.counters[kNonUpdates] += 1;
    return;
  }
  io_routines::wrtmsg(900, "getpairs", {.S = {"non-bonded pair list"}});
  ierr = 1;
}

}  // namespace nonb_pairs_routines
