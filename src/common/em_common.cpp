/*
 * Defines the shared fitting state and its release, which can be called repeatedly.
 */
#include "common/em_common.h"

#include <glib.h>

em_common_t em_common;

void em_common_t::release_tables() {
  for (int s = pdb.lb(1); pdb.allocated() && s <= pdb.ub(1); ++s) {
    // em_structure has no destructor, so releasing pdb first would leak these names.
    g_free(pdb(s).filename);
    pdb(s).filename = nullptr;
  }
  pdb.release();
  prot.release();
  nsatom.release();
  insatom.release();
  best_model_x.release();
  best_model_y.release();
  best_model_z.release();
  rank.release();
  best_ccf.release();
  gridprot.release();
  newgridprot.release();
  setup_map = nullptr;
  setup_model = nullptr;
  setup_natm = 0;
}
