// Unpicking restraints by their atoms.
#include "commands/restraints/unpick_restraints_module.h"

#include <algorithm>

#include "memory/memory_restraints.h"
#include "common/io_routines.h"
#include "routines/restraints/restraint_routines.h"

namespace unpick_restraints_module {

void unpick_restraints(memory_restraints::restraints& rsr, const int32_t* atoms, int n, bool compact) {
  int32_t* list = rsr.indcsr.data();
  for (int j = 0; j < rsr.nselcsr; ++j) {
    const int r = list[j];
    if (r <= 0) continue;
    const int m = rsr.itcsr(rsr.ispec(r) + 4);
    if (m != n) continue;
    const int32_t* a = rsr.indatm.data() + (rsr.iatm(r) - 1);
    bool all = true;
    // With equal counts, finding each given atom among the restraint's atoms makes the match
    // independent of order: 5 9 also unpicks 9 5.
    for (int k = 0; k < n && all; ++k) all = std::find(a, a + m, atoms[k]) != a + m;
    if (all) list[j] = 0;
  }
  // Without compacting, the zeroed entries stay in the list and nselcsr is unchanged, so the
  // caller must skip or remove them; no message is written.
  if (!compact) return;
  const int before = rsr.nselcsr;
  restraint_routines::rmrsrs(list, rsr.nselcsr);
  io_routines::wrtmsg(441, "unpick_restraints", {.I = {before - rsr.nselcsr}});
}

}  // namespace unpick_restraints_module
