/*
 * Spreads one alignment entry's prediction over the others, reading straight from that entry,
 * which is never written itself.
 */
#include "commands/comparison/transfer_res_prop_module.h"

#include "memory/memory_alignment.h"
#include "routines/comparison/compare_routines.h"
#include "common/io_routines.h"

namespace transfer_res_prop_module {

void transfer_res_prop(memory_alignment::alignment& aln, int k, int& ierr) {
  ierr = 0;
  if (k < 1 || k > aln.nseq) {
    io_routines::wrtmsg(214, "transfer_res_prop", {.I = {k, 1, aln.nseq}});
    ierr = 1;
    return;
  }
  compare_routines::allocate_aln_predss(aln);
  for (int e = 1; e <= aln.nseq; ++e) {
    // With nseq 3 and k 2, entries 1 and 3 are filled from entry 2.
    if (e == k) continue;
    for (int p = 1; p <= aln.naln; ++p) {
      aln.iconf(p, e) = aln.iconf(p, k);
      aln.pred_ss(p, e).assign(aln.pred_ss(p, k));
    }
  }
}

}  // namespace transfer_res_prop_module
