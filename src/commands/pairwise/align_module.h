// The pairwise alignment command: aligns the two blocks of an alignment
// (entries 1..align_block and the entries after them) against each other by
// dynamic programming with linear gap penalties, merges them and reports
// its settings, the new length and the score.
#pragma once

#include "routines/pairwise/alnseq_routines.h"

namespace align_module {


// Aligns with the driver's settings (s.gap_diag is forwarded; only the
// variable-gap engine uses it) and the engine's overhang. An alignment
// without positions or entries is message 587; a block out of range is set
// to 1 (message 276). In the mode ALIGNMENT the blocks are only scored: the
// report gives the length and score of their alignment, and the alignment
// is left as it was (message 64). After a failure the alignment is as it
// was and nothing is reported.
void align(memory_alignment::alignment& aln, const alnseq_routines::settings& s, int overhang,
           const memory_libraries::libraries& libs, int& ierr);

}  // namespace align_module
