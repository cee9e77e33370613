#include "routines/pairwise/dynprog_routines.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "exported/assert_routines.h"
#include "exported/format_routines.h"
#include "exported/log_routines.h"
#include "exported/no_memory.h"
#include "routines/comparison/compare_routines.h"
#include "routines/numerics/algebra_routines.h"
#include "routines/pairwise/dynprog_vector_routines.h"
#include "routines/text/cio_routines.h"
#include "routines/text/file_routines.h"
#include "common/io_routines.h"

// Both engines work in cost space: c = sign * value, so that the best value
// is always the smallest cost. Negation is exact and commutes with rounded
// addition, so every value equals the one computed in the caller's
// orientation.

namespace dynprog_routines {

namespace {

using dynprog_vector_routines::type_matrix;

constexpr float kOmega = dynprog_vector_routines::kWorstCost;
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr int kStartStep = -99999;

// ---- the band of the diagonal limit ---------------------------------------

float band_half_width(int diagonal, int len1, int len2) {
  const float a = static_cast<float>(len1 + 1);
  const float b = static_cast<float>(len2 + 1);
  return (static_cast<float>(diagonal) / std::sqrt(2.0f)) * (a / b + b / a) / std::sqrt(a * a + b * b);
}

// trunc((len2 + 1) * (i / (len1 + 1) + delta)), kept within -2..len2+2
// before the conversion (values beyond lie outside the matrix either way).
int band_edge(int i, int len1, int len2, float delta) {
  float x = static_cast<float>(len2 + 1) * (static_cast<float>(i) / static_cast<float>(len1 + 1) + delta);
  if (!(x > -2.0f)) x = -2.0f;
  if (x > static_cast<float>(len2 + 2)) x = static_cast<float>(len2 + 2);
  return static_cast<int>(x);
}

// ---- the position-pair table ----------------------------------------------

// Writes the path (pairs in traceback order, end first) reversed into rows
// 1..naln of columns icol1 and icol2 of idisp.
void store_path(const std::vector<int32_t>& path, pair_table& idisp, int icol1, int icol2, int& naln) {
  const int n = static_cast<int>(path.size() / 2);
  KOR_ASSERT(idisp.allocated() && icol1 >= idisp.lb(2) && icol1 <= idisp.ub(2) && icol2 >= idisp.lb(2) &&
             icol2 <= idisp.ub(2));
  compare_routines::expand_ialn(idisp, n);
  for (int k = 1; k <= n; ++k) {
    const size_t s = 2 * static_cast<size_t>(n - k);
    idisp(k, icol1) = path[s];
    idisp(k, icol2) = path[s + 1];
  }
  naln = n;
}

// ---- suboptimal iterations --------------------------------------------------

struct subopt_state {
  std::string_view file;
  std::string_view routine;
  file_routines::output_file fh;
};

void discard_report(subopt_state& st) { st.fh.discard(); }

// Accounts iteration r: penalises the pairs of the alignment in idisp
// (columns 1 and 2) in the working matrix, logs the row and writes the
// block. work(p, q) is the working matrix entry; its value before any
// penalty was base[(p - 1) + ld * (q - 1)] + base_offset.
template <class Work>
void subopt_iteration(subopt_state& st, int r, int n_subopt, float score, const pair_table& idisp, int naln,
                      Work work, const float* base, int ld, float base_offset, float subopt_offset, int& ierr) {
  int i1 = 0, i2 = 0, neqv = 0, sneqv1 = 0;
  float dsum = 0.0f;
  for (int k = 1; k <= naln; ++k) {
    const int p = idisp(k, 1), q = idisp(k, 2);
    if (p <= 0 || q <= 0) continue;
    if (i1 == 0) i1 = k;
    i2 = k;
    ++neqv;
    float& w = work(p, q);
    const float d = w - (base[(p - 1) + static_cast<int64_t>(ld) * (q - 1)] + base_offset);
    if (algebra_routines::not_zero_r(d)) ++sneqv1;
    dsum += d;
    w += subopt_offset;
  }
  if (r == 1) {
    file_routines::openf_replace(st.fh, st.file, ierr);
    if (ierr != 0) return;
    log_routines::logout("\\n   i   i1   i2 naln neqv      oscore      score       sneqvN sneqv1");
    log_routines::logout(std::string(67, '-'));
  }
  const int span = (i1 > 0) ? i2 - i1 + 1 : 0;
  const float oscore = score - dsum;
  const float sneqvn = (subopt_offset != 0.0f) ? dsum / subopt_offset : 0.0f;
  static constexpr std::string_view fmt = "(5(i4,1x),3(f11.1,1x),i6,a)";
  log_routines::logout(
      format_routines::fformat(fmt, {r, i1, i2, span, neqv, oscore, score, sneqvn, sneqv1, std::string_view("\\n")}));
  std::string line = "ALIGNMENT: ";
  line += format_routines::fformat(fmt, {r, i1, i2, span, neqv, oscore, score, sneqvn, sneqv1});
  file_routines::writelinef(st.fh, kor::trim_right(line));
  for (int col = 1; col <= 2; ++col) {
    file_routines::writetextf(st.fh, col == 1 ? "SEQ1: " : "SEQ2: ");
    if (i1 > 0)
      for (int k = i1; k <= i2; ++k) {
        const int v = idisp(k, col);
        file_routines::writeint_arrayf(st.fh, "%5d", &v, 1);
      }
    cio_routines::endlinef(st.fh);
  }
  if (r == n_subopt) file_routines::closef_replace(st.fh, st.file, ierr);
}

bool check_subopt_count(int n_subopt, std::string_view routine, int& ierr) {
  if (n_subopt >= 1 && n_subopt <= 99999) return true;
  io_routines::wrtmsg(218, routine, {.I = {n_subopt}});
  ierr = 1;
  return false;
}

bool check_diagonal(int diagonal, std::string_view routine, int& ierr) {
  if (diagonal >= 0) return true;
  io_routines::wrtmsg(60, routine, {.I = {diagonal}});
  ierr = 1;
  return false;
}

void no_path(std::string_view routine, int len1, int len2, int diagonal, int& ierr) {
  io_routines::wrtmsg(61, routine, {.I = {len1, len2, diagonal}});
  ierr = 1;
}

// ============================================================================
// Linear gap penalties
// ============================================================================

// Cell codes: the winner in bits 0-1, whether the vertical and horizontal gap
// states were opened at the cell, and whether the cell lies outside the band
// of a global alignment.
enum : uint8_t { kDiag = 0, kVert = 1, kHoriz = 2, kStart = 3, kVOpen = 4, kHOpen = 8, kNone = 16 };

struct lingp_band {
  bool full = true;
  std::vector<int> row_lo, row_hi;  // 1..len1: computed columns of each row
  std::vector<int> col_lo, col_hi;  // 1..len2: computed rows of each column
};

void make_lingp_band(int diagonal, int len1, int len2, lingp_band& b) {
  b.full = true;
  if (len1 < 1 || len2 < 1) return;
  const float w = band_half_width(diagonal, len1, len2);
  // A half width of a row or more reaches both borders from every row
  // (i / (len1 + 1) lies below 1 and every rounding goes with the sums).
  if (w >= 1.0f) return;
  b.row_lo.assign(len1 + 1, 1);
  b.row_hi.assign(len1 + 1, len2);
  for (int i = 1; i <= len1; ++i) {
    b.row_lo[i] = std::max(band_edge(i, len1, len2, -w), 1);
    b.row_hi[i] = std::min(band_edge(i, len1, len2, w), len2);
    if (b.row_lo[i] > 1 || b.row_hi[i] < len2) b.full = false;
  }
  if (b.full) return;
  // Both edges grow with the row, so the rows of a column form one range.
  b.col_lo.assign(len2 + 1, 1);
  b.col_hi.assign(len2 + 1, 0);
  int first = 1, last = 0;
  for (int j = 1; j <= len2; ++j) {
    while (first <= len1 && (b.row_hi[first] < j || b.row_lo[first] > b.row_hi[first])) ++first;
    while (last < len1 && b.row_lo[last + 1] <= j) ++last;
    b.col_lo[j] = first;
    b.col_hi[j] = last;
  }
}

// b when c is false, a when it is true, without a branch.
inline float select_if(bool c, float a, float b) {
  const uint32_t m = 0u - static_cast<uint32_t>(c);
  return std::bit_cast<float>((std::bit_cast<uint32_t>(a) & m) | (std::bit_cast<uint32_t>(b) & ~m));
}

struct lingp_work {
  std::vector<uint8_t> code;   // len1 x (len2 + 1), column 0 all kDiag
  std::vector<float> prev, cur, hgap, lastrow, col0, row0;
  std::vector<int32_t> path;
};

struct lingp_end {
  int i = 0, j = 0;
  bool found = false;
  float cost = 0.0f;
};

// One cell (i, j) of the linear fill. up = dp(i-1, j) and up_vert whether
// that cell was reached by a vertical gap; vg the column's vertical gap
// state (updated); left = dp(i, j-1) and left_horiz whether it was reached
// by a horizontal gap; hg the row's horizontal gap state (updated); diag =
// dp(i-1, j-1); m the cost of the pair. Minima and bit selections rather
// than branches, as the outcomes depend on the data; equal candidates have
// equal values, so the value is the minimum whichever of them the code
// names.
template <bool LOCAL>
inline float lin_cell(float up, bool up_vert, float& vg, float left, bool left_horiz, float& hg, float diag, float m,
                      float goe, float ge, uint8_t& code) {
  const float vo = select_if(up_vert, kOmega, up + goe);
  const float ve = vg + ge;
  const bool vopen = vo < ve;
  vg = std::min(vo, ve);
  const float ho = select_if(left_horiz, kOmega, left + goe);
  const float he = hg + ge;
  const bool hopen = ho < he;
  const float h = std::min(ho, he);
  hg = h;
  const float dg = diag + m;
  const float gap = std::min(vg, h);
  float val = std::min(dg, gap);
  const int notdiag = !(dg < gap);
  uint8_t win = static_cast<uint8_t>(notdiag * (1 + (h < vg)));
  if constexpr (LOCAL) {
    if (!(val < 0.0f)) {
      val = 0.0f;
      win = kStart;
    }
  }
  code = static_cast<uint8_t>(win | (vopen ? kVOpen : 0) | (hopen ? kHOpen : 0));
  return val;
}

// The best cell of a local alignment so far: the smallest cost, then the
// largest i, then the largest j.
inline void keep_best(lingp_end& best, float val, uint8_t code, int i, int j) {
  if ((code & 3) == kStart) return;
  if (!best.found || val < best.cost ||
      (val == best.cost && (i > best.i || (i == best.i && j > best.j)))) {
    best.found = true;
    best.cost = val;
    best.i = i;
    best.j = j;
  }
}

// One fill of the matrix, column by column (the matrix is column-major).
// w(i, j) = wmat[(i-1) + len1*(j-1)] + add.
template <bool NEG, bool LOCAL, bool BANDED>
void lingp_fill(const float* const* cols, float add, int len1, int len2, float goe, float ge, const lingp_band& band,
                lingp_work& wk, lingp_end& best) {
  const float uncomputed = LOCAL ? 0.0f : kOmega;
  const uint8_t uncode = LOCAL ? kStart : kNone;
  float* prev = wk.prev.data();
  float* cur = wk.cur.data();
  float* hg = wk.hgap.data();
  for (int i = 0; i <= len1; ++i) prev[i] = wk.col0[i];
  for (int i = 1; i <= len1; ++i) hg[i] = kOmega;
  auto cost = [add](float w) {
    float m = w + add;
    if constexpr (NEG) m = -m;
    return m;
  };
  if (len1 == 0)
    for (int j = 1; j <= len2; ++j) prev[0] = wk.lastrow[j] = wk.row0[j];
  for (int j = 1; len1 > 0 && j <= len2; ++j) {
    const float* wcol = cols[j - 1] - 1;
    uint8_t* c = wk.code.data() + static_cast<int64_t>(len1) * j - 1;
    const uint8_t* cleft = c - len1;
    int ib = 1, ia = len1;
    if constexpr (BANDED) {
      ib = band.col_lo[j];
      ia = band.col_hi[j];
      for (int i = 1; i <= len1 && i < ib; ++i) {
        cur[i] = uncomputed;
        c[i] = uncode;
      }
      // A row whose band starts here opens its horizontal gap afresh.
      for (int i = ib; i <= ia; ++i)
        if (band.row_lo[i] == j && j > 1) hg[i] = kInf;
    }
    cur[0] = wk.row0[j];
    float vg = (ib > 1) ? kInf : kOmega;
    bool above_vert = false;
    for (int i = ib; i <= ia; ++i) {
      uint8_t code;
      const float val = lin_cell<LOCAL>(cur[i - 1], above_vert, vg, prev[i], (cleft[i] & 3) == kHoriz, hg[i],
                                        prev[i - 1], cost(wcol[i]), goe, ge, code);
      if constexpr (LOCAL) keep_best(best, val, code, i, j);
      cur[i] = val;
      c[i] = code;
      above_vert = (code & 3) == kVert;
    }
    if constexpr (BANDED) {
      for (int i = std::max(ia + 1, ib); i <= len1; ++i) {
        cur[i] = uncomputed;
        c[i] = uncode;
      }
    }
    wk.lastrow[j] = cur[len1];
    std::swap(prev, cur);
  }
  // prev holds the last column (column 0 when len2 is 0).
  if (prev != wk.prev.data()) std::copy(prev, prev + len1 + 1, wk.prev.data());
}

// Traceback from the end cell into wk.path (end first), code(i, j) the code
// of a cell. False when the path would enter a cell outside the band.
template <class Code>
bool pntdp(int len1, int len2, int iend1, int iend2, lingp_work& wk, const Code& code) {
  auto& p = wk.path;
  p.clear();
  auto emit = [&p](int a, int b) {
    p.push_back(a);
    p.push_back(b);
  };
  int i = len1, j = len2;
  for (int t = len1 - iend1; t > 0; --t) emit(i--, 0);
  for (int t = len2 - iend2; t > 0; --t) emit(0, j--);
  while (i > 0 && j > 0) {
    const uint8_t cd = code(i, j);
    if (cd & kNone) return false;
    const int win = cd & 3;
    if (win == kStart) break;
    if (win == kDiag) {
      emit(i--, j--);
    } else if (win == kVert) {
      // The run reaches back to the row where the column's gap was opened.
      for (;;) {
        const uint8_t ck = code(i, j);
        if (ck & kNone) return false;
        emit(i--, 0);
        if ((ck & kVOpen) || i == 0) break;
      }
    } else {
      for (;;) {
        const uint8_t ck = code(i, j);
        if (ck & kNone) return false;
        emit(0, j--);
        if ((ck & kHOpen) || j == 0) break;
      }
    }
  }
  while (i > 0) emit(i--, 0);
  while (j > 0) emit(0, j--);
  return true;
}

// The linear engine on the columns of the matrix (cols[j - 1] column j), or
// on a matrix by residue type (types, one iteration; cols null: the
// columns are made from it when a pass needs them); rrmat, the whole
// matrix with leading dimension len1, is needed only for iterations
// (n_subopt > 1).
void lingp_columns(const float* const* cols, const float* rrmat, const type_matrix* types, int len1, int len2,
                   float gap_open, float gap_ext, float& score, pair_table& idisp, int icol1, int icol2, int& naln,
                   int diagonal, float sign, int& overhang, bool local_alignment, float matrix_offset, int n_subopt,
                   float subopt_offset, bool traceback, int& ierr) {
  static constexpr std::string_view routine = "align_lingp";
  ierr = 0;
  if (!check_subopt_count(n_subopt, routine, ierr)) return;
  if (!check_diagonal(diagonal, routine, ierr)) return;
  KOR_ASSERT(len1 >= 0 && len2 >= 0);
  if (overhang < 0) overhang = 0;
  if (local_alignment && overhang > 0) io_routines::wrtmsg(250, routine);
  const bool neg = sign < 0.0f;
  const float s = neg ? -1.0f : 1.0f;
  const float goe = s * (gap_open + gap_ext);
  const float ge = s * gap_ext;
  const int oh = overhang;

  lingp_band band;
  make_lingp_band(diagonal, len1, len2, band);
  // The vector pass, with or without a band (both fills pass over every
  // cell); the scalar fill when it is asked for.
  const bool vec = len1 >= 1 && len2 >= 1 &&
                   dynprog_vector_routines::current_engine() == dynprog_vector_routines::engine::vector;
  lingp_work wk;
  if (!vec) {
    no_memory::assign(wk.code, static_cast<size_t>(len1) * (len2 + 1), kDiag, "the traceback codes of the alignment");
    wk.cur.assign(len1 + 1, 0.0f);
    wk.hgap.assign(len1 + 1, kOmega);
  }
  wk.prev.assign(len1 + 1, 0.0f);
  wk.lastrow.assign(len2 + 1, 0.0f);
  wk.col0.assign(len1 + 1, 0.0f);
  wk.row0.assign(len2 + 1, 0.0f);
  wk.path.reserve(2 * static_cast<size_t>(len1 + len2 + 2));
  if (!local_alignment) {
    for (int i = 1; i <= len1; ++i)
      wk.col0[i] = (i <= oh) ? 0.0f : s * (gap_open + static_cast<float>(i - oh) * gap_ext);
    for (int j = 1; j <= len2; ++j)
      wk.row0[j] = (j <= oh) ? 0.0f : s * (gap_open + static_cast<float>(j - oh) * gap_ext);
  }
  // The working copy of the matrix is needed only when iterations penalise
  // its pairs; otherwise the fill reads the caller's matrix.
  std::vector<float> rrwork, by_type;
  std::vector<const float*> workcols;
  const float* const* wmat = cols;
  KOR_ASSERT(cols || len2 == 0 || (types && n_subopt == 1));
  float add = local_alignment ? matrix_offset : 0.0f;
  if (n_subopt > 1) {
    KOR_ASSERT(rrmat != nullptr);
    no_memory::assign(rrwork, static_cast<size_t>(len1) * len2, 0.0f, "the working copy of the score matrix");
    for (size_t k = 0; k < rrwork.size(); ++k) rrwork[k] = rrmat[k] + add;
    workcols.resize(static_cast<size_t>(len2));
    for (int j = 0; j < len2; ++j) workcols[static_cast<size_t>(j)] = rrwork.data() + static_cast<int64_t>(len1) * j;
    wmat = workcols.data();
    add = 0.0f;
  }
  subopt_state st{"suboptimal_alignments.out", routine, {}};

  dynprog_vector_routines::strip_codes vcodes;
  dynprog_vector_routines::striped_codes icodes;  // the integer pass's codes

  for (int r = 1; r <= n_subopt; ++r) {
    lingp_end best;
    const bool build = traceback || r < n_subopt;
    const int key = (neg ? 4 : 0) + (local_alignment ? 2 : 0) + (band.full ? 0 : 1);
    bool exact = false;
    if (vec) {
      dynprog_vector_routines::lingp_result vb;
      exact = band.full && dynprog_vector_routines::lingp_fill_exact(
                               wmat, wmat ? nullptr : types, add, neg, local_alignment, len1, len2, goe, ge,
                               wk.col0.data(), wk.row0.data(), build ? &icodes : nullptr, wk.prev.data(),
                               wk.lastrow.data(), vb);
      if (!exact && !wmat && types) {
        type_columns(*types, len1, len2, by_type, workcols);
        wmat = workcols.data();
      }
      // A band may leave no path: its traceback codes are always kept.
      if (!exact)
        dynprog_vector_routines::lingp_fill(wmat, add, neg, local_alignment, len1, len2, goe, ge, wk.col0.data(),
                                            wk.row0.data(), band.full ? nullptr : band.col_lo.data(),
                                            band.full ? nullptr : band.col_hi.data(),
                                            (build || !band.full) ? &vcodes : nullptr, wk.prev.data(),
                                            wk.lastrow.data(), vb);
      best.found = vb.found;
      best.cost = vb.cost;
      best.i = vb.i;
      best.j = vb.j;
    } else {
      if (!wmat && types) {
        type_columns(*types, len1, len2, by_type, workcols);
        wmat = workcols.data();
      }
      switch (key) {
      case 0: lingp_fill<false, false, false>(wmat, add, len1, len2, goe, ge, band, wk, best); break;
      case 1: lingp_fill<false, false, true>(wmat, add, len1, len2, goe, ge, band, wk, best); break;
      case 2: lingp_fill<false, true, false>(wmat, add, len1, len2, goe, ge, band, wk, best); break;
      case 3: lingp_fill<false, true, true>(wmat, add, len1, len2, goe, ge, band, wk, best); break;
      case 4: lingp_fill<true, false, false>(wmat, add, len1, len2, goe, ge, band, wk, best); break;
      case 5: lingp_fill<true, false, true>(wmat, add, len1, len2, goe, ge, band, wk, best); break;
      case 6: lingp_fill<true, true, false>(wmat, add, len1, len2, goe, ge, band, wk, best); break;
      default: lingp_fill<true, true, true>(wmat, add, len1, len2, goe, ge, band, wk, best); break;
      }
    }
    int iend1 = len1, iend2 = len2;
    float cost;
    if (local_alignment) {
      if (!best.found) {
        io_routines::wrtmsg(251, routine, {.R = {matrix_offset}});
        ierr = 1;
        discard_report(st);
        return;
      }
      iend1 = best.i;
      iend2 = best.j;
      cost = best.cost;
    } else {
      // dp(i, len2) is the last column, dp(len1, j) the last row.
      auto computed = [&wk, &vcodes, &band, len1, vec](int i, int j) {
        if (i < 1 || j < 1 || band.full) return true;
        return !((vec ? vcodes(i, j) : wk.code[static_cast<size_t>(len1) * j + (i - 1)]) & kNone);
      };
      cost = wk.prev[len1];
      bool have = computed(len1, len2);
      for (int i = len1 - 1; i >= std::max(len1 - oh, 1); --i) {
        if (!computed(i, len2)) continue;
        const float v = wk.prev[i];
        if (!have || v < cost) {
          cost = v;
          iend1 = i;
          iend2 = len2;
          have = true;
        }
      }
      for (int j = len2 - 1; j >= std::max(len2 - oh, 1); --j) {
        if (!computed(len1, j)) continue;
        const float v = wk.lastrow[j];
        if (!have || v < cost) {
          cost = v;
          iend1 = len1;
          iend2 = j;
          have = true;
        }
      }
      if (!have) {
        no_path(routine, len1, len2, diagonal, ierr);
        discard_report(st);
        return;
      }
    }
    score = s * cost;
    // The whole matrix always has a path; a band may leave none.
    bool path = true;
    if (exact) {
      if (build) path = pntdp(len1, len2, iend1, iend2, wk, icodes);
    } else if (vec) {
      if (build || !band.full) path = pntdp(len1, len2, iend1, iend2, wk, vcodes);
    } else {
      path = pntdp(len1, len2, iend1, iend2, wk, [&wk, len1](int i, int j) {
        return wk.code[static_cast<size_t>(len1) * j + (i - 1)];
      });
    }
    if (!path) {
      no_path(routine, len1, len2, diagonal, ierr);
      discard_report(st);
      return;
    }
    if (build) store_path(wk.path, idisp, icol1, icol2, naln);
    if (n_subopt > 1) {
      float* wd = rrwork.data();
      subopt_iteration(
          st, r, n_subopt, score, idisp, naln,
          [wd, len1](int p, int q) -> float& { return wd[(p - 1) + static_cast<int64_t>(len1) * (q - 1)]; }, rrmat,
          len1, local_alignment ? matrix_offset : 0.0f, subopt_offset, ierr);
      if (ierr != 0) {
        discard_report(st);
        return;
      }
    }
  }
}

}  // namespace

void align_lingp(const float* rrmat, int len1, int len2, float gap_open, float gap_ext, float& score,
                 pair_table& idisp, int icol1, int icol2, int& naln, int diagonal, float sign, int& overhang,
                 bool local_alignment, float matrix_offset, int n_subopt, float subopt_offset, bool traceback,
                 int& ierr) {
  std::vector<const float*> cols(static_cast<size_t>(std::max(len2, 0)));
  for (int j = 0; j < len2; ++j) cols[static_cast<size_t>(j)] = rrmat + static_cast<int64_t>(len1) * j;
  lingp_columns(cols.data(), rrmat, nullptr, len1, len2, gap_open, gap_ext, score, idisp, icol1, icol2, naln, diagonal,
                sign, overhang, local_alignment, matrix_offset, n_subopt, subopt_offset, traceback, ierr);
}

void align_lingp_columns(const float* const* cols, int len1, int len2, float gap_open, float gap_ext, float& score,
                         pair_table& idisp, int icol1, int icol2, int& naln, int diagonal, float sign, int& overhang,
                         bool local_alignment, float matrix_offset, int n_subopt, float subopt_offset,
                         bool traceback, int& ierr) {
  if (n_subopt > 1) {
    // Iterations penalise the matrix's pairs: they work on a copy of it.
    std::vector<float> m;
    no_memory::assign(m, static_cast<size_t>(len1) * std::max(len2, 0), 0.0f, "the score matrix of the alignment");
    for (int j = 0; j < len2; ++j)
      std::copy_n(cols[j], len1, m.data() + static_cast<int64_t>(len1) * j);
    align_lingp(m.data(), len1, len2, gap_open, gap_ext, score, idisp, icol1, icol2, naln, diagonal, sign, overhang,
                local_alignment, matrix_offset, n_subopt, subopt_offset, traceback, ierr);
    return;
  }
  lingp_columns(cols, nullptr, nullptr, len1, len2, gap_open, gap_ext, score, idisp, icol1, icol2, naln, diagonal,
                sign, overhang, local_alignment, matrix_offset, n_subopt, subopt_offset, traceback, ierr);
}

void type_columns(const type_matrix& m, int len1, int len2, std::vector<float>& by_type,
                  std::vector<const float*>& cols) {
  // A column for each type side 2 holds, in the order of their first columns.
  std::vector<int32_t> at(static_cast<size_t>(m.ntypes), -1);
  int nused = 0;
  for (int j = 0; j < len2; ++j) {
    int32_t& x = at[static_cast<size_t>(m.t2[j] - 1)];
    if (x < 0) x = nused++;
  }
  no_memory::assign(by_type, static_cast<size_t>(nused) * std::max(len1, 0), 0.0f,
                    "the score columns of the alignment");
  for (int b = 0; b < m.ntypes; ++b) {
    if (at[static_cast<size_t>(b)] < 0) continue;
    const float* row = m.pair + static_cast<size_t>(b) * m.ntypes;
    float* out = by_type.data() + static_cast<size_t>(at[static_cast<size_t>(b)]) * len1;
    for (int i = 0; i < len1; ++i) out[i] = row[m.t1[i] - 1];
  }
  cols.resize(static_cast<size_t>(std::max(len2, 0)));
  for (int j = 0; j < len2; ++j)
    cols[static_cast<size_t>(j)] = by_type.data() + static_cast<size_t>(at[static_cast<size_t>(m.t2[j] - 1)]) * len1;
}

void align_lingp_types(const type_matrix& m, int len1, int len2, float gap_open, float gap_ext, float& score,
                       pair_table& idisp, int icol1, int icol2, int& naln, int diagonal, float sign, int& overhang,
                       bool local_alignment, float matrix_offset, int n_subopt, float subopt_offset, bool traceback,
                       int& ierr) {
  if (n_subopt > 1) {
    std::vector<float> by_type;
    std::vector<const float*> cols;
    type_columns(m, len1, len2, by_type, cols);
    align_lingp_columns(cols.data(), len1, len2, gap_open, gap_ext, score, idisp, icol1, icol2, naln, diagonal, sign,
                        overhang, local_alignment, matrix_offset, n_subopt, subopt_offset, traceback, ierr);
    return;
  }
  lingp_columns(nullptr, nullptr, &m, len1, len2, gap_open, gap_ext, score, idisp, icol1, icol2, naln, diagonal, sign,
                overhang, local_alignment, matrix_offset, n_subopt, subopt_offset, traceback, ierr);
}

namespace {

// gappen, inlined into the fills.
[[gnu::always_inline]] inline float gap_penalty(int i, int j, int ip, int jp, int len1, int len2, int overhang,
                                                float gap_open, float gap_ext, float gap_diag,
                                                const gap_matrix& gapdst) {
  int a = i - ip - 1, b = j - jp - 1;
  if (ip == 0 || i == len1 + 1) b = std::max(0, b - overhang);
  if (jp == 0 || j == len2 + 1) a = std::max(0, a - overhang);
  if (a <= 0 && b <= 0) return 0.0f;
  const float both = static_cast<float>(std::min(a, b)) * gap_diag;
  if ((ip == 0) != (jp == 0)) return static_cast<float>(a + b) * gap_ext - both;
  return (gapdst(ip, i) * gap_open + static_cast<float>(a + b) * gap_ext) - both;
}

}  // namespace

float gappen(int i, int j, int ip, int jp, int len1, int len2, int overhang, float gap_open, float gap_ext,
             float gap_diag, const gap_matrix& gapdst) {
  return gap_penalty(i, j, ip, jp, len1, len2, overhang, gap_open, gap_ext, gap_diag, gapdst);
}

namespace {

// ============================================================================
// Variable gap penalties
// ============================================================================
//
// The best predecessor of a pair (i, j) is looked for row by row (i'
// ascending). Within one predecessor row the penalty of the jump is the
// opening term of (i', i) plus a term that is linear in the skipped count B
// on each of three stretches of j' (B relieved by the overhang from row 0):
// B = 0, 1 <= B < A (min(A, B) = B) and B >= max(A, 1) (min(A, B) = A). Each
// stretch slides one column to the right with j, so a sliding-window
// minimum of dp(i', j') - slope * j' gives its best j' (the first of equal
// ones) at a constant cost per column. Candidates are compared in double
// precision in the order i', then j' (the first of equal candidates wins);
// the value stored is the one of the chosen jump, summed in single
// precision as (dp + gappen) + score.

struct window {
  int32_t* buf = nullptr;  // ring of column indices with increasing keys
  double* keys = nullptr;  // their keys
  int cap = 0, head = 0, size = 0;
  int next = 0;            // the next column to offer
  double slope = 0.0;      // key(j') = dp(i', j') - slope * j'

