// Searching a sequence database for chains related to a target.
#include "commands/seqdb/sequence_search_module.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "commands/alignment/read_alignment_module.h"
#include "commands/alignment/write_alignment_module.h"
#include "commands/seqdb/read_sequence_db_module.h"
#include "common/residues_common.h"
#include "exported/dstr.h"
#include "exported/format_routines.h"
#include "exported/include/ftext.h"
#include "exported/log_routines.h"
#include "exported/ranlib_routines.h"
#include "memory/memory_alignment.h"
#include "memory/memory_libraries.h"
#include "memory/memory_sequence_db.h"
#include "routines/comparison/compare_routines.h"
#include "routines/numerics/algebra_routines.h"
#include "routines/pairwise/dynprog_routines.h"
#include "routines/pairwise/dynprog_vector_routines.h"
#include "memory/alloc_routines.h"
#include "routines/profiles/profile_stat_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/seqdb/seqdb_routines.h"
#include "routines/text/cio_routines.h"
#include "routines/text/file_routines.h"
#include "common/io_routines.h"
#include "routines/text/string_routines.h"

namespace sequence_search_module {

namespace {

using format_routines::fformat;
using seqdb_routines::kTypes;
constexpr std::string_view kRoutine = "sequence_search";
constexpr int kRange = 10;  // a window holds 2 x 10 chains besides the chain itself

// The position score matrix of the target against one chain: its column of
// a chain residue is the target's column of scores against that residue's
// type.
struct target_scores {
  int len = 0;
  std::vector<float> by_type;  // (len, 21)
  std::vector<const float*> cols;
  void set(const int32_t* types, int n, const seqdb_routines::rr_matrix& rr) {
    len = n;
    by_type.resize(static_cast<size_t>(n) * kTypes);
    for (int b = 1; b <= kTypes; ++b)
      for (int i = 0; i < n; ++i)
        by_type[static_cast<size_t>(b - 1) * n + i] = rr[static_cast<size_t>(types[i] - 1) + kTypes * (b - 1)];
  }
  const float* const* against(const int32_t* types, int nc) {
    cols.resize(static_cast<size_t>(std::max(nc, 1)));
    for (int q = 0; q < nc; ++q) cols[static_cast<size_t>(q)] = by_type.data() + static_cast<size_t>(types[q] - 1) * len;
    return cols.data();
  }
};

// The local score of the target against a chain on the striped integer
// kernel (16-bit lanes, 32 where a score grows too large), where it gives
// the linear engine's score exactly: a local search without a band whose
// costs (the matrix entries plus the offset, and the gap costs, in the
// engine's orientation) are all integers, small enough that no value of the
// engine's fill is rounded.
struct striped_scores {
  bool usable = false;
  float s = -1.0f;                      // the engine's orientation (-1 similarities)
  int gap_open = 0, gap_ext = 0;        // the kernel's gap values (gap_open + gap_ext opens)
  int top = 0;                          // the largest similarity
  std::array<int32_t, kTypes * kTypes> sim{};  // sim[(a - 1) * 21 + (b - 1)]: -(the cost of a against b)
  std::vector<int32_t> rows;
  std::vector<uint8_t> cols;
  dynprog_vector_routines::striped_profile prof;

