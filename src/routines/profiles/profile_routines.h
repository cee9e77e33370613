// The shared routines of sequence profiles: member weights and weighted
// residue frequencies (schemes HH0, HH1 and PSIC), position-specific scoring
// matrices (PSSMs) with pseudocounts and the three consensus tables of the
// profile-profile scan, the local-alignment engine of profile building and
// of the profile-profile scan with its traceback, and the profile list file.
//
// Tables (all column-major, first index fastest, indices from 1):
// - sprofile(i, j): residue-type code of member j at position i, leading
//   dimension ld (the profile's position capacity);
// - freq(i, t) and pssm(i, t): npos rows (leading dimension npos) and 21
//   columns, t the standard type (1..20 in the order A C D E F G H I K L M
//   N P Q R S T V W Y, 21 the gap); column 21 of every PSSM is 0;
// - irr(a, b): the 21 x 21 integer residue-residue matrix over standard
//   types.
// The standard type of a code is stdres of the libraries; a code outside
// the residue-type table, the insertion marker -1 included, counts as a gap.
// The routines keep nothing between calls.
#pragma once

#include <climits>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/garray.h"

namespace memory_libraries {
struct libraries;
}

namespace profile_routines {

using memory_libraries::libraries;

// Fixed background frequencies of the 20 standard types (type t at t - 1).
extern const float bgfreq[20];

// The standard type 1..21 of a residue-type code (21 for a gap and for any
// code without a standard type).
int std_type(int code, const libraries& libs);

// The 21 x 21 residue-residue matrix of a matrix file as similarities: a
// distance matrix ("#DISTANCE") becomes largest entry - entry.
void read_similarity(std::string_view rr_file, const libraries& libs, float* matrix, int& ierr);
// The same with every entry rounded to the nearest integer.
void integer_rr_matrix(std::string_view rr_file, const libraries& libs, int32_t* irr, int& ierr);

// Message 652 under routine (a warning) when a code of sprofile(1..npos,
// 1..nseq) lies outside 1..igaptyp.
void check_codes(const int32_t* sprofile, int ld, int npos, int nseq, const libraries& libs,
                 std::string_view routine);

// The window of positions that every member of the group (ngroup columns of
// rows, leading dimension ld) with a standard residue spans: ibeg the latest
// first and iend the earliest last standard residue (0 and npos when no
// member has one).
void fetch_bounds(const int32_t* rows, int ld, int npos, int ngroup, const libraries& libs, int& iend, int& ibeg);

// HH0: one weight per member (wseq, summing to 1; all 0 when no member has
// a standard residue) and freq(i, t) the summed weights of the members with
// type t at i.
void get_seq_wght(const int32_t* sprofile, int ld, int nseq, int npos, float* wseq, int32_t* ndistinct,
                  const libraries& libs, float* freq);
// HH1: position-based weights per column over the window of the column's
// members; every column with a standard residue sums to 1.
void get_seq_wght2(const int32_t* sprofile, int ld, int nseq, int npos, const libraries& libs, float* freq,
                   int32_t* ndistinct);
// PSIC: freq(i, a) is the effective number of members of type a at i.
void get_seq_wght_psic(const int32_t* sprofile, int ld, int nseq, int npos, const libraries& libs, float* freq,
                       int32_t* ndistinct);

// The PSSM with pseudocounts: weighted frequencies (weights_type one of
// "HH0 HH1 PSIC", through the option reader) mixed with the target
// frequencies of the matrix (lambda (irr + ioff) the natural-log odds) and
// turned into log-odds over bgfreq, in units of 1/lambda, less ioff. A
// column without any standard residue scores 0 (the value -ioff); values
// are held in 16 bits (beyond them the nearest bound). ierr 1 and an
// all-zero table when the option is refused.
void get_pssm_pc1(int16_t* pssm, int npos, int nseq, const int32_t* irr, const int32_t* sprofile, int ld, int ioff,
                  float lambda, std::string_view weights_type, const libraries& libs, int& ierr);
// Each position takes the matrix row of member 1's standard type.
void get_pssm_with_rr_scores(int16_t* pssm, int npos, const int32_t* irr, const int32_t* sprofile, int ld,
                             const libraries& libs, int& ierr);
// 1 at the type of highest HH1 frequency of each position (ties: the lower
// type), a row of zeros where no frequency is positive.
void get_weighted_aafreq_from_prf(int16_t* pssm, int npos, int nseq, const int32_t* sprofile, int ld,
                                  const libraries& libs, int& ierr);
// 1 at the type of the member whose residue scores best, on HH1-weighted
// average, against the position's members (a row of zeros when none is
// above 0).
void get_pssm_with_consensus_pos(int16_t* pssm, int npos, int nseq, const int32_t* irr, const int32_t* sprofile,
                                 int ld, const libraries& libs, int& ierr);

// Local alignment (affine gaps, integer scores) of m rows against n columns
// with the cell score score(i, j) + offset. Gap values are added (a gap of
// L positions adds gap_open + L gap_ext). Every cell below 1 is 0, and a
// run without a positive cell has score 0.
//
// The score only, in O(n) storage: rows i outer, columns j inner.
template <class CellScore>
int local_score_only(const CellScore& score, int m, int n, int gap_open, int gap_ext, int offset);

// Direction codes of the full alignment: 0 diagonal, v > 0 a vertical gap of
// v rows ending at the cell, -h a horizontal gap of h columns, kNoCell a cell
// that starts no alignment.
constexpr int16_t kNoCell = -30000;
// The largest side the 16-bit direction codes hold.
constexpr int kMaxSide = 29999;

using pair_table = kor::garray<int32_t, 2>;

// The full alignment with its direction matrix, columns j outer and rows i
// inner; ties prefer the diagonal, then the horizontal gap, a gap opening
// over an extension of equal value, and the first best cell in that order.
// Without a positive cell: message 251 under routine (argument the offset)
// and ierr 1. A side longer than kMaxSide: message 190 and ierr 1. With
// trace, rows 1..naln of ialn (two columns, grown as needed) hold the
// aligned pairs (row position, column position, 0 for a gap). known, when
// the best score is known already (local_score_only's value of the same
// cells), ends the fill at the first cell that reaches it: nothing after
// that cell is traced back through.
template <class CellScore>
void local_align_full(const CellScore& score, int m, int n, int gap_open, int gap_ext, int offset, int& best,
                      pair_table& ialn, int& naln, bool trace, std::string_view routine, int& ierr,
                      int known = INT_MAX);

// Traceback from cell (i, j) of the direction matrix t ((m + 1) x (n + 1),
// column-major from (0, 0)): rows 1..naln of ialn in forward order; ialn is
// grown (to the needed row + 30) when short, rows beyond naln untouched.
void pntdp_i_en(int m, int n, pair_table& ialn, int& naln, const int16_t* t, int i, int j);

// The profile list file: one file name per line, "#" lines and empty lines
// skipped, other lines taken whole. names owns its texts.
struct profile_list {
  std::vector<char*> names;
  int capacity = 0;
};
void read_profile_list(std::string_view file, profile_list& list, int& n, int& ierr);
void free_profile_list(profile_list& list, int n);

// ---- template definitions ----

template <class CellScore>
int local_score_only(const CellScore& score, int m, int n, int gap_open, int gap_ext, int offset) {
  static thread_local std::vector<int32_t> h, e;
  if (m < 1 || n < 1) return 0;
  h.assign(static_cast<size_t>(n) + 1, 0);
  e.assign(static_cast<size_t>(n) + 1, 0);
  const int g = gap_open + gap_ext;
  int best = 0;
  for (int i = 1; i <= m; ++i) {
    int f = 0, hleft = 0, diag = 0;
    for (int j = 1; j <= n; ++j) {
      const int s = score(i, j) + offset;
      const int up = h[j];
      int ev = up + g;
      if (e[j] + gap_ext > ev) ev = e[j] + gap_ext;
      e[j] = ev;
      int fv = hleft + g;
      if (f + gap_ext > fv) fv = f + gap_ext;
      f = fv;
      int v = diag + s;
      if (ev > v) v = ev;
      if (fv > v) v = fv;
      if (v < 0) v = 0;
      hleft = v;
      diag = up;
      h[j] = v;
      if (v > best) best = v;
    }
  }
  return best;
}

// The part of the full alignment that does not depend on the cell scores.
void local_align_finish(int m, int n, const int16_t* t, int best, int bi, int bj, pair_table& ialn, int& naln,
                        bool trace, int offset, std::string_view routine, int& ierr);
bool local_align_check(int m, int n, std::string_view routine, int& ierr);

template <class CellScore>
void local_align_full(const CellScore& score, int m, int n, int gap_open, int gap_ext, int offset, int& best,
                      pair_table& ialn, int& naln, bool trace, std::string_view routine, int& ierr, int known) {
  best = 0;
  naln = 0;
  if (!local_align_check(m, n, routine, ierr)) return;
  const int64_t ld = static_cast<int64_t>(m) + 1;
  const size_t cells = static_cast<size_t>(ld * (static_cast<int64_t>(n) + 1));
  // The scores of two columns (row 0 stays 0), the direction codes of all.
  std::vector<int32_t> sm(static_cast<size_t>(2 * ld), 0);
  std::vector<int16_t> tm(cells, kNoCell);
  std::vector<int32_t> hg(static_cast<size_t>(m) + 1, kNoCell), hstart(static_cast<size_t>(m) + 1, 0);
  std::vector<int32_t> vstart(static_cast<size_t>(n) + 1, 0);
  const int g = gap_open + gap_ext;
  int bi = 0, bj = 0;
  for (int j = 1; j <= n && best < known; ++j) {
    int32_t* s0 = sm.data() + ld * ((j - 1) & 1);  // column j - 1
    int32_t* s1 = sm.data() + ld * (j & 1);        // column j
    const int16_t* t0 = tm.data() + ld * (j - 1);
    int16_t* t1 = tm.data() + ld * j;
    int v = kNoCell;
    for (int i = 1; i <= m; ++i) {
      const int vopen = t1[i - 1] <= 0 ? s1[i - 1] + g : kNoCell;
      const int vext = v + gap_ext;
      int vlen;
      if (vopen < vext) {
        v = vext;
        vlen = i - vstart[j];
      } else {
        v = vopen;
        vstart[j] = i - 1;
        vlen = 1;
      }
      const int hopen = (t0[i] >= 0 || t0[i] == kNoCell) ? s0[i] + g : kNoCell;
      const int hext = hg[i] + gap_ext;
      int hlen;
      if (hopen < hext) {
        hg[i] = hext;
        hlen = j - hstart[i];
      } else {
        hg[i] = hopen;
        hstart[i] = j - 1;
        hlen = 1;
      }
      const int diag = s0[i - 1] + score(i, j) + offset;
      int s, t;
      if (diag >= (v > hg[i] ? v : hg[i])) {
        s = diag;
        t = 0;
      } else if (v <= hg[i]) {
        s = hg[i];
        t = -hlen;
      } else {
        s = v;
        t = vlen;
      }
      if (s < 1) {
        s = 0;
        t = kNoCell;
      }
      if (s > best) {
        best = s;
        bi = i;
        bj = j;
      }
      s1[i] = s;
      t1[i] = static_cast<int16_t>(t);
      if (best >= known) break;
    }
  }
  local_align_finish(m, n, tm.data(), best, bi, bj, ialn, naln, trace, offset, routine, ierr);
}

}  // namespace profile_routines
