/*
 * Fits the SAXS data sets of an energy data to a model: collect_data_sets gathers them into one
 * record, which fit_data_sets then works on.
 */
#include "commands/saxs/saxs_chifun_module.h"

#include "exported/log_routines.h"
#include "memory/memory_model.h"
#include "routines/saxs/saxs_routines.h"

namespace saxs_chifun_module {

void saxs_chifun(energy_data& edat, const memory_model::model& mdl, bool transfer_is, int& ierr) {
  ierr = 0;
  const int natm = mdl.cd.natm;
  saxs_routines::data_set_fit f;
  saxs_routines::collect_data_sets(edat, natm, "saxs_chifun", f, ierr);
  if (ierr != 0) return;
  saxs_routines::double_xyz c;
  if (transfer_is)
    log_routines::logout(" transfer_is = True - do not calculate I(s) again");
  else
    c.set(mdl.cd.x.data(), mdl.cd.y.data(), mdl.cd.z.data(), natm);
  // With transfer_is the coordinates were never copied, so x is passed as null and the profiles
  // already held are fitted.
  saxs_routines::fit_data_sets(f, transfer_is ? nullptr : c.x.data(), c.y.data(), c.z.data(), natm, "saxs_intens",
                               ierr);
}

}  // namespace saxs_chifun_module
