// Restraint and model checks.
#include "routines/check_routines.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "memory/memory_restraints.h"
#include "routines/alloc_routines.h"
#include "routines/io_routines.h"

namespace check_routines {

using io_routines::wrtmsg;

namespace {

// Point count of feature k (1-based) of a header.
int modality(const int32_t* header, int k) { return k == 1 ? header[1] : header[3 * k + 1]; }

bool in_range(int v, int lo, int hi) { return v >= lo && v <= hi; }

// The product of the point counts, 64-bit and held at INT_MAX.
int64_t grid_size(const int32_t* header, int nd) {
  // The running product is at most INT_MAX before each multiplication by an int, so 64 bits cannot
  // overflow. Three features of 1000 points give 1000000000; three of 2000 are held at INT_MAX.
  int64_t total = 1;
  for (int k = 1; k <= nd; ++k) {
    total *= modality(header, k);
    if (total > INT_MAX || total < -int64_t(INT_MAX)) return INT_MAX;
  }
  return total;
}

}  // namespace

void chk_rsr_type(const int32_t* header, int nheader, const float* params, int npar, int nform, int nfeat, int ngroup,
                  int irsr, int ufeat1, int ufeat2, int uform1, int uform2, std::string_view routine, bool withderiv,
                  int& ierr) {
  ierr = 0;
  const int f = header[0];
  if (f < 1 || (f > nform && !in_range(f, uform1, uform2))) {
    wrtmsg(309, routine, {.I = {f, irsr}});
    ierr = 1;
    return;
  }
  const int g = header[3];
  if (g < 0 || g > ngroup) {
    wrtmsg(311, routine, {.I = {g, irsr}});
    ierr = 1;
    return;
  }
  int nd = 1;
  // Word 7 is read only if the header has it and the form is above 9; otherwise just the first
  // feature is checked.
  if (nheader >= 7 && f > 9) nd = std::max(header[6], 1);
  // A header holds its further features after its seventh word.
  if (nd > 1 && nheader < 7 + 3 * (nd - 1)) nd = 1 + (nheader - 7) / 3;
  // nd has been cut to what the header can hold: 13 words that claim 4 features give 1 + 6 / 3 =
  // 3.
  for (int k = 1; k <= nd; ++k) {
    const int code = k == 1 ? header[2] : header[3 * k + 2];
    if (code < 1 || (code > nfeat && !in_range(code, ufeat1, ufeat2))) {
      wrtmsg(310, routine, {.I = {code, irsr}});
      ierr = 1;
      return;
    }
  }
  // Runs last, so the spline check sees only a header whose form, group and features have passed.
  if (f == 10) chk_rsr_spline(header, nheader, nd, params, npar, irsr, routine, withderiv, ierr);
}

void chk_rsr_spline(const int32_t* header, int /*nheader*/, int nd, const float* params, int npar, int irsr,
                    std::string_view routine, bool withderiv, int& ierr) {
  ierr = 0;
  std::vector<int> n(static_cast<size_t>(nd));
  bool positive = true;
  for (int k = 1; k <= nd; ++k) {
    n[k - 1] = modality(header, k);
    if (n[k - 1] < 1) positive = false;
  }
  const int64_t grid = positive ? grid_size(header, nd) : -1;
  // Each feature has six range words ahead of the grid values. Features of 10 and 20 points need
  // 200 + 12 = 212 parameters, and 612 with the derivative block of 200 * 2.
  const int64_t plain = grid + 6 * int64_t(nd);
  int64_t expected = plain;
  if (withderiv && positive) expected += get_spline_space_deriv(header);
  if (!positive || expected != npar) {
    // The message shows the count without the derivative block, held within int for printing.
    const int shown = static_cast<int>(std::clamp<int64_t>(plain, INT_MIN, INT_MAX));
    wrtmsg(312, routine, {.I = {npar, nd, shown, irsr}, .i = {std::span<const int>(n)}});
    ierr = 1;
    return;
  }
  for (int k = 1; k <= nd; ++k) {
    // In a feature's six words the sign of p[0] tells open from closed, p[1] and p[2] are the ends
    // of the range and p[3] is the spacing.
    const float* p = params + 6 * (k - 1);
    const int nk = n[k - 1];
    // A spline needs two points and a positive spacing to be a curve at all.
    if (nk < 2 || !(p[3] > 0.0f)) {
      wrtmsg(856, routine, {.I = {irsr, k, nk}, .R = {p[3]}});
      ierr = 1;
      return;
    }
    const float span = p[2] - p[1];
    // An open spline has a point at both ends, so 11 points spaced 0.5 must span 5.0. A closed one
    // has one more interval back to its start, so the same points must span 5.5. The negated
    // comparisons also reject NaN.
    if (p[0] >= 0.0f) {
      if (!(std::fabs(span - p[3] * static_cast<float>(nk - 1)) <= 0.01f)) {
        wrtmsg(688, routine, {.I = {irsr, k, nk}, .R = {p[1], p[2], p[3]}});
        ierr = 1;
        return;
      }
    } else if (!(std::fabs(span - p[3] * static_cast<float>(nk)) <= 0.01f)) {
      wrtmsg(689, routine, {.I = {irsr, k, nk}, .R = {p[1], p[2], p[3]}});
      ierr = 1;
      return;
    }
  }
}

int get_spline_space_deriv(const int32_t* header) {
  if (header[0] != 10) return 0;
  const int nd = header[6];
  // A feature count below 1 is treated as one feature.
  int64_t d = grid_size(header, std::max(nd, 1));
  if (nd >= 2) d *= nd;
  // The product may already be held at INT_MAX before it is multiplied by nd, hence the second
  // clamp.
  return static_cast<int>(std::clamp<int64_t>(d, INT_MIN, INT_MAX));
}

void chk_rsr_indatm(const int32_t* atoms, int /*n*/, int first, int last, int irsr, std::string_view routine,
                    int& ierr) {
  ierr = 0;
  // An empty range (first above last) passes. last is not checked against the array, so the caller
  // must keep it within bounds.
  for (int i = first; i <= last; ++i) {
    if (atoms[i - 1] < 1) {
      wrtmsg(333, routine, {.I = {atoms[i - 1], irsr}});
      ierr = 1;
      return;
    }
  }
}

namespace {
// The larger of twice the capacity, the need and the minimum, held at INT_MAX.
int grown(int capacity, int64_t need, int minimum) {
  // Doubling is done in 64 bits so that a large capacity cannot overflow. A capacity of 2048
  // becomes 4096 for a need of 2100 and 5000 for a need of 5000.
  const int64_t v = std::max({2 * int64_t(capacity), need, int64_t(minimum)});
  return static_cast<int>(std::min<int64_t>(v, INT_MAX));
}
}  // namespace

void chk_rsr_space(memory_restraints::restraints& rsr, int nrsr, int npar, int natm) {
  bool grow = false;
  // Only capacities change here; raising the counts is left to the caller.
  const int64_t need_csr = int64_t(rsr.ncsr) + nrsr;
  if (need_csr >= rsr.maxcsr) {
    rsr.maxcsr = grown(rsr.maxcsr, need_csr, 2048);
    grow = true;
  }
  if (rsr.ntcsr > rsr.maxtcsr) {
    rsr.maxtcsr = grown(rsr.maxtcsr, int64_t(rsr.ntcsr) + 80, 2048);
    grow = true;
  }
  const int64_t need_prm = int64_t(rsr.nprmcsr) + npar;
  if (need_prm > rsr.maxprmcsr) {
    rsr.maxprmcsr = grown(rsr.maxprmcsr, need_prm, 8192);
    grow = true;
  }
  const int64_t need_atm = int64_t(rsr.natmcsr) + natm;
  if (need_atm > rsr.maxatmcsr) {
    rsr.maxatmcsr = grown(rsr.maxatmcsr, need_atm, 8192);
    grow = true;
  }
  if (rsr.narrays > rsr.maxarrays) {
    rsr.maxarrays = grown(rsr.maxarrays, rsr.narrays, 10);
    grow = true;
  }
  // One call after all five capacities are settled, so the arrays are resized at most once.
  if (grow) alloc_routines::amaxrestraints(rsr);
}

void chk_model(int nsel, int natm, std::string_view routine, int& ierr) {
  ierr = 0;
  if (nsel < 1) {
    wrtmsg(449, routine);
    // An empty selection in a model that has atoms leaves ierr at 0, so the caller carries on.
    if (natm < 1) {
      wrtmsg(450, routine);
      ierr = 1;
    }
  }
}

}  // namespace check_routines
