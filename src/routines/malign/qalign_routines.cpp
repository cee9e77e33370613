/*
 * Supplies the steps that the multiple alignment command shares: sizing its work arrays,
 * compacting a group's rows, scaling and summing feature matrices, and running the dynamic
 * programming. Matrices passed as raw pointers are column-major with 1-based indices turned into
 * offsets by at(), so the leading dimension given must match the storage. Several helpers work in
 * place, among them rm3empty_as on the alignment and normalize_matrix on the feature handed to
 * update_rrdist.
 */
#include "routines/malign/qalign_routines.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "exported/no_memory.h"
#include "memory/alloc_routines.h"
#include "memory/memory_alignment.h"
#include "routines/pairwise/dynprog_routines.h"

namespace qalign_routines {

namespace {
constexpr std::string_view kAlloc = "qalign_alloc";

// The column product is formed in 64 bits, so a large table does not overflow int.
inline int64_t at(int p, int k, int ld) { return (p - 1) + static_cast<int64_t>(ld) * (k - 1); }
}  // namespace

void qalign_alloc(const alignment& aln, work_arrays& w) {
  const int a = aln.maxaln;
  // An allocated gap table is left alone, since cover_gapdst may already have grown it beyond this
  // starting size.
  if (!w.gapdst.allocated()) w.gapdst.resize({0, 0}, {1, 1}, true, kAlloc, "gapdst");
  w.idisp.resize({1, 1}, {a, 2}, true, kAlloc, "idisp");
}

void cover_gapdst(work_arrays& w, int n) {
  // Bounds run from 0 to n + 1, so 50 positions need an upper bound of 51. The table grows here
  // but does not shrink.
  if (w.gapdst.allocated() && w.gapdst.ub(1) >= n + 1) return;
  w.gapdst.resize({0, 0}, {n + 1, n + 1}, true, kAlloc, "gapdst");
}

void group_gapdst(alignment& aln, work_arrays& w, const align2d_routines::structure_gap_weights& g, int npos,
                  int nmembers, const int* members, int& ierr) {
  // The profile is made first and the table grown next, since calc_gapdst is handed both.
  align2d_routines::make_aln_prof(aln, npos, nmembers, members);
  cover_gapdst(w, npos);
  align2d_routines::calc_gapdst(g, npos, nmembers, w.gapdst, aln, ierr, nullptr, members);
}

void hold_length(alignment& aln, work_arrays& w, int len) {
  if (len <= aln.maxaln) return;
  // maxaln must be raised before qalign_alloc, which sizes idisp from it.
  aln.maxaln = len;
  alloc_routines::amaxalignment(aln);
  qalign_alloc(aln, w);
}

void rm3empty_as(int32_t* ialn, int maxaln, int& npos, const int* members, int nmembers, int* map) {
  int kept = 0;
  if (map)
    for (int p = 1; p <= npos; ++p) map[p - 1] = 0;
  for (int p = 1; p <= npos; ++p) {
    bool any = false;
    for (int m = 0; m < nmembers && !any; ++m) any = ialn[at(p, members[m], maxaln)] > 0;
    if (!any) continue;
    ++kept;
    // kept never exceeds p, so the move down overwrites no position still to be read. For two
    // members holding (5,0), (0,0), (6,7), two positions are kept and map becomes 1, 0, 2.
    for (int m = 0; m < nmembers; ++m) ialn[at(kept, members[m], maxaln)] = ialn[at(p, members[m], maxaln)];
    if (map) map[p - 1] = kept;
  }
  npos = kept;
  // Clearing runs to maxaln, not just to the old length, so no moved residue remains twice in a
  // row.
  for (int m = 0; m < nmembers; ++m)
    for (int p = kept + 1; p <= maxaln; ++p) ialn[at(p, members[m], maxaln)] = 0;
}

void get_npos(const int32_t* ialn, int maxaln, const int* members, int nmembers, int npos, int* counts) {
  for (int p = 1; p <= npos; ++p) {
    int c = 0;
    for (int m = 0; m < nmembers; ++m)
      if (ialn[at(p, members[m], maxaln)] > 0) ++c;
    counts[p - 1] = c;
  }
}

void normalize_matrix(float* a, int ld, int rows, int cols) {
  const int n = rows * cols;
  if (n <= 0) return;
  float sum = 0.0f;
  for (int j = 1; j <= cols; ++j)
    for (int i = 1; i <= rows; ++i) sum += a[at(i, j, ld)];
  const float mean = sum / static_cast<float>(n);
  float s = 0.0f;
  for (int j = 1; j <= cols; ++j)
    for (int i = 1; i <= rows; ++i) {
      const float d = a[at(i, j, ld)] - mean;
      s += d * d;
    }
  const float sd = std::sqrt(s / static_cast<float>(n));
  // The floor on sd prevents division by zero when all values are equal. Values 1 and 3 have mean
  // 2 and sd 1, and become -1 and 1.
  const float scale = 1.0f / std::max(sd, 0.0001f);
  for (int j = 1; j <= cols; ++j)
    for (int i = 1; i <= rows; ++i) a[at(i, j, ld)] = (a[at(i, j, ld)] - mean) * scale;
}

void rescale_rr(float* a, int rows, int cols, int lower, int upper) {
  const int64_t n = static_cast<int64_t>(rows) * cols;
  if (n <= 0) return;
  float mn = a[0], mx = a[0];
  for (int64_t k = 1; k < n; ++k) {
    mn = std::min(mn, a[k]);
    mx = std::max(mx, a[k]);
  }
  // trunc cuts toward zero, so a minimum of -1.5 gives lo -1 and that value maps below 0.
  const float lo = std::trunc(mn), hi = std::trunc(mx);
  float range = hi - lo;
  if (hi == lo) range = static_cast<float>(upper - lower);
  const float span = static_cast<float>(upper - lower);
  for (int64_t k = 0; k < n; ++k) a[k] = ((a[k] - lo) * span) / range;
}

void update_rrdist(float w, float* f, kor::garray<float, 2>& rrdist, int n1, int n2, bool normalise) {
  // This overwrites f, so the caller's buffer holds standard scores afterwards.
  if (normalise) normalize_matrix(f, n1, n1, n2);
  for (int j = 1; j <= n2; ++j)
    for (int i = 1; i <= n1; ++i) rrdist(i, j) += w * f[at(i, j, n1)];
}

void align_type(bool use_vargp, bool local, int len1, int len2, kor::garray<int32_t, 2>& result, int& len,
                int off_diagonal, int& overhang, int max_gap, int n_subopt, float gap_open, float gap_ext,
                float gap_diag, float& score, float kind, float matrix_offset, float subopt_offset,
                const kor::garray<float, 2>& matrix, const kor::garray<float, 2>& gapdst, int& ierr) {
  constexpr bool traceback = true;
  const int dim1 = matrix.extent(1), dim2 = matrix.extent(2);
  if (use_vargp) {
    // gapdst is bounded 0..n+1, so its extent is n + 2; taking off 2 passes n, for example 50 from
    // an extent of 52.
    const dynprog_routines::gap_matrix g{gapdst.data(), gapdst.extent(1) - 2, gapdst.extent(2) - 2};
    dynprog_routines::align_vargp(matrix.data(), dim1, dim2, len1, len2, gap_open, gap_ext, gap_diag, score, result,
                                  1, 2, len, off_diagonal, kind, overhang, local, matrix_offset, g, max_gap, n_subopt,
                                  subopt_offset, traceback, ierr);
    return;
  }
  std::vector<float> packed;
  no_memory::assign(packed, static_cast<size_t>(std::max(len1, 0)) * static_cast<size_t>(std::max(len2, 0)), 0.0f,
                    "the score matrix of the alignment");
  // align_lingp gets no leading dimension, so columns are packed to exactly len1 values. The gap
  // table, gap_diag and max_gap play no part on this path.
  for (int j = 1; j <= len2; ++j)
    std::memcpy(&packed[static_cast<size_t>(len1) * (j - 1)], &matrix(1, j), sizeof(float) * len1);
  dynprog_routines::align_lingp(packed.data(), len1, len2, gap_open, gap_ext, score, result, 1, 2, len, off_diagonal,
                                kind, overhang, local, matrix_offset, n_subopt, subopt_offset, traceback, ierr);
}

void fill_missing(float* a, const std::vector<char>& have, int n) {
  double sum = 0.0;
  int count = 0;
  for (int k = 0; k < n; ++k)
    if (have[k]) {
      sum += a[k];
      ++count;
    }
  // With values 2 and 4 present, a missing third entry becomes 3.
  const float mean = count > 0 ? static_cast<float>(sum / count) : 0.0f;
  for (int k = 0; k < n; ++k)
    if (!have[k]) a[k] = mean;
}

}  // namespace qalign_routines
