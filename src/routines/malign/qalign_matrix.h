// The position-position matrix of two groups of the multiple alignment
// command: the groups' rows compacted to the positions where the group has
// a residue, then the weighted sum of the sequence, superposition,
// accessibility, secondary-structure and local-structure features and of a
// matrix read from a file, with the gap correction, the matrix log and the
// matrix file.
#pragma once

#include <string_view>

#include "routines/malign/qalign_routines.h"

namespace qalign_matrix {

using qalign_routines::alignment;
using qalign_routines::libraries;
using qalign_routines::run_state;

// Fills run.work.rrdist(1..npos1, 1..npos2) (0.0 elsewhere) for the groups
// iseq1 (nseq1 members) and iseq2; npos1 and npos2 receive the groups'
// compacted lengths. normalise: NORMALIZE_PP_SCORES (the initial tree
// passes false). A group without any residue is message 979, ierr 1; a
// matrix file whose counts are not the groups' lengths message 62.
void rr_distance_matrix(run_state& run, const int* iseq1, int nseq1, const int* iseq2, int nseq2, int& npos1,
                        int& npos2, alignment& aln, bool normalise, const libraries& libs, int& ierr);

// The position-position matrix file into m (capacity maxrow x maxcol,
// leading dimension maxrow); nrow and ncol receive its counts.
void read_external_matrix(float* m, int& nrow, int& ncol, int maxrow, int maxcol, std::string_view file, int& ierr);

}  // namespace qalign_matrix
