/*
 * Zeroes the counts and, if allocated, the whole ialn table, and releases three per-entry arrays
 * so that no old values reach later entries.
 */
#include "commands/alignment/alignment_clear_module.h"

#include <algorithm>

#include "memory/memory_alignment.h"

namespace alignment_clear_module {

void alignment_clear(memory_alignment::alignment& aln) {
  aln.naln = 0;
  if (aln.ialn.allocated()) std::fill(aln.ialn.data(), aln.ialn.data() + aln.ialn.size(), 0);
  aln.nseq = 0;
  aln.ncomment = 0;
  aln.fix_position.release();
  aln.iconf.release();
  aln.pred_ss.release();
}

}  // namespace alignment_clear_module
