/*
 * Turns a multiple alignment of residue codes into per-position type frequencies and 16-bit score
 * tables, and supplies the checks and traceback for local alignment. Codes are reduced to types
 * 1..20, with 21 for everything else. One of three weighting schemes then fills freq, from which
 * the scores or the winning type of each position are worked out. The tables are column-major, and
 * column 21 of both freq and pssm stays 0. local_align_finish traces back through pntdp_i_en,
 * which relies on the cell codes described there.
 */
#include "routines/profiles/profile_routines.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "exported/dstr.h"
#include "memory/memory_libraries.h"
#include "routines/comparison/compare_routines.h"
#include "routines/residues/rdlib_routines.h"
#include "routines/text/file_routines.h"
#include "common/io_routines.h"
#include "routines/text/optvar_routines.h"

namespace profile_routines {

const float bgfreq[20] = {0.074f, 0.025f, 0.054f, 0.054f, 0.047f, 0.074f, 0.026f, 0.068f, 0.058f, 0.099f,
                          0.025f, 0.045f, 0.039f, 0.034f, 0.052f, 0.057f, 0.051f, 0.073f, 0.013f, 0.032f};

// The range test must come before the stdres look-up, as a code outside 1..ub would read out of
// bounds. Gaps and non-standard residues both end up as 21, so callers test for a real residue
// with <= 20.
int std_type(int code, const libraries& libs) {
  if (code < 1 || code > libs.stdres.ub()) return 21;
  const int t = libs.stdres(code);
  return (t >= 1 && t <= 20) ? t : 21;
}

namespace {

// Standard types of the whole table, column-major with leading dimension
// npos: the weighting schemes look at every cell many times.
std::vector<int8_t> standard_types(const int32_t* sprofile, int ld, int nseq, int npos, const libraries& libs) {
  std::vector<int8_t> t(static_cast<size_t>(npos) * static_cast<size_t>(std::max(nseq, 0)));
  for (int j = 0; j < nseq; ++j)
    for (int i = 0; i < npos; ++i)
      t[static_cast<size_t>(i) + static_cast<size_t>(npos) * j] =
          static_cast<int8_t>(std_type(sprofile[i + static_cast<int64_t>(ld) * j], libs));
  return t;
}

// ndistinct(i): the number of standard types 1..20 present at position i.
void count_distinct(const std::vector<int8_t>& t, int nseq, int npos, int32_t* ndistinct) {
  for (int i = 0; i < npos; ++i) {
    // Sized 22 so that a type can index it directly, with slot 0 unused. Type 21 is not counted,
    // so a column of gaps gives 0, which get_pssm_pc1 uses to recognise a column without residues.
    bool seen[22] = {};
    int d = 0;
    for (int j = 0; j < nseq; ++j) {
      const int a = t[static_cast<size_t>(i) + static_cast<size_t>(npos) * j];
      if (a <= 20 && !seen[a]) {
        seen[a] = true;
        ++d;
      }
    }
    ndistinct[i] = d;
  }
}

// The window of the members in group (0-based member indices) over the
// type table.
void group_bounds(const std::vector<int8_t>& t, int npos, const std::vector<int>& group, int& ibeg, int& iend) {
  // The window runs from the latest first residue to the earliest last residue. Members covering
  // 1..50 and 10..80 give 10..50. The group must not be empty, or ibeg would stay 0, which is not
  // a valid position. When all members have a standard residue at one common position, as in both
  // callers, the window contains that position and so is never empty.
  ibeg = 0;
  iend = npos;
  for (int c : group) {
    const int8_t* col = t.data() + static_cast<size_t>(npos) * c;
    for (int p = 0; p < npos; ++p)
      if (col[p] <= 20) {
        ibeg = std::max(ibeg, p + 1);
        break;
      }
    for (int p = npos - 1; p >= 0; --p)
      if (col[p] <= 20) {
        iend = std::min(iend, p + 1);
        break;
      }
  }
}

// Counts of types 1..21 over the group at positions ibeg..iend (1-based),
// count[(p - 1) * 22 + type], and the number of types present (gap
// included) per position.
void window_counts(const std::vector<int8_t>& t, int npos, const std::vector<int>& group, int ibeg, int iend,
                   std::vector<int32_t>& count, std::vector<int32_t>& ndiff) {
  // Only the rows inside the window are cleared and refilled. Rows outside it keep values from an
  // earlier group, so callers must read ibeg..iend only.
  for (int p = ibeg; p <= iend; ++p) {
    int32_t* c = count.data() + static_cast<size_t>(p - 1) * 22;
    std::fill(c, c + 22, 0);
    for (int m : group) ++c[t[static_cast<size_t>(p - 1) + static_cast<size_t>(npos) * m]];
    int d = 0;
    for (int a = 1; a <= 21; ++a)
      if (c[a] > 0) ++d;
    ndiff[static_cast<size_t>(p - 1)] = d;
  }
}

// freq(i, t) := sum over the members of type t at i of w(i, j); column 21 0.
void weighted_freq(const std::vector<int8_t>& t, const std::vector<float>& w, int nseq, int npos, float* freq) {
  std::fill(freq, freq + static_cast<size_t>(npos) * 21, 0.0f);
  for (int i = 0; i < npos; ++i)
    for (int j = 0; j < nseq; ++j) {
      const size_t k = static_cast<size_t>(i) + static_cast<size_t>(npos) * j;
      const int a = t[k];
      // A weight belongs to a cell, not to a whole sequence, so one member may count differently
      // from column to column. Type 21 is skipped, which keeps the last column at 0.
      if (a <= 20) freq[i + static_cast<size_t>(npos) * (a - 1)] += w[k];
    }
}

int16_t clamp_short(long v) { return static_cast<int16_t>(std::clamp<long>(v, INT16_MIN, INT16_MAX)); }

// nint(score) - ioff in 16 bits: a score beyond the range takes the nearest
// bound, one that is not a number the log-odds 0.
int16_t score_to_short(float score, int ioff) {
  // A value that is not a number is the only one that differs from itself. The two range tests
  // after it must precede lround, whose result is unspecified when the value does not fit in a
  // long. With ioff 3, a score of 7.6 rounds to 8 and is stored as 5.
  if (score != score) return clamp_short(-static_cast<long>(ioff));
  if (score > 1.0e9f) return INT16_MAX;
  if (score < -1.0e9f) return INT16_MIN;
  return clamp_short(std::lround(score) - static_cast<long>(ioff));
}

}  // namespace

void read_similarity(std::string_view rr_file, const libraries& libs, float* matrix, int& ierr) {
  float kind = 0.0f;
  rdlib_routines::rdrrwght(rr_file, matrix, 21, kind, libs, ierr);
  // A negative kind means the values are used as read. Otherwise they are treated as distances and
  // flipped below, so that a larger value means more alike.
  if (ierr != 0 || kind < 0.0f) return;
  // The maximum must be known before any value is changed. With a maximum of 10, a distance of 3
  // becomes 7 and the largest distance becomes 0, so no flipped value is negative.
  float rmax = matrix[0];
  for (int k = 1; k < 21 * 21; ++k) rmax = std::max(rmax, matrix[k]);
  for (int k = 0; k < 21 * 21; ++k) matrix[k] = rmax - matrix[k];
}

void integer_rr_matrix(std::string_view rr_file, const libraries& libs, int32_t* irr, int& ierr) {
  float m[21 * 21];
  read_similarity(rr_file, libs, m, ierr);
  // On failure irr is left untouched, so the caller must look at ierr before using it.
  if (ierr != 0) return;
  for (int k = 0; k < 21 * 21; ++k) irr[k] = static_cast<int32_t>(std::lround(m[k]));
}

void check_codes(const int32_t* sprofile, int ld, int npos, int nseq, const libraries& libs,
                 std::string_view routine) {
  // Stops at the first code outside 1..igaptyp, so one call gives at most one message however many
  // codes are bad. Nothing is returned to tell the caller.
  for (int j = 0; j < nseq; ++j)
    for (int i = 0; i < npos; ++i) {
      const int c = sprofile[i + static_cast<int64_t>(ld) * j];
      if (c < 1 || c > libs.igaptyp) {
        io_routines::wrtmsg(652, routine);
        return;
      }
    }
}

// Finds the same window as group_bounds, but from raw codes and for the first ngroup columns of
// rows. Note that iend comes before ibeg in the argument list. A column without standard residues
// leaves both bounds as they were, and if no column has any, ibeg stays 0.
void fetch_bounds(const int32_t* rows, int ld, int npos, int ngroup, const libraries& libs, int& iend, int& ibeg) {
  ibeg = 0;
  iend = npos;
  for (int c = 0; c < ngroup; ++c) {
    const int32_t* col = rows + static_cast<int64_t>(ld) * c;
    for (int p = 0; p < npos; ++p)
      if (std_type(col[p], libs) <= 20) {
        ibeg = std::max(ibeg, p + 1);
        break;
      }
    for (int p = npos - 1; p >= 0; --p)
      if (std_type(col[p], libs) <= 20) {
        iend = std::min(iend, p + 1);
        break;
      }
  }
}

// Gives each sequence a single weight for the whole alignment, unlike the two schemes after it,
// which weight each cell. The shares are summed over the columns and not divided by the sequence's
// length, so a sequence with many gaps ends up lighter.
void get_seq_wght(const int32_t* sprofile, int ld, int nseq, int npos, float* wseq, int32_t* ndistinct,
                  const libraries& libs, float* freq) {
  const std::vector<int8_t> t = standard_types(sprofile, ld, nseq, npos, libs);
  count_distinct(t, nseq, npos, ndistinct);
  std::vector<int32_t> count(static_cast<size_t>(npos) * 22, 0);
  for (int i = 0; i < npos; ++i)
    for (int j = 0; j < nseq; ++j) ++count[static_cast<size_t>(i) * 22 + t[static_cast<size_t>(i) + npos * static_cast<size_t>(j)]];
  float total = 0.0f;
  for (int j = 0; j < nseq; ++j) {
    float raw = 0.0f;
    for (int i = 0; i < npos; ++i) {
      const int a = t[static_cast<size_t>(i) + static_cast<size_t>(npos) * j];
      // Gaps take no share and are not counted in ndistinct. A column of A, A, G and a gap has 2
      // distinct types, so each A adds 1/4, the G adds 1/2 and the gap adds nothing. The divisor
      // cannot be 0, since the sequence itself is in both counts.
      if (a <= 20) raw += 1.0f / static_cast<float>(count[static_cast<size_t>(i) * 22 + a] * ndistinct[i]);
    }
    wseq[j] = raw;
    total += raw;
  }
  // No standard residue anywhere: every weight and frequency 0.
  for (int j = 0; j < nseq; ++j) wseq[j] = total > 0.0f ? wseq[j] / total : 0.0f;
  std::fill(freq, freq + static_cast<size_t>(npos) * 21, 0.0f);
  float wsum = 0.0f;
  for (int j = 0; j < nseq; ++j) wsum += wseq[j];
  // freq is already cleared here, so returning early leaves a valid table of zeros and avoids
  // dividing by 0.
  if (!(wsum > 0.0f)) return;
  for (int i = 0; i < npos; ++i) {
    float f[21] = {};
    for (int j = 0; j < nseq; ++j) {
      const int a = t[static_cast<size_t>(i) + static_cast<size_t>(npos) * j];
      if (a <= 20) f[a - 1] += wseq[j];
    }
    // The divisor is the weight of all sequences, including those with a gap here, so a gapped
    // column sums to less than 1.
    for (int a = 0; a < 20; ++a) freq[i + static_cast<size_t>(npos) * a] = f[a] / wsum;
  }
}

// Weights each cell by the sequences that share its column. The members with a residue at position
// i form a group, and their weights are averaged over the window that all of them span. Sequences
// that do not reach the column therefore have no influence on it.
void get_seq_wght2(const int32_t* sprofile, int ld, int nseq, int npos, const libraries& libs, float* freq,
                   int32_t* ndistinct) {
  const std::vector<int8_t> t = standard_types(sprofile, ld, nseq, npos, libs);
  // The value -1 marks cells that have not been given a weight. Those left over, at gaps and in
  // empty columns, are set to 0 before the frequencies are summed.
  std::vector<float> w(t.size(), -1.0f);
  std::vector<int32_t> count(static_cast<size_t>(npos) * 22), ndiff(static_cast<size_t>(npos));
  std::vector<int> group, last_group;
  std::vector<float> last_w;
  for (int i = 0; i < npos; ++i) {
    // The first member with a standard residue starts the work for the
    // whole column: the group is every member with one there.
    group.clear();
    for (int j = 0; j < nseq; ++j)
      if (t[static_cast<size_t>(i) + static_cast<size_t>(npos) * j] <= 20) group.push_back(j);
    if (group.empty()) continue;
    // A column with the group of the last one worked out has its weights:
    // they depend on the group alone.
    if (group != last_group) {
      int ibeg, iend;
      group_bounds(t, npos, group, ibeg, iend);
      window_counts(t, npos, group, ibeg, iend, count, ndiff);
      const float span = static_cast<float>(iend - ibeg + 1);
      last_w.clear();
      for (int s : group) {
        float sum = 0.0f;
        for (int p = ibeg; p <= iend; ++p) {
          const int a = t[static_cast<size_t>(p - 1) + static_cast<size_t>(npos) * s];
          // Inside the window a gap counts as a type of its own, unlike in get_seq_wght. For A, A
          // and a gap, ndiff is 2, so each A gets 1/4 and the gap 1/2. The shares at each position
          // add up to 1 over the group, so after division by the span the weights of a column also
          // add up to 1, apart from rounding.
          sum += 1.0f / static_cast<float>(ndiff[static_cast<size_t>(p - 1)] *
                                            count[static_cast<size_t>(p - 1) * 22 + a]);
        }
        last_w.push_back(sum * (1.0f / span));
      }
      last_group = group;
    }
    // last_w is parallel to group, so the order of the members in both must stay the same.
    for (size_t k = 0; k < group.size(); ++k)
      w[static_cast<size_t>(i) + static_cast<size_t>(npos) * group[k]] = last_w[k];
  }
  for (float& x : w)
    if (x < 0.0f) x = 0.0f;
  count_distinct(t, nseq, npos, ndistinct);
  weighted_freq(t, w, nseq, npos, freq);
}

// Groups the members by the type they have at a position and estimates how many independent
// sequences each group is worth, from the variety of types in its window. The more varied the
// window, the higher the count.
void get_seq_wght_psic(const int32_t* sprofile, int ld, int nseq, int npos, const libraries& libs, float* freq,
                       int32_t* ndistinct) {
  const std::vector<int8_t> t = standard_types(sprofile, ld, nseq, npos, libs);
  std::vector<float> w(t.size(), -1.0f);
  std::vector<int32_t> count(static_cast<size_t>(npos) * 22), ndiff(static_cast<size_t>(npos));
  std::vector<int> group;
  const float ln095 = std::log(0.95f);
  for (int i = 0; i < npos; ++i) {
    // Every member of a type's group gets the same value; it is computed
    // once per group.
    for (int a = 1; a <= 20; ++a) {
      group.clear();
      for (int j = 0; j < nseq; ++j)
        if (t[static_cast<size_t>(i) + static_cast<size_t>(npos) * j] == a) group.push_back(j);
      if (group.empty()) continue;
      int ibeg, iend;
      group_bounds(t, npos, group, ibeg, iend);
      window_counts(t, npos, group, ibeg, iend, count, ndiff);
      float sum = 0.0f;
      for (int p = ibeg; p <= iend; ++p) sum += static_cast<float>(ndiff[static_cast<size_t>(p - 1)]);
      const float mean = sum / static_cast<float>(iend - ibeg + 1);
      // A window of 20 or more types on average (possible only because the
      // gap counts as a 21st) has no finite effective count; it takes the
      // count of a mean of 19.
      float x = 1.0f - mean / 20.0f;
      if (!(x > 0.0f)) x = 0.05f;
      // A mean of 1 type gives ln(0.95) / ln(0.95) = 1 effective sequence, and a mean of 10 gives
      // ln(0.5) / ln(0.95), about 13.5.
      const float neff = std::log(x) / ln095;
      // Sharing neff among the members makes weighted_freq add it up again, so here freq holds
      // effective counts rather than fractions that sum to 1.
      const float wv = neff / static_cast<float>(group.size());
      for (int m : group) w[static_cast<size_t>(i) + static_cast<size_t>(npos) * m] = wv;
    }
  }
  for (float& x : w)
    if (x < 0.0f) x = 0.0f;
  count_distinct(t, nseq, npos, ndistinct);
  weighted_freq(t, w, nseq, npos, freq);
}

// Builds log-odds scores from the weighted frequencies mixed with pseudocounts derived from the
// similarity matrix. The table is cleared before the scheme name is read, so a bad name returns a
// nonzero ierr with all scores 0. lambda must not be 0, because the scores are divided by it.
void get_pssm_pc1(int16_t* pssm, int npos, int nseq, const int32_t* irr, const int32_t* sprofile, int ld, int ioff,
                  float lambda, std::string_view weights_type, const libraries& libs, int& ierr) {
  const size_t cells = static_cast<size_t>(std::max(npos, 0)) * 21;
  std::fill(pssm, pssm + cells, int16_t{0});
  optvar_routines::optvar opt;
  optvar_routines::read_optvar("HH0 HH1 PSIC", weights_type, opt, "PSSM_WEIGHTS_TYPE", false, false, ierr);
  if (ierr != 0) return;
  if (npos < 1) return;
  std::vector<float> freq(cells, 0.0f);
  std::vector<int32_t> ndistinct(static_cast<size_t>(npos), 0);
  if (optvar_routines::have_opt(opt, "HH0")) {
    std::vector<float> wseq(static_cast<size_t>(std::max(nseq, 1)), 0.0f);
    get_seq_wght(sprofile, ld, nseq, npos, wseq.data(), ndistinct.data(), libs, freq.data());
  } else if (optvar_routines::have_opt(opt, "HH1")) {
    get_seq_wght2(sprofile, ld, nseq, npos, libs, freq.data(), ndistinct.data());
  } else {
    // Reached for PSIC, the remaining scheme in the option list given to read_optvar.
    get_seq_wght_psic(sprofile, ld, nseq, npos, libs, freq.data(), ndistinct.data());
  }
  // e(j, k) = exp(lambda (irr(j, k) + ioff)), the target frequencies over
  // the two background frequencies.
  float e[20][20];
  for (int j = 0; j < 20; ++j)
    for (int k = 0; k < 20; ++k) e[j][k] = std::exp(lambda * static_cast<float>(irr[j + 21 * k] + ioff));
  const float beta = 10.0f;
  for (int i = 0; i < npos; ++i) {
    int16_t* row = pssm + i;
    if (ndistinct[static_cast<size_t>(i)] == 0) {
      // No standard residue in the column: log-odds 0 for every type.
      for (int j = 0; j < 20; ++j) row[static_cast<size_t>(npos) * j] = clamp_short(-static_cast<long>(ioff));
      continue;
    }
    // alpha grows with the variety of the column while beta is fixed. With 6 distinct types alpha
    // is 5, so the observed frequencies count for 5/15 and the pseudocounts for 10/15. With a
    // single type alpha is 0 and only the pseudocounts remain.
    const float alpha = static_cast<float>(ndistinct[static_cast<size_t>(i)] - 1);
    for (int j = 0; j < 20; ++j) {
      float g = 0.0f;
      // g is the frequency expected for type j given what was observed: each observed type k
      // contributes its frequency times the odds of seeing j in its place.
      for (int k = 0; k < 20; ++k) g += (freq[i + static_cast<size_t>(npos) * k] * bgfreq[j]) * e[j][k];
      const float q = (alpha * freq[i + static_cast<size_t>(npos) * j] + beta * g) / (alpha + beta);
      // This undoes the exponential in e. In a column where one type k has frequency 1, q /
      // bgfreq[j] equals e[j][k], so the score is irr(j, k) + ioff. Once score_to_short has taken
      // off ioff, the matrix value itself is stored, unless it has to be clamped.
      const float score = std::log(q / bgfreq[j]) / lambda;
      row[static_cast<size_t>(npos) * j] = score_to_short(score, ioff);
    }
  }
}

// Uses the first sequence of sprofile only, which is why the leading dimension is not needed. Each
// position simply copies the matrix row of its residue.
void get_pssm_with_rr_scores(int16_t* pssm, int npos, const int32_t* irr, const int32_t* sprofile, int /*ld*/,
                             const libraries& libs, int& ierr) {
  ierr = 0;
  std::fill(pssm, pssm + static_cast<size_t>(std::max(npos, 0)) * 21, int16_t{0});
  for (int i = 0; i < npos; ++i) {
    const int t = std_type(sprofile[i], libs);
    // A gap or non-standard residue has t = 21 and copies the last row of the 21 x 21 matrix. The
    // values are clamped to 16 bits rather than wrapped.
    for (int k = 0; k < 20; ++k) pssm[i + static_cast<size_t>(npos) * k] = clamp_short(irr[(t - 1) + 21 * k]);
  }
}

// Marks the type with the highest weighted frequency at each position with 1 and leaves everything
// else 0. The result is an indicator table, not a set of scores.
void get_weighted_aafreq_from_prf(int16_t* pssm, int npos, int nseq, const int32_t* sprofile, int ld,
                                  const libraries& libs, int& ierr) {
  ierr = 0;
  const size_t cells = static_cast<size_t>(std::max(npos, 0)) * 21;
  std::fill(pssm, pssm + cells, int16_t{0});
  if (npos < 1) return;
  std::vector<float> freq(cells);
  std::vector<int32_t> nd(static_cast<size_t>(npos));
  get_seq_wght2(sprofile, ld, nseq, npos, libs, freq.data(), nd.data());
  for (int i = 0; i < npos; ++i) {
    float best = 0.0f;
    int win = 0;
    for (int t = 1; t <= 21; ++t)
      if (freq[i + static_cast<size_t>(npos) * (t - 1)] > best) {
        best = freq[i + static_cast<size_t>(npos) * (t - 1)];
        win = t;
      }
    if (win >= 1 && win <= 20) pssm[i + static_cast<size_t>(npos) * (win - 1)] = 1;
  }
}

// Marks one type per position like get_weighted_aafreq_from_prf, but chooses the one most similar
// to the whole column instead of the most frequent. Only types that occur in the column are
// candidates.
void get_pssm_with_consensus_pos(int16_t* pssm, int npos, int nseq, const int32_t* irr, const int32_t* sprofile,
                                 int ld, const libraries& libs, int& ierr) {
  ierr = 0;
  const size_t cells = static_cast<size_t>(std::max(npos, 0)) * 21;
  std::fill(pssm, pssm + cells, int16_t{0});
  if (npos < 1 || nseq < 1) return;
  std::vector<float> freq(cells);
  std::vector<int32_t> nd(static_cast<size_t>(npos));
  get_seq_wght2(sprofile, ld, nseq, npos, libs, freq.data(), nd.data());
  std::vector<int> types(static_cast<size_t>(nseq));
  for (int i = 0; i < npos; ++i) {
    for (int k = 0; k < nseq; ++k) types[static_cast<size_t>(k)] = std_type(sprofile[i + static_cast<int64_t>(ld) * k], libs);
    float best = 0.0f;
    int win = 0;
    for (int j = 0; j < nseq; ++j) {
      const int a = types[static_cast<size_t>(j)];
      if (a > 20) continue;
      float s = 0.0f;
      for (int k = 0; k < nseq; ++k) {
        const int tk = types[static_cast<size_t>(k)];
        // For a gap tk is 21. The index is still valid, and the frequency there is 0, so gaps add
        // nothing to the sum.
        s += freq[i + static_cast<size_t>(npos) * (tk - 1)] * static_cast<float>(irr[(a - 1) + 21 * (tk - 1)]);
      }
      s /= static_cast<float>(nseq);
      // Only a positive score can win, so a column whose candidates all score 0 or less keeps a
      // row of zeros. On a tie the type met first in sequence order stays.
      if (s > best) {
        best = s;
        win = a;
      }
    }
    if (win > 0) pssm[i + static_cast<size_t>(npos) * (win - 1)] = 1;
  }
}

// Meant to be called before the alignment is computed. A false result comes with ierr 1 and a
// message carrying the longer side and the limit, while sides equal to kMaxSide are still
// accepted.
bool local_align_check(int m, int n, std::string_view routine, int& ierr) {
  ierr = 0;
  if (m > kMaxSide || n > kMaxSide) {
    io_routines::wrtmsg(190, routine, {.I = {std::max(m, n), kMaxSide}});
    ierr = 1;
    return false;
  }
  return true;
}

void local_align_finish(int m, int n, const int16_t* t, int best, int bi, int bj, pair_table& ialn, int& naln,
                        bool trace, int offset, std::string_view routine, int& ierr) {
  // Positions are 1-based, so bi = 0 says that no end cell was found. In that case ialn and naln
  // are left as they were, and the caller must check ierr first.
  if (bi == 0) {
    io_routines::wrtmsg(251, routine, {.R = {static_cast<float>(offset)}});
    ierr = 1;
    return;
  }
  if (trace) pntdp_i_en(m, n, ialn, naln, t, bi, bj);
  (void)best;
}

// Walks back from the end cell (i, j) and writes the aligned pairs, with 0 standing for a gap. A
// cell of 0 is a diagonal step, a negative value is a run of that many steps in j alone, and a
// positive value is a run in i alone.
void pntdp_i_en(int m, int n, pair_table& ialn, int& naln, const int16_t* t, int i, int j) {
  (void)n;
  naln = 0;
  // The table has a row 0 and a column 0 besides the m x n cells, so its leading dimension is m +
  // 1.
  const int64_t ld = static_cast<int64_t>(m) + 1;
  auto cell = [&](int a, int b) { return t[a + ld * b]; };
  int cap = ialn.allocated() ? ialn.ub(1) : 0;
  auto append = [&](int a, int b) {
    ++naln;
    // naln has already been raised, so the table is enlarged before the new row is written. An
    // unallocated table starts with a cap of 0 and is expanded on the first pair.
    if (naln > cap) compare_routines::expand_ialn(ialn, naln, &cap);
    ialn(naln, 1) = a;
    ialn(naln, 2) = b;
  };
  // The bounds are tested first so that the walk stops at the table's edge. kNoCell marks where a
  // local alignment begins and must be recognised before the value is read as a run length.
  while (i > 0 && j > 0 && cell(i, j) != kNoCell) {
    const int c = cell(i, j);
    if (c == 0) {
      append(i, j);
      --i;
      --j;
    } else if (c < 0) {
      // A value of -3 at (5, 8) writes (0, 8), (0, 7), (0, 6) and continues at (5, 5).
      for (int h = -c; h > 0; --h) append(0, j--);
    } else {
      for (int v = c; v > 0; --v) append(i--, 0);
    }
  }
  // The pairs were collected from the end to the start, so they are reversed in place. With an odd
  // naln the middle pair stays where it is.
  for (int k = 1; k <= naln / 2; ++k) {
    std::swap(ialn(k, 1), ialn(naln + 1 - k, 1));
    std::swap(ialn(k, 2), ialn(naln + 1 - k, 2));
  }
}

// Reads one name per data line and skips empty lines. Names are appended, so list is expected to
// come in empty, as free_profile_list leaves it. If the file cannot be opened, n is 0 and ierr is
// set.
void read_profile_list(std::string_view file, profile_list& list, int& n, int& ierr) {
  ierr = 0;
  n = 0;
  list.capacity = 0;
  kor_file* fh = nullptr;
  file_routines::openf(fh, file, "r", ierr);
  if (ierr != 0) return;
  GString* line = nullptr;
  dstr_new(line);
  for (;;) {
    bool eof = false;
    file_routines::dstr_readdataline(fh, line, eof, ierr);
    if (eof || ierr != 0) break;
    if (line->len == 0) continue;
    ++n;
    if (n > list.capacity) {
      // Growing by half keeps reallocations rare: the capacity goes 8, 12, 18, 27. The lower limit
      // of 8 gets it started from 0.
      list.capacity = std::max(3 * list.capacity / 2, std::max(8, n));
      list.names.reserve(static_cast<size_t>(list.capacity));
    }
    // Starting from null gives each entry a string of its own, separate from the reused line
    // buffer. The list owns these strings until free_profile_list is called.
    char* name = nullptr;
    cstring_assign_from_dstr(name, line);
    list.names.push_back(name);
  }
  dstr_free(line);
  file_routines::closef(fh, ierr);
}

void free_profile_list(profile_list& list, int n) {
  (void)n;
  // Walks the stored names rather than relying on n. The strings must be freed before the vector
  // is cleared, since clearing drops only the pointers.
  for (char*& s : list.names) cstring_free(s);
  list.names.clear();
  list.names.shrink_to_fit();
  list.capacity = 0;
}

}  // namespace profile_routines
