/*
 * Fills npos1 by npos2 matrices that score how unlike two groups of aligned entries are at each
 * pair of positions. Three of the features go through pair_average, which walks the residue pairs
 * behind a cell and leaves the scoring to a small function passed in. The distance feature instead
 * averages each group into one framework of points, can superpose the second on the first, and
 * measures between the points. Cells without data are flagged on the way and handed to
 * fill_missing at the end. Only the distance feature changes the alignment: it can move the second
 * group's atoms, so code that reads them afterwards sees the new positions.
 */
#include "routines/malign/qalign_struct_feature.h"

#include <algorithm>
#include <cmath>

#include "exported/assert_routines.h"
#include "exported/no_memory.h"
#include "memory/memory_alignment.h"
#include "routines/numerics/algebra_routines.h"
#include "routines/numerics/fit_routines.h"
#include "common/io_routines.h"

namespace qalign_struct_feature {

using algebra_routines::defined_r;

namespace {

// Written to x alone, so the later tests of a framework point look at x and not at y or z.
constexpr float kUndefined = -999.0f;

// Offset of the 1-based cell (i, j) in a column-major array of ld rows: at(2, 3, 10) is 1 + 10 * 2
// = 21. The product is formed in 64 bits, so a large matrix does not overflow int.
inline int64_t at(int i, int j, int ld) { return (i - 1) + static_cast<int64_t>(ld) * (j - 1); }

// The common frame of features 3 to 5: the mean over the residue pairs of
// the two positions that give a score (score returns false for a pair
// without data).
template <class Score>
void pair_average(float* feature, const int* iseq1, int nseq1, const int* iseq2, int nseq2, int npos1, int npos2,
                  const alignment& aln, Score score) {
  const int ld = aln.ialn.ub(1);
  // A cell value of 0.0 can mean a perfect match or no data at all; these flags keep the two apart
  // for fill_missing.
  std::vector<char> have;
  no_memory::assign(have, static_cast<size_t>(npos1) * npos2, char{0}, "the defined pairs of two groups");
  for (int j = 1; j <= npos2; ++j)
    for (int i = 1; i <= npos1; ++i) {
      int n = 0;
      float sum = 0.0f;
      for (int a = 0; a < nseq1; ++a) {
        const int s1 = iseq1[a];
        const int r1 = aln.ialn(i, s1);
        if (r1 <= 0) continue;
        for (int b = 0; b < nseq2; ++b) {
          const int s2 = iseq2[b];
          const int r2 = aln.ialn(j, s2);
          if (r2 <= 0) continue;
          float v = 0.0f;
          if (!score(s1, r1, s2, r2, v)) continue;
          ++n;
          sum += v;
        }
      }
      (void)ld;
      // With n = 0 the divisor 1 avoids 0/0 and stores a placeholder 0.0 whose flag stays 0.
      // Scores of 0, 2 and 1 give 3 / 3 = 1.0.
      feature[at(i, j, npos1)] = sum / static_cast<float>(std::max(n, 1));
      have[at(i, j, npos1)] = n > 0;
    }
  qalign_routines::fill_missing(feature, have, npos1 * npos2);
}

// A superposition of framework 2 on framework 1 over a list of position
// pairs; moves framework 2 and gives R, t and the figures.
struct fit_result {
  // Identity until a fit fills it. The diagonal sits at 0, 4 and 8 whether the matrix is stored by
  // rows or by columns, and the convergence test reads only those three.
  float r[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  float t[3] = {0, 0, 0};
  float rms_after = 0.0f, cut_rms = 0.0f;
  int ncut = 0;
};

// The coordinates of f2 are overwritten, so r and t describe the step from where f2 stood at this
// call, not from its first position. idx1 and idx2 come from get_idsta and hold 0 at undefined
// points. pos1 and pos2 hold npairs entries each and may include gaps, because a realignment is
// passed at its whole length.
void fit_frameworks(const framework& f1, const std::vector<int>& idx1, framework& f2, const std::vector<int>& idx2,
                    int npos1, int npos2, const int* pos1, const int* pos2, int npairs, float cutoff, fit_result& res,
                    int& ierr) {
  float rms_before = 0.0f, c1[3], c2[3], drms = 0.0f, cut_drms = 0.0f;
  int ncut_dist = 0;
  fit_routines::fit2xyz(true, f1.x.data(), f1.y.data(), f1.z.data(), f2.x.data(), f2.y.data(), f2.z.data(),
                        idx1.data(), idx2.data(), npos1, npos2, npos1, npos2, rms_before, res.rms_after, res.r, res.t,
                        c1, c2, drms, pos1, pos2, npairs, res.cut_rms, cut_drms, res.ncut, ncut_dist, cutoff, ierr);
}

}  // namespace

void mkfrw2(const alignment& aln, const int* members, int nmembers, int npos, framework& f) {
  f.x.assign(static_cast<size_t>(npos), 0.0f);
  f.y.assign(static_cast<size_t>(npos), 0.0f);
  f.z.assign(static_cast<size_t>(npos), 0.0f);
  f.count.assign(static_cast<size_t>(npos), 0);
  for (int p = 1; p <= npos; ++p) {
    int n = 0;
    float sx = 0.0f, sy = 0.0f, sz = 0.0f;
    for (int m = 0; m < nmembers; ++m) {
      const int s = members[m];
      const int r = aln.ialn(p, s);
      const auto& st = aln.struc(s);
      // The bound is tested before idsta1 is read, so a residue past the end of that array is
      // passed over.
      if (r <= 0 || !st.present || r > st.idsta1.ub(1)) continue;
      const int a = st.idsta1(r);
      if (a <= 0 || !defined_r(st.cd.x(a))) continue;
      sx += st.cd.x(a);
      sy += st.cd.y(a);
      sz += st.cd.z(a);
      ++n;
    }
    f.count[p - 1] = n;
    if (n > 0) {
      // Each member counts equally: x values of 1.0 and 3.0 from two members give 2.0, and a
      // member without the atom does not pull the mean towards 0.
      f.x[p - 1] = sx / static_cast<float>(n);
      f.y[p - 1] = sy / static_cast<float>(n);
      f.z[p - 1] = sz / static_cast<float>(n);
    } else {
      f.x[p - 1] = kUndefined;
    }
  }
}

void get_idsta(const float* x, int n, int* index) {
  for (int p = 1; p <= n; ++p) index[p - 1] = defined_r(x[p - 1]) ? p : 0;
}

// An empty range, first greater than last, gives 0; this happens when the previous match was the
// last position of the row.
int ifind(int value, const int* list, int first, int last) {
  for (int k = first; k <= last; ++k)
    if (list[k - 1] == value) return k;
  return 0;
}

void dst_matrix(float* m, const framework& f1, int npos1, const framework& f2, int npos2, bool trf) {
  std::vector<char> have;
  no_memory::assign(have, static_cast<size_t>(npos1) * npos2, char{0}, "the defined pairs of two groups");
  for (int j = 1; j <= npos2; ++j)
    for (int i = 1; i <= npos1; ++i) {
      const int64_t k = at(i, j, npos1);
      if (!defined_r(f1.x[i - 1]) || !defined_r(f2.x[j - 1])) {
        m[k] = 0.0f;
        continue;
      }
      const float d = algebra_routines::dist1(f1.x[i - 1], f1.y[i - 1], f1.z[i - 1], f2.x[j - 1], f2.y[j - 1],
                                              f2.z[j - 1]);
      // The transformed value starts at 0 for d = 0, is about 16.7 at d = 1 and levels off below
      // 20, so distant pairs differ little from each other.
      m[k] = trf ? 20.0f - 20.0f / (5.0f * d * d + 1.0f) : d;
      have[k] = 1;
    }
  qalign_routines::fill_missing(m, have, npos1 * npos2);
}

void rr_distance_matrix2(run_state& run, float* feature, const int* iseq1, int nseq1, const int* iseq2, int nseq2,
                         int npos1, int npos2, alignment& aln, int& ierr) {
  ierr = 0;
  const auto& set = *run.set;
  framework f1, f2;
  mkfrw2(aln, iseq1, nseq1, npos1, f1);
  mkfrw2(aln, iseq2, nseq2, npos2, f2);
  // Without the transformation the cutoff is twice the second 3D gap penalty: 3.0 gives 6.0.
  const float cutoff = set.align3d_trf ? 999.0f : 2.0f * set.gap_penalties_3d[1];

  // The pairs the given alignment makes of the two groups' first members.
  std::vector<int> pair1, pair2;
  {
    const int e1 = iseq1[0], e2 = iseq2[0];
    std::vector<int> row1(static_cast<size_t>(npos1)), row2(static_cast<size_t>(npos2));
    for (int p = 1; p <= npos1; ++p) row1[p - 1] = aln.ialn(p, e1);
    for (int p = 1; p <= npos2; ++p) row2[p - 1] = aln.ialn(p, e2);
    // Each search starts just after the previous match, which relies on the residues following the
    // same order in ialn_ini and in the compacted rows. It also keeps a position from being paired
    // twice.
    int f1s = 1, f2s = 1;
    for (int k = 1; k <= run.initial_length; ++k) {
      const int r1 = run.ialn_ini(k, e1), r2 = run.ialn_ini(k, e2);
      if (r1 <= 0 || r2 <= 0) continue;
      const int p1 = ifind(r1, row1.data(), f1s, npos1), p2 = ifind(r2, row2.data(), f2s, npos2);
      if (p1 <= 0) assert_routines::assert_fail("pair1_list(npair_list) > 0", "qalign", __LINE__);
      if (p2 <= 0) assert_routines::assert_fail("pair2_list(npair_list) > 0", "qalign", __LINE__);
      pair1.push_back(p1);
      pair2.push_back(p2);
      f1s = p1 + 1;
      f2s = p2 + 1;
    }
  }
  fit_result last;
  if (set.fit) {
    // Kept from before the first fit, because each fit moves f2 and the motion for the atoms must
    // start from here.
    const framework saved = f2;
    // Built once and shared by the first fit, the refinement passes and the final fit.
    std::vector<int> idx1(static_cast<size_t>(npos1)), idx2(static_cast<size_t>(npos2));
    get_idsta(f1.x.data(), npos1, idx1.data());
    get_idsta(f2.x.data(), npos2, idx2.data());
    fit_frameworks(f1, idx1, f2, idx2, npos1, npos2, pair1.data(), pair2.data(), static_cast<int>(pair1.size()),
                   cutoff, last, ierr);
    if (ierr != 0) return;
    if (set.improve_alignment) {
      // The gap factors of the pair aligned here, from the first group's own
      // members (not those another pair left in the work arrays).
      if (set.gap_function) {
        qalign_routines::group_gapdst(aln, run.work, set.gap_weights_2d, npos1, nseq1, iseq1, ierr);
        if (ierr != 0) return;
      }
      kor::garray<int32_t, 2> ialn1;
      ialn1.resize({1, 1}, {aln.maxaln, 2}, false, "rr_distance_matrix2", "ialn1");
      kor::garray<float, 2> m;
      int len = 0;
      // Each pass measures distances from the current f2, aligns on them and fits again on the new
      // alignment, so alignment and superposition improve each other in turn.
      for (int iter = 1; iter <= 40; ++iter) {
        // On the first pass this is the count from the fit on the given alignment.
        const int previous = last.ncut;
        m.resize({1, 1}, {npos1, npos2}, false, "rr_distance_matrix2", "distances");
        dst_matrix(m.data(), f1, npos1, f2, npos2, set.align3d_trf);
        int overhang = 0;
        float score = 0.0f;
        // The matrix holds distances whatever the sense of the other features.
        qalign_routines::align_type(set.gap_function, set.local_alignment, npos1, npos2, ialn1, len,
                                    set.off_diagonal, overhang, set.max_gap_length, 1, set.gap_penalties_3d[0],
                                    set.gap_penalties_3d[1], set.gap_diagonal_2d, score, 1.0f,
                                    set.structure_matrix_offset, set.subopt_offset, m, run.work.gapdst, ierr);
        qalign_routines::hold_length(aln, run.work, len);
        if (ierr != 0) return;
        // Gap entries stay in the lists; aligned counts the pairs with both points defined and
        // goes only into the message.
        std::vector<int> c1(static_cast<size_t>(len)), c2(static_cast<size_t>(len));
        int aligned = 0;
        for (int k = 1; k <= len; ++k) {
          c1[k - 1] = ialn1(k, 1);
          c2[k - 1] = ialn1(k, 2);
          if (c1[k - 1] >= 1 && c2[k - 1] >= 1 && defined_r(f1.x[c1[k - 1] - 1]) && defined_r(f2.x[c2[k - 1] - 1]))
            ++aligned;
        }
        fit_frameworks(f1, idx1, f2, idx2, npos1, npos2, c1.data(), c2.data(), len, cutoff, last, ierr);
        if (ierr != 0) return;
        // Zero when the pass did not rotate f2, as the squared diagonal of the identity sums to 3.
        // A turn by angle q about a coordinate axis gives 2 sin^2 q, so the limit 0.0001
        // corresponds to about 0.4 degrees.
        const float change = 3.0f - (last.r[0] * last.r[0] + last.r[4] * last.r[4] + last.r[8] * last.r[8]);
        io_routines::wrtmsg(318, "rr_distance_matrix2",
                            {.I = {iter, last.ncut, aligned}, .R = {last.cut_rms, last.rms_after, change}});
        // Both must hold: a tiny rotation with a changed ncut still goes on to another pass.
        if (change <= 0.0001f && last.ncut == previous) break;
      }
      // The whole motion of group 2 from where it stood before this call.
      f2 = saved;
      std::vector<int> c1(static_cast<size_t>(len)), c2(static_cast<size_t>(len));
      for (int k = 1; k <= len; ++k) {
        c1[k - 1] = ialn1(k, 1);
        c2[k - 1] = ialn1(k, 2);
      }
      fit_frameworks(f1, idx1, f2, idx2, npos1, npos2, c1.data(), c2.data(), len, cutoff, last, ierr);
      if (ierr != 0) return;
    }
    // Reached only after the fits succeeded, so the error returns above leave the atoms where they
    // were. An entry without atoms is skipped before x(1) is addressed.
    for (int b = 0; b < nseq2; ++b) {
      auto& st = aln.struc(iseq2[b]);
      if (!st.present || st.cd.natm <= 0) continue;
      algebra_routines::trnsf1_undf(&st.cd.x(1), &st.cd.y(1), &st.cd.z(1), st.cd.natm, last.r, last.t);
    }
  }
  // f2 already stands in its fitted place, so it is not rebuilt from the moved atoms. Without the
  // fit option the distances are taken between the frameworks as they stand.
  dst_matrix(feature, f1, npos1, f2, npos2, set.align3d_trf);
}

// The limits belong to the upper class: 15.0 gives 2 and 30.0 gives 3.
int access_class(float acc) {
  if (acc < 15.0f) return 1;
  if (acc < 30.0f) return 2;
  return 3;
}

void rr_distance_matrix3(float* feature, const int* iseq1, int nseq1, const int* iseq2, int nseq2, int npos1,
                         int npos2, const alignment& aln) {
  pair_average(feature, iseq1, nseq1, iseq2, nseq2, npos1, npos2, aln,
               [&aln](int s1, int r1, int s2, int r2, float& v) {
                 const float a1 = aln.struc(s1).acc(r1), a2 = aln.struc(s2).acc(r2);
                 if (!defined_r(a1) || !defined_r(a2)) return false;
                 // The closeness test comes first, so values on either side of a class limit do
                 // not count as different: 14 and 16 give 0, while 12 and 40 give |1 - 3| = 2.
                 v = std::fabs(a1 - a2) < 5.0f ? 0.0f
                                               : static_cast<float>(std::abs(access_class(a1) - access_class(a2)));
                 return true;
               });
}

void rr_distance_matrix4(float* feature, const int* iseq1, int nseq1, const int* iseq2, int nseq2, int npos1,
                         int npos2, const alignment& aln) {
  // Symmetric, so swapping the groups changes no score. Classes 0 and 1 are furthest apart at 2.0,
  // and class 2 is 1.0 from either.
  static constexpr float table[3][3] = {{0.0f, 2.0f, 1.0f}, {2.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 0.0f}};
  pair_average(feature, iseq1, nseq1, iseq2, nseq2, npos1, npos2, aln,
               [&aln](int s1, int r1, int s2, int r2, float& v) {
                 // A negative class is taken as 0 and still counts as data; a class above 2 drops
                 // the pair.
                 const int k1 = std::max(0, static_cast<int>(aln.struc(s1).isstruc(r1)));
                 const int k2 = std::max(0, static_cast<int>(aln.struc(s2).isstruc(r2)));
                 if (k1 > 2 || k2 > 2) return false;
                 v = table[k1][k2];
                 return true;
               });
}

void rr_distance_matrix5(float* feature, const int* iseq1, int nseq1, const int* iseq2, int nseq2, int npos1,
                         int npos2, const alignment& aln, int w) {
  pair_average(feature, iseq1, nseq1, iseq2, nseq2, npos1, npos2, aln,
               [&aln, w](int s1, int r1, int s2, int r2, float& v) {
                 const auto& st1 = aln.struc(s1);
                 const auto& st2 = aln.struc(s2);
                 const int n1 = aln.seq(s1).nres, n2 = aln.seq(s2).nres;
                 int count = 0;
                 float ss = 0.0f;
                 // Takes pairs a <= r1 <= c inside the window that lie at least w apart, (w + 1)(w
                 // + 2) / 2 of them at most. For w = 1 and r1 = 10 these are 9-10, 9-11 and 10-11.
                 for (int a = r1 - w; a <= r1; ++a)
                   for (int c = a + w; c <= r1 + w; ++c) {
                     // The same offsets are applied in the second chain, so the window follows
                     // residue numbers and ignores gaps in the alignment. Distances within each
                     // chain are compared, so no superposition is needed.
                     const int b = r2 + (a - r1), e = r2 + (c - r1);
                     // Drops pairs that run over a chain end before idsta1 is indexed; near the
                     // ends the mean rests on fewer pairs.
                     if (a < 1 || c < 1 || b < 1 || e < 1 || a > n1 || c > n1 || b > n2 || e > n2) continue;
                     const int ia = st1.idsta1(a), ic = st1.idsta1(c), ib = st2.idsta1(b), ie = st2.idsta1(e);
                     if (ia < 1 || ic < 1 || ib < 1 || ie < 1) continue;
                     if (!defined_r(st1.cd.x(ia)) || !defined_r(st1.cd.x(ic)) || !defined_r(st2.cd.x(ib)) ||
                         !defined_r(st2.cd.x(ie)))
                       continue;
                     const float d1 = algebra_routines::dist1(st1.cd.x(ia), st1.cd.y(ia), st1.cd.z(ia),
                                                              st1.cd.x(ic), st1.cd.y(ic), st1.cd.z(ic));
                     const float d2 = algebra_routines::dist1(st2.cd.x(ib), st2.cd.y(ib), st2.cd.z(ib),
                                                              st2.cd.x(ie), st2.cd.y(ie), st2.cd.z(ie));
                     ss += (d1 - d2) * (d1 - d2);
                     ++count;
                   }
                 if (count == 0) return false;
                 // Distance differences of 1 and 2 give sqrt(5 / 2), about 1.58.
                 v = std::sqrt(ss / static_cast<float>(count));
                 return true;
               });
}

}  // namespace qalign_struct_feature
