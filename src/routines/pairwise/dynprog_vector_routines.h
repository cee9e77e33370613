// Vector passes of the dynamic-programming engines: the same cells as the
// scalar fills of dynprog_routines, with the same operations in the same
// order on each cell, so that every value and every traceback code is
// bit-identical. The cells of one anti-diagonal of a strip of kLanes
// columns are computed side by side (lane k holds column j0 + k, one row
// behind lane k - 1); the variable-gap pass takes four cells of one row
// side by side in double precision. The widest vectors the processor offers
// are chosen when the library is loaded (AVX2 on x86-64, else the baseline
// vectors of the target); the scalar fills stay as the reference and the
// fallback.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace dynprog_vector_routines {

constexpr int kLanes = 8;
constexpr int kVargpLanes = 4;  // the double-precision lanes of the variable-gap pass
constexpr float kWorstCost = 1.0e7f;  // the worst value of a cell, as a cost

// Which engine the dynamic-programming routines use: the vector passes where
// they apply, or the scalar fills everywhere (the reference, for checks and
// timings). Process-wide; the default is the vector passes.
enum class engine { vector, scalar };
void set_engine(engine e);
engine current_engine();
// Whether the vector engine runs the linear engine's integer pass where it
// gives the floating-point pass's values exactly (the default); off, the
// floating-point pass runs everywhere (for checks and timings).
void set_exact_pass(bool on);
bool exact_pass();

// The traceback codes of a vector pass, strip by strip: the code of cell (i, j)
// (1 <= i <= len1, 1 <= j <= len2).
struct strip_codes {
  int len1 = 0;
  std::vector<uint8_t> data;
  size_t index(int i, int j) const {
    const int s = (j - 1) / kLanes, k = (j - 1) % kLanes;
    return (static_cast<size_t>(s) * (len1 + kLanes) + (i + k)) * kLanes + k;
  }
  uint8_t operator()(int i, int j) const { return data[index(i, j)]; }
};

// The fill of the linear-gap engine: w(i, j) = cols[j-1][i-1] + add (column
// j's entries, len1 of them, from cols[j-1]), negated when neg; col0 (0..len1) and row0 (0..len2) the border
// values; goe and ge the gap costs; with a band (col_lo not null) the rows
// col_lo[j]..col_hi[j] of each column j (1..len2), the codes then needed.
// Writes the last column (0..len1) and the last row (0..len2; entry 0
// untouched), the codes when codes is not null, and in local mode the best
// cell (smallest cost, then largest i, then largest j; found false when no
// cell is below 0).
struct lingp_result {
  bool found = false;
  float cost = 0.0f;
  int i = 0, j = 0;
};
void lingp_fill(const float* const* cols, float add, bool neg, bool local, int len1, int len2, float goe, float ge,
                const float* col0, const float* row0, const int* col_lo, const int* col_hi, strip_codes* codes,
                float* lastcol, float* lastrow, lingp_result& best);

// The traceback codes of the integer pass: four bits a cell (those of the
// scalar fill's code byte), column by column, the rows in striped order (row
// k * seg + s + 1 in lane k of segment s), a group of eight segments (the
// last may be shorter) to a word of each lane, the group's first segment
// in its highest bits.
struct striped_codes {
  int seg = 0, words = 0;  // words: the vectors of words a column
  std::unique_ptr<uint32_t[]> data;
  struct place {
    uint32_t word, shift;  // row i - 1's word within a column and the bits below its code
  };
  std::vector<place> rows;
  uint8_t operator()(int i, int j) const {
    const place& p = rows[static_cast<size_t>(i - 1)];
    const uint32_t w = data[static_cast<size_t>(j - 1) * words * kLanes + p.word];
    return static_cast<uint8_t>((w >> p.shift) & 15u);
  }
};

// A score matrix of one residue type a row and a column: entry (i, j) is
// pair[(t2[j - 1] - 1) * ntypes + t1[i - 1] - 1], the types 1..ntypes.
struct type_matrix {
  const float* pair = nullptr;
  int ntypes = 0;
  const int32_t* t1 = nullptr;
  const int32_t* t2 = nullptr;
};

