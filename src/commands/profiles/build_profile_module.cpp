/*
 * Searches a sequence database with a profile and adds the hits to it, iteration by iteration.
 * build_profile turns the matrix and penalties into integers and drives profile_iteration, which
 * derives a PSSM from the current members, scores the database, turns scores into E-values and
 * aligns and places each accepted sequence. Columns opened within an iteration carry the marker -1
 * until its end, because alignments still count positions as they were when the PSSM was made. The
 * working arrays are shared by the iterations and sized once from the database.
 */
#include "commands/profiles/build_profile_module.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "exported/format_routines.h"
#include "exported/log_routines.h"
#include "memory/memory_array.h"
#include "routines/comparison/compare_routines.h"
#include "routines/pairwise/dynprog_vector_routines.h"
#include "routines/profiles/profile_stat_routines.h"
#include "memory/alloc_routines.h"
#include "routines/text/cio_routines.h"
#include "routines/text/file_routines.h"
#include "common/io_routines.h"
#include "routines/text/timer_routines.h"

namespace build_profile_module {

using format_routines::fformat;
namespace pr = profile_routines;
namespace st = profile_stat_routines;
namespace dv = dynprog_vector_routines;

namespace {

// Rows of a PSSM with the offset added, position after position (nsym
// values each), so that the inner loop of the alignment reads one row.
struct pssm_rows {
  // Row-major, as 32-bit integers, so adding the offset cannot overflow the 16-bit PSSM values.
  std::vector<int32_t> v;
  int nsym = 21;
  // The source runs over positions first, the copy over symbols first: with lq = 100 and ns = 21,
  // position 3 and symbol 5 move from index 2 + 100 * 4 = 402 to 2 * 21 + 4 = 46.
  void set(const int16_t* pssm, int lq, int ns, int offset) {
    nsym = ns;
    v.resize(static_cast<size_t>(std::max(lq, 0)) * ns);
    for (int i = 0; i < lq; ++i)
      for (int k = 0; k < ns; ++k) v[static_cast<size_t>(i) * ns + k] = pssm[i + static_cast<size_t>(lq) * k] + offset;
  }
};

// Residue codes outside 1..nsym select the last column (the gap).
struct row_score {
  // Holds a reference and a bare pointer, so the rows and the sequence must outlive it. Positions
  // i and j count from 1.
  const pssm_rows& r;
  const int32_t* seq;
  int operator()(int i, int j) const {
    int c = seq[j - 1];
    // With 21 symbols, codes 0 and 25 both become 21 and read index 20 of the row.
    if (c < 1 || c > r.nsym) c = r.nsym;
    return r.v[static_cast<size_t>(i - 1) * r.nsym + (c - 1)];
  }
};

// The column of the rows that scores residue code c (the last one, the
// gap, outside 1..nsym).
int column_of(int c, int nsym) { return (c < 1 || c > nsym) ? nsym - 1 : c - 1; }

// The local score of the rows against one sequence: the striped vector pass
// where it applies (the profile laid out once per set of rows), else the
// row-by-row fill; both give the same integer.
struct scorer {
  // Kept by reference while prof is laid out in the constructor: the rows must outlive the scorer,
  // and a changed set of rows needs a new one.
  const pssm_rows& rows;
  int gap_open, gap_ext;
  bool striped = false;
  dv::striped_profile prof;
  std::vector<uint8_t> cols;
  scorer(const pssm_rows& r, int lq, int go, int ge) : rows(r), gap_open(go), gap_ext(ge) {
    // The limit of 256 symbols comes from cols, which stores a column number in one byte. An empty
    // profile goes to the row-by-row fill.
    striped = dv::current_engine() == dv::engine::vector && dv::striped_gaps_supported(go, ge) && lq >= 1 &&
              r.nsym <= 256;
    if (striped) dv::make_striped_profile(r.v.data(), lq, r.nsym, prof);
  }
  // The sequence by residue codes.
  int operator()(const int32_t* seq, int lq, int ls) {
    // The offset passed is 0 because the rows are expected to contain it already.
    if (!striped) return pr::local_score_only(row_score{rows, seq}, lq, ls, gap_open, gap_ext, 0);
    cols.resize(static_cast<size_t>(std::max(ls, 0)));
    for (int j = 0; j < ls; ++j) cols[static_cast<size_t>(j)] = static_cast<uint8_t>(column_of(seq[j], rows.nsym));
    return dv::local_score_striped(prof, cols.data(), ls, gap_open, gap_ext);
  }
  // The sequence by columns of the rows (the striped pass only).
  int columns(const uint8_t* c, int ls) const { return dv::local_score_striped(prof, c, ls, gap_open, gap_ext); }
};

}  // namespace

// Lays out rows and scorer anew at each call, which suits a single sequence; profile_iteration
// keeps one scorer for the whole database instead.
int gotoh_scoreonly(const int16_t* pssm, const int32_t* seq, int lq, int ls, int gap_open, int gap_ext, int nsym,
                    int offset) {
  pssm_rows rows;
  rows.set(pssm, lq, nsym, offset);
  return scorer(rows, lq, gap_open, gap_ext)(seq, lq, ls);
}

// The rows are built without the offset, since local_align_full receives it as its own argument;
// putting it in both places would count it twice.
void align_lingp_prof5(const int16_t* pssm, const int32_t* seq, int lq, int ls, int gap_open, int gap_ext, int& score,
                       pair_table& ialn, int& naln, int offset, int nsym, bool trace, int& ierr) {
  pssm_rows rows;
  rows.set(pssm, lq, nsym, 0);
  pr::local_align_full(row_score{rows, seq}, lq, ls, gap_open, gap_ext, offset, score, ialn, naln, trace,
                       "align_lingp_prof5", ierr);
}

// Linear search through the n database numbers of the members. Members that did not come from the
// database and hold 0 match no sequence, as those count from 1.
bool is_seq_in_profile(const int32_t* list, int n, int i) {
  for (int k = 0; k < n; ++k)
    if (list[k] == i) return true;
  return false;
}

// Applied to the first column of a pair table, this counts the residues that face no profile
// position, and so bounds the columns disperse_profile can open.
void count_gaps(const int32_t* column, int n, int& g) {
  g = 0;
  for (int k = 0; k < n; ++k)
    if (column[k] == 0) ++g;
}

// Writes member m's row without changing the profile's length: gaps before the first aligned
// position, then one value per aligned position, then gaps. Residues that face no position are
// dropped. The pairs (3,1) (4,2) (0,3) (5,4) with L = 6 give gap, gap, residues 1, 2 and 4, gap.
// The first and last pair must hold real positions, since they set the limits.
void disperse6_en(profile& prf, int m, int& L, const int32_t* seq, int ls, pair_table& ialn, int& n,
                  const libraries& libs) {
  (void)ls;
  const int gap = libs.igaptyp;
  const int p1 = ialn(1, 1), p2 = ialn(n, 1);
  for (int c = 1; c < p1; ++c) prf.sprofile(c, m) = gap;
  int c = p1;
  for (int k = 1; k <= n; ++k) {
    const int a = ialn(k, 1), b = ialn(k, 2);
    if (a <= 0) continue;
    prf.sprofile(c++, m) = b >= 1 ? seq[b - 1] : gap;
  }
  for (int k = p2 + 1; k <= L; ++k) prf.sprofile(k, m) = gap;
}

// Places member m and opens columns for its unmatched residues. Pair table and columns are walked
// in step until row k of the table belongs to column c0 + k - 1. With L = 4, the pairs (2,1) (0,2)
// (3,3) open a new column 3 and L becomes 5. A later sequence with (2,1) (3,2) meets that marked
// column and gets an empty pair between its two. The caller must have made room for the added
// columns, and L, ialn and n are changed in place.
void disperse_profile(profile& prf, int& L, int m, const int32_t* seq, int ls, pair_table& ialn, int& n,
                      const libraries& libs) {
  (void)ls;
  const int gap = libs.igaptyp;
  const int p1 = ialn(1, 1);
  // The column of profile position p1: columns of the starting profile are
  // those without the marker in member 1's row.
  int c0 = 0;
  // Profile positions count the columns present when the iteration began, so columns marked -1 are
  // skipped on the way to p1.
  for (int c = 1, count = 0; c <= L; ++c)
    if (prf.sprofile(c, 1) != -1 && ++count == p1) {
      c0 = c;
      break;
    }
  int c = c0, k = 1;
  for (;;) {
    const bool marked = c <= L && prf.sprofile(c, 1) == -1;
    if (marked && ialn(k, 1) != 0) {
      // A column inserted earlier in the iteration: nothing of this
      // sequence there.
      compare_routines::expand_ialn(ialn, n + 1);
      // Shifted from the end backwards, so that no pair is overwritten before it has been moved.
      for (int r = n; r >= k; --r) {
        ialn(r + 1, 1) = ialn(r, 1);
        ialn(r + 1, 2) = ialn(r, 2);
      }
      ialn(k, 1) = 0;
      ialn(k, 2) = 0;
      ++n;
    } else if (!marked && ialn(k, 1) == 0) {
      // A residue against no profile position: a new column at c.
      for (int j = 1; j < m; ++j) {
        // Moves the earlier members one column to the right, last column first for the same
        // reason; member m has no row yet and is left out.
        for (int q = L; q >= c; --q) prf.sprofile(q + 1, j) = prf.sprofile(q, j);
        prf.sprofile(c, j) = -1;
      }
      ++L;
    }
    // Tested after the insertion, which may have raised n, so the last real pair is still handled.
    if (k == n) break;
    ++c;
    ++k;
  }
  for (int q = 1; q < c0; ++q) prf.sprofile(q, m) = gap;
  // Table and columns now agree one to one, so row r goes straight to column c0 + r - 1; an empty
  // pair becomes a gap.
  for (int r = 1; r <= n; ++r) prf.sprofile(c0 + r - 1, m) = ialn(r, 2) > 0 ? seq[ialn(r, 2) - 1] : gap;
  for (int q = c0 + n; q <= L; ++q) prf.sprofile(q, m) = gap;
}

// Compares member m with member 1 column by column. Types above 20 are not standard residues and
// are skipped, so nid can't exceed neqv. The percentage is taken over the stretch of the sequence
// the alignment spans, including residues without a partner: 30 identities over residues 11 to 70
// give 30 * 100 / 60 = 50.
void get_id_eqv(const profile& prf, int m, int L, const pair_table& ialn, int n, const libraries& libs, int& nid,
                int& neqv, float& fid) {
  nid = 0;
  neqv = 0;
  for (int p = 1; p <= L; ++p) {
    const int b = pr::std_type(prf.sprofile(p, m), libs);
    if (b > 20) continue;
    const int a = pr::std_type(prf.sprofile(p, 1), libs);
    if (a == b) ++nid;
    if (a <= 20) ++neqv;
  }
  fid = static_cast<float>(nid) * 100.0f / static_cast<float>(ialn(n, 2) - ialn(1, 2) + 1);
}

// Turns the -1 markers into ordinary gaps. This has to wait until the last hit of an iteration is
// placed, because disperse_profile finds its columns by them.
void profile_convert(profile& prf, int nseq, int npos, const libraries& libs) {
  for (int j = 1; j <= nseq; ++j)
    for (int i = 1; i <= npos; ++i)
      if (prf.sprofile(i, j) == -1) prf.sprofile(i, j) = libs.igaptyp;
}

namespace {

// The settings of one build in integer units.
struct units {
  // Similarities shifted and scaled to 0..1000; gap_open, gap_ext and offset share that scale, and
  // lambda is divided by it.
  std::vector<int32_t> irr = std::vector<int32_t>(21 * 21);
  int gap_open = 0, gap_ext = 0, offset = 0;
  float lambda = 0.0f;
};

// Rounds to the nearest integer, halves away from zero: 2.5 gives 3 and -2.5 gives -3.
int nint(float x) { return static_cast<int>(std::lround(x)); }

// The six timers of an iteration.
struct timers {
  // Created in the constructor and freed in the destructor, so the early returns of an iteration
  // leak none. The index operator counts from 1.
  kor_timer* t[6] = {};
  timers() {
    for (kor_timer*& h : t) timer_routines::new_timer(h);
  }
  ~timers() {
    for (kor_timer*& h : t) timer_routines::free_timer(h);
  }
  kor_timer*& operator[](int k) { return t[k - 1]; }
};

// Working storage of the command; cols, the column of the PSSM rows that
// scores each residue of the database (by its place in seqdb, from 0), is
// the same for every iteration and made once.
struct work {
  // score, z and e have one element per database sequence, at its number minus 1; res and stdres
  // are buffers for one sequence, as long as the longest.
  std::vector<float> score;
  std::vector<double> z, e;
  std::vector<int16_t> pssm;
  std::vector<int32_t> res, stdres;
  std::vector<uint8_t> cols;
  int maxlen = 0;
};

// The first loop finds the last place in use, so that cols covers it: a sequence starting at 101
// with 50 residues ends at 150. The sum is made in 64 bits to keep it from overflowing. The fixed
// 21 must equal the symbol count of the rows these columns index.
void database_columns(const sequence_db& sdb, const libraries& libs, work& w) {
  int64_t end = 0;
  for (int i = 1; i <= sdb.ndbseq; ++i)
    if (sdb.nseqdb(i) > 0) end = std::max(end, int64_t{sdb.iseqdb(i)} + sdb.nseqdb(i) - 1);
  w.cols.assign(static_cast<size_t>(end), 0);
  for (int i = 1; i <= sdb.ndbseq; ++i) {
    const int start = sdb.iseqdb(i), n = sdb.nseqdb(i);
    for (int k = 0; k < n; ++k)
      w.cols[static_cast<size_t>(start - 1 + k)] =
          static_cast<uint8_t>(column_of(pr::std_type(sdb.seqdb(start + k), libs), 21));
  }
}

// Loads sequence i in two forms: res keeps the database's own codes, which go into the profile,
// and stdres holds the standard types used for scoring. Both buffers must hold the longest
// sequence.
void residues_of(const sequence_db& sdb, int i, const libraries& libs, work& w) {
  const int start = sdb.iseqdb(i), n = sdb.nseqdb(i);
  for (int k = 0; k < n; ++k) {
    const int c = sdb.seqdb(start + k);
    w.res[static_cast<size_t>(k)] = c;
    w.stdres[static_cast<size_t>(k)] = pr::std_type(c, libs);
  }
}

std::string code20(const sequence_db& sdb, int i) { return std::string(sdb.codep(i).substr(0, 20)); }

// Gives 0 when the divisor is not positive, as with a timer that measured nothing.
float ratio(float a, float b) { return b > 0.0f ? a / b : 0.0f; }

// One iteration; the number of members it added in added.
void profile_iteration(profile& prf, const sequence_db& sdb, const units& u, int nseq_start, work& w, int iter,
                       float evalue_cutoff, bool check_distribution, bool write_scores, bool insert_gaps,
                       bool use_statistics, std::string_view pssm_weights_type, const libraries& libs, bool write_pssm,
                       kor_file* scores_fh, kor_file* pssm_fh, timers& tm, int& added, int& ierr) {
  ierr = 0;
  added = 0;
  const int n = sdb.ndbseq;
  // Fixed for the whole iteration, as the PSSM has this many rows; L below follows the columns
  // added by the hits.
  const int npos = prf.naln;
  timer_routines::timer_start(tm[6]);
  timer_routines::timer_start(tm[1]);
  w.pssm.assign(static_cast<size_t>(std::max(npos, 1)) * 21, 0);
  pr::get_pssm_pc1(w.pssm.data(), npos, prf.nseq, u.irr.data(), prf.sprofile.data(), prf.maxaln, u.offset, u.lambda,
                   pssm_weights_type, libs, ierr);
  if (ierr != 0) return;
  timer_routines::timer_stop(tm[1]);
  if (write_pssm) {
    file_routines::writelinef(pssm_fh, kor::trim_right(fformat("(a,1x,i6)", {std::string_view("PSSM USED FOR ITERATION: "), iter})));
    file_routines::writelinef(pssm_fh, "(N rows and 20 columns)");
    file_routines::writelinef(pssm_fh, "Order of residues: ACDEFGHIKLMNPQRSTVWY");
    int row[21];
    for (int p = 1; p <= npos; ++p) {
      row[0] = p;
      // The first 20 of the 21 columns are written; the gap column is left out.
      for (int k = 1; k <= 20; ++k) row[k] = w.pssm[static_cast<size_t>(p - 1) + static_cast<size_t>(npos) * (k - 1)];
      file_routines::writeint_arrayf(pssm_fh, "%6d", row, 21);
      cio_routines::endlinef(pssm_fh);
    }
    cio_routines::endlinef(pssm_fh);
  }
  // Without statistics nothing fills these, and the members are recorded with E-value 0.
  std::fill(w.e.begin(), w.e.end(), 0.0);
  // Rows with the offset for the scoring, without it for the alignment of
  // the hits (which adds it itself and names it when no cell is positive).
  pssm_rows rows, plain;
  rows.set(w.pssm.data(), npos, 21, u.offset);
  plain.set(w.pssm.data(), npos, 21, 0);
  if (use_statistics) {
    timer_routines::timer_start(tm[2]);
    // Progress is logged about ten times: with 1000 sequences k is 100, and lines appear at 1,
    // 101, 201 and so on. For very small databases k is 0, and testing k > 1 first keeps the
    // remainder from dividing by zero.
    const int k = nint(0.1f * static_cast<float>(n));
    scorer score_of(rows, npos, u.gap_open, u.gap_ext);
    // Made on first need and kept, since the database stays the same while the rows change.
    if (score_of.striped && w.cols.empty()) database_columns(sdb, libs, w);
    // The passes are timed as a whole: a clock read per sequence cost more
    // than a short sequence's pass.
    timer_routines::timer_start(tm[3]);
    for (int i = 1; i <= n; ++i) {
      if (k > 1 && i % k == 1) {
        const float t = timer_routines::timer_counter(tm[6]);
        log_routines::logout(fformat("(a,3i7,3f14.7,i6)",
                                     {std::string_view("profile_iteration_> processing sequence: "), i, npos, prf.nseq, t,
                                      t / static_cast<float>(i), t / static_cast<float>(sdb.iseqdb(i)),
                                      nint(static_cast<float>(i) / std::max(1.0f, t))}));
      }
      const int ls = sdb.nseqdb(i);
      int value;
      // The striped pass reads the prepared columns in place; the other path has to load the
      // sequence into the buffers first.
      if (score_of.striped) {
        value = ls < 1 ? 0 : score_of.columns(w.cols.data() + (sdb.iseqdb(i) - 1), ls);
      } else {
        residues_of(sdb, i, libs, w);
        value = score_of(w.stdres.data(), npos, ls);
      }
      w.score[static_cast<size_t>(i - 1)] = static_cast<float>(value);
    }
    timer_routines::timer_stop(tm[3]);
    timer_routines::timer_stop(tm[2]);
    timer_routines::timer_start(tm[4]);
    st::search_tests tests;
    // Needs the scores of the whole database, so no sequence can be accepted before the scoring
    // loop has ended.
    st::search_statistics(w.score.data(), sdb.nseqdb.data(), n, w.z.data(), w.e.data(), tests, ierr);
    if (ierr != 0) return;
    timer_routines::timer_stop(tm[4]);
    if (write_scores)
      for (int i = 1; i <= n; ++i)
        file_routines::writelinef(
            scores_fh, kor::trim_right(fformat("(a,i8,2x,a20,i8,f10.2,f10.2,f10.4,2x,g10.4)",
                                               {std::string_view(">SCORE: "), iter, std::string_view(code20(sdb, i)),
                                                sdb.nseqdb(i), std::log(static_cast<float>(sdb.nseqdb(i))),
                                                w.score[static_cast<size_t>(i - 1)], w.z[static_cast<size_t>(i - 1)],
                                                w.e[static_cast<size_t>(i - 1)]})));
    const float chisq = tests.chisq, d = tests.d;
    io_routines::wrtmsg(660, "profile_iteration", {.I = {iter, tests.nbins, tests.counted}, .R = {chisq, d}});
    log_routines::logout("\\nHISTOGRAM OF Z-SCORES:\\n");
    for (size_t k2 = 0; k2 < static_cast<size_t>(tests.nbins); ++k2)
      log_routines::logout(fformat("(a2,2x,i8,3f10.5)", {std::string_view("Z:"), iter, tests.zhistx[k2],
                                                         tests.zhisty1[k2], tests.zhisty2[k2]}));
    // From the second iteration on, checks how many of the members added earlier still meet the
    // cutoff under the new PSSM.
    if (iter > 1) {
      int count = 0;
      for (int m = nseq_start + 1; m <= prf.nseq; ++m) {
        const int idx = prf.iprofile(m);
        if (idx >= 1 && idx <= n && w.e[static_cast<size_t>(idx - 1)] <= static_cast<double>(evalue_cutoff)) ++count;
      }
      io_routines::wrtmsg(658, "profile_iteration",
                          {.I = {iter}, .R = {100.0f * static_cast<float>(count) / static_cast<float>(prf.nseq)}});
    }
    // Stops before any hit of this iteration is added; members from earlier iterations stay in the
    // profile.
    if (check_distribution && (d > 0.7f || chisq > 0.5f)) {
      io_routines::wrtmsg(659, "profile_iteration", {.R = {d}});
      ierr = 1;
      return;
    }
    log_routines::logout(fformat("(a,i5,a)", {std::string_view("\\nHITS FOUND IN ITERATION: "), iter,
                                               std::string_view("\\n")}));
  }
  timer_routines::timer_start(tm[5]);
  int L = npos;
  pair_table ialn;
  for (int i = 1; i <= n && ierr == 0; ++i) {
    // With statistics, a sequence must meet the cutoff and not be a member yet. Without them each
    // sequence that has residues is taken. Written as a negated test, so an E-value that is not a
    // number is rejected.
    if (use_statistics && !(w.e[static_cast<size_t>(i - 1)] <= static_cast<double>(evalue_cutoff) &&
                            !is_seq_in_profile(prf.iprofile.data(), prf.nseq, i)))
      continue;
    // A sequence without residues has no alignment to place: no member.
    if (sdb.nseqdb(i) < 1) continue;
    // Needed even after scoring, because the striped pass does not fill these buffers and the
    // other pass leaves the last sequence in them.
    residues_of(sdb, i, libs, w);
    const int ls = sdb.nseqdb(i);
    memory_array::alloc2int(ialn, 1, L + ls + 1, 1, 2, false, "profile_iteration", "ialn");
    int score = 0, nal = 0;
    // The score of the iteration's pass over the same cells ends the fill
    // at the alignment's last cell (where its single-precision copy holds
    // it exactly; a larger one may be rounded, and the fill runs on).
    const float pass_score = use_statistics ? w.score[static_cast<size_t>(i - 1)] : 0.0f;
    // Below 2^24 a float holds each integer exactly. INT_MAX stands for no known score.
    const int known = use_statistics && pass_score < 16777216.0f ? static_cast<int>(pass_score) : INT_MAX;
    pr::local_align_full(row_score{plain, w.stdres.data()}, npos, ls, u.gap_open, u.gap_ext, u.offset, score, ialn, nal,
                         true, "align_lingp_prof5", ierr, known);
    if (ierr != 0) break;
    // Counted before placement, since disperse_profile adds empty pairs to the same table and
    // these would be counted too.
    int g = 0;
    count_gaps(&ialn(1, 1), nal, g);
    ++added;
    ++prf.nseq;
    const int m = prf.nseq;
    // Room is made before the new member's row is written, in steps of 200 to avoid growing at
    // each hit: a capacity of 200 reached by member 200 becomes 400.
    if (prf.nseq >= prf.maxseq) {
      prf.maxseq = std::max(prf.maxseq + 200, prf.nseq);
      alloc_routines::amaxprofile(prf);
    }
    // L + g is the greatest length this hit can produce, as each of its g unmatched residues opens
    // at most one column.
    if (insert_gaps && L + g >= prf.maxaln) {
      prf.maxaln = std::max(prf.maxaln + 200, L + g);
      alloc_routines::amaxprofile(prf);
    }
    // The profile range is in positions as of the start of the iteration, not in the columns that
    // result from insertion.
    const int i1 = ialn(1, 1), i2 = ialn(nal, 1), j1 = ialn(1, 2), j2 = ialn(nal, 2);
    if (insert_gaps) disperse_profile(prf, L, m, w.res.data(), ls, ialn, nal, libs);
    else disperse6_en(prf, m, L, w.res.data(), ls, ialn, nal, libs);
    int nid = 0;
    get_id_eqv(prf, m, L, ialn, nal, libs, nid, prf.neqv(m), prf.fid(m));
    // Recording the number is what keeps later iterations from adding the same sequence again.
    prf.iprofile(m) = i;
    prf.code(m).assign(sdb.codep(i));
    prf.prottyp(m).assign(sdb.prottypdb(i));
    prf.iter(m) = iter;
    prf.i1res(m) = i1;
    prf.i2res(m) = i2;
    prf.j1res(m) = j1;
    prf.j2res(m) = j2;
    prf.nres(m) = ls;
    prf.evalue(m) = w.e[static_cast<size_t>(i - 1)];
    log_routines::logout(fformat("(a1,1x,a20,5i8,f8.2,2x,g10.2,2x,6i6)",
                                 {std::string_view(">"), std::string_view(code20(sdb, i)), iter, i, score, ls, L,
                                  prf.fid(m), prf.evalue(m), m, prf.neqv(m), i1, i2, j1, j2}));
  }
  // Also after a failed hit: the members placed so far stay, settled.
  prf.naln = L;
  // After this the inserted columns count as ordinary positions, and the next iteration builds its
  // PSSM over them.
  profile_convert(prf, prf.nseq, prf.naln, libs);
  log_routines::logout("");
  if (ierr != 0) return;
  const float t1 = timer_routines::timer_counter(tm[1]), t2 = timer_routines::timer_counter(tm[2]),
              t3 = timer_routines::timer_counter(tm[3]), t4 = timer_routines::timer_counter(tm[4]),
              t5 = timer_routines::timer_counter(tm[5]), t6 = timer_routines::timer_counter(tm[6]);
  const float fn = static_cast<float>(n);
  const std::pair<const char*, float> lines[8] = {
      {"profile_iteration__> Weight Matrix           [sec]: ", t1},
      {"profile_iteration__> Score Collection        [sec]: ", t2},
      {"profile_iteration__> Score Collection/Seq    [sec]: ", ratio(t2, fn)},
      {"profile_iteration__> DP Steps per sec    [ali/sec]: ", ratio(fn, t3)},
      {"profile_iteration__> Statistics              [sec]: ", t4},
      {"profile_iteration__> Add to profile          [sec]: ", t5},
      {"profile_iteration__> Overall performance    [/seq]: ", t6 / std::max(1.0f, fn)},
      {"profile_iteration__> Overall performance [seq/sec]: ", ratio(fn, t6)}};
  for (const auto& [label, v] : lines) log_routines::logout(fformat("(a,f12.6)", {std::string_view(label), v}));
}

}  // namespace

// The profile is changed in place and serves as query and result. Input checks come first and
// leave with ierr 1 before any file is opened; from the opening on, errors run through ierr to the
// closing loop, so that files already open still get closed.
void build_profile(std::string_view rr_file, const sequence_db& sdb, profile& prf, float evalue_cutoff, float lambda,
                   bool check_distribution, bool write_scores, std::string_view scores_file, bool insert_gaps,
                   bool use_statistics, std::string_view pssm_weights_type, const libraries& libs, bool write_pssm,
                   std::string_view pssm_file, int& ierr) {
  ierr = 0;
  pr::check_codes(prf.sprofile.data(), prf.maxaln, prf.naln, prf.nseq, libs, "build_profile");
  float matrix[21 * 21];
  pr::read_similarity(rr_file, libs, matrix, ierr);
  if (ierr != 0) return;
  float rmax, rmin;
  rmax = rmin = matrix[0];
  for (float v : matrix) {
    rmax = std::max(rmax, v);
    rmin = std::min(rmin, v);
  }
  // A matrix with a single value would make the scale below divide by zero.
  if (!(rmax > rmin)) {
    io_routines::wrtmsg(193, "build_profile", {.S = {kor::trim_right(rr_file)}});
    ierr = 1;
    return;
  }
  if (prf.gap_penalties_1d[0] > 0.0f || prf.gap_penalties_1d[1] > 0.0f) {
    io_routines::wrtmsg(192, "build_profile", {.R = {prf.gap_penalties_1d[0], prf.gap_penalties_1d[1]}});
    ierr = 1;
    return;
  }
  units u;
  // Maps the matrix range onto 0..1000. With rmin = -4 and rmax = 11 the scale is 66.67: a
  // similarity of 4 becomes 533, and a penalty of -3 becomes -200.
  const float scale = 1000.0f / (rmax - rmin);
  for (int k = 0; k < 21 * 21; ++k) u.irr[static_cast<size_t>(k)] = nint(scale * (matrix[k] - rmin));
  u.gap_open = nint(scale * prf.gap_penalties_1d[0]);
  u.gap_ext = nint(scale * prf.gap_penalties_1d[1]);
  // Adds back the minimum that irr had subtracted. In the same example, with a matrix offset of 0,
  // this is -267, and 533 - 267 = 266 is the similarity 4 in scaled units, up to rounding.
  u.offset = nint(scale * (prf.matrix_offset + rmin));
  // Scores are larger by the scale, so lambda shrinks by it and their product stays the same.
  u.lambda = lambda / scale;
  if (prf.naln > prf.maxaln || prf.nseq > prf.maxseq) {
    prf.maxaln = prf.naln;
    prf.maxseq = prf.nseq + 200;
    alloc_routines::amaxprofile(prf);
  }
  work w;
  const int n = sdb.ndbseq;
  for (int i = 1; i <= n; ++i) w.maxlen = std::max(w.maxlen, sdb.nseqdb(i));
  // Separates the members given by the caller from those the iterations add.
  const int nseq_start = prf.nseq;
  w.score.assign(static_cast<size_t>(std::max(n, 1)), 0.0f);
  w.z.assign(static_cast<size_t>(std::max(n, 1)), 0.0);
  w.e.assign(static_cast<size_t>(std::max(n, 1)), 0.0);
  w.res.assign(static_cast<size_t>(std::max(w.maxlen, 1)), 0);
  w.stdres.assign(static_cast<size_t>(std::max(w.maxlen, 1)), 0);
  file_routines::output_file scores_fh;
  file_routines::output_file pssm_fh;
  const std::string sname(kor::trim_right(scores_file)), pname(kor::trim_right(pssm_file));
  if (write_scores) file_routines::openf_replace(scores_fh, sname, ierr);
  if (ierr == 0 && write_pssm) file_routines::openf_replace(pssm_fh, pname, ierr);
  // Without statistics the membership test is not made, so a second iteration would add the same
  // sequences again.
  if (ierr == 0 && !use_statistics && prf.n_prof_iterations > 1) {
    io_routines::wrtmsg(666, "build_profile");
    ierr = 1;
  }
  if (ierr == 0 && use_statistics && n < 1) {
    io_routines::wrtmsg(657, "regress_param", {.I = {0}});
    ierr = 1;
  }
  for (int iter = 1; ierr == 0 && iter <= prf.n_prof_iterations; ++iter) {
    timers tm;
    int added = 0;
    profile_iteration(prf, sdb, u, nseq_start, w, iter, evalue_cutoff, check_distribution, write_scores, insert_gaps,
                      use_statistics, pssm_weights_type, libs, write_pssm, scores_fh, pssm_fh, tm, added, ierr);
    // With no new member the profile is unchanged, and another iteration would find the same.
    if (added == 0) break;
  }
  // The output files keep what was written, also after a failure; the flag
  // keeps the first failure.
  for (auto [fh, name] :
       {std::pair<file_routines::output_file*, const std::string*>{&scores_fh, &sname}, {&pssm_fh, &pname}}) {
    // A file that was not requested or not opened is passed over.
    if (!*fh) continue;
    int e = 0;
    file_routines::closef_replace(*fh, *name, e);
    if (ierr == 0) ierr = e;
  }
}

}  // namespace build_profile_module