  void reset(int first) {
    head = size = 0;
    next = first;
  }
  int front() const { return buf[head]; }
  template <class Key>
  void push(int jp, const Key& key) {
    const double k = key(jp, slope);
    while (size > 0) {
      int back = head + size - 1;
      if (back >= cap) back -= cap;
      if (keys[back] > k)
        --size;
      else
        break;
    }
    int t = head + size;
    if (t >= cap) t -= cap;
    buf[t] = jp;
    keys[t] = k;
    ++size;
  }
  void pop_below(int lo) {
    while (size > 0 && buf[head] < lo) {
      if (++head == cap) head = 0;
      --size;
    }
  }
};

struct slot {
  int ip = 0, a = 0, relief = 0;
  double open = 0.0;
  window w0, w1, w2;  // with a gap diagonal penalty: B = 0 (row 0 only), B >= max(A, 1), 1 <= B < A
};

// The steps back to the predecessor of every cell (0: never computed): one
// byte a cell while every jump fits in it (a maximal gap length below 127),
// two below 32767, else four.
struct step_table {
  int bytes = 2;
  std::vector<int8_t> tiny;
  std::vector<int16_t> narrow;
  std::vector<int32_t> full;
  static constexpr int8_t kTinyStart = std::numeric_limits<int8_t>::min();
  static constexpr int16_t kNarrowStart = std::numeric_limits<int16_t>::min();
  // gmax: the longest step.
  void assign(size_t n, int gmax) {
    bytes = gmax < 127 ? 1 : gmax < 32767 ? 2 : 4;
    if (bytes == 1) no_memory::assign(tiny, n, int8_t{0}, "the traceback of the alignment matrix");
    else if (bytes == 2) no_memory::assign(narrow, n, int16_t{0}, "the traceback of the alignment matrix");
    else no_memory::assign(full, n, 0, "the traceback of the alignment matrix");
  }
  void clear() {
    std::fill(tiny.begin(), tiny.end(), int8_t{0});
    std::fill(narrow.begin(), narrow.end(), int16_t{0});
    std::fill(full.begin(), full.end(), 0);
  }
  int operator[](size_t c) const {
    if (bytes == 1) return tiny[c] == kTinyStart ? kStartStep : tiny[c];
    if (bytes == 2) return narrow[c] == kNarrowStart ? kStartStep : narrow[c];
    return full[c];
  }
  void set(size_t c, int v) {
    if (bytes == 1) tiny[c] = v == kStartStep ? kTinyStart : static_cast<int8_t>(v);
    else if (bytes == 2) narrow[c] = v == kStartStep ? kNarrowStart : static_cast<int16_t>(v);
    else full[c] = v;
  }
};

struct vargp_work {
  int len1 = 0, len2 = 0, cols = 0;
  // The values of the cells and the best columns of the rows a jump can
  // still reach back to: a ring of ring_rows rows, each row
  // of width columns side by side (0..len2+1 and room for the vector pass to
  // read a few lanes beyond the last column).
  int ring_rows = 1, width = 0;
  // Held in double precision (exactly the single-precision values), as the
  // vector pass reads them.
  std::vector<double> dp;
  std::vector<float> rw;  // the penalised working matrix of suboptimal iterations
  step_table st1, st2;
  int end1 = 0, end2 = 0;  // the steps of the virtual end pair
  std::vector<int> clo, chi;  // computed columns of each row
  std::vector<int32_t> ring;
  std::vector<double> ring_keys;
  std::vector<slot> slots;
  // Without a gap diagonal penalty the stretches of a predecessor row do not
  // depend on the target row: best1(i', j) is the best column of row i' in
  // reach of column j for a jump that skips columns (0: none), best0(j) that
  // of row 0 within the free overhang.
  std::vector<double> best1, best0;  // columns
  std::vector<double> best1v, best0v;  // dp there (+inf: none)
  std::vector<int32_t> deque;
  std::vector<double> dkeys, pre, suf;
  // The vector pass's predecessor rows and its best candidates of a row.
  std::vector<dynprog_vector_routines::vargp_pred> preds;
  std::vector<double> vbest, vcode;
  std::vector<int32_t> row_steps1, row_steps2;  // the steps of the row being filled
  std::vector<int32_t> path;
  // Row by row, as the fill goes.
  size_t at(int i, int j) const { return static_cast<size_t>(i) * cols + j; }
  std::vector<size_t> row_at;  // where row i of the ring starts
  size_t kept(int i, int j) const { return row_at[i] + j; }
};

// The first smallest key k(x) = dp(x) - ge * x (+inf where dp is +inf) of
// every window [max(1, j - gmax), j - 2] of one row, j = jfirst..jlast,
// into b1[j] (its column, 0 for none) and b1v[j] (dp there, +inf for none):
// the sliding-window minimum of the scalar fill without its queue, from the
// minima of blocks of gmax - 1 columns taken from both ends of each block
// (a window is a block, a prefix of the first one, or the end of one block
// and the start of the next). pre and suf hold two doubles a column.
void block_window_minima(const double* dp, double ge, int gmax, int jfirst, int jlast, double* b1, double* b1v,
                         double* pre, double* suf) {
  const double inf = std::numeric_limits<double>::infinity();
  const int xmax = jlast - 2;
  if (gmax < 2 || xmax < 1) {
    for (int j = jfirst; j <= jlast; ++j) {
      b1[j] = 0.0;
      b1v[j] = inf;
    }
    return;
  }
  const int bl = gmax - 1;  // the length of every window not cut by column 1
  // The blocks from the one that holds the first window's first column (a
  // band leaves the columns before it unread).
  const int first = std::max(1, jfirst - gmax);
  for (int x0 = 1 + (first - 1) / bl * bl; x0 <= xmax; x0 += bl) {
    const int e = std::min(xmax, x0 + bl - 1);
    // The block from its start and from its end side by side.
    double v = inf, c = 0.0, w = inf, d = 0.0;
    for (int t = 0; t <= e - x0; ++t) {
      const int x = x0 + t, y = e - t;
      const double k = dp[x] - ge * x, l = dp[y] - ge * y;
      const bool take = t == 0 || k < v, tail = t == 0 || l <= w;
      v = take ? k : v;
      c = take ? x : c;
      w = tail ? l : w;
      d = tail ? y : d;
      pre[2 * x] = v;
      pre[2 * x + 1] = c;
      suf[2 * y] = w;
      suf[2 * y + 1] = d;
    }
  }
  // r: the place of the window's first column in its block.
  int r = 0;
  for (int j = jfirst; j <= jlast; ++j) {
    const int lo = std::max(1, j - gmax), hi = j - 2;
    double v = inf, c = 0.0;
    if (hi >= 1) {
      v = pre[2 * hi];
      c = pre[2 * hi + 1];
      if (lo > 1) {
        if (j == jfirst || lo == 2) r = (lo - 1) % bl;
        if (r != 0 && suf[2 * lo] <= v) {
          v = suf[2 * lo];
          c = suf[2 * lo + 1];
        }
        if (++r == bl) r = 0;
      }
    }
    const bool none = !(v < inf);
    b1[j] = none ? 0.0 : c;
    b1v[j] = none ? inf : dp[static_cast<int>(c)];
  }
}

bool pntdp2(int len1, int len2, int iend1, int iend2, bool local, vargp_work& wk) {
  auto& p = wk.path;
  p.clear();
  auto emit = [&p](int a, int b) {
    p.push_back(a);
    p.push_back(b);
  };
  int t1 = len1 - iend1, t2 = len2 - iend2;
  if (!local) {
    t1 += wk.end1;
    t2 += wk.end2;
  }
  int i = len1, j = len2;
  for (; t1 > 0; --t1) emit(i--, 0);
  for (; t2 > 0; --t2) emit(0, j--);
  while (i > 0 && j > 0) {
    const int d1 = wk.st1[wk.at(i, j)];
    if (d1 == kStartStep) break;
    if (d1 == 0) {
      // A cell that was never computed: the start of a local alignment.
      if (local) break;
      return false;
    }
    const int d2 = wk.st2[wk.at(i, j)];
    emit(i--, j--);
    for (int k = 1; k < d1; ++k) emit(i--, 0);
    for (int k = 1; k < d2; ++k) emit(0, j--);
  }
  while (i > 0) emit(i--, 0);
  while (j > 0) emit(0, j--);
  return true;
}

}  // namespace

namespace {

// The settings of one alignment by the variable-gap engine, the same for
// all its iterations. The engine minimises: s is -1 for a matrix of
// similarities, and the penalties and pair values enter times s.
struct vargp_params {
  int len1, len2, mdim1, oh, gmax, n_subopt;
  int cshift;  // the vector pass names a predecessor (ip, jp) as ip * 2^cshift + jp
  float s, gap_open, gap_ext, gap_diag;
  float add;  // the matrix offset of a local alignment, 0 otherwise
  double ge_c, gd_c;  // s times the extension and the diagonal penalty
  bool local, with_diag;
  bool vec;      // the vector pass finds the predecessors (no gap diagonal penalty)
  bool vec_end;  // the vector pass offers the end pair
  const float* rrmat;
  const gap_matrix* gapdst;
};

[[gnu::always_inline]] inline float vargp_pen(const vargp_params& p, int i, int j, int ip, int jp) {
  return p.s * gap_penalty(i, j, ip, jp, p.len1, p.len2, p.oh, p.gap_open, p.gap_ext, p.gap_diag, *p.gapdst);
}

// Sizes the work of one call: the ring of rows, the step tables, the pair
// values of suboptimal iterations, the band, and the windows of the
// predecessor rows (with a gap diagonal penalty) or the best gap openings
// and the vector pass's arrays (without one).
void prepare_vargp(const vargp_params& p, int diagonal, vargp_work& wk) {
  const int len1 = p.len1, len2 = p.len2, gmax = p.gmax;
  wk.len1 = len1;
  wk.len2 = len2;
  wk.cols = len2 + 2;
  const size_t ncell = static_cast<size_t>(len1 + 2) * (len2 + 2);
  // A row looks back gmax rows at most: the rows i - gmax..i are kept.
  wk.ring_rows = std::min(gmax + 1, len1 + 1);
  wk.width = len2 + 2 + dynprog_vector_routines::kVargpLanes;
  const size_t nring = static_cast<size_t>(wk.ring_rows) * wk.width;
  wk.row_at.resize(len1 + 2);
  for (int i = 0, r = 0; i <= len1 + 1; ++i, r = (r + 1 == wk.ring_rows) ? 0 : r + 1)
    wk.row_at[i] = static_cast<size_t>(r) * wk.width;
  no_memory::assign(wk.dp, nring, 0.0, "the scores of the alignment matrix");
  wk.st1.assign(ncell, gmax);
  wk.st2.assign(ncell, gmax);
  wk.row_steps1.assign(static_cast<size_t>(len2 + 2), 0);
  wk.row_steps2.assign(static_cast<size_t>(len2 + 2), 0);
  // The pair values: the caller's matrix, or its penalised copy when
  // iterations penalise the pairs already used.
  if (p.n_subopt > 1) {
    no_memory::assign(wk.rw, ncell, 0.0f, "the working copy of the score matrix");
    for (int j = 1; j <= len2; ++j)
      for (int i = 1; i <= len1; ++i)
        wk.rw[wk.at(i, j)] = p.rrmat[(i - 1) + static_cast<int64_t>(p.mdim1) * (j - 1)] + p.add;
  }
  // The band: the computed columns of rows 1..len1.
  const float wband = band_half_width(diagonal, len1, len2);
  wk.clo.assign(len1 + 2, 1);
  wk.chi.assign(len1 + 2, 0);
  for (int i = 1; i <= len1; ++i) {
    wk.clo[i] = std::max(1, band_edge(i, len1, len2, -wband));
    wk.chi[i] = std::min(len2, std::min(band_edge(i, len1, len2, wband), len2) + 1);
  }
  const int nslot = std::min(gmax, len1) + 1;
  const int cap = std::min(gmax, len2) + 2;
  const int cap0 = std::min(p.oh, len2) + 2;
  // The windows of the predecessor rows serve the gap diagonal penalty only.
  if (p.with_diag) {
    no_memory::assign(wk.ring, static_cast<size_t>(nslot) * (2 * cap + cap0), 0, "the gap envelopes of the alignment");
    no_memory::assign(wk.ring_keys, wk.ring.size(), 0.0, "the gap envelopes of the alignment");
  }
  wk.slots.resize(nslot);
  for (int k = 0; k < nslot && p.with_diag; ++k) {
    slot& sl = wk.slots[k];
    int32_t* base = wk.ring.data() + static_cast<size_t>(k) * (2 * cap + cap0);
    double* kbase = wk.ring_keys.data() + static_cast<size_t>(k) * (2 * cap + cap0);
    sl.w0.keys = kbase;
    sl.w1.keys = kbase + cap0;
    sl.w2.keys = kbase + cap0 + cap;
    sl.w0.buf = base;
    sl.w0.cap = cap0;
    sl.w1.buf = base + cap0;
    sl.w1.cap = cap;
    sl.w2.buf = base + cap0 + cap;
    sl.w2.cap = cap;
    sl.w0.slope = 0.0;
    sl.w1.slope = p.ge_c;
    sl.w2.slope = p.ge_c - p.gd_c;
  }
  if (!p.with_diag) {
    no_memory::assign(wk.best1, nring, 0.0, "the best gap openings of the alignment matrix");
    no_memory::assign(wk.best1v, nring, 0.0, "the best gap openings of the alignment matrix");
    wk.best0.assign(static_cast<size_t>(wk.width), 0.0);
    wk.best0v.assign(static_cast<size_t>(wk.width), static_cast<double>(kInf));
    if (p.vec) {
      wk.preds.resize(nslot);
      no_memory::assign(wk.pre, 2 * static_cast<size_t>(wk.width), 0.0, "the best gap openings of a row");
      no_memory::assign(wk.suf, 2 * static_cast<size_t>(wk.width), 0.0, "the best gap openings of a row");
      no_memory::assign(wk.vbest, static_cast<size_t>(wk.width), 0.0, "the best predecessors of a row");
      no_memory::assign(wk.vcode, static_cast<size_t>(wk.width), 0.0, "the best predecessors of a row");
    }
    wk.deque.assign(static_cast<size_t>(len2 + 2), 0);
    wk.dkeys.assign(static_cast<size_t>(len2 + 2), 0.0);
  }
}

// The value of a kept cell, in single precision.
[[gnu::always_inline]] inline float dp_value(const vargp_work& wk, int ip, int jp) {
  return static_cast<float>(wk.dp[wk.kept(ip, jp)]);
}

// Whether cell (ip, jp) may be a predecessor: every cell in local mode and
// on the borders, else a computed one.
[[gnu::always_inline]] inline bool vargp_valid(const vargp_params& p, const vargp_work& wk, int ip, int jp) {
  return p.local || ip == 0 || jp == 0 || wk.st1[wk.at(ip, jp)] != 0;
}

// The sliding-window minima of row ip for the target columns of the rows
// that reach back to it (the bands only move right as rows go on; a
// window's minimum depends on its columns alone): best1/best1v of the row
// and, for row 0 within the overhang, best0/best0v.
void row_window_minima(const vargp_params& p, vargp_work& wk, int ip) {
  const int len1 = p.len1, len2 = p.len2, gmax = p.gmax;
  const double ge_c = p.ge_c;
  const int rel = (ip == 0) ? p.oh : 0;
  const int first = (!p.local && ip >= 1) ? wk.clo[ip] : 1, lastc = (!p.local && ip >= 1) ? wk.chi[ip] : len2;
  const int jfirst = ip < len1 ? wk.clo[ip + 1] : len2 + 1, jlast = wk.chi[std::min(ip + gmax, len1)];
  if (p.vec && rel == 0) {
    // In global mode the cells the queue passes over hold +inf, which no
    // window takes; in local mode the queue takes every cell too.
    block_window_minima(wk.dp.data() + wk.kept(ip, 0), ge_c, gmax, jfirst, jlast, wk.best1.data() + wk.kept(ip, 0),
                        wk.best1v.data() + wk.kept(ip, 0), wk.pre.data(), wk.suf.data());
    return;
  }
  int32_t* q = wk.deque.data();
  double* qk = wk.dkeys.data();  // the keys of the queue
  int head = 0, tail = 0, next = first;
  auto key = [&](int jp) { return static_cast<double>(dp_value(wk, ip, jp)) - ge_c * jp; };
  for (int j = jfirst; j <= jlast; ++j) {
    const int lo = std::max(1, j - gmax), hi = std::min(j - 2 - rel, lastc);
    while (head < tail && q[head] < lo) ++head;
    if (next < lo) next = lo;
    for (; next <= hi; ++next) {
      if (!vargp_valid(p, wk, ip, next)) continue;
      const double k = key(next);
      while (tail > head && qk[tail - 1] > k) --tail;
      qk[tail] = k;
      q[tail++] = next;
    }
    const size_t c = wk.kept(ip, j);
    wk.best1[c] = (head < tail) ? q[head] : 0.0;
    wk.best1v[c] = (head < tail) ? dp_value(wk, ip, q[head]) : kInf;
  }
  if (ip == 0 && rel > 0) {
    // Within the overhang (B relieved to 0): the window [j - 1 - oh, j - 1].
    head = tail = 0;
    next = 1;
    for (int j = 1; j <= len2; ++j) {
      const int lo = std::max({1, j - gmax, j - 1 - rel}), hi = j - 1;
      while (head < tail && q[head] < lo) ++head;
      if (next < lo) next = lo;
      for (; next <= hi; ++next) {
        while (tail > head && dp_value(wk, 0, q[tail - 1]) > dp_value(wk, 0, next)) --tail;
        q[tail++] = next;
      }
      wk.best0[j] = (head < tail) ? q[head] : 0.0;
      wk.best0v[j] = (head < tail) ? dp_value(wk, 0, q[head]) : kInf;
    }
  }
}

// The virtual end pair of a global alignment, reached from any cell: each
// finished row is offered in turn (rows, then columns ascending; the first
// of equal candidates wins). The maximal gap length bounds the gaps
// between matched pairs, and the start passes over any number of positions
// through the border cells. A maximal gap length below 1 allows no jump at
// all, this one included.
struct vargp_end_offer {
  double best = std::numeric_limits<double>::infinity();
  int i = -1, j = -1;
  float dp = 0.0f;
};

void offer_end(const vargp_params& p, const vargp_work& wk, int ip, vargp_end_offer& e) {
  if (p.local || p.gmax < 1) return;
  const int len1 = p.len1, len2 = p.len2, ie = len1 + 1, je = len2 + 1;
  auto offer1 = [&](int jp) {
    if (!vargp_valid(p, wk, ip, jp)) return;
    const double v = static_cast<double>(dp_value(wk, ip, jp)) + vargp_pen(p, ie, je, ip, jp);
    if (v < e.best) {
      e.best = v;
      e.i = ip;
      e.j = jp;
      e.dp = dp_value(wk, ip, jp);
    }
  };
  // Beyond the border, only the computed cells of the row are offered.
  offer1(0);
  const int lo = ip == 0 ? 1 : wk.clo[ip], hi = ip == 0 ? len2 : std::min(len2, wk.chi[ip]);
  if (p.vec_end && ip >= 1) {
    // Cells the band or the maximal gap length left hold +inf.
    dynprog_vector_routines::vargp_end v;
    dynprog_vector_routines::vargp_end_best(wk.dp.data() + wk.kept(ip, 0), lo, hi, std::max(0, len1 - ip - p.oh),
                                            len2 - p.oh, (*p.gapdst)(ip, ie) * p.gap_open, p.gap_ext, p.gap_diag, p.s,
                                            v);
    if (v.found && v.value < e.best) {
      e.best = v.value;
      e.i = ip;
      e.j = v.jp;
      e.dp = dp_value(wk, ip, v.jp);
    }
    return;
  }
  for (int jp = lo; jp <= hi; ++jp) offer1(jp);
}

// The predecessor rows of row i and their stretches, in wk.slots[0..ns).
int set_slots(const vargp_params& p, vargp_work& wk, int i) {
  const int i0 = std::max(0, i - p.gmax);
  const int ns = i - i0;
  for (int k = 0; k < ns; ++k) {
    slot& sl = wk.slots[k];
    sl.ip = i0 + k;
    sl.a = i - sl.ip - 1;
    sl.relief = (sl.ip == 0) ? p.oh : 0;
    sl.open = (sl.ip >= 1) ? static_cast<double>(p.s * ((*p.gapdst)(sl.ip, i) * p.gap_open)) : 0.0;
    int first = 1;
    if (!p.local && sl.ip >= 1) first = wk.clo[sl.ip];
    sl.w0.reset(first);
    sl.w1.reset(first);
    sl.w2.reset(first);
  }
  return ns;
}

// The best predecessor of a cell so far (the first of equal values wins).
struct candidate {
  double best = std::numeric_limits<double>::infinity();
  int bi = -1, bj = -1;
  [[gnu::always_inline]] void offer(double v, int ip, int jp) {
    if (v < best) {
      best = v;
      bi = ip;
      bj = jp;
    }
  }
};

// The scalar fill's candidates of cell (i, j) from the ns predecessor rows
// without a gap diagonal penalty: the stretches of each row do not depend
// on the target row (best1, best0 of row_window_minima).
[[gnu::always_inline]] inline void stretch_candidates(const vargp_params& p, const vargp_work& wk, int ns, int i,
                                                      int j, candidate& c) {
  const double ge_c = p.ge_c;
  const int oh = p.oh;
  const int jfloor = std::max(1, j - p.gmax);  // the first j' >= 1 in reach
  const bool reach0 = j - p.gmax <= 0;         // column 0 in reach
  for (int k = 0; k < ns; ++k) {
    const slot& sl = wk.slots[k];
    const int ip = sl.ip, a = sl.a, rel = sl.relief;
    if (reach0) {
      // From column 0: A relieved, B relieved from row 0 only, and an
      // opening term only for the jump from the start.
      const int a0 = std::max(0, a - oh), b0 = (ip == 0) ? std::max(0, j - 1 - oh) : j - 1;
      double pv = 0.0;
      if (a0 > 0 || b0 > 0)
        pv = (ip == 0 ? static_cast<double>(p.s * ((*p.gapdst)(0, i) * p.gap_open)) : 0.0) + (a0 + b0) * ge_c;
      c.offer(static_cast<double>(dp_value(wk, ip, 0)) + pv, ip, 0);
    }
    const size_t c1 = wk.kept(ip, j);
    const int f = static_cast<int>(wk.best1[c1]);
    if (f > 0) c.offer(static_cast<double>(wk.best1v[c1]) + sl.open + (a + j - 1 - rel - f) * ge_c, ip, f);
    const double p0 = (a == 0) ? 0.0 : sl.open + a * ge_c;
    if (rel == 0) {
      if (j - 1 >= jfloor && vargp_valid(p, wk, ip, j - 1))
        c.offer(static_cast<double>(dp_value(wk, ip, j - 1)) + p0, ip, j - 1);
    } else {
      const int f0 = static_cast<int>(wk.best0[j]);
      if (f0 > 0) c.offer(static_cast<double>(dp_value(wk, 0, f0)) + p0, ip, f0);
    }
  }
}

// The same with a gap diagonal penalty: the stretches depend on A, and the
// windows of each predecessor row are fed as j goes on.
[[gnu::always_inline]] inline void window_candidates(const vargp_params& p, vargp_work& wk, int ns, int i, int j,
                                                     candidate& c) {
  const double ge_c = p.ge_c, gd_c = p.gd_c;
  const int len2 = p.len2;
  const int jfloor = std::max(1, j - p.gmax);  // the first j' >= 1 in reach
  const bool reach0 = j - p.gmax <= 0;         // column 0 in reach
  for (int k = 0; k < ns; ++k) {
    slot& sl = wk.slots[k];
    const int ip = sl.ip;
    auto key = [&wk, ip](int jp, double slope) { return static_cast<double>(dp_value(wk, ip, jp)) - slope * jp; };
    const int lastc = (!p.local && ip >= 1) ? wk.chi[ip] : len2;
    auto feed = [&](window& w, int lo, int hi) {
      if (hi > lastc) hi = lastc;
      w.pop_below(lo);
      if (w.next < lo) w.next = lo;
      for (; w.next <= hi; ++w.next)
        if (vargp_valid(p, wk, ip, w.next)) w.push(w.next, key);
    };
    const int rel = sl.relief, a = sl.a;
    if (reach0) c.offer(static_cast<double>(dp_value(wk, ip, 0)) + vargp_pen(p, i, j, ip, 0), ip, 0);
    // B >= max(A, 1), then 1 <= B < A: the stretches depend on A.
    const int hi1 = j - 1 - rel - std::max(a, 1);
    if (hi1 >= jfloor) {
      feed(sl.w1, jfloor, hi1);
      if (sl.w1.size > 0) {
        const int f = sl.w1.front();
        c.offer(key(f, ge_c) + sl.open + static_cast<double>(a + j - 1 - rel) * ge_c - a * gd_c, ip, f);
      }
    }
    if (a >= 2) {
      const int lo2 = std::max(jfloor, j - rel - a), hi2 = j - 2 - rel;
      if (hi2 >= lo2) {
        feed(sl.w2, lo2, hi2);
        if (sl.w2.size > 0) {
          const int f = sl.w2.front();
          c.offer(key(f, ge_c - gd_c) + sl.open + a * ge_c + static_cast<double>(j - 1 - rel) * (ge_c - gd_c), ip,
                  f);
        }
      }
    }
    // B = 0: the diagonal step (A = 0) costs nothing.
    const double p0 = (a == 0) ? 0.0 : sl.open + a * ge_c;
    if (rel == 0) {
      if (j - 1 >= jfloor && vargp_valid(p, wk, ip, j - 1))
        c.offer(static_cast<double>(dp_value(wk, ip, j - 1)) + p0, ip, j - 1);
    } else {
      const int lo0 = std::max(jfloor, j - 1 - rel);
      feed(sl.w0, lo0, j - 1);
      if (sl.w0.size > 0) {
        const int f = sl.w0.front();
        c.offer(static_cast<double>(dp_value(wk, ip, f)) + p0, ip, f);
      }
    }
  }
}

// What one fill of the matrix found: the best cell of a local alignment
// (li, lj, cost lcost) and the best predecessor of a global alignment's end.
struct vargp_fill {
  bool lfound = false;
  float lcost = 0.0f;
  int li = 0, lj = 0;
  vargp_end_offer end;
};

// One fill of the matrix, rows 1..len1 in turn, each cell from its best
// predecessor: the vector pass without a gap diagonal penalty, the scalar
// fill otherwise (or where the scalar engine is chosen).
void fill_vargp(const vargp_params& p, vargp_work& wk, vargp_fill& out) {
  const int len1 = p.len1, len2 = p.len2;
  const bool local = p.local, with_diag = p.with_diag, vec = p.vec;
  const float s = p.s;
  wk.st1.clear();
  wk.st2.clear();
  // A row's cells start as never reached (0 in local mode; in global mode
  // +inf, which no candidate takes), its border cell as the jump from the
  // start.
  auto start_row = [&](int i) {
    std::fill_n(wk.dp.begin() + static_cast<ptrdiff_t>(wk.kept(i, 0)), wk.width,
                local ? 0.0 : static_cast<double>(kInf));
    if (local) return;
    if (i == 0) {
      wk.dp[wk.kept(0, 0)] = 0.0f;
      for (int j = 1; j <= len2; ++j) wk.dp[wk.kept(0, j)] = vargp_pen(p, 1, j + 1, 0, 0);
    } else {
      wk.dp[wk.kept(i, 0)] = vargp_pen(p, i + 1, 1, 0, 0);
    }
  };
  start_row(0);
  auto pair_value = [&](int i, int j) __attribute__((always_inline)) {
    return p.n_subopt > 1 ? wk.rw[wk.at(i, j)] : p.rrmat[(i - 1) + static_cast<int64_t>(p.mdim1) * (j - 1)] + p.add;
  };
  if (!with_diag) row_window_minima(p, wk, 0);
  offer_end(p, wk, 0, out.end);

  // The value and steps of a computed cell from its best predecessor
  // (bi < 0: none).
  // The steps of the row's cells are written to the tables once the row
  // is done (0: not computed).
  int32_t* const rs1 = wk.row_steps1.data();
  int32_t* const rs2 = wk.row_steps2.data();
  double* const dpw = wk.dp.data();
  bool lfound = false;
  float lcost = 0.0f;
  int li = 0, lj = 0;
  auto finish = [&](int i, int j, int bi, int bj) __attribute__((always_inline)) {
    float v;
    int s1, s2;
    if (bi < 0) {
      rs1[j] = rs2[j] = 0;
      if (!local) return;  // no path reaches the cell
      v = 0.0f;
      s1 = kStartStep;
      s2 = 0;
    } else {
      // A step along the diagonal skips nothing: its penalty is 0.
      const float pn = (bi == i - 1 && bj == j - 1) ? s * 0.0f : vargp_pen(p, i, j, bi, bj);
      v = (dp_value(wk, bi, bj) + pn) + s * pair_value(i, j);
      s1 = i - bi;
      s2 = j - bj;
    }
    if (local) {
      if (!(v < 0.0f)) {
        v = 0.0f;
        s1 = kStartStep;
      } else if (!lfound || v <= lcost) {
        lfound = true;
        lcost = v;
        li = i;
        lj = j;
      }
    }
    dpw[wk.kept(i, j)] = v;
    rs1[j] = s1;
    rs2[j] = s2;
  };
  auto store_steps = [&](int i, int jlo, int jend) {
    for (int j = jlo; j <= jend; ++j) {
      wk.st1.set(wk.at(i, j), rs1[j]);
      wk.st2.set(wk.at(i, j), rs2[j]);
    }
  };

  for (int i = 1; i <= len1; ++i) {
    start_row(i);
    const int jlo = wk.clo[i], jend = wk.chi[i];
    if (len2 < 1 || jlo > jend) {
      if (!with_diag && len2 >= 1) row_window_minima(p, wk, i);
      offer_end(p, wk, i, out.end);
      continue;
    }
    const int ns = set_slots(p, wk, i);
    if (vec) {
      // The vector pass over the row's cells, predecessor row by row.
      for (int k = 0; k < ns; ++k) {
        const slot& sl = wk.slots[k];
        dynprog_vector_routines::vargp_pred& pr = wk.preds[k];
        const size_t row = wk.kept(sl.ip, 0);
        pr.dp = wk.dp.data() + row;
        pr.b1v = wk.best1v.data() + row;
        pr.b1 = wk.best1.data() + row;
        pr.v2 = sl.relief > 0 ? wk.best0v.data() : nullptr;
        pr.c2 = sl.relief > 0 ? wk.best0.data() : nullptr;
        pr.open = sl.open;
        pr.open0 = (sl.ip == 0) ? static_cast<double>(s * ((*p.gapdst)(0, i) * p.gap_open)) : 0.0;
        pr.p0 = (sl.a == 0) ? 0.0 : sl.open + sl.a * p.ge_c;
        pr.ip = sl.ip;
        pr.a = sl.a;
        pr.a0 = std::max(0, sl.a - p.oh);
        pr.rel = sl.relief;
      }
      dynprog_vector_routines::vargp_best(wk.preds.data(), ns, jlo, jend, p.gmax, p.ge_c, 1 << p.cshift,
                                          wk.vbest.data(), wk.vcode.data());
      for (int j = jlo; j <= jend; ++j) {
        const double code = wk.vcode[j - jlo];
        if (code < 0.0) {
          finish(i, j, -1, -1);
          continue;
        }
        const int64_t cd = static_cast<int64_t>(code);
        finish(i, j, static_cast<int>(cd >> p.cshift), static_cast<int>(cd & ((int64_t{1} << p.cshift) - 1)));
      }
      store_steps(i, jlo, jend);
      if (len2 >= 1) row_window_minima(p, wk, i);
      offer_end(p, wk, i, out.end);
      continue;
    }
    for (int j = jlo; j <= jend; ++j) {
      candidate c;
      if (with_diag)
        window_candidates(p, wk, ns, i, j, c);
      else
        stretch_candidates(p, wk, ns, i, j, c);
      finish(i, j, c.bi, c.bj);
    }
    store_steps(i, jlo, jend);
    if (!with_diag) row_window_minima(p, wk, i);
    offer_end(p, wk, i, out.end);
  }
  out.lfound = lfound;
  out.lcost = lcost;
  out.li = li;
  out.lj = lj;
}

}  // namespace

void align_vargp(const float* rrmat, int mdim1, int mdim2, int len1, int len2, float gap_open, float gap_ext,
                 float gap_diag, float& score, pair_table& idisp, int icol1, int icol2, int& naln, int diagonal,
                 float sign, int& overhang, bool local_alignment, float matrix_offset, const gap_matrix& gapdst,
                 int maximal_gap_length, int n_subopt, float subopt_offset, bool traceback, int& ierr) {
  static constexpr std::string_view routine = "align_vargp";
  ierr = 0;
  if (!check_subopt_count(n_subopt, routine, ierr)) return;
  if (!check_diagonal(diagonal, routine, ierr)) return;
  KOR_ASSERT(len1 >= 0 && len2 >= 0 && len1 <= mdim1 && len2 <= mdim2 && gapdst.dim1 >= len1 &&
             gapdst.dim2 >= len1);
  if (overhang < 0) overhang = 0;
  if (local_alignment && overhang > 0) io_routines::wrtmsg(250, routine);
  vargp_params p;
  p.len1 = len1;
  p.len2 = len2;
  p.mdim1 = mdim1;
  p.oh = overhang;
  // Jumps never reach back further than the sides are long.
  p.gmax = std::max(0, std::min(maximal_gap_length, std::max(len1, len2) + 1));
  p.n_subopt = n_subopt;
  p.cshift = std::bit_width(static_cast<unsigned>(len2 + 1));
  p.s = (sign < 0.0f) ? -1.0f : 1.0f;
  p.gap_open = gap_open;
  p.gap_ext = gap_ext;
  p.gap_diag = gap_diag;
  p.local = local_alignment;
  p.add = p.local ? matrix_offset : 0.0f;
  p.ge_c = static_cast<double>(p.s * gap_ext);
  p.gd_c = static_cast<double>(p.s * gap_diag);
  p.with_diag = p.gd_c != 0.0;
  // Without a gap diagonal penalty the vector pass finds the predecessors.
  p.vec_end = dynprog_vector_routines::current_engine() == dynprog_vector_routines::engine::vector;
  p.vec = !p.with_diag && p.vec_end;
  p.rrmat = rrmat;
  p.gapdst = &gapdst;

  vargp_work wk;
  prepare_vargp(p, diagonal, wk);
  subopt_state st{"suboptimal_alignments2d.out", routine, {}};
  const float s = p.s;
  const int ie = len1 + 1, je = len2 + 1;
  for (int r = 1; r <= n_subopt; ++r) {
    vargp_fill fill;
    fill_vargp(p, wk, fill);
    // The end of the path: the best cell of a local alignment, the end
    // pair's best predecessor of a global one.
    int iend1, iend2;
    float cost;
    if (p.local) {
      if (!fill.lfound || fill.lcost > s * matrix_offset) {
        io_routines::wrtmsg(251, routine);
        ierr = 1;
        discard_report(st);
        return;
      }
      iend1 = fill.li;
      iend2 = fill.lj;
      cost = fill.lcost;
    } else {
      const int bi = fill.end.i, bj = fill.end.j;
      if (bi < 0) {
        no_path(routine, len1, len2, diagonal, ierr);
        discard_report(st);
        return;
      }
      cost = (fill.end.dp + vargp_pen(p, ie, je, bi, bj)) + 0.0f;
      wk.end1 = ie - bi;
      wk.end2 = je - bj;
      iend1 = ie;
      iend2 = je;
    }
    score = s * cost;
    if (!pntdp2(len1, len2, iend1, iend2, p.local, wk)) {
      no_path(routine, len1, len2, diagonal, ierr);
      discard_report(st);
      return;
    }
    if (traceback || r < n_subopt) store_path(wk.path, idisp, icol1, icol2, naln);
    if (n_subopt > 1) {
      float* wd = wk.rw.data();
      subopt_iteration(
          st, r, n_subopt, score, idisp, naln, [wd, &wk](int a, int b) -> float& { return wd[wk.at(a, b)]; }, rrmat,
          mdim1, p.add, subopt_offset, ierr);
      if (ierr != 0) {
        discard_report(st);
        return;
      }
    }
  }
}

}  // namespace dynprog_routines
