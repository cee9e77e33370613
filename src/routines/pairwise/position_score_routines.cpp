/*
 * Scores one alignment position against another, either through a residue-residue matrix or by
 * comparing two profiles number by number. The matrix functions first check that the matrix
 * reaches the gap type, because gaps are scored through that type's row and column. They then turn
 * entry and position into a type through type_at and look up the pair with rr. The profile
 * functions gather cross and self products and normalise them at the end. Nothing is kept between
 * calls.
 */
#include "routines/pairwise/position_score_routines.h"

#include <cmath>

#include "exported/assert_routines.h"
#include "memory/memory_libraries.h"

namespace position_score_routines {

namespace {

// Entry and position are 1-based. With maxaln 100, entry 3 at position 5 reads ialn[4 + 100 * 2] =
// ialn[204], and the widening to 64 bits comes before the multiplication so that large tables do
// not overflow int.
int type_at(const int32_t* ialn, int maxaln, int k, int p, const sequence* seq, int igaptyp) {
  return scoring_type(seq[k - 1], ialn[(p - 1) + static_cast<int64_t>(maxaln) * (k - 1)], igaptyp);
}

// The matrix must hold the gap type's row and column.
void check_types(int nrtyp2, const memory_libraries::libraries& libs) {
  if (nrtyp2 < libs.igaptyp)
    assert_routines::assert_fail("nrtyp2 >= libs%igaptyp", kor::detail::base_name(__FILE__), __LINE__);
}

float rr(const float* rrwght, int nrtyp2, int a, int b) {
  return rrwght[(a - 1) + static_cast<int64_t>(nrtyp2) * (b - 1)];
}

// The sign of sab is lost by squaring, so opposite profiles score like equal ones. For sab 1, saa
// 1 and sbb 2 the result is 1 * 0.5 = 0.5. Dividing twice avoids the product saa * sbb, which
// could leave the float range.
float squared_cosine(float sab, float saa, float sbb) {
  if (saa == 0.0f || sbb == 0.0f) return 0.0f;
  return (sab / saa) * (sab / sbb);
}

}  // namespace

float distseq2(const int32_t* ialn, int maxaln, int k1, int k2, int l1, int l2, int p, int q, const sequence* seq,
               const float* rrwght, int nrtyp2, const float* seqwgt, const memory_libraries::libraries& libs) {
  check_types(nrtyp2, libs);
  float s = 0.0f;
  for (int k = k1; k <= k2; ++k) {
    const int t1 = type_at(ialn, maxaln, k, p, seq, libs.igaptyp);
    for (int l = l1; l <= l2; ++l)
      s += seqwgt[k - 1] * seqwgt[l - 1] * rr(rrwght, nrtyp2, t1, type_at(ialn, maxaln, l, q, seq, libs.igaptyp));
  }
  // The divisor is the number of pairs, not the sum of the weights, so scaling seqwgt scales the
  // score. Both ranges must hold at least one entry.
  return s / static_cast<float>((k2 - k1 + 1) * (l2 - l1 + 1));
}

float distseq3(const int32_t* ialn, int maxaln, int k1, int k2, int l1, int p, int q, const sequence* seq,
               const float* rrwght, int nrtyp2, const memory_libraries::libraries& libs) {
  check_types(nrtyp2, libs);
  float s = 0.0f;
  for (int k = k1; k <= k2; ++k)
    s += rr(rrwght, nrtyp2, type_at(ialn, maxaln, k, p, seq, libs.igaptyp),
            type_at(ialn, maxaln, l1 + (k - k1), q, seq, libs.igaptyp));
  return s / static_cast<float>(k2 - k1 + 1);
}

float distseq4(const int32_t* ialn, int maxaln, int k, int l, int p, int q, const sequence* seq, const float* rrwght,
               int nrtyp2, const memory_libraries::libraries& libs) {
  check_types(nrtyp2, libs);
  return rr(rrwght, nrtyp2, type_at(ialn, maxaln, k, p, seq, libs.igaptyp),
            type_at(ialn, maxaln, l, q, seq, libs.igaptyp));
}

float distseq5(const float* a, const float* b) {
  float sab = 0.0f, saa = 0.0f, sbb = 0.0f;
  for (int t = 0; t < 20; ++t) {
    sab += a[t] * b[t];
    saa += a[t] * a[t];
    sbb += b[t] * b[t];
  }
  return squared_cosine(sab, saa, sbb);
}

// The means need a pass of their own before the deviations can be summed. Unlike squared_cosine,
// the result keeps its sign and lies between -1 and 1 up to rounding.
float distseq5_goose(const float* a, const float* b) {
  float ma = 0.0f, mb = 0.0f;
  for (int t = 0; t < 20; ++t) {
    ma += a[t];
    mb += b[t];
  }
  ma /= 20.0f;
  mb /= 20.0f;
  float sab = 0.0f, saa = 0.0f, sbb = 0.0f;
  for (int t = 0; t < 20; ++t) {
    const float da = a[t] - ma, db = b[t] - mb;
    sab += da * db;
    saa += da * da;
    sbb += db * db;
  }
  if (saa == 0.0f || sbb == 0.0f) return 0.0f;
  return sab / std::sqrt(saa * sbb);
}

float distseq6(const float* a, const float* b) {
  float sab = 0.0f, saa = 0.0f, sbb = 0.0f;
  for (int i = 0; i < 20; ++i)
    for (int j = 0; j < 20; ++j) {
      const float x = a[i + 20 * j], y = b[i + 20 * j];
      sab += x * y;
      saa += x * x;
      sbb += y * y;
    }
  return squared_cosine(sab, saa, sbb);
}

}  // namespace position_score_routines
