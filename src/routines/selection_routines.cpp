// Energy selections.
#include "routines/selection_routines.h"

#include <algorithm>

#include "memory/memory_array.h"
#include "memory/memory_model.h"
#include "memory/memory_state_optimizer.h"
#include "routines/io_routines.h"

namespace selection_routines {

using io_routines::wrtmsg;

namespace {
// Accepts 1..natmall, which keeps flags[a - 1] in selection_set_picatm inside the mask; on failure
// the message carries the index and the limit.
bool check_one(const memory_model::model& mdl, int a, std::string_view routine, int& ierr) {
  if (a >= 1 && a <= mdl.cd.natmall) return true;
  wrtmsg(596, routine, {.I = {a, mdl.cd.natmall}});
  ierr = 1;
  return false;
}
}  // namespace

void selection_check(const memory_model::model& mdl, const int32_t* inds, int n, int& ierr) {
  ierr = 0;
  for (int k = 0; k < n; ++k)
    if (!check_one(mdl, inds[k], "selection_check", ierr)) return;
}

void selection_set_picatm(const memory_model::model& mdl, const int32_t* inds, int n,
                          kor::garray<int32_t, 1>& picatm, int& ierr) {
  ierr = 0;
  const int all = mdl.cd.natmall;
  int32_t* flags = picatm.data();
  for (int a = 0; a < all; ++a) flags[a] = 0;
  for (int k = 0; k < n; ++k) {
    if (!check_one(mdl, inds[k], "selection_set_picatm", ierr)) return;
    flags[inds[k] - 1] = 1;
  }
}

void new_energy_selection(const memory_model::model& mdl, const int32_t* inds, int n,
                          memory_state_optimizer::energy_selection& sel, int& ierr) {
  ierr = 0;
  sel.natm = 0;
  sel.npsd = 0;
  const int all = mdl.cd.natmall;
  // One element is allocated even for a model without atoms.
  memory_array::alloc1int(sel.picatm, 1, std::max(all, 1), false, "new_energy_selection", "picatm");
  selection_set_picatm(mdl, inds, n, sel.picatm, ierr);
  if (ierr != 0) {
    // The counts are still 0 here and inds has not been allocated by this call, so a failed
    // selection holds no mask.
    sel.picatm.release();
    return;
  }
  const auto& psd = mdl.psd;
  const int natm = mdl.cd.natm;
  // Pseudo atom i has the atom number natm + i: with natm 100 the second one is atom 102. The
  // bound on all keeps the write below inside picatm.
  for (int i = 1; i <= psd.npsd && natm + i <= all; ++i) {
    const int first = psd.ipsd(i);
    for (int k = 0; k < psd.npsdef(i); ++k) {
      const int a = psd.indpsd(first + k);
      if (a >= 1 && a <= all && sel.picatm(a)) {
        sel.picatm(natm + i) = 1;
        sel.npsd += 1;
        // One selected defining atom is enough, and leaving here counts the pseudo atom once.
        break;
      }
    }
  }
  // Duplicates share one flag, so n + npsd bounds the number of atoms.
  memory_array::alloc1int(sel.inds, 1, std::max(n + psd.npsd, 1), false, "new_energy_selection", "inds");
  // Scanning the mask upwards sorts the list: input 5, 2, 5 gives 2, 5 when no pseudo atom joins.
  for (int a = 1; a <= all; ++a) {
    if (!sel.picatm(a)) continue;
    sel.natm += 1;
    sel.inds(sel.natm) = a;
  }
}

void free_energy_selection(memory_state_optimizer::energy_selection& sel) {
  sel.inds.release();
  sel.picatm.release();
}

}  // namespace selection_routines
