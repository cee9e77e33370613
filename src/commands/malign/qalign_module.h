// The multiple alignment command: aligns groups of an alignment's entries
// two at a time by dynamic programming on their weighted position-position
// matrix (routines/malign/qalign_matrix), in one pairwise step between two
// blocks, progressively (every entry added in turn to the first), or along
// a guide tree clustered from the entries' pairwise alignments or from a
// distance matrix file; then lists the result, superposes and writes the
// template structures and reports the quality of the alignment.
#pragma once

#include <cstdint>
#include <string_view>

#include "korvanel.h"
#include "routines/malign/qalign_routines.h"

namespace qalign_module {

using qalign_routines::alignment;
using qalign_routines::libraries;
using qalign_routines::qalign_settings;
using qalign_routines::run_state;

struct qalign_result {
  float alignment_score = 0.0f;  // the score of the last dynamic programming
  float quality_score = 0.0f;    // percentage of structurally equivalent pairs (OUTPUT QUALITY)
};

// The command. ierr 0 on success; the failing step's message otherwise.
void qalign(alignment& aln, const io_data& io, libraries& libs, const qalign_settings& set,
            qalign_result& res, int& ierr);

// Removes the positions where entries first..last (1-based) have only gap
// letters or blanks, from their rows of ialn and caln; nothing happens for
// an entry range outside 1..nseq.
void rmempty_qa(alignment& aln, int first, int last, const libraries& libs);

// Inserts a gap position into the members' rows (and, for k > 0, a row of
// -1.0 into columns 1..k of prof) at every merged position i = 1..n whose
// flag is 0; the group's length npos must reach n, else message 247, ierr 1.
void disperse3(const int32_t* flags, int n, int32_t* ialn, int npos, int maxaln, const int* members, int m,
               float* prof, int ldprof, int k, int& ierr);

// Superposes every entry's template structure on entry 1's through the
// alignment (fit on the representative atoms, all of them), entry by
// entry; an entry without a structure is left out. Fewer than three pairs:
// message 296, ierr 1, the later entries not moved.
void fit_structures_on_first(alignment& aln, bool fit, float rms_cutoff, int& ierr);

}  // namespace qalign_module
