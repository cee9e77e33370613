// Scores of one alignment position against another, the values of the
// position-by-position score matrices that the dynamic-programming engines
// align. The matrix members read the residue types that groups of aligned
// entries have at the two positions and look them up in a residue-residue
// matrix; the profile members compare two profiles.
//
// Tables: ialn is the position-to-residue table (maxaln rows, one column
// per entry, column-major; <= 0 a gap); seq points at the sequence record of
// entry 1 (seq[k - 1] is entry k's); rrwght is nrtyp2 x nrtyp2, column-major,
// entry (a, b) scoring type a on side 1 against type b on side 2. The
// scoring type of a residue is its type, or the gap type when it is a gap or
// of a type above the gap type. The matrix members require nrtyp2 >=
// igaptyp (an assertion). Sums are single precision, in increasing index
// order.
#pragma once

#include <cstdint>

#include "memory/memory_sequence.h"

namespace memory_libraries {
struct libraries;
}

namespace position_score_routines {

using memory_sequence::sequence;

// The scoring type of residue r of the sequence (r <= 0: a gap).
inline int scoring_type(const sequence& s, int r, int igaptyp) {
  if (r <= 0) return igaptyp;
  const int t = s.irestyp(r);
  return t < igaptyp ? t : igaptyp;
}

// The weighted mean over every entry k = k1..k2 at position p and l = l1..l2
// at position q of w(k) w(l) R(t_k, t_l), divided by the number of pairs.
float distseq2(const int32_t* ialn, int maxaln, int k1, int k2, int l1, int l2, int p, int q, const sequence* seq,
               const float* rrwght, int nrtyp2, const float* seqwgt, const memory_libraries::libraries& libs);
// The mean over m = 0..k2-k1 of R(t_{k1+m}(p), t_{l1+m}(q)).
float distseq3(const int32_t* ialn, int maxaln, int k1, int k2, int l1, int p, int q, const sequence* seq,
               const float* rrwght, int nrtyp2, const memory_libraries::libraries& libs);
// R(t_k(p), t_l(q)).
float distseq4(const int32_t* ialn, int maxaln, int k, int l, int p, int q, const sequence* seq, const float* rrwght,
               int nrtyp2, const memory_libraries::libraries& libs);

// The same weighted mean on precomputed scoring types (t1[0..n1), t2[0..n2))
// and weights (w1, w2 of the same entries): the values of distseq2 without
// the table look-ups, for callers that score every pair of two blocks
// (inline: they call it once a pair).
inline float block_score(const int32_t* t1, int n1, const int32_t* t2, int n2, const float* w1, const float* w2,
                         const float* rrwght, int nrtyp2) {
  float s = 0.0f;
  for (int k = 0; k < n1; ++k) {
    const float* col = rrwght + (t1[k] - 1);
    for (int l = 0; l < n2; ++l) s += w1[k] * w2[l] * col[static_cast<int64_t>(nrtyp2) * (t2[l] - 1)];
  }
  return s / static_cast<float>(n1 * n2);
}

// Profiles of 20 residue-type values: (s_ab / s_aa) (s_ab / s_bb), the
// squared cosine; 0.0 when either profile is all zeros.
float distseq5(const float* a, const float* b);
// The correlation coefficient of two profiles; 0.0 when either is constant.
float distseq5_goose(const float* a, const float* b);
// distseq5 over two 20 x 20 tables (column-major), summed row by row.
float distseq6(const float* a, const float* b);

}  // namespace position_score_routines
