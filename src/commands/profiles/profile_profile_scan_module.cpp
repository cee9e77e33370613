/*
 * Compares a query profile with the profiles of a list, aligns the chosen ones and reports each
 * alignment. With a PSSM database the scan first scores all entries without traceback, turns the
 * scores into z-scores and E-values, and keeps entries within the cut-off; without one, each
 * listed profile is aligned directly. Both ways share the same steps: a matrix of position against
 * position is filled by correlation or by consensus residue, and a local alignment runs over it.
 * The aligned pair is then merged into one profile, from which identity and output are taken.
 * Tables are column-major with 1-based positions in the interfaces.
 */
#include "commands/profiles/profile_profile_scan_module.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "commands/profiles/read_profile_module.h"
#include "commands/profiles/write_profile_module.h"
#include "exported/format_routines.h"
#include "exported/log_routines.h"
#include "common/garray.h"
#include "memory/memory_array.h"
#include "routines/profiles/profile_stat_routines.h"
#include "memory/alloc_routines.h"
#include "routines/text/file_routines.h"
#include "routines/text/filename_routines.h"
#include "common/io_routines.h"
#include "routines/text/timer_routines.h"

namespace profile_profile_scan_module {

using format_routines::fformat;
namespace pr = profile_routines;
namespace st = profile_stat_routines;

namespace {

// Rounds to the nearest integer within the 16-bit range: 2.5 gives 3, 40000 gives 32767 and a NaN
// gives 0. The limits are tested first, because converting a value outside the range would not
// keep its size or sign.
int16_t to_short(float v) {
  if (v != v) return 0;
  if (v >= 32767.0f) return INT16_MAX;
  if (v <= -32768.0f) return INT16_MIN;
  return static_cast<int16_t>(std::lround(v));
}

// Adapter that lets the general alignment routines read a cell by 1-based row and column. It only
// borrows c, which must outlive it, and m must be the row count the matrix was filled with. The
// 64-bit product keeps large matrices from overflowing the index.
struct matrix_score {
  const int16_t* c;
  int m;
  int operator()(int i, int j) const { return c[(i - 1) + static_cast<int64_t>(m) * (j - 1)]; }
};

// Walks along row i with a stride of lda, the allocated row count of the table. nsym must be at
// least 1, as it is the divisor.
float row_mean(const int16_t* a, int lda, int i, int nsym) {
  int s = 0;
  for (int k = 0; k < nsym; ++k) s += a[(i - 1) + static_cast<int64_t>(lda) * k];
  return static_cast<float>(s) / static_cast<float>(nsym);
}

}  // namespace

// Pearson correlation of row ia of a with row ib of b, from -1 to 1 apart from rounding. The row
// means come from the caller, so that get_ccmat works out each of them once instead of once per
// cell.
float corrcoeff(const int16_t* a, int lda, int ia, float mean_a, const int16_t* b, int ldb, int ib, float mean_b,
                int nsym) {
  float saa = 0.0f, sbb = 0.0f, sab = 0.0f;
  for (int k = 0; k < nsym; ++k) {
    const float x = static_cast<float>(a[(ia - 1) + static_cast<int64_t>(lda) * k]) - mean_a;
    const float y = static_cast<float>(b[(ib - 1) + static_cast<int64_t>(ldb) * k]) - mean_b;
    saa += x * x;
    sbb += y * y;
    sab += x * y;
  }
  // A row without spread has no correlation: 0.
  const float d = std::sqrt(saa * sbb);
  return d > 0.0f ? sab / d : 0.0f;
}

// Works in two passes: all correlations go into r, then each is expressed as its distance from the
// mean of this matrix in standard deviations, times 250. A cell two deviations above the mean
// scores 500, one at the mean 0. Scores are therefore relative to the pair of profiles, and the
// same correlation can score differently in another pair.
void get_ccmat(int m, const int16_t* a, int n, const int16_t* b, int ldb, int nsym, int16_t* c) {
  std::vector<float> r(static_cast<size_t>(m) * static_cast<size_t>(std::max(n, 0)), 0.0f);
  std::vector<float> mean_b(static_cast<size_t>(std::max(n, 0)));
  for (int j = 1; j <= n; ++j) mean_b[static_cast<size_t>(j - 1)] = row_mean(b, ldb, j, nsym);
  for (int i = 1; i <= m; ++i) {
    const float ma = row_mean(a, m, i, nsym);
    for (int j = 1; j <= n; ++j)
      r[(i - 1) + static_cast<size_t>(m) * (j - 1)] = corrcoeff(a, m, i, ma, b, ldb, j, mean_b[static_cast<size_t>(j - 1)], nsym);
  }
  const size_t cells = static_cast<size_t>(m) * static_cast<size_t>(std::max(n, 0));
  std::fill(c, c + cells, int16_t{0});
  // The sample variance divides by cells - 1, so fewer than two cells have no spread to scale by.
  // The output is zeroed before this return.
  if (cells < 2) return;
  float sum = 0.0f;
  for (float v : r) sum += v;
  const float mean = sum / static_cast<float>(cells);
  float var = 0.0f;
  for (int i = 1; i <= m; ++i)
    for (int j = 1; j <= n; ++j) {
      const float d = r[(i - 1) + static_cast<size_t>(m) * (j - 1)] - mean;
      var += d * d;
    }
  const float sd = std::sqrt(var / static_cast<float>(cells - 1));
  // No spread over the pair: every cell scores 0.
  if (!(sd > 0.0f)) return;
  for (size_t k = 0; k < cells; ++k) c[k] = to_short(250.0f * ((r[k] - mean) / sd));
}

// Reduces each position of a to the type with its largest positive value and reads the score of
// that type from b. If row i holds 3, 7, 7, type 2 is taken and c(i, j) becomes b(j, 2). The
// comparison is not symmetric: swapping a and b gives other scores.
void get_consensus_mat(int m, const int16_t* a, int n, const int16_t* b, int ldb, int nsym, int16_t* c) {
  for (int i = 1; i <= m; ++i) {
    int best = 0, ci = 0;
    for (int k = 1; k <= nsym; ++k) {
      const int v = a[(i - 1) + static_cast<int64_t>(m) * (k - 1)];
      // The strict test lets the first of equal values win. A row with nothing above 0 leaves ci
      // at 0, and its cells then score 0 against all of b.
      if (v > best) {
        best = v;
        ci = k;
      }
    }
    for (int j = 1; j <= n; ++j)
      c[(i - 1) + static_cast<int64_t>(m) * (j - 1)] =
          ci > 0 ? b[(j - 1) + static_cast<int64_t>(ldb) * (ci - 1)] : int16_t{0};
  }
}

int gotoh_prfprf_scoreonly(const int16_t* c, int m, int n, int gap_open, int gap_ext, int offset) {
  return pr::local_score_only(matrix_score{c, m}, m, n, gap_open, gap_ext, offset);
}

void swaln_prfprf_full(const int16_t* c, int m, int n, int gap_open, int gap_ext, int& score, pair_table& ialn,
                       int& naln, int offset, bool trace, int& ierr) {
  pr::local_align_full(matrix_score{c, m}, m, n, gap_open, gap_ext, offset, score, ialn, naln, trace,
                       "swaln_prfprf_full", ierr);
}

// Fills the score matrix for one pair and aligns it with traceback. b must have exactly n rows,
// since n also serves as its leading dimension. Only the first 20 columns of both tables are
// compared.
void profile_profile_aln(int m, const int16_t* a, int n, const int16_t* b, int gap_open, int gap_ext, int offset,
                         const optvar& score_type, pair_table& ialn, int& naln, int& score, int& ierr) {
  ierr = 0;
  std::vector<int16_t> c(static_cast<size_t>(m) * static_cast<size_t>(std::max(n, 1)));
  // Any score type without CCMAT takes the consensus matrix; the other options matter only for how
  // the query table was made.
  if (optvar_routines::have_opt(score_type, "CCMAT")) get_ccmat(m, a, n, b, n, 20, c.data());
  else get_consensus_mat(m, a, n, b, n, 20, c.data());
  score = 0;
  swaln_prfprf_full(c.data(), m, n, gap_open, gap_ext, score, ialn, naln, offset, true, ierr);
}

// Scores the query against each database entry without traceback. lengths and scores need room for
// db.npssm values and are filled in database order. Timer 0 spans the whole loop, while timers 1
// and 2 are started and stopped in each turn around the matrix and the alignment.
void get_scores_pssmdb(int m, const int16_t* a, const pssmdbobj& db, int gap_open, int gap_ext, int offset,
                       int32_t* lengths, float* scores, const optvar& score_type, kor_timer* timers[3]) {
  int maxlen = 0;
  for (int k = 1; k <= db.npssm; ++k) maxlen = std::max(maxlen, db.ipssm(k).pssm_len);
  // One buffer sized for the longest entry serves all of them. An entry of length n uses its first
  // m * n cells, which works because the leading dimension is m for each entry.
  std::vector<int16_t> c(static_cast<size_t>(m) * static_cast<size_t>(std::max(maxlen, 1)));
  const bool cc = optvar_routines::have_opt(score_type, "CCMAT");
  timer_routines::timer_start(timers[0]);
  for (int k = 1; k <= db.npssm; ++k) {
    const memory_vector::pssmobj& e = db.ipssm(k);
    const int n = e.pssm_len;
    lengths[k - 1] = n;
    std::fill(c.begin(), c.end(), int16_t{0});
    timer_routines::timer_start(timers[1]);
    if (n > 0) {
      if (cc) get_ccmat(m, a, n, e.wmat.data(), n, 20, c.data());
      else get_consensus_mat(m, a, n, e.wmat.data(), n, 20, c.data());
    }
    timer_routines::timer_stop(timers[1]);
    timer_routines::timer_start(timers[2]);
    // An entry without positions is not aligned and scores 0, so scores and lengths stay in step
    // with the database.
    const int s = n > 0 ? gotoh_prfprf_scoreonly(c.data(), m, n, gap_open, gap_ext, offset) : 0;
    timer_routines::timer_stop(timers[2]);
    scores[k - 1] = static_cast<float>(s);
  }
  timer_routines::timer_stop(timers[0]);
  const char* labels[3] = {"TIME__> Full Scan [sec]: ", "TIME__> CC Matrix [sec]: ", "TIME__> Aln Score [sec]: "};
  for (int t = 0; t < 3; ++t)
    log_routines::logout(fformat("(a,f12.6)", {std::string_view(labels[t]), timer_routines::timer_counter(timers[t])}));
}

// Fills zscore and e_value, n values each, from the raw scores and the profile lengths. On an
// error it returns before any message or histogram.
void process_scores(const float* score, const int32_t* prflen, int n, double* zscore, double* e_value, int& ierr) {
  ierr = 0;
  const bool out = io_routines::wrt_level(1);
  st::search_tests t;
  st::search_statistics(score, prflen, n, zscore, e_value, t, ierr);
  if (ierr != 0) return;
  io_routines::wrtmsg(660, "process_scores", {.I = {1, t.nbins, t.counted}, .R = {t.chisq, t.d}});
  if (out) {
    log_routines::logout("\\nHISTOGRAM OF Z-SCORES:\\n");
    log_routines::logout("[z-score, observed freq, expected freq]\\n");
    for (size_t k = 0; k < static_cast<size_t>(t.nbins); ++k)
      log_routines::logout(fformat("(a2,2x,3f10.5)", {std::string_view("Z:"), t.zhistx[k], t.zhisty1[k], t.zhisty2[k]}));
  }
}

// Builds the columns in three runs: the query before the first pair, the aligned rows, and the
// query after the last pair. Hit positions outside the local alignment are left out. For a query
// of 50 aligned over 11 to 40 in 32 rows, the result has 10 + 32 + 10 = 52 columns. out must
// already have room for them and for the members of both profiles.
void create_alnprof(const profile& query, const profile& hit, const pair_table& ialn, int naln, profile& out,
                    const libraries& libs) {
  const int g = libs.igaptyp;
  const int nseq1 = query.nseq, nseq2 = hit.nseq;
  // The ranges are read from the end rows of ialn, so naln must be at least 1 and both end rows
  // must be pairs, not gaps.
  const int q1 = ialn(1, 1), q2 = ialn(naln, 1), h1 = ialn(1, 2), h2 = ialn(naln, 2);
  // Writes one column for all members. Position 0 puts a gap into every member of that side, so
  // each profile moves as a block and its own internal alignment is kept.
  auto put = [&](int p, int qpos, int hpos) {
    for (int j = 1; j <= nseq1; ++j) out.sprofile(p, j) = qpos > 0 ? query.sprofile(qpos, j) : g;
    for (int j = 1; j <= nseq2; ++j) out.sprofile(p, nseq1 + j) = hpos > 0 ? hit.sprofile(hpos, j) : g;
  };
  int p = 1;
  for (int k = 1; k < q1; ++k) put(p++, k, 0);
  for (int r = 1; r <= naln; ++r) put(p++, ialn(r, 1), ialn(r, 2));
  for (int k = q2 + 1; k <= query.naln; ++k) put(p++, k, 0);
  out.naln = p - 1;
  out.nseq = nseq1 + nseq2;
  // Hit members carry the aligned query range in i1res and i2res and the hit range in j1res and
  // j2res; query members get 0 in all four.
  for (int j = 1; j <= out.nseq; ++j) {
    const bool h = j > nseq1;
    out.i1res(j) = h ? q1 : 0;
    out.i2res(j) = h ? q2 : 0;
    out.j1res(j) = h ? h1 : 0;
    out.j2res(j) = h ? h2 : 0;
  }
}

// Compares members m1 and m2 column by column in the merged profile. Columns where m2 has no type
// up to 20 are skipped; neqv counts those where both have one, and nid those where the types
// agree.
void get_seqid(const profile& out, const pair_table& ialn, int naln, int m1, int m2, const libraries& libs,
               float& identity, int& neqv) {
  identity = 0.0f;
  neqv = 0;
  int nid = 0;
  for (int k = 1; k <= out.naln; ++k) {
    const int t2 = pr::std_type(out.sprofile(k, m2), libs);
    if (t2 > 20) continue;
    const int t1 = pr::std_type(out.sprofile(k, m1), libs);
    if (t1 == t2) ++nid;
    if (t1 <= 20) ++neqv;
  }
  // The divisor is the length of the hit's aligned range, including hit positions that face a gap.
  // Ten identities over hit positions 5 to 24 give 100 * 10 / 20 = 50 percent.
  identity = 100.0f * static_cast<float>(nid) / static_cast<float>(ialn(naln, 2) - ialn(1, 2) + 1);
}

namespace {

// The working storage of one scan, released on every return.
struct scan_state {
  pr::profile_list names;
  int n = 0;
  file_routines::output_file summary;
  std::string summary_name;
  // Needs n to match the list that was read. The status e is local, so the ierr that the scan
  // returns stays as it was.
  ~scan_state() {
    pr::free_profile_list(names, n);
    // After an error the summary keeps what was written; a failed
    // allocation that unwinds the scan leaves none (its owner discards it).
    if (summary && std::uncaught_exceptions() == 0) {
      int e = 0;
      file_routines::closef_replace(summary, summary_name, e);
    }
  }
};

// A scratch profile record, released with the object.
struct scratch_profile {
  profile p;
  scratch_profile() { memory_profile::init_profile(p); }
  ~scratch_profile() { memory_profile::dealloc_profile(p); }
};

// Gives the 40-character name field of the reports: a null or empty name becomes 40 blanks, and a
// longer root name is cut.
std::string base40(const char* name) {
  if (!name || !*name) return std::string(40, ' ');
  kor::fchar<80> b;
  filename_routines::rootfn(name, kor::ftext(b.s, 80));
  return std::string(b.view().substr(0, 40));
}

}  // namespace

void profile_profile_scan(const profile& prf, std::string_view profile_list_file, std::string_view profile_format,
                          std::string_view rr_file, float lambda, float evalue_cutoff, std::string_view aln_prefix,
                          bool use_pssmdb, bool write_alnprof, bool write_scores, std::string_view scores_file,
                          std::string_view pssm_weights_type, bool write_summary, std::string_view summary_file,
                          const pssmdbobj& pssmdb, float score_offset, std::string_view score_type,
                          const libraries& libs, int& ierr) {
  ierr = 0;
  optvar opt;
  optvar_routines::read_optvar("CCMAT SEQPRF CONS_BY_MAXPSSM CONS_BY_MAXFREQ CONS_BY_MAXSUBS", score_type, opt,
                               "SCORE_TYPE", false, false, ierr);
  if (ierr != 0) return;
  std::vector<int32_t> irr(21 * 21);
  pr::integer_rr_matrix(rr_file, libs, irr.data(), ierr);
  if (ierr != 0) return;
  auto nint = [](float x) { return static_cast<int>(std::lround(x)); };
  // Gap values must be zero or negative. The test below sees the rounded values, so a penalty of
  // 0.4 counts as 0 and passes.
  const int gap_open = nint(prf.gap_penalties_1d[0]), gap_ext = nint(prf.gap_penalties_1d[1]);
  const int moff = nint(prf.matrix_offset), soff = nint(score_offset);
  if (gap_open > 0 || gap_ext > 0) {
    io_routines::wrtmsg(192, "profile_profile_scan", {.R = {prf.gap_penalties_1d[0], prf.gap_penalties_1d[1]}});
    ierr = 1;
    return;
  }
  const int m = prf.naln;
  if (m < 1) {
    io_routines::wrtmsg(195, "profile_profile_scan", {.S = {prf.filename ? prf.filename : "(query)"}});
    ierr = 1;
    return;
  }
  // The query table depends on the first matching option: SEQPRF, then CONS_BY_MAXFREQ, then
  // CONS_BY_MAXSUBS. Otherwise, also with CCMAT alone, it is the PSSM with pseudocounts.
  std::vector<int16_t> qm(static_cast<size_t>(m) * 21, 0);
  if (optvar_routines::have_opt(opt, "SEQPRF"))
    pr::get_pssm_with_rr_scores(qm.data(), m, irr.data(), prf.sprofile.data(), prf.maxaln, libs, ierr);
  else if (optvar_routines::have_opt(opt, "CONS_BY_MAXFREQ"))
    pr::get_weighted_aafreq_from_prf(qm.data(), m, prf.nseq, prf.sprofile.data(), prf.maxaln, libs, ierr);
  else if (optvar_routines::have_opt(opt, "CONS_BY_MAXSUBS"))
    pr::get_pssm_with_consensus_pos(qm.data(), m, prf.nseq, irr.data(), prf.sprofile.data(), prf.maxaln, libs, ierr);
  else
    pr::get_pssm_pc1(qm.data(), m, prf.nseq, irr.data(), prf.sprofile.data(), prf.maxaln, moff, lambda,
                     pssm_weights_type, libs, ierr);
  if (ierr != 0) return;
  // Declared before the list is read, so that each return below releases the names and closes an
  // open summary.
  scan_state s;
  pr::read_profile_list(profile_list_file, s.names, s.n, ierr);
  if (ierr != 0) return;
  const int n = s.n;
  // The arrays keep one element for an empty list. Their zeros are also what a run without the
  // database reports as z-score and E-value.
  const size_t nn = static_cast<size_t>(std::max(n, 1));
  std::vector<float> score(nn, 0.0f);
  std::vector<int32_t> prflen(nn, 0);
  std::vector<double> zscore(nn, 0.0), e_value(nn, 0.0);
  if (use_pssmdb) {
    if (pssmdb.npssm < 1) {
      io_routines::wrtmsg(687, "profile_profile_scan");
      ierr = 1;
      return;
    }
    // Scores are tied to names by position alone: score k belongs to name k. Only the counts are
    // compared here, so the list must be in the order of the database entries.
    if (pssmdb.npssm != n) {
      io_routines::wrtmsg(674, "profile_profile_scan", {.I = {pssmdb.npssm, n}});
      ierr = 1;
      return;
    }
    kor_timer* tm[3] = {};
    for (kor_timer*& t : tm) timer_routines::new_timer(t);
    get_scores_pssmdb(m, qm.data(), pssmdb, gap_open, gap_ext, soff, prflen.data(), score.data(), opt, tm);
    for (kor_timer*& t : tm) timer_routines::free_timer(t);
    process_scores(score.data(), prflen.data(), n, zscore.data(), e_value.data(), ierr);
    if (ierr != 0) return;
    // The score file covers the whole list, hits or not, and is complete before the first
    // alignment starts.
    if (write_scores) {
      const std::string name(kor::trim_right(scores_file));
      file_routines::output_file fh;
      file_routines::openf_replace(fh, name, ierr);
      if (ierr != 0) return;
      for (int i = 1; i <= n; ++i) {
        std::string line = fformat("(a,i8,2x,a40,i8,f10.2,f10.2,f10.4,2x,g10.4)",
                                   {std::string_view(">SCORE: "), i, std::string_view(base40(s.names.names[static_cast<size_t>(i - 1)])),
                                    prflen[static_cast<size_t>(i - 1)],
                                    std::log(static_cast<float>(prflen[static_cast<size_t>(i - 1)])),
                                    score[static_cast<size_t>(i - 1)], zscore[static_cast<size_t>(i - 1)],
                                    e_value[static_cast<size_t>(i - 1)]});
        // Brings each line to exactly 500 characters.
        line.resize(500, ' ');
        file_routines::writelinef(fh, line);
      }
      file_routines::closef_replace(fh, name, ierr);
      if (ierr != 0) return;
    }
  }
  if (write_summary) {
    s.summary_name = std::string(kor::trim_right(summary_file));
    file_routines::openf_replace(s.summary, s.summary_name, ierr);
    if (ierr != 0) return;
  }
  const std::string qname = base40(prf.filename);
  int nhits = 0;
  pair_table ialn;
  for (int i = 1; i <= n; ++i) {
    const double ev = e_value[static_cast<size_t>(i - 1)];
    // An E-value equal to the cut-off is a hit. Written as a negated test, it also drops a NaN.
    // Without the database nothing is skipped.
    if (use_pssmdb && !(ev <= static_cast<double>(evalue_cutoff))) continue;
    // Counts accepted profiles, not list positions: if entries 3 and 8 are the first hits, they
    // get the numbers 1 and 2.
    ++nhits;
    scratch_profile hit;
    read_profile_module::read_profile(s.names.names[static_cast<size_t>(i - 1)], hit.p, profile_format, libs, ierr);
    if (ierr != 0) return;
    const int hn = hit.p.naln;
    if (hn < 1) {
      io_routines::wrtmsg(195, "profile_profile_scan", {.S = {s.names.names[static_cast<size_t>(i - 1)]}});
      ierr = 1;
      return;
    }
    std::vector<int16_t> hm(static_cast<size_t>(hn) * 21, 0);
    // The hit's table is computed afresh from its profile, and with pseudocounts whatever score
    // type was chosen for the query.
    pr::get_pssm_pc1(hm.data(), hn, hit.p.nseq, irr.data(), hit.p.sprofile.data(), hit.p.maxaln, moff, lambda,
                     pssm_weights_type, libs, ierr);
    if (ierr != 0) return;
    // Each alignment row uses up at least one position of the query or the hit, so m + hn rows are
    // enough.
    memory_array::alloc2int(ialn, 1, m + hn, 1, 2, false, "profile_profile_scan", "ialn");
    int naln = 0, ascore = 0;
    profile_profile_aln(m, qm.data(), hn, hm.data(), gap_open, gap_ext, soff, opt, ialn, naln, ascore, ierr);
    if (ierr != 0) return;
    scratch_profile ap;
    // The limits must be set and the storage enlarged before create_alnprof writes. m + hn columns
    // suffice even with the unaligned query ends, since no position of either profile is used
    // twice.
    ap.p.maxseq = prf.nseq + hit.p.nseq;
    ap.p.maxaln = m + hn;
    alloc_routines::amaxprofile(ap.p);
    create_alnprof(prf, hit.p, ialn, naln, ap.p, libs);
    // Query members keep their iter value, while hit members take the list number i in both
    // iprofile and iter. neqv and fid start at 0 and are set for hit members once get_seqid has
    // run.
    for (int j = 1; j <= ap.p.nseq; ++j) {
      const bool h = j > prf.nseq;
      const int src = h ? j - prf.nseq : j;
      const profile& from = h ? hit.p : prf;
      ap.p.iprofile(j) = h ? i : 0;
      ap.p.code(j).assign(from.code(src));
      ap.p.prottyp(j).assign(from.prottyp(src));
      ap.p.iter(j) = h ? i : prf.iter(src);
      ap.p.neqv(j) = 0;
      ap.p.nres(j) = 0;
      ap.p.fid(j) = 0.0f;
      ap.p.evalue(j) = h ? ev : 0.0;
    }
    float identity = 0.0f;
    int neqv = 0;
    // Identity is measured between the first member of each profile only, and that one result is
    // then given to all members of the hit.
    get_seqid(ap.p, ialn, naln, 1, prf.nseq + 1, libs, identity, neqv);
    for (int j = prf.nseq + 1; j <= ap.p.nseq; ++j) {
      ap.p.neqv(j) = neqv;
      ap.p.fid(j) = identity;
    }
    // The file number has at least four digits (more past 9999 hits).
    std::string num = std::to_string(nhits);
    if (num.size() < 4) num.insert(0, 4 - num.size(), '0');
    // With the prefix run, the seventh hit gets the name run_0007.ali.
    const std::string fname = std::string(kor::trim_right(aln_prefix)) + "_" + num + ".ali";
    const std::string hname = base40(s.names.names[static_cast<size_t>(i - 1)]);
    const double z = zscore[static_cast<size_t>(i - 1)];
    log_routines::logout(fformat("(a2,2(a40,1x),i8,1x,i10,1x,f8.2,2x,f10.4,2x,g10.4)",
                                 {std::string_view("> "), std::string_view(qname), std::string_view(hname), hn, ascore,
                                  identity, z, ev}));
    if (write_summary) {
      std::string line = std::string(kor::trim_right(fformat(
          "(2(a40,1x,3i8,2x),i8,i12,f8.2,f12.4)",
          {std::string_view(qname), m, ialn(1, 1), ialn(naln, 1), std::string_view(hname), hn, ialn(1, 2),
           ialn(naln, 2), neqv, ascore, identity, z})));
      // The file name ends the line whether or not write_alnprof is set.
      line += "  " + fformat("(g10.4)", {ev}) + "  " + fname;
      file_routines::writelinef(s.summary, line);
    }
    if (write_alnprof) {
      write_profile_module::write_profile_text(fname, ap.p, 1, prf.gap_penalties_1d, prf.matrix_offset, prf.rr_file,
                                               libs, ierr);
      if (ierr != 0) return;
    }
  }
  // Closing here, rather than leaving it to the destructor of s, lets a failure reach the caller
  // through ierr.
  if (s.summary) file_routines::closef_replace(s.summary, s.summary_name, ierr);
}

}  // namespace profile_profile_scan_module
