// The structural features of the multiple alignment command's
// position-position matrix: the distance between the two groups'
// frameworks after their superposition (feature 2), and the accessibility
// class, secondary-structure class and local-structure comparison of the
// residues aligned at the two positions (features 3 to 5). Groups are
// member lists (1-based entry numbers) over their compacted rows; the
// results are npos1 x npos2, leading dimension npos1. A pair of positions
// for which no residue pair has the data takes the mean of the pairs that
// have it, so that missing data makes two positions neither alike nor
// unlike.
#pragma once

#include <vector>

#include "routines/malign/qalign_routines.h"

namespace qalign_struct_feature {

using qalign_routines::alignment;
using qalign_routines::run_state;

// The framework of a group over positions 1..npos: the mean of the
// representative atoms (idsta1) of the members whose structure is present
// and that have a residue there; x = -999.0 (and y = z = 0.0) where none.
struct framework {
  std::vector<float> x, y, z;
  std::vector<int> count;
};
void mkfrw2(const alignment& aln, const int* members, int nmembers, int npos, framework& f);

// index[p-1] = p where x[p-1] is defined, else 0 (p = 1..n).
void get_idsta(const float* x, int n, int* index);

// The first k in first..last with list[k-1] == value; 0 when none.
int ifind(int value, const int* list, int first, int last);

// Distances between the framework points (20 - 20/(5 d^2 + 1) with trf);
// pairs with an undefined point take the mean of the others.
void dst_matrix(float* m, const framework& f1, int npos1, const framework& f2, int npos2, bool trf);

// Feature 2. With FIT group 2's framework is superposed on group 1's over
// the pairs the given alignment (ialn_ini) makes of the groups' first
// members, with IMPROVE_ALIGNMENT refined by realignment on the distances
// until the superposition settles (message 318 per pass, at most 40), and
// every atom of group 2's structures is moved by the result. The alignment
// and the work arrays grow when a realignment is longer than the capacity.
// Too few pairs to superpose: message 296, ierr 1, nothing moved.
void rr_distance_matrix2(run_state& run, float* feature, const int* iseq1, int nseq1, const int* iseq2, int nseq2,
                         int npos1, int npos2, alignment& aln, int& ierr);

// Accessibility class: 1 below 15.0, 2 below 30.0, else 3.
int access_class(float acc);

// Feature 3 (accessibility classes; values within 5.0 are alike; a residue
// without a defined value takes no part), feature 4 (secondary-structure
// classes) and feature 5 (distance RMS deviation over the residue pairs of
// a window of half-width w, counting only residue pairs with a usable
// window pair).
void rr_distance_matrix3(float* feature, const int* iseq1, int nseq1, const int* iseq2, int nseq2, int npos1,
                         int npos2, const alignment& aln);
void rr_distance_matrix4(float* feature, const int* iseq1, int nseq1, const int* iseq2, int nseq2, int npos1,
                         int npos2, const alignment& aln);
void rr_distance_matrix5(float* feature, const int* iseq1, int nseq1, const int* iseq2, int nseq2, int npos1,
                         int npos2, const alignment& aln, int w);

}  // namespace qalign_struct_feature
