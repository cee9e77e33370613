// The sequence and profile feature of the multiple alignment command's
// position-position matrix, and the group profiles it compares: for two
// groups of entries (member lists of 1-based entry numbers) over their
// compacted rows, one score per pair of positions (feature(i, j), leading
// dimension npos1).
#pragma once

#include <cstdint>
#include <string_view>

#include "routines/malign/qalign_routines.h"

namespace qalign_seq_feature {

using qalign_routines::alignment;
using qalign_routines::libraries;
using qalign_routines::run_state;

// The feature by ALIGN_WHAT: BLOCK (weighted mean of the residue-residue
// scores of all residue pairs; with WEIGH_SEQUENCES position-based weights
// of each group, scaled to a mean of 1), ALIGNMENT (unweighted mean; the
// groups must make up the alignment, else message 235), LAST (the last
// members' pair), PROFILE with PSSM (correlation of the groups' profiles,
// optionally times the first members' score). PROFILE with MAT has no
// per-position tables to compare: message 976, ierr 1. READ_SEQ_FEATURE
// reads the feature from its file instead. The fixed-position offsets are
// added; WRITE_SEQ_FEATURE writes the feature to its file.
void rr_distance_matrix1_qa(run_state& run, const int* iseq1, int nseq1, const int* iseq2, int nseq2, int npos1,
                            int npos2, const alignment& aln, float* feature, const libraries& libs, int& ierr);

// The scoring types of the members over positions 1..npos of their rows:
// types[(p-1) + npos*m] for member m (0-based), the gap type for a gap.
void group_types(const alignment& aln, const int* members, int nmembers, int npos, const libraries& libs,
                 int32_t* types);

// Every type of the table (npos x nmembers) becomes its standard type;
// message 704 once when one changed.
void cleanprf(int32_t* types, int npos, int nmembers, const libraries& libs);

// The latest start (lo) and earliest end (hi) of the scored residues
// (types 1..bound-1) of the m columns of the table (npos rows); lo 0 when
// no column has a scored residue.
void fetch_bounds(const int32_t* types, int npos, int m, int bound, int& hi, int& lo);

// Position-specific weights of the group's members and the weighted
// frequencies F (npos x 21) and distinct scored types A (npos) of each
// position; gap is the gap type.
void get_seq_wght2(const int32_t* types, int nmembers, int npos, int gap, float* f, float* a);

// The log-odds profile (npos x 20, leading dimension npos) of a group from
// its type table: weighted frequencies mixed with the matrix's
// pseudo-counts in the ratio beta : (distinct types - 1), ln(Q / p) /
// lambda rounded. A position without a scored type has the row 0. Refused:
// lambda 0 (message 981), a background frequency that is not positive
// (978), a position with one type and beta 0 (700); the readers' errors.
void seq_profile_qa(const int32_t* types, int nmembers, int npos, float beta, float* profile,
                    std::string_view background_file, std::string_view rr_file, float lambda,
                    const libraries& libs, int& ierr);

}  // namespace qalign_seq_feature
