/*
 * Fills the sequence feature of two groups, either from a file or by comparing residue types
 * position by position. For computed features, the alignment rows are first turned into type
 * tables, and the number of the align_what option then selects block scores, a single pair of
 * members, or profiles. The profile path runs seq_profile_qa for each group, which merges types,
 * weights the members at each position and turns weighted frequencies into rounded log-odds.
 * Fixed-position offsets are added after either source, before the optional file is written.
 * Background frequencies persist between calls in g_background.
 */
#include "routines/malign/qalign_seq_feature.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "exported/assert_routines.h"
#include "memory/memory_alignment.h"
#include "memory/memory_libraries.h"
#include "routines/comparison/compare_routines.h"
#include "routines/pairwise/position_score_routines.h"
#include "routines/pairwise/seq_weight_routines.h"
#include "routines/residues/rdlib_routines.h"
#include "common/io_routines.h"
#include "routines/text/optvar_routines.h"

namespace qalign_seq_feature {

namespace {

constexpr std::string_view kRoutine = "rr_distance_matrix1_qa";
constexpr int kTypes = 21;

inline int64_t at(int i, int j, int ld) { return (i - 1) + static_cast<int64_t>(ld) * (j - 1); }

// Position-based weights of a group scaled to a mean of 1 (1.0 each when
// weighting is off).
std::vector<float> group_weights(const alignment& aln, const int* members, int n, int npos, bool weigh) {
  std::vector<float> w(static_cast<size_t>(n), 1.0f);
  if (!weigh) return w;
  // The raw weights are indexed by alignment entry, hence the full nseq length, while the result
  // follows the order of members.
  std::vector<float> all(static_cast<size_t>(aln.nseq), 0.0f);
  seq_weight_routines::seq_weight_members(&aln.seq(1), &aln.ialn(1, 1), aln.ialn.ub(1), members, n, npos,
                                          all.data());
  for (int m = 0; m < n; ++m) w[m] = all[members[m] - 1] * static_cast<float>(n);
  return w;
}

// The background frequencies of the scored types, kept from call to call:
// a file names some types and the others keep their earlier values.
float g_background[20] = {};

}  // namespace

void group_types(const alignment& aln, const int* members, int nmembers, int npos, const libraries& libs,
                 int32_t* types) {
  // Two layouts meet here: ialn has the alignment's leading dimension and is indexed by entry,
  // while types has leading dimension npos and is indexed by place in members.
  const int ld = aln.ialn.ub(1);
  const int32_t* ialn = &aln.ialn(1, 1);
  for (int m = 0; m < nmembers; ++m) {
    const int k = members[m];
    for (int p = 1; p <= npos; ++p)
      types[at(p, m + 1, npos)] =
          position_score_routines::scoring_type(aln.seq(k), ialn[at(p, k, ld)], libs.igaptyp);
  }
}

// Replaces types in place by their stdres entry and logs message 704 once if anything changed,
// however many cells did. Types outside the table, and those whose entry is below 1, stay as they
// are.
void cleanprf(int32_t* types, int npos, int nmembers, const libraries& libs) {
  bool changed = false;
  const int ntypes = libs.stdres.allocated() ? libs.stdres.ub(1) : 0;
  for (int64_t k = 0; k < static_cast<int64_t>(npos) * nmembers; ++k) {
    const int t = types[k];
    if (t < 1 || t > ntypes) continue;
    const int s = libs.stdres(t);
    if (s != t && s >= 1) {
      types[k] = s;
      changed = true;
    }
  }
  if (changed) io_routines::wrtmsg(704, "cleanprf");
}

// Finds the stretch shared by the members: lo is the latest first scored position and hi the
// earliest last one. Scored spans 3..10 and 5..8 give 5..8. A member without scored types does not
// narrow it; if none has any, lo stays 0, which the caller tests. The bound is exclusive, and hi
// comes before lo in the arguments.
void fetch_bounds(const int32_t* types, int npos, int m, int bound, int& hi, int& lo) {
  auto scored = [bound](int t) { return t > 0 && t < bound; };
  lo = 0;
  for (int c = 1; c <= m; ++c)
    for (int j = 1; j <= npos; ++j)
      if (scored(types[at(j, c, npos)])) {
        lo = std::max(lo, j);
        break;
      }
  hi = npos;
  for (int c = 1; c <= m; ++c)
    for (int j = npos; j >= 1; --j)
      if (scored(types[at(j, c, npos)])) {
        hi = std::min(hi, j);
        break;
      }
}

// Weights members separately at each position i, using just those without a gap at i and the
// stretch they share. f(i, t) receives the summed weights of the members with type t, and a(i) the
// number of distinct types among 1..20 at i.
void get_seq_wght2(const int32_t* types, int nmembers, int npos, int gap, float* f, float* a) {
  const size_t cells = static_cast<size_t>(npos) * static_cast<size_t>(nmembers);
  // -1 marks a weight not yet computed; computed weights are 0 or more.
  std::vector<float> poswght(cells, -1.0f);
  std::vector<int32_t> subprf(cells, 0);
  std::vector<int> list(static_cast<size_t>(nmembers));
  // The stride of kTypes + 1 lets a type number index its slot directly, leaving slot 0 unused.
  std::vector<int> count(static_cast<size_t>(npos) * (kTypes + 1), 0);
  std::vector<int> distinct(static_cast<size_t>(npos) + 1, 0);
  auto cnt = [&](int j, int t) -> int& { return count[static_cast<size_t>(j - 1) * (kTypes + 1) + t]; };
  auto type = [&](int i, int s) { return types[at(i, s, npos)]; };
  for (int i = 1; i <= npos; ++i)
    for (int s = 1; s <= nmembers; ++s) {
      // One pass sets the weights of all members without a gap at i, so the later members of that
      // position are skipped here.
      if (type(i, s) == gap || poswght[at(i, s, npos)] >= 0.0f) continue;
      int m = 0;
      std::fill(subprf.begin(), subprf.end(), 0);
      for (int s2 = 1; s2 <= nmembers; ++s2)
        if (type(i, s2) != gap) {
          ++m;
          for (int j = 1; j <= npos; ++j) subprf[at(j, m, npos)] = type(j, s2);
          list[m - 1] = s2;
        }
      int lo = 0, hi = 0;
      fetch_bounds(subprf.data(), npos, m, kTypes, hi, lo);
      // A block without scored residues, or one whose bounds cross, is the
      // position itself.
      if (lo < 1 || hi < lo) lo = hi = i;
      std::fill(count.begin(), count.end(), 0);
      for (int j = lo; j <= hi; ++j)
        for (int c = 1; c <= m; ++c) {
          const int t = subprf[at(j, c, npos)];
          if (t != gap && t >= 1 && t <= kTypes) ++cnt(j, t);
        }
      for (int j = lo; j <= hi; ++j) {
        int r = 0;
        for (int t = 1; t <= kTypes; ++t)
          if (cnt(j, t) > 0) ++r;
        distinct[j] = r;
      }
      for (int c = 1; c <= m; ++c) {
        const int s2 = list[c - 1];
        float w = 0.0f;
        for (int j = lo; j <= hi; ++j) {
          const int t = type(j, s2);
          // In a column with types 1, 1, 2 there are two distinct types, so the members get 1/4,
          // 1/4 and 1/2. Each counted column thus shares out a total of 1, and the divisor is
          // nonzero because this very cell was counted above. A gap in the stretch adds nothing.
          if (t != gap && t >= 1 && t <= kTypes) w += 1.0f / static_cast<float>(distinct[j] * cnt(j, t));
        }
        poswght[at(i, s2, npos)] = w / static_cast<float>(hi - lo + 1);
      }
    }
  // What is still -1 belongs to gap cells, which must not carry a negative weight.
  for (float& w : poswght) w = std::max(w, 0.0f);
  for (int i = 1; i <= npos; ++i) {
    bool seen[kTypes + 1] = {};
    for (int s = 1; s <= nmembers; ++s) {
      const int t = type(i, s);
      if (t != gap && t >= 1 && t <= kTypes) seen[t] = true;
    }
    int d = 0;
    // Type 21 is tallied in f but left out here, so a position holding nothing else gets a count
    // of 0.
    for (int t = 1; t <= 20; ++t)
      if (seen[t]) ++d;
    a[i - 1] = static_cast<float>(d);
  }
  std::fill(f, f + static_cast<size_t>(npos) * kTypes, 0.0f);
  for (int i = 1; i <= npos; ++i)
    for (int s = 1; s <= nmembers; ++s) {
      const int t = type(i, s);
      if (t != gap && t >= 1 && t <= kTypes) f[at(i, t, npos)] += poswght[at(i, s, npos)];
    }
}

// Turns a group's types into an npos x 20 table of rounded log-odds, stored with leading dimension
// npos. Weighted frequencies are mixed with pseudo-counts derived from the residue matrix, beta
// being the weight of the pseudo-counts. A failure part way leaves the later positions of profile
// unset.
void seq_profile_qa(const int32_t* types_in, int nmembers, int npos, float beta, float* profile,
                    std::string_view background_file, std::string_view rr_file, float lambda,
                    const libraries& libs, int& ierr) {
  constexpr std::string_view routine = "seq_profile_qa";
  ierr = 0;
  static float S[kTypes * kTypes];
  float kind = 0.0f;
  rdlib_routines::rdrrwght_gx(rr_file, S, kTypes, kind, libs, ierr);
  if (ierr != 0) return;
  rdlib_routines::rdbkgrnd(background_file, std::span<float>(g_background, 20), libs, ierr);
  if (ierr != 0) return;
  // lambda divides the logarithm below, so zero and non-finite values are refused.
  if (lambda == 0.0f || !std::isfinite(lambda)) {
    io_routines::wrtmsg(981, routine, {.R = {lambda}});
    ierr = 1;
    return;
  }
  // cleanprf edits in place, so it works on a copy and the caller's types stay unchanged.
  std::vector<int32_t> types(types_in, types_in + static_cast<size_t>(npos) * nmembers);
  cleanprf(types.data(), npos, nmembers, libs);
  std::vector<float> f(static_cast<size_t>(npos) * kTypes), a(static_cast<size_t>(npos));
  get_seq_wght2(types.data(), nmembers, npos, libs.igaptyp, f.data(), a.data());
  for (int i = 1; i <= npos; ++i) {
    if (a[i - 1] == 0.0f) {  // no scored type: no evidence either way
      for (int k = 1; k <= 20; ++k) profile[at(i, k, npos)] = 0.0f;
      continue;
    }
    // Varied positions trust their own frequencies more: three distinct types and beta 1 give
    // weights 2/3 and 1/3. With a single type alpha is 0 and the pseudo-counts decide alone; if
    // beta is 0 too there is nothing to divide by, which is message 700.
    const float alpha = a[i - 1] - 1.0f;
    if (alpha + beta == 0.0f) {
      io_routines::wrtmsg(700, routine);
      ierr = 1;
      return;
    }
    for (int k = 1; k <= 20; ++k) {
      const float p = g_background[k - 1];
      // p is a divisor and lies inside the logarithm's argument; written this way, the test also
      // refuses a NaN.
      if (!(p > 0.0f)) {
        io_routines::wrtmsg(978, routine, {.I = {k}, .S = {background_file}});
        ierr = 1;
        return;
      }
      float g = 0.0f;
      for (int j = 1; j <= 20; ++j) g += f[at(i, j, npos)] * p * std::exp(lambda * S[(k - 1) + kTypes * (j - 1)]);
      const float q = (alpha * f[at(i, k, npos)] + beta * g) / (alpha + beta);
      // A type that neither the group nor the pseudo-counts support takes
      // the log-odds of a frequency of 1e-10 of its background.
      const float x = std::log(std::max(q, 1.0e-10f * p) / p) / lambda;
      // With lambda 0.5, a q of twice the background gives ln 2 / 0.5 = 1.386, stored as 1.
      profile[at(i, k, npos)] = std::isfinite(x) ? std::round(x) : 0.0f;
    }
  }
}

void rr_distance_matrix1_qa(run_state& run, const int* iseq1, int nseq1, const int* iseq2, int nseq2, int npos1,
                            int npos2, const alignment& aln, float* feature, const libraries& libs, int& ierr) {
  ierr = 0;
  const auto& set = *run.set;
  int n1 = npos1, n2 = npos2;
  if (set.read_seq_feature) {
    // n1 and n2 are replaced by the file's counts, so the offsets and the output file below cover
    // just that part; the storage keeps leading dimension npos1.
    compare_routines::read_weights_from_file(set.seq_feature_infile, n1, n2, feature, npos1, npos2, ierr);
    if (ierr != 0) return;
  } else {
    // Types index run.rr directly, so the matrix must reach at least as far as the gap type.
    if (run.nrtyp < libs.igaptyp) assert_routines::assert_fail("nrtyp2 >= libs%igaptyp", "qalign", __LINE__);
    const int k = optvar_routines::num_optvar(run.align_what);
    std::vector<int32_t> t1(static_cast<size_t>(npos1) * nseq1), t2(static_cast<size_t>(npos2) * nseq2);
    group_types(aln, iseq1, nseq1, npos1, libs, t1.data());
    group_types(aln, iseq2, nseq2, npos2, libs, t2.data());
    // Types position by position (members side by side) for the pair loops.
    auto by_position = [](const std::vector<int32_t>& t, int npos, int n) {
      std::vector<int32_t> r(t.size());
      // With three members, the types of position 2 land in elements 3..5, so a pointer to element
      // 3 hands block_score the whole position.
      for (int m = 0; m < n; ++m)
        for (int p = 1; p <= npos; ++p) r[static_cast<size_t>(p - 1) * n + m] = t[at(p, m + 1, npos)];
      return r;
    };
    if (k == 1 || k == 2) {
      // Option 2 requires the two groups to make up the whole alignment: with 5 entries and nseq2
      // of 1, nseq1 must be 4. It also ignores weigh_sequences, which takes effect for option 1.
      if (k == 2 && aln.nseq - nseq2 != nseq1) {
        io_routines::wrtmsg(235, kRoutine, {.I = {nseq1, aln.nseq - nseq2}});
        ierr = 1;
        return;
      }
      const bool weigh = k == 1 && set.weigh_sequences;
      const std::vector<float> w1 = group_weights(aln, iseq1, nseq1, npos1, weigh);
      const std::vector<float> w2 = group_weights(aln, iseq2, nseq2, npos2, weigh);
      const std::vector<int32_t> p1 = by_position(t1, npos1, nseq1), p2 = by_position(t2, npos2, nseq2);
      if (nseq1 == 1 && nseq2 == 1) {
        // One residue pair per cell: the weighted mean is the product of the
        // two weights and the pair's score (the same single-precision steps).
        const float ww = w1[0] * w2[0];
        for (int j = 1; j <= npos2; ++j) {
          // The type at j fixes one column of rr, so the inner loop just varies the row; both
          // types are 1-based.
          const float* col = run.rr + static_cast<int64_t>(run.nrtyp) * (p2[static_cast<size_t>(j - 1)] - 1);
          for (int i = 1; i <= npos1; ++i)
            feature[at(i, j, npos1)] = (0.0f + ww * col[p1[static_cast<size_t>(i - 1)] - 1]) / 1.0f;
        }
      } else {
        for (int j = 1; j <= npos2; ++j)
          for (int i = 1; i <= npos1; ++i)
            feature[at(i, j, npos1)] =
                position_score_routines::block_score(&p1[static_cast<size_t>(i - 1) * nseq1], nseq1,
                                                     &p2[static_cast<size_t>(j - 1) * nseq2], nseq2, w1.data(),
                                                     w2.data(), run.rr, run.nrtyp);
      }
    } else if (k == 3) {
      // Option 3 represents each group by its last listed member alone.
      for (int j = 1; j <= npos2; ++j)
        for (int i = 1; i <= npos1; ++i)
          feature[at(i, j, npos1)] = position_score_routines::distseq4(
              &aln.ialn(1, 1), aln.ialn.ub(1), iseq1[nseq1 - 1], iseq2[nseq2 - 1], i, j, &aln.seq(1), run.rr,
              run.nrtyp, libs);
    } else if (k == 4) {
      if (optvar_routines::have_opt(run.comparison_type, "MAT")) {
        io_routines::wrtmsg(976, kRoutine);
        ierr = 1;
        return;
      }
      std::vector<float> prof1(static_cast<size_t>(npos1) * 20), prof2(static_cast<size_t>(npos2) * 20);
      // Both profiles use the same matrix, background and lambda, so their scores are on one
      // scale.
      seq_profile_qa(t1.data(), nseq1, npos1, set.pcount, prof1.data(), set.background_file, set.rr_file,
                     set.scale_lambda, libs, ierr);
      if (ierr != 0) return;
      seq_profile_qa(t2.data(), nseq2, npos2, set.pcount, prof2.data(), set.background_file, set.rr_file,
                     set.scale_lambda, libs, ierr);
      if (ierr != 0) return;
      std::vector<float> r1(20), r2(20);
      for (int j = 1; j <= npos2; ++j) {
        // Profiles are stored type by type, so the 20 values of a position are gathered into a
        // contiguous row for the comparison.
        for (int t = 1; t <= 20; ++t) r2[t - 1] = prof2[at(j, t, npos2)];
        for (int i = 1; i <= npos1; ++i) {
          for (int t = 1; t <= 20; ++t) r1[t - 1] = prof1[at(i, t, npos1)];
          float c = position_score_routines::distseq5_goose(r1.data(), r2.data());
          // The scaling pair is the first member of each group, unlike option 3, which takes the
          // last.
          if (set.scale_pssm_by_rr)
            c *= position_score_routines::distseq4(&aln.ialn(1, 1), aln.ialn.ub(1), iseq1[0], iseq2[0], i, j,
                                                   &aln.seq(1), run.rr, run.nrtyp, libs);
          feature[at(i, j, npos1)] = c;
        }
      }
    } else {
      io_routines::wrtmsg(235, kRoutine, {.I = {k}});
      ierr = 1;
      return;
    }
  }
  // The caller must have filled fix_offsets for these two groups beforehand, as rr_distance_matrix
  // does when run.fixed is set.
  if (run.fixed)
    for (int j = 1; j <= n2; ++j)
      for (int i = 1; i <= n1; ++i) feature[at(i, j, npos1)] += run.work.fix_offsets(i, j);
  // The feature is written with its offsets but before any normalisation or weighting, which the
  // caller applies.
  if (set.write_seq_feature)
    compare_routines::write_weights_to_file(set.seq_feature_outfile, n1, n2, feature, npos1, ierr);
}

}  // namespace qalign_seq_feature
