/*
 * Gives the entries of an aligned group position-based weights and builds a residue-type profile
 * from weights. seq_weight only expands a contiguous range into a member list, and
 * seq_weight_members does the work for both forms. seq_profile reads finished weights, so they
 * have to be filled in first. It sums them by type at each position and blends the sums with the
 * background in the proportions that weights returns.
 */
#include "routines/pairwise/seq_weight_routines.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace seq_weight_routines {

const float background[20] = {0.07933f, 0.01695f, 0.05722f, 0.06391f, 0.03945f, 0.07415f, 0.02224f,
                              0.05494f, 0.06089f, 0.08735f, 0.02146f, 0.04426f, 0.04655f, 0.03841f,
                              0.04869f, 0.06402f, 0.05877f, 0.07061f, 0.01453f, 0.03624f};

namespace {

// The standard type (1..20) of entry j at position i, 0 for anything else.
int standard_type(const sequence* seq, const int32_t* ialn, int maxaln, int j, int i) {
  const int r = ialn[(i - 1) + static_cast<int64_t>(maxaln) * (j - 1)];
  if (r <= 0) return 0;
  const int t = seq[j - 1].irestyp(r);
  return (t >= 1 && t <= 20) ? t : 0;
}

// The log-odds of an unobserved type without pseudocounts: that of a
// frequency of 1e-10 of the background.
const float kLogOddsZero = std::log(1.0e-10f);

}  // namespace

void weights(float pcount, int ntyp, float nobs, float& wpc, float& wobs) {
  // With pcount 0.5, ntyp 20 and nobs 30 this is 1 / (30 / 10 + 1) = 0.25, leaving 0.75 for the
  // observed part. The threshold keeps a zero pcount out of the divisor.
  wpc = (pcount > 1.0e-10f) ? 1.0f / (nobs / (pcount * static_cast<float>(ntyp)) + 1.0f) : 0.0f;
  wobs = 1.0f - wpc;
}

void seq_weight(const sequence* seq, const int32_t* ialn, int maxaln, int nseq, int iseq1, int iseq2, int naln,
                float* weight) {
  (void)nseq;
  std::vector<int> members;
  for (int j = iseq1; j <= iseq2; ++j) members.push_back(j);
  seq_weight_members(seq, ialn, maxaln, members.data(), static_cast<int>(members.size()), naln, weight);
}

void seq_weight_members(const sequence* seq, const int32_t* ialn, int maxaln, const int* members, int nmembers,
                        int naln, float* weight) {
  // nres is indexed by place in the member list, while weight is indexed by entry number. Only the
  // weights of listed entries are written.
  std::vector<int> nres(static_cast<size_t>(std::max(0, nmembers)), 0);
  for (int m = 0; m < nmembers; ++m) weight[members[m] - 1] = 0.0f;
  for (int i = 1; i <= naln; ++i) {
    int count[21] = {};
    for (int m = 0; m < nmembers; ++m) {
      const int t = standard_type(seq, ialn, maxaln, members[m], i);
      if (t > 0) {
        ++count[t];
        ++nres[m];
      }
    }
    int d = 0;
    for (int t = 1; t <= 20; ++t)
      if (count[t] > 0) ++d;
    for (int m = 0; m < nmembers; ++m) {
      const int t = standard_type(seq, ialn, maxaln, members[m], i);
      // The counts must be complete before any share is given out, hence the second loop over the
      // members. For types A, A, G at a position, d is 2, so each A gains 1/4 and the G gains 1/2.
      if (t > 0) weight[members[m] - 1] += 1.0f / static_cast<float>(d * count[t]);
    }
  }
  // Averaging over an entry's own residues keeps a short entry from losing weight just for its
  // gaps. An entry without standard residues divides 0 by 1 and stays 0.
  for (int m = 0; m < nmembers; ++m) weight[members[m] - 1] /= static_cast<float>(std::max(1, nres[m]));
  float sum = 0.0f;
  for (int m = 0; m < nmembers; ++m) sum += weight[members[m] - 1];
  // The floor avoids 0 / 0 when no member has a standard residue.
  const float div = std::max(1.0e-15f, sum);
  for (int m = 0; m < nmembers; ++m) weight[members[m] - 1] /= div;
}

void seq_profile(const sequence* seq, const int32_t* ialn, int maxaln, int nseq, int iseq1, int iseq2, int naln,
                 const float* weight, float pcount, float* seqprf, bool logodds) {
  (void)nseq;
  for (int i = 1; i <= naln; ++i) {
    float f[21] = {};
    int m = 0;
    for (int j = iseq1; j <= iseq2; ++j) {
      const int t = standard_type(seq, ialn, maxaln, j, i);
      if (t > 0) {
        ++m;
        f[t] += weight[j - 1];
      }
    }
    float wpc, wobs;
    weights(pcount, 20, static_cast<float>(m), wpc, wobs);
    // With a pseudocount of 0, weights returns wpc 0 even for an empty position, which would give
    // a row of zeros. This forces the background row instead.
    if (m == 0) {
      wpc = 1.0f;
      wobs = 0.0f;
    }
    for (int t = 1; t <= 20; ++t) {
      const float b = background[t - 1];
      float v = wobs * f[t] + wpc * b;
      // Without a pseudocount an unseen type has v = 0, whose logarithm is minus infinity, so a
      // finite floor is stored.
      if (logodds) v = (v > 0.0f) ? std::log(v / b) : kLogOddsZero;
      seqprf[(i - 1) + static_cast<int64_t>(maxaln) * (t - 1)] = v;
    }
  }
}

}  // namespace seq_weight_routines