  void init(const search_options& o, const seqdb_routines::rr_matrix& rr, float sign) {
    usable = false;
    // (A local search with an overhang warns at every alignment: it keeps
    // to the engine.)
    if (!o.local_alignment || o.overhang > 0 ||
        dynprog_vector_routines::current_engine() != dynprog_vector_routines::engine::vector)
      return;
    s = sign < 0.0f ? -1.0f : 1.0f;
    auto integral = [](float v, float bound) { return std::abs(v) <= bound && v == std::trunc(v); };
    top = 0;
    for (int a = 1; a <= kTypes; ++a)
      for (int b = 1; b <= kTypes; ++b) {
        float c = rr[static_cast<size_t>(a - 1) + kTypes * (b - 1)] + o.matrix_offset;
        if (sign < 0.0f) c = -c;
        if (!integral(c, 20000.0f)) return;
        sim[static_cast<size_t>(a - 1) * kTypes + (b - 1)] = static_cast<int32_t>(-c);
        top = std::max(top, static_cast<int>(-c));
      }
    const float goe = s * (o.gap_open + o.gap_ext), ge = s * o.gap_ext;
    if (!integral(goe, 100000.0f) || !integral(ge, 100000.0f)) return;
    gap_ext = static_cast<int>(-ge);
    gap_open = static_cast<int>(-goe) - gap_ext;
    usable = dynprog_vector_routines::striped_gaps_supported(gap_open, gap_ext);
  }
  // Whether the kernel serves a chain of nc residues against nt target
  // residues: the diagonal limit leaves every cell, and no value of the
  // fill reaches 2^23.
  bool serves(int nt, int nc, int diagonal) const {
    return usable && int64_t{diagonal} >= int64_t{nt} + nc + 2 &&
           int64_t{std::max(top, 1)} * std::min(nt, nc) + 2 * (int64_t{-gap_open} - gap_ext) < (int64_t{1} << 23);
  }
  void set(const int32_t* types, int n) {
    rows.resize(static_cast<size_t>(n) * kTypes);
    for (int i = 0; i < n; ++i)
      std::copy_n(&sim[static_cast<size_t>(types[i] - 1) * kTypes], kTypes, &rows[static_cast<size_t>(i) * kTypes]);
    dynprog_vector_routines::make_striped_profile(rows.data(), n, kTypes, prof);
  }
  // The engine's score of the profile's target against the chain (its
  // best cell's cost times the orientation).
  float score(const int32_t* types, int nc) {
    cols.resize(static_cast<size_t>(nc));
    for (int q = 0; q < nc; ++q) cols[static_cast<size_t>(q)] = static_cast<uint8_t>(types[q] - 1);
    const int best = dynprog_vector_routines::local_score_striped(prof, cols.data(), nc, gap_open, gap_ext);
    const float cost = -static_cast<float>(best);
    return s * cost;
  }
};

// Mean and standard deviation of values lo..hi without the centre.
void avgsd(const std::vector<float>& v, int centre, int count, int lo, int hi, float& mean, float& sd) {
  float sum = 0.0f;
  for (int k = lo; k <= hi; ++k)
    if (k != centre) sum += v[k];
  mean = sum / static_cast<float>(count);
  float ss = 0.0f;
  for (int k = lo; k <= hi; ++k)
    if (k != centre) ss += (v[k] - mean) * (v[k] - mean);
  sd = std::sqrt(std::max(0.0f, ss / (static_cast<float>(count) - 1.0f)));
}

// The chains of a fast search worth randomizing (1-based flags): those
// whose SIGNI3 (the z-score of the score among the 20 chains about the
// chain in the database's order; -999 without a positive score) exceeds
// the cut-off, and those that a measure independent of that order
// chooses: the chains of a positive score and a residue or more whose
// z-score against the whole database's scores of their length exceeds the
// cut-off, and any chain that scores better than every chain so chosen.
// That z-score is about the background line of the scores over ln length
// (profile_stat_routines::regress_param, fitted without a word in the log)
// or, where too few lengths leave no line, about the mean and spread of
// all scores; it is signed so that a better score (lower for a distance
// matrix) is a higher z. So a cut-off tuned on SIGNI3 still chooses what
// it chose, and the second measure adds the chains that the window hides
// among their relatives (the other chains of their entry).
std::vector<char> promising_chains(const std::vector<float>& score, const std::vector<float>& signi3,
                                   const std::vector<int32_t>& length, int n, float sign, float cutoff) {
  std::vector<float> sc;
  std::vector<int32_t> ln;
  for (int i = 1; i <= n; ++i)
    if (length[static_cast<size_t>(i)] >= 1) {
      sc.push_back(score[static_cast<size_t>(i)]);
      ln.push_back(length[static_cast<size_t>(i)]);
    }
  const int m = static_cast<int>(sc.size());
  float a = 0.0f, b = 0.0f, c = 0.0f;
  int ierr = 0;
  profile_stat_routines::regress_param(sc.data(), ln.data(), m, a, b, c, ierr, false);
  const bool line = ierr == 0 && c > 0.0f && std::isfinite(a) && std::isfinite(b) && std::isfinite(c);
  double mean = 0.0, sd = 0.0;
  if (!line && m > 1) {
    for (float v : sc) mean += v;
    mean /= m;
    for (float v : sc) sd += (v - mean) * (v - mean);
    sd = std::sqrt(sd / (m - 1.0));
  }
  const double spread = sd > 1e-15 ? sd : 1e-15;
  std::vector<char> chosen(static_cast<size_t>(n) + 1, 0);
  float best = 0.0f;
  bool any = false;
  for (int i = 1; i <= n; ++i) {
    const float s = score[static_cast<size_t>(i)];
    const int len = length[static_cast<size_t>(i)];
    if (!(s > 0.0f) || len < 1) continue;  // no z-score (nor a SIGNI3 without a positive score)
    double z = 0.0;
    if (line) {
      double zl = 0.0;
      profile_stat_routines::get_zscore(&s, &len, 1, a, b, c, &zl);
      z = zl;
    } else {
      z = (s - mean) / spread;
    }
    if (-sign * z > cutoff) {
      chosen[static_cast<size_t>(i)] = 1;
      best = any ? std::max(best, -sign * s) : -sign * s;
      any = true;
    }
  }
  for (int i = 1; i <= n; ++i) {
    const float s = score[static_cast<size_t>(i)];
    if (any && s > 0.0f && length[static_cast<size_t>(i)] >= 1 && -sign * s > best) chosen[static_cast<size_t>(i)] = 1;
    if (signi3[static_cast<size_t>(i)] > cutoff) chosen[static_cast<size_t>(i)] = 1;
  }
  return chosen;
}

// The group of one hit: its line of the group file ("CODE : MEMBER ..."),
// read whole, and its members' entries from the group sequence file, put
// after the alignment's entries.
void addgrp(std::string_view code, std::vector<kor::fchar<40>>& codes, alignment& aln, const io_data& io,
            std::string_view group_file, std::string_view group_sequence_file, libraries& libs, int& ierr) {
  ierr = 0;
  kor_file* fh = nullptr;
  file_routines::openf(fh, group_file, "r", ierr);
  if (ierr) return;
  const std::string_view want = kor::trim_right(code);
  GString* line = g_string_new(nullptr);
  bool found = false;
  for (;;) {
    bool eof = false;
    cio_routines::dstr_readline(fh, line, eof, ierr);
    if (ierr || eof) break;
    const std::string_view l(line->str, line->len);
    const size_t colon = l.find(':');
    if (colon != std::string_view::npos && kor::trim_right(l.substr(0, colon)) == want) {
      found = true;
      break;
    }
  }
  if (ierr || !found) {
    if (!ierr) io_routines::wrtmsg(371, "addgrp", {.S = {want}});
    g_string_free(line, TRUE);
    file_routines::closef(fh, ierr);
    return;
  }
  const std::string_view l(line->str, line->len);
  io_routines::wrtmsg(370, "addgrp", {.S = {l}});
  const std::string_view members = l.substr(l.find(':') + 1);
  if (!string_routines::str_sn2_splits(members)) {
    io_routines::wrtmsg(999, "addgrp", {.S = {want, l}});
    g_string_free(line, TRUE);
    file_routines::closef(fh, ierr);
    ierr = 1;
    return;
  }
  // Room for every word the text can hold (any blank, tabs too, parts them).
  const int room = static_cast<int>(members.size() / 2) + 2;
  std::vector<kor::fchar<150>> words(static_cast<size_t>(room));
  int nwords = 0;
  string_routines::str_sn2(members, kor::ftext_array(words.data(), room), nwords);
  g_string_free(line, TRUE);
  if (nwords == 0) {
    // A group line without members: nothing to add.
    file_routines::closef(fh, ierr);
    return;
  }
  const int m0 = aln.nseq, m = m0 + nwords;
  if (m > aln.maxseq) {
    aln.maxseq = m + 10;
    alloc_routines::amaxalignment(aln);
  }
  codes.resize(static_cast<size_t>(m));
  for (int k = m0 + 1; k <= m; ++k) {
    codes[static_cast<size_t>(k - 1)] = words[static_cast<size_t>(k - m0 - 1)].view().substr(0, 40);
    aln.alnseq(k).code = codes[static_cast<size_t>(k - 1)];
  }
  kor_file* sf = nullptr;
  file_routines::openf(sf, group_sequence_file, "r", ierr);
  if (ierr == 0) {
    bool eof = false;
    read_alignment_module::rdpir(sf, aln, kor::ftext_list(codes.data(), m), "@", io, eof, false, libs, ierr);
    // A member the file lacks would stay an entry of its code alone, without
    // residues: refused, as the alignment reader refuses a code it lacks.
    for (int k = m0 + 1; k <= m && ierr == 0; ++k)
      if (!aln.alnseq(k).isread) {
        io_routines::wrtmsg(373, "addgrp", {.I = {k}, .S = {codes[static_cast<size_t>(k - 1)].trimmed()}});
        ierr = 1;
      }
    int cerr = ierr;
    file_routines::closef(sf, cerr);
    if (ierr == 0) ierr = cerr;
  }
  int cerr = ierr;
  file_routines::closef(fh, cerr);
  if (ierr == 0) ierr = cerr;
}

// The per-chain line and the two-entry alignment of the LONG output.
void long_output(const alignment& target, const int32_t* ttypes, int nt, const sequence_db& sdb, int i,
                 const dynprog_routines::pair_table& idisp, int naln, int nid, float ident2, float ident1,
                 float score, std::string_view features, const libraries& libs, int& ierr) {
  const std::string_view tcode = target.alnseq(1).code.view();
  const std::string_view ccode = sdb.codep(i);
  const int nc = sdb.nseqdb(i);
  log_routines::logout(fformat("(a,i4,2x,a6,1x,a6,3i5,2f8.2,f11.2,a)",
                               {std::string_view("\\n\\nseqsearc_> "), i, tcode, ccode, nt, nc, nid, ident2, ident1,
                                score, std::string_view("\\n")}));
  const int ld = std::max({naln, nt, nc, 1});
  memory_alignment::alignment* two = memory_alignment::new_alignment();
  two->maxseq = 2;
  two->maxaln = ld;
  alloc_routines::amaxalignment(*two);
  two->nseq = 2;
  two->naln = naln;
  two->alnseq(1).code = tcode;
  two->alnseq(2).code = ccode;
  std::string letters(static_cast<size_t>(2 * ld), ' ');
  for (int r = 1; r <= nt; ++r) letters[static_cast<size_t>(r - 1)] = atom_residue_routines::int2chr(ttypes[r - 1], libs);
  for (int r = 1; r <= nc; ++r)
    letters[static_cast<size_t>(ld + r - 1)] =
        atom_residue_routines::int2chr(sdb.seqdb(sdb.iseqdb(i) + r - 1), libs);
  std::vector<int32_t> ialn(static_cast<size_t>(2 * ld), 0), invaln(static_cast<size_t>(2 * ld), 0);
  for (int k = 1; k <= naln; ++k) {
    ialn[static_cast<size_t>(k - 1)] = idisp(k, 1);
    ialn[static_cast<size_t>(ld + k - 1)] = idisp(k, 2);
  }
  std::string text(static_cast<size_t>(2 * ld), ' ');
  compare_routines::rstaln2(ialn.data(), ld, 2, naln, kor::ftext_list(letters.data(), 2 * ld, 1), invaln.data(),
                            kor::ftext_array(text.data(), 2 * ld, 1), libs);
  std::vector<float> accuracy(static_cast<size_t>(ld), 0.0f), profile(static_cast<size_t>(4 * ld), 0.0f);
  write_alignment_module::wrpap(nullptr, true, *two, 2, ld, kor::ftext_list(text.data(), 2 * ld, 1), naln, false, 0,
                                accuracy.data(), features, false, profile.data(), libs, ierr);
  memory_alignment::free_alignment(two);
}

}  // namespace

float sortscore(bool shorter, int nid, int len1, int len2) {
  const int l = shorter ? std::min(len1, len2) : std::max(len1, len2);
  return 100.0f * static_cast<float>(nid) / static_cast<float>(std::max(1, l));
}

void seqshuffl(int32_t* types, int n, int32_t& seed) {
  seed = seed == INT32_MIN ? INT32_MAX : std::abs(seed);
  const int nswap = static_cast<int>((static_cast<float>(n) / 100.0f) * 150.0f);
  for (int s = 0; s < nswap; ++s) {
    const int a = ranlib_routines::iran2(seed, 1, n);
    const int b = ranlib_routines::iran2(seed, 1, n);
    std::swap(types[a - 1], types[b - 1]);
  }
}

void sortlist(int ntop, int n, int key, const rank_keys& keys, int32_t* index, int& ierr) {
  ierr = 0;
  if (key < 1 || key > 5) {
    io_routines::wrtmsg(235, "sortlist", {.I = {key}});
    ierr = 1;
    return;
  }
  const float* reals[] = {keys.signi, keys.signi2, keys.identity, keys.score};
  auto value = [&](int p) -> double {
    return key == 5 ? static_cast<double>(keys.length[p - 1]) : static_cast<double>(reals[key - 1][p - 1]);
  };
  for (int p = 1; p <= n; ++p) index[p - 1] = p;
  const int steps = std::min(ntop, n);
  if (steps < 1) return;
  // The selection sort (step p swaps place p with the first place after it
  // of the largest value that beats place p's, by >), in n log n: a
  // tournament tree over the places holds the first place of the largest
  // value of each range. A value that no > can pick (NaN) is never taken
  // from behind and, at place p, keeps it there, as in the scan.
  std::vector<double> v(static_cast<size_t>(n));
  for (int q = 0; q < n; ++q) v[static_cast<size_t>(q)] = value(q + 1);
  int size = 1;
  while (size < n) size *= 2;
  std::vector<int32_t> tree(static_cast<size_t>(2 * size), -1);  // a place (0-based), -1 none
  auto wins = [&v](int32_t a, int32_t b) {  // the first of two places in the scan's order, a < b
    if (a < 0) return b;
    if (b < 0 || std::isnan(v[static_cast<size_t>(b)])) return a;
    return (std::isnan(v[static_cast<size_t>(a)]) || v[static_cast<size_t>(b)] > v[static_cast<size_t>(a)]) ? b : a;
  };
  auto update = [&](int q) {
    int k = q + size;
    tree[static_cast<size_t>(k)] = q;
    for (k /= 2; k >= 1; k /= 2)
      tree[static_cast<size_t>(k)] = wins(tree[static_cast<size_t>(2 * k)], tree[static_cast<size_t>(2 * k + 1)]);
  };
  for (int q = 0; q < n; ++q) tree[static_cast<size_t>(q + size)] = q;
  for (int k = size - 1; k >= 1; --k)
    tree[static_cast<size_t>(k)] = wins(tree[static_cast<size_t>(2 * k)], tree[static_cast<size_t>(2 * k + 1)]);
  // The first place of the largest value within q..n-1.
  auto first_best = [&](int q) {
    int32_t best = -1;
    int32_t right[64];
    int nright = 0;
    for (int lo = q + size, hi = n + size; lo < hi; lo /= 2, hi /= 2) {
      if (lo & 1) best = wins(best, tree[static_cast<size_t>(lo++)]);
      if (hi & 1) right[nright++] = tree[static_cast<size_t>(--hi)];
    }
    while (nright > 0) best = wins(best, right[--nright]);
    return best;
  };
  for (int p = 0; p < steps; ++p) {
    int best = p;
    if (p + 1 < n && !std::isnan(v[static_cast<size_t>(p)])) {
      const int32_t q = first_best(p + 1);
      if (q >= 0 && v[static_cast<size_t>(q)] > v[static_cast<size_t>(p)]) best = q;
    }
    if (best == p) continue;
    std::swap(index[p], index[best]);
    std::swap(v[static_cast<size_t>(p)], v[static_cast<size_t>(best)]);
    update(best);
    update(p);
  }
}

void sequence_search(alignment& aln, const io_data& io, const search_options& o, const sequence_db& sdb,
                     libraries& libs, int& ierr) {
  ierr = 0;
  const bool shorter = string_routines::strgin(o.normalisation, "SHORTER");
  const bool long_out = string_routines::strgin(o.output, "LONG");
  const bool very_long = string_routines::strgin(o.output, "VERY_LONG");
  int overhang = o.overhang;
  compare_routines::require_alignment(aln, kRoutine, ierr);
  if (ierr) return;
  if (aln.nseq != 1) {
    io_routines::wrtmsg(677, kRoutine);
    ierr = 1;
    return;
  }
  seqdb_routines::rr_matrix rr;
  float sign = 0.0f;
  seqdb_routines::read_matrix(o.matrix_file, rr, sign, libs, ierr);
  if (ierr) return;
  read_sequence_db_module::check_sequence_db(sdb, kRoutine, ierr);
  if (ierr) return;

  // The target's residues: the letters of its row other than gaps.
  const char gap = residues_common.gap1;
  std::vector<int32_t> tcodes, ttypes;
  for (int p = 1; p <= aln.naln; ++p) {
    const char c = aln.caln(p, 1).view()[0];
    if (c == gap) continue;
    const int t = atom_residue_routines::ichr2int(c, libs);
    tcodes.push_back(t);
    ttypes.push_back(seqdb_routines::matrix_type(t, libs));
  }
  const int nt = static_cast<int>(tcodes.size());
  if (nt < 1) {
    io_routines::wrtmsg(366, kRoutine);
    ierr = 1;
    return;
  }
  const int n = sdb.ndbseq;
  int lmax = 1;
  for (int i = 1; i <= n; ++i) lmax = std::max(lmax, sdb.nseqdb(i));

  std::vector<float> score(static_cast<size_t>(n) + 1, 0.0f), ident(static_cast<size_t>(n) + 1, 0.0f);
  std::vector<float> signi(static_cast<size_t>(n) + 1, 0.0f), signi2(static_cast<size_t>(n) + 1, -999.0f),
      signi3(static_cast<size_t>(n) + 1, -999.0f);
  std::vector<int32_t> nid(static_cast<size_t>(n) + 1, 0), length(static_cast<size_t>(n) + 1, 0);
  std::vector<int32_t> ccodes(static_cast<size_t>(lmax)), ctypes(static_cast<size_t>(lmax));
  dynprog_routines::pair_table idisp;
  idisp.resize({1, 1}, {nt + lmax + 2, 2}, false, kRoutine, "ialn");
  target_scores target;
  target.set(ttypes.data(), nt, rr);
  auto chain = [&](int i) {
    const int nc = sdb.nseqdb(i);
    const int8_t* c = nc > 0 ? &sdb.seqdb(sdb.iseqdb(i)) : nullptr;
    for (int k = 0; k < nc; ++k) ccodes[static_cast<size_t>(k)] = c[k];
    seqdb_routines::matrix_types(c, nc, ctypes.data(), libs);
    return nc;
  };
  // Whether some pair of residues scores better than nothing in a local
  // alignment (a cell that can start one): a residue of the chain of a type
  // that some type of the target scores better than nothing against (the
  // cells hold no other values; a shuffled target has the same types).
  std::array<char, kTypes> in_target{}, starts{};
  for (int32_t t : ttypes) in_target[static_cast<size_t>(t - 1)] = 1;
  for (int a = 1; a <= kTypes; ++a)
    for (int b = 1; b <= kTypes && in_target[static_cast<size_t>(a - 1)]; ++b) {
      float c = rr[static_cast<size_t>(a - 1) + kTypes * (b - 1)] + o.matrix_offset;
      if (sign < 0.0f) c = -c;
      if (c < 0.0f) starts[static_cast<size_t>(b - 1)] = 1;
    }
  auto any_local = [&starts](const int32_t* types, int nc) {
    return std::any_of(types, types + nc, [&starts](int32_t t) { return starts[static_cast<size_t>(t - 1)] != 0; });
  };
  // The alignment of the target (scores t) with a chain of types: its
  // score, and with trace its pairs in idisp. A chain without residues, or
  // without a pair that scores better than nothing, has no local
  // alignment: score 0, no pair, as a global alignment that finds nothing
  // (the aligner would refuse it, and with it the whole search).
  auto align = [&](target_scores& t, const int32_t* types, int nc, float& s, int& naln, bool trace) {
    if (o.local_alignment && (nc == 0 || !any_local(types, nc))) {
      s = 0.0f;
      naln = 0;
      return;
    }
    dynprog_routines::align_lingp_columns(t.against(types, nc), nt, nc, o.gap_open, o.gap_ext, s, idisp, 1, 2, naln,
                                          o.off_diagonal, sign, overhang, o.local_alignment, o.matrix_offset, 1,
                                          0.0f, trace, ierr);
  };
  // The score alone: on the striped kernel where it gives the same value.
  striped_scores striped;
  striped.init(o, rr, sign);
  auto score_of = [&](target_scores& t, bool striped_set, const int32_t* types, int nc, float& s) {
    if (striped_set && striped.serves(nt, nc, o.off_diagonal)) {
      s = (nc == 0 || !any_local(types, nc)) ? 0.0f : striped.score(types, nc);
      return;
    }
    int naln = 0;
    align(t, types, nc, s, naln, false);
  };
  if (striped.usable) striped.set(ttypes.data(), nt);
  // The identical pairs and percent identity of chain i, from its
  // alignment, made when first needed (a listed chain, the chains about
  // one, every chain of a long output); with the main pass's score, its
  // score too (the same value as the score alone).
  std::vector<char> have_ident(static_cast<size_t>(n) + 1, 0);
  auto trace_chain = [&](int i, bool with_score) {
    const int nc = chain(i);
    int naln = 0;
    float s = 0.0f;
    align(target, ctypes.data(), nc, s, naln, true);
    if (ierr) return;
    nid[static_cast<size_t>(i)] = compare_routines::nidc2(&idisp(1, 1), &idisp(1, 2), tcodes.data(), ccodes.data(),
                                                          nt, nc, naln);
    ident[static_cast<size_t>(i)] = sortscore(shorter, nid[static_cast<size_t>(i)], nt, nc);
    have_ident[static_cast<size_t>(i)] = 1;
    if (with_score) score[static_cast<size_t>(i)] = s;
    if (long_out)
      long_output(aln, tcodes.data(), nt, sdb, i, idisp, naln, nid[static_cast<size_t>(i)],
                  sortscore(!shorter, nid[static_cast<size_t>(i)], nt, nc), ident[static_cast<size_t>(i)],
                  score[static_cast<size_t>(i)], o.features, libs, ierr);
  };
  auto need_ident = [&](int i) {
    if (!have_ident[static_cast<size_t>(i)]) trace_chain(i, false);
  };

  const int nrand = o.n_randomizations;
  const int key = nrand > 5 ? 1 : 2;
  // Ranked by SIGNI2, a fast search reads the identity of every chain that
  // scores above 0 and of the chains about it. A chain the linear engine
  // scores is then aligned with its pairs at once while most chains so far
  // have scored above 0 (scoring it first would align it twice); the
  // striped kernel's score costs little beside the alignment.
  const bool signi2_read = o.fast && key == 2;
  int scored = 0, above = 0;
  for (int i = 1; i <= n; ++i) {
    const int nc = chain(i);
    length[static_cast<size_t>(i)] = nc;
    if (long_out) {
      // Every chain's alignment is written: the score comes with it.
      trace_chain(i, true);
    } else if (signi2_read && 2 * above > scored && !striped.serves(nt, nc, o.off_diagonal)) {
      trace_chain(i, true);
    } else {
      score_of(target, striped.usable, ctypes.data(), nc, score[static_cast<size_t>(i)]);
    }
    if (ierr) return;
    ++scored;
    if (score[static_cast<size_t>(i)] > 0.0f) ++above;
  }

  // SIGNI2 of chain i, from the identities of the chains about it.
  std::vector<int32_t> window(static_cast<size_t>(n) + 1, 0);  // lo2 of each chain that has a SIGNI2
  auto make_signi2 = [&](int i) {
    const int lo2 = window[static_cast<size_t>(i)];
    for (int k = lo2; k <= lo2 + 2 * kRange && ierr == 0; ++k) need_ident(k);
    if (ierr) return;
    float mean = 0.0f, sd = 0.0f;
    avgsd(ident, i, 2 * kRange, lo2, lo2 + 2 * kRange, mean, sd);
    signi2[static_cast<size_t>(i)] = (ident[static_cast<size_t>(i)] - mean) / algebra_routines::divide3(sd);
  };
  if (o.fast) {
    std::vector<int32_t> order(static_cast<size_t>(std::max(n, 1)));
    const rank_keys keys{signi.data() + 1, signi2.data() + 1, ident.data() + 1, score.data() + 1, length.data() + 1};
    sortlist(n, n, 5, keys, order.data(), ierr);
    if (ierr) return;
    for (int r = 1; r <= n; ++r) {
      const int i = order[static_cast<size_t>(r - 1)];
      if (score[static_cast<size_t>(i)] <= 0.0f) continue;
      const int lo = std::max(1, i - kRange), hi = std::min(n, i + kRange);
      const int lo2 = lo - (kRange - (hi - i)), hi2 = hi + (kRange - (i - lo));
      if (lo2 < 1 || hi2 > n) {
        io_routines::wrtmsg(369, kRoutine, {.I = {lo2, hi2}});
        ierr = 1;
        return;
      }
      window[static_cast<size_t>(i)] = lo2;
      float mean = 0.0f, sd = 0.0f;
      avgsd(score, i, 2 * kRange, lo2, hi2, mean, sd);
      signi3[static_cast<size_t>(i)] = (score[static_cast<size_t>(i)] - mean) / algebra_routines::divide3(sd);
    }
    // Ranked by SIGNI2, every chain needs its own now; otherwise only the
    // listed ones are ever read.
    if (key == 2)
      for (int i = 1; i <= n && ierr == 0; ++i)
        if (window[static_cast<size_t>(i)] > 0) make_signi2(i);
    if (ierr) return;
  }

  if (nrand >= 2) {
    std::vector<int32_t> ta(ttypes), tb;
    target_scores shuffled;
    const std::vector<char> chosen = o.fast ? promising_chains(score, signi3, length, n, sign, o.fast_cutoff)
                                            : std::vector<char>();
    for (int i = 1; i <= n; ++i) {
      if (o.fast && !chosen[static_cast<size_t>(i)]) {
        signi[static_cast<size_t>(i)] = 0.0f;
        continue;
      }
      const int nc = chain(i);
      ta.assign(ttypes.begin(), ttypes.end());
      tb.assign(ctypes.begin(), ctypes.begin() + nc);
      const bool on_stripes = striped.serves(nt, nc, o.off_diagonal);
      double sum = 0.0, sumsq = 0.0;
      for (int r = 1; r <= nrand; ++r) {
        seqshuffl(ta.data(), nt, libs.rand_state.seed);
        seqshuffl(tb.data(), nc, libs.rand_state.seed);
        if (on_stripes)
          striped.set(ta.data(), nt);
        else
          shuffled.set(ta.data(), nt, rr);
        float s = 0.0f;
        score_of(shuffled, on_stripes, tb.data(), nc, s);
        if (ierr) return;
        if (very_long)
          log_routines::logout(fformat("(2a,1x,a,i6,1x,f10.5)",
                                       {std::string_view("seqsearc_> randomization score: "),
                                        aln.alnseq(1).code.view(), sdb.codep(i), r, s}));
        sum += s;
        sumsq += static_cast<double>(s) * s;
      }
      const double mean = sum / nrand;
      const double var = std::max(0.0, (sumsq / nrand - mean * mean) * nrand / (nrand - 1.0));
      const double sd = std::sqrt(var);
      const double d = sd > 1e-15 ? sd : 1e-15;
      signi[static_cast<size_t>(i)] = static_cast<float>(-sign * (score[static_cast<size_t>(i)] - mean) / d);
    }
  }

  const int ntop = std::max(0, std::min(o.n_listed, n));
  std::vector<int32_t> index(static_cast<size_t>(std::max(n, 1)));
  const rank_keys keys{signi.data() + 1, signi2.data() + 1, ident.data() + 1, score.data() + 1, length.data() + 1};
  sortlist(ntop, n, key, keys, index.data(), ierr);
  if (ierr) return;
  for (int r = 1; r <= ntop && ierr == 0; ++r) {
    const int i = index[static_cast<size_t>(r - 1)];
    need_ident(i);
    if (ierr == 0 && key == 1 && window[static_cast<size_t>(i)] > 0) make_signi2(i);
  }
  if (ierr) return;

  const std::string_view tcode = aln.alnseq(1).code.view();
  log_routines::logout(
      "\\n\\n\\nSearching a list of chains for similarity with a given sequence:\\n\\n   Target sequence       : " +
      std::string(kor::trim_right(tcode)));
  log_routines::logout(fformat(
      "(a,i8,2a,a,2f8.2,a,i8,a,i8,a,2f8.2,a,i8,a,a)",
      {std::string_view("   Number of test chains : "), n, std::string_view("\\n   Residue-residue metric: "),
       kor::trim_both(o.matrix_file), std::string_view("\\n   Gap penalties U, V    : "), o.gap_open, o.gap_ext,
       std::string_view("\\n   Randomizations        : "), nrand, std::string_view("\\n   +/- range for sig2&3  : "),
       kRange, std::string_view("\\n   SIGNIF_CUTOFF         : "), o.signif_cutoff[0], o.signif_cutoff[1],
       std::string_view("\\n   Top chains are listed : "), o.n_listed,
       std::string_view("\\n   (see the corresponding $KORINSTALL/korlib/seqfilt_*.grp "),
       std::string_view("\\n    file for more related PDB codes)\\n\\n")}));
  const std::string rule(80, '-');
  log_routines::logout(fformat("(a,a4,1x,a10,1x,a7,2a5,a4,2a6,a9,3a7,a,a)",
                               {std::string_view("RELATED_SEQUENCES\\n\\n"), std::string_view("#"),
                                std::string_view("CODE_1    "), std::string_view("CODE_2"), std::string_view("LEN1"),
                                std::string_view("LEN2"), std::string_view("NID"), std::string_view("%ID"),
                                std::string_view("%ID"), std::string_view("SCORE"), std::string_view("SIGNI"),
                                std::string_view("SIGNI2"), std::string_view("SIGNI3"), std::string_view("\\n"),
                                std::string_view(rule)}));
  std::vector<std::string> rows;
  for (int r = 1; r <= ntop; ++r) {
    const size_t i = static_cast<size_t>(index[static_cast<size_t>(r - 1)]);
    rows.push_back(fformat("(i4,1x,a10,1x,a7,2i5,i4,2f6.1,f9.0,3f7.1)",
                           {r, tcode, sdb.codep(static_cast<int>(i)), nt, length[i], nid[i],
                            sortscore(!shorter, nid[i], nt, length[i]), ident[i], score[i], signi[i], signi2[i],
                            signi3[i]}));
    log_routines::logout(rows.back());
  }
  log_routines::logout("\\n\\n");
  if (o.write_data) {
    file_routines::output_file fh;
    file_routines::openf_replace(fh, "seqsearch.dat", ierr);
    if (ierr) return;
    for (const std::string& row : rows) file_routines::writelinef(fh, row);
    file_routines::closef_replace(fh, "seqsearch.dat", ierr);
    if (ierr) return;
  }

  // Group expansion: the hits whose significance passes the cut-off and
  // lies within c2 of the best-ranked chain's.
  const std::vector<float>& sig = key == 1 ? signi : signi2;
  std::vector<int> hits;
  if (ntop > 0) {
    const float best = sig[static_cast<size_t>(index[0])];
    for (int r = 1; r <= ntop; ++r) {
      const float s = sig[static_cast<size_t>(index[static_cast<size_t>(r - 1)])];
      if (s > o.signif_cutoff[0] && best - s < o.signif_cutoff[1]) hits.push_back(index[static_cast<size_t>(r - 1)]);
    }
  }
  // Without a hit the target entry stays as it was.
  if (hits.empty()) return;
  const int naln0 = aln.naln;
  aln.nseq = 0;
  aln.naln = 0;
  std::vector<kor::fchar<40>> codes;
  for (int i : hits) {
    addgrp(sdb.codep(i), codes, aln, io, o.group_file, o.group_sequence_file, libs, ierr);
    if (ierr) break;
  }
  if (aln.nseq == 0) {
    // Nothing was added: the target entry is still in place.
    aln.nseq = 1;
    aln.naln = naln0;
    return;
  }
  if (ierr) return;
  compare_routines::ninvtyp(aln, aln.nseq, libs);
  compare_routines::defseg(aln, aln.nseq, 1);
}

}  // namespace sequence_search_module