// lingp_fill without a band on integers where that is exact: every cost
// (the entries with add, negated when neg), gap cost and border value an
// integer, no gap cost or border value a negative zero (an entry may be
// one: its sum with a cell, never a negative zero, is none either), goe
// not below ge, and every value a path can reach far enough below 2^24
// that each of the floating-point pass's additions is exact. The cells
// then have the floating-point pass's values and codes, compared in the
// same way; the pass goes down each column in striped order (Farrar's
// layout), the vertical gaps that cross from one lane's stretch into the
// next added afterwards. The entries are those of
// the columns cols (as for lingp_fill) or, when types is not null, of that
// matrix. False, and nothing written, when the pass does not apply;
// otherwise the results of lingp_fill, the codes in codes when it is not
// null.
bool lingp_fill_exact(const float* const* cols, const type_matrix* types, float add, bool neg, bool local, int len1,
                      int len2, float goe, float ge, const float* col0, const float* row0, striped_codes* codes,
                      float* lastcol, float* lastrow, lingp_result& best);

// The best predecessor of the cells jlo..jend of one row of the variable-gap
// engine without a gap diagonal penalty, four cells side by side in double
// precision (the rows' single-precision values and columns held as doubles),
// from the predecessor rows in the order given (ascending): each
// row offers, in the scalar fill's order and with its operations,
//   column 0 (cells j <= reach0):   dp[0] + (a0 + b0 > 0 ? open0 + (a0 + b0) * ge : 0),
//                                   b0 = max(0, j - 1 - rel);
//   the best column skipping some:  (b1v[j] + open) + (a + j - 1 - rel - b1[j]) * ge;
//   no column skipped:              dp[j - 1] + p0 (j >= 2), or with v2 set
//                                   v2[j] + p0 at column c2[j];
// +inf stands for no candidate. The first of equal candidates wins (rows,
// then columns, ascending). code[j - jlo] receives ip * stride + column of
// the winner, -1 when there is none, best[j - jlo] its value. The rows'
// arrays are read up to kVargpLanes - 1 entries beyond jend.
struct vargp_pred {
  const double* dp = nullptr;   // dp(ip, j) by j
  const double* b1v = nullptr;  // dp at b1 (+inf: none)
  const double* b1 = nullptr;
  const double* v2 = nullptr;   // with the overhang of row 0: dp at c2 (+inf: none)
  const double* c2 = nullptr;
  double open = 0.0, open0 = 0.0, p0 = 0.0;
  int ip = 0, a = 0, a0 = 0, rel = 0;
};
void vargp_best(const vargp_pred* rows, int nrows, int jlo, int jend, int reach0, double ge, int stride, double* best,
                double* code);

// The first best jump into the virtual end pair (len1 + 1, len2 + 1) of a
// global alignment from the cells (ip, lo..hi) of one row, ip >= 1, lo >= 1:
// value(jp) = dp[jp] + s * ((open + (a + b) * ge) - min(a, b) * gd), the
// penalty formed in single precision as the scalar fill forms it (0 when
// a <= 0 and b <= 0), a fixed, b = max(0, bend - jp); +inf in dp is no
// cell. found false when no value is below +inf. dp is read up to
// kVargpLanes - 1 entries beyond hi.
struct vargp_end {
  bool found = false;
  double value = 0.0;
  int jp = 0;
};
void vargp_end_best(const double* dp, int lo, int hi, int a, int bend, float open, float ge, float gd, float s,
                    vargp_end& best);

// The integer local score (affine gaps, every cell below 0 set to 0, the
// best cell's value; 0 without a positive cell) of a query of m positions
// against a sequence, on a query profile: score(i, c) for symbol c. The
// profile is laid out once per query in striped order (lane k of segment s
// holds position k * seg + s + 1) and serves every sequence. A vertical
// gap's state is finished by the lazy pass across lanes; being integers, the
// values equal the row-by-row fill's exactly. Sixteen 16-bit lanes serve
// while every cell stays well below their top, eight 32-bit ones otherwise.
struct striped_profile {
  int m = 0, nsym = 0, seg = 0, seg16 = 0;
  int top = 0;               // the largest score
  std::vector<int32_t> v;    // nsym x seg x kLanes (empty when v16 holds the scores)
  std::vector<int16_t> v16;  // nsym x seg16 x 2 kLanes (empty when a score is too large)
};
// rows[(i - 1) * nsym + c] is score(i, c), i = 1..m, c = 0..nsym-1.
void make_striped_profile(const int32_t* rows, int m, int nsym, striped_profile& p);
// Whether local_score_striped gives the row-by-row fill's score for these
// gap values (gap_open below 0, gap_ext not above 0).
bool striped_gaps_supported(int gap_open, int gap_ext);
// cols[j] (0..n-1) the symbol of sequence position j + 1, within 0..nsym-1
// (a byte each: nsym at most 256).
int local_score_striped(const striped_profile& p, const uint8_t* cols, int n, int gap_open, int gap_ext);

}  // namespace dynprog_vector_routines
