/*
 * Evaluates cubic splines and their slopes, and turns them into restraint energies and gradients
 * on one or several features. spline2 measures the features and goes through spline and dspline
 * for one feature, or hands the work to splint_nd for several. splint_nd lets spline_xsection
 * collapse one dimension after another in a copy of the parameters until a single grid line is
 * left, which splint and dsplint then read like a one-feature spline. Second derivatives come from
 * the parameter table while the values are the original ones, and from mkspline once a collapse
 * has replaced them.
 */
#include "routines/objective/e_spline_module.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstring>

#include "common/restr_common.h"
#include "memory/include/scratch.h"
#include "memory/memory_model.h"
#include "routines/numerics/algebra_routines.h"
#include "exported/assert_routines.h"
#include "routines/objective/features_routines.h"
#include "routines/text/io_routines.h"
#include "routines/restraints/restraint_routines.h"

namespace e_spline_module {

namespace {

// The interval of X (klo, khi, 1-based) and the weights a, b; false when x
// lies outside an open spline's range, with the linear continuation's value
// and slope instead.
struct interval {
  int klo, khi;
  float a, b;
};

inline interval locate(bool closed, float X, int n, float xlow, float dx) {
  // Truncation gives the 1-based knot at or below X. With xlow = 0, dx = 0.5 and X = 1.2 this is
  // int(3.4) = 3, so xlo = 1.0, a = 0.6 and b = 0.4.
  int k = static_cast<int>(1.0f + (X - xlow) / dx);
  interval iv;
  // The last interval of a closed spline runs from knot n back to knot 1. X = xup also lands here
  // (k = n + 1) and gets b = 1, the value of knot 1.
  if (closed && k >= n) {
    iv.klo = n;
    iv.khi = 1;
  } else {
    // The clamp keeps X = xup of an open spline in the last interval, where b = 1, instead of
    // reading past knot n.
    iv.klo = std::max(1, std::min(n - 1, k));
    iv.khi = iv.klo + 1;
  }
  float xlo = xlow + static_cast<float>(iv.klo - 1) * dx;
  float xhi = xlo + dx;
  iv.a = (xhi - X) / dx;
  iv.b = (X - xlo) / dx;
  return iv;
}

// Restraint header word of the knot count of dimension d.
inline int knots_of(const int32_t* specs, int d) { return d == 1 ? specs[1] : specs[3 * d + 1]; }
// Dimension 1 has its code in word 2, later dimensions in groups of three words: d = 2 reads
// specs[8], d = 3 reads specs[11].
inline int code_of(const int32_t* specs, int d) { return d == 1 ? specs[2] : specs[3 * d + 2]; }

// A closed dimension whose feature value is undefined (a degenerate
// dihedral): the restraint cannot be placed on its period. Writes the
// warning and returns true.
bool undefined_in_closed(const float* feat, int ndim, const float* p, const int32_t* specs) {
  for (int d = 1; d <= ndim; ++d) {
    if (spline_is_closed(p[6 * (d - 1)]) && algebra_routines::undefined_r(feat[d - 1])) {
      io_routines::wrtmsg(910, "spline", {.I = {code_of(specs, d), d}});
      return true;
    }
  }
  return false;
}

}  // namespace

float spline_range_coerce(float x, float xlow, float xup) {
  // One shift at most: in the range -3 to 3, x = 4 becomes -2, but x = 10 becomes 4 and fails the
  // last assertion. The negated tests also catch values that are not numbers.
  float xrange = xup - xlow;
  if (!(xrange > 0.0f)) assert_routines::assert_fail("xrange > 0.", "e_spline", 386);
  if (x < xlow) x = x + xrange;
  if (x > xup) x = x - xrange;
  if (!(x >= xlow && x <= xup)) assert_routines::assert_fail("x >= xlow .AND. x <= xup", "e_spline", 394);
  return x;
}

float splint(float closed, const float* y, const float* y2, int n, float x, float xlow, float xup, float dx,
             float slope_lo, float slope_hi) {
  bool cl = spline_is_closed(closed);
  float X = x;
  if (cl) {
    X = spline_range_coerce(x, xlow, xup);
  } else {
    if (x < xlow) return y[0] + (x - xlow) * slope_lo;
    if (x > xup) return y[n - 1] + (x - xup) * slope_hi;
  }
  interval iv = locate(cl, X, n, xlow, dx);
  float a = iv.a, b = iv.b;
  // Linear interpolation plus a cubic correction that vanishes at both knots, where a and b are 0
  // or 1, so the curve passes through the values exactly there.
  return (a * y[iv.klo - 1] + b * y[iv.khi - 1]) +
         ((a * (a * a - 1.0f)) * y2[iv.klo - 1] + (b * (b * b - 1.0f)) * y2[iv.khi - 1]) * (dx * dx) / 6.0f;
}

float dsplint(float closed, const float* y, const float* y2, int n, float x, float xlow, float xup, float dx,
              float slope_lo, float slope_hi) {
  bool cl = spline_is_closed(closed);
  float X = x;
  if (cl) {
    X = spline_range_coerce(x, xlow, xup);
  } else {
    if (x < xlow) return slope_lo;
    if (x > xup) return slope_hi;
  }
  interval iv = locate(cl, X, n, xlow, dx);
  float a3 = 3.0f * iv.a * iv.a;
  float b3 = 3.0f * iv.b * iv.b;
  float dx6 = dx / 6.0f;
  float dq = (y[iv.khi - 1] - y[iv.klo - 1]) / dx;
  // The terms are combined in double precision and rounded once on return; dq, a3, b3 and dx6 have
  // already been rounded to single.
  double r = static_cast<double>(dq) -
             (static_cast<double>(a3) - 1.0) * static_cast<double>(dx6) * static_cast<double>(y2[iv.klo - 1]) +
             (static_cast<double>(b3) - 1.0) * static_cast<double>(dx6) * static_cast<double>(y2[iv.khi - 1]);
  return static_cast<float>(r);
}

void mkspline(float closed, float dx, const float* y, int n, float* y2) {
  if (spline_is_closed(closed))
    mkspline_closed(dx, y, n, y2);
  else
    mkspline_open(dx, y, n, y2);
}

// Solves the tridiagonal system for the second derivatives in two sweeps. During the forward sweep
// y2 holds elimination coefficients, which the backward sweep replaces by the results. For y = 0,
// 1, 0 and dx = 1 the middle entry gets p = 2 and u = -3, hence y2 = -3. With n = 2 both results
// are 0, a straight line.
void mkspline_open(float dx, const float* y, int n, float* y2) {
  static kor::scratch<float> work;
  float* u = work.get(n);
  float h = dx;
  y2[0] = 0.0f;
  u[0] = 0.0f;
  for (int i = 2; i <= n - 1; ++i) {
    float p = 0.5f * y2[i - 2] + 2.0f;
    y2[i - 1] = -0.5f / p;
    u[i - 1] =
        (6.0f * ((y[i] - y[i - 1]) / h - (y[i - 1] - y[i - 2]) / h) / (2.0f * h) - 0.5f * u[i - 2]) / p;
  }
  y2[n - 1] = 0.0f;
  for (int k = n - 1; k >= 1; --k) y2[k - 1] = y2[k - 1] * y2[k] + u[k - 1];
}

// Solves y2(i-1) + 4 y2(i) + y2(i+1) = r(i) with cyclic neighbours. Each unknown is written as
// KA(i) - KB(i+1) y2(i+1) - KC(i+1) y2(n), so the last one is found first and the others follow
// backwards.
void mkspline_closed(float dx, const float* y, int n, float* y2) {
  static kor::scratch<float> work;
  float* A = work.get(3 * n + 3);
  float* B = A + n + 1;
  float* C = B + n + 1;
  float h = dx;
  // Right-hand side r(i), indices taken cyclically; A(i) etc. are 1-based
  // through the macros below.
  auto yv = [&](int i) { return y[((i - 1) % n + n) % n]; };
  auto r = [&](int i) { return 6.0f * ((yv(i + 1) - yv(i)) / h - (yv(i) - yv(i - 1)) / h) / h; };
#define KA(i) A[(i) - 1]
#define KB(i) B[(i) - 1]
#define KC(i) C[(i) - 1]
  KB(2) = 0.25f;
  KC(2) = 0.25f;
  KA(1) = 0.25f * r(1);
  float D = 4.0f, S = r(n), alpha = 1.0f;
  for (int i = 2; i <= n - 1; ++i) {
    float m = 1.0f / (4.0f - KB(i));
    KB(i + 1) = m;
    KC(i + 1) = -m * KC(i);
    KA(i) = m * (r(i) - KA(i - 1));
    // D, S and alpha carry the equation of knot n while the unknowns are eliminated from it: its
    // coefficient of y2(n), its right-hand side and its coefficient of the next unknown.
    D = D - alpha * KC(i);
    S = S - alpha * KA(i - 1);
    alpha = -KB(i) * alpha;
  }
  // Knot n - 1 is also a direct neighbour of knot n, which adds 1 to the coefficient carried round
  // from knot 1.
  D = D - (alpha + 1.0f) * (KB(n) + KC(n));
  S = S - (alpha + 1.0f) * KA(n - 1);
  y2[n - 1] = S / D;
  for (int i = n - 1; i >= 1; --i) y2[i - 1] = KA(i) - KB(i + 1) * y2[i] - KC(i + 1) * y2[n - 1];
#undef KA
#undef KB
#undef KC
}

// Shifts by one period like spline_range_coerce, but without assertions: a value further away
// comes back still outside the range.
float wrap_spline(float x, float closed, float xlow, float xup) {
  if (!spline_is_closed(closed)) return x;
  if (x < xlow) return (x + xup) - xlow;
  if (x > xup) return x - (xup - xlow);
  return x;
}

float wrap_splinediff(float d, float closed, float xlow, float xup) {
  if (!spline_is_closed(closed)) return d;
  float P = std::fabs(xup - xlow);
  // With a period of 6, a difference of 4 becomes -2 and one of -4 becomes 2; exactly half a
  // period stays as it is.
  if (d < -0.5f * P) return d + P;
  if (d > 0.5f * P) return d - P;
  return d;
}

// Number of reals the second derivatives take: one block of all grid values per feature, and 0 for
// another form. Two features with 10 and 12 knots need 120 * 2 = 240.
int get_spline_space_deriv(const int32_t* header, int /*nheader*/) {
  if (header[0] != code(restraint_routines::builtin_form::spline)) return 0;
  int nf = std::max(static_cast<int>(header[6]), 1);
  int64_t n = header[1];
  // Capping the product at each step keeps the 64-bit multiplication from overflowing, however
  // many features there are.
  for (int i = 2; i <= nf; ++i) n = std::min<int64_t>(n * header[3 * i + 1], INT32_MAX);
  if (nf > 1) n *= nf;
  return static_cast<int>(std::min<int64_t>(n, INT32_MAX));
}

float spline(float w, const float* feat, int ndim, const float* p, int np, const int32_t* specs, int nspec) {
  if (ndim < 2) {
    int n = specs[1];
    if (undefined_in_closed(feat, 1, p, specs)) return 0.0f;
    return w * splint(p[0], p + 6, p + 6 + n, n, feat[0], p[1], p[2], p[3], p[4], p[5]);
  }
  if (!(nspec >= 7 && ndim == specs[6]))
    assert_routines::assert_fail("nspec >= 7 .AND. ndim == specs(7)", "e_spline", __LINE__);
  if (undefined_in_closed(feat, ndim, p, specs)) return 0.0f;
  int ierr = 0;
  return w * splint_nd(feat, ndim, specs, nspec, nullptr, 0, p, np, false, nullptr, nullptr, nullptr, 0, nullptr,
                       nullptr, nullptr, w, ierr, nullptr);
}

float spline2(bool deriv, float w, const int* atoms, int natm, const float* p, int np, const float* x,
              const float* y, const float* z, int nat, memory_model::model& mdl, float* dvx, float* dvy, float* dvz,
              const int32_t* specs, int nspec, int& ierr) {
  static kor::scratch<float> values;
  ierr = 0;
  int ndim = specs[6];
  float* feat = values.get(std::max(ndim, restr_common.maxresf));
  features_routines::feature(x, y, z, nat, mdl, atoms, natm, feat, specs, nspec, ierr);
  if (ierr != 0) return 0.0f;
  if (ndim <= 1) {
    // dspline makes no such test itself, so the return here also keeps an undefined value from
    // reaching its slope evaluation.
    if (undefined_in_closed(feat, 1, p, specs)) return 0.0f;
    float v = spline(w, feat, ndim, p, np, specs, nspec);
    if (deriv) dspline(w, feat, specs, nspec, atoms, natm, p, np, x, y, z, nat, mdl, dvx, dvy, dvz, ierr);
    return v;
  }
  if (undefined_in_closed(feat, ndim, p, specs)) return 0.0f;
  // w appears twice because splint_nd returns the unscaled value but scales the gradient it adds.
  return w * splint_nd(feat, ndim, specs, nspec, atoms, natm, p, np, deriv, x, y, z, nat, dvx, dvy, dvz, w, ierr,
                       &mdl);
}

// Chain rule: the scaled slope of the spline times the feature's derivative for each atom, added
// to what the arrays already hold. If the derivatives fail, ierr is set and nothing is added.
void dspline(float w, const float* feat, const int32_t* specs, int nspec, const int* atoms, int natm, const float* p,
             int /*np*/, const float* x, const float* y, const float* z, int nat, memory_model::model& mdl,
             float* dvx, float* dvy, float* dvz, int& ierr) {
  static kor::scratch<float> work;
  ierr = 0;
  float* dx = work.get(3 * natm);
  float* dy = dx + natm;
  float* dz = dy + natm;
  features_routines::featder(x, y, z, nat, mdl, atoms, natm, feat, dx, dy, dz, specs, nspec, ierr);
  if (ierr != 0) return;
  int n = specs[1];
  float d = w * dsplint(p[0], p + 6, p + 6 + n, n, feat[0], p[1], p[2], p[3], p[4], p[5]);
  for (int i = 0; i < natm; ++i) {
    int a = atoms[i] - 1;
    dvx[a] += d * dx[i];
    dvy[a] += d * dy[i];
    dvz[a] += d * dz[i];
  }
}

void spline_xsection(float* param, int /*np*/, int ndim, int j, int ntot, const float* feat, const int* npnts,
                     int* ispl, const int* istep, float* pnts, float* der2, int /*nmax*/, bool have_der2) {
  // Zero marks j as collapsed before the loop below sets the dimensions still open back to knot 1.
  // At least one must remain open.
  ispl[j - 1] = 0;
  bool any = false;
  for (int d = 0; d < ndim; ++d) {
    if (ispl[d] > 0) {
      ispl[d] = 1;
      any = true;
    }
  }
  if (!any) assert_routines::assert_fail("MAXVAL(ispl) > 0", "e_spline", __LINE__);
  int a = 0;
  while (ispl[a] == 0) ++a;
  const float* hj = param + 6 * (j - 1);
  int nj = npnts[j - 1], sj = istep[j - 1];
  for (;;) {
    int ipos = 6 * ndim;  // 0-based position of the line's first value
    // Collapsed dimensions add nothing, so their knot-1 position is used. On a 3 by 4 grid with j
    // = 2 and knot 2 of dimension 1, ipos = 12 + 1 = 13 and the line is read at 13, 16, 19 and 22.
    for (int d = 0; d < ndim; ++d) ipos += istep[d] * std::max(ispl[d] - 1, 0);
    for (int k = 0; k < nj; ++k) pnts[k] = param[ipos + k * sj];
    if (have_der2) {
      // Block 0 holds the values, so block j starts j * ntot further on; in the same example the
      // derivatives start at 13 + 2 * 12 = 37.
      for (int k = 0; k < nj; ++k) der2[k] = param[ipos + j * ntot + k * sj];
    } else {
      mkspline(hj[0], hj[3], pnts, nj, der2);
    }
    param[ipos] = splint(hj[0], pnts, der2, nj, feat[j - 1], hj[1], hj[2], hj[3], hj[4], hj[5]);
    // Odometer over the open dimensions, dimension a fastest.
    ispl[a] += 1;
    if (ispl[a] <= npnts[a]) continue;
    ispl[a] = 1;
    int k = a;
    bool done = true;
    for (;;) {
      // Carries into the next open dimension. When every open one has been reset to knot 1, k
      // returns to a and the walk ends.
      k = (k + 1) % ndim;
      if (k == a) break;
      if (ispl[k] == 0) continue;
      if (ispl[k] < npnts[k]) {
        ispl[k] += 1;
        done = false;
        break;
      }
      ispl[k] = 1;
    }
    if (done) break;
  }
}

float splint_nd(const float* feat, int ndim, const int32_t* specs, int nspec, const int* atoms, int natm,
                const float* p, int np, bool deriv, const float* x, const float* y, const float* z, int nat,
                float* dvx, float* dvy, float* dvz, float w, int& ierr, memory_model::model* mdl) {
  static kor::scratch<int> iwork;
  static kor::scratch<float> fwork, dwork;
  ierr = 0;
  int* ispl = iwork.get(3 * ndim);
  int* npnts = ispl + ndim;
  int* istep = npnts + ndim;
  npnts[0] = specs[1];
  int ntot = npnts[0];
  for (int d = 2; d <= ndim; ++d) {
    npnts[d - 1] = knots_of(specs, d);
    ntot *= npnts[d - 1];
  }
  int nmax = 0;
  for (int d = 0; d < ndim; ++d) nmax = std::max(nmax, npnts[d]);
  float* param = fwork.get(np + 2 * nmax);
  float* pnts = param + np;
  float* der2 = pnts + nmax;
  // The collapses overwrite grid values, so they work on a copy and leave the caller's parameters
  // intact.
  std::memcpy(param, p, sizeof(float) * static_cast<size_t>(np));
  istep[0] = 1;
  // Distance between neighbouring knots of each dimension: knot counts 10, 12 and 5 give steps 1,
  // 10 and 120.
  for (int d = 2; d <= ndim; ++d) istep[d - 1] = istep[d - 2] * npnts[d - 2];
  for (int d = 0; d < ndim; ++d) ispl[d] = 1;
  bool have_der2 = true;
  for (int j = 2; j <= ndim; ++j) {
    spline_xsection(param, np, ndim, j, ntot, feat, npnts, ispl, istep, pnts, der2, nmax, have_der2);
    // The table's second derivatives belong to the original values. After the first collapse the
    // lines run through interpolated values and need their own.
    have_der2 = false;
  }
  int base = 6 * ndim;
  for (int k = 0; k < npnts[0]; ++k) pnts[k] = param[base + k];
  mkspline(param[0], param[3], pnts, npnts[0], der2);
  float v = splint(param[0], pnts, der2, npnts[0], feat[0], param[1], param[2], param[3], param[4], param[5]);
  if (!deriv) return v;

  float* dx = dwork.get(3 * natm);
  float* dy = dx + natm;
  float* dz = dy + natm;
  features_routines::featder(x, y, z, nat, *mdl, atoms, natm, feat, dx, dy, dz, specs, nspec, ierr);
  if (ierr != 0) return v;
  int first = 0;
  for (int d = 1; d <= ndim; ++d) {
    // Dimension 1 reuses pnts and der2 left by the value computation. Every other dimension starts
    // from a fresh copy and collapses all dimensions but its own.
    if (d >= 2) {
      for (int e = 0; e < ndim; ++e) ispl[e] = 1;
      have_der2 = true;
      std::memcpy(param, p, sizeof(float) * static_cast<size_t>(np));
      for (int j = 1; j <= ndim; ++j) {
        if (j == d) continue;
        spline_xsection(param, np, ndim, j, ntot, feat, npnts, ispl, istep, pnts, der2, nmax, have_der2);
        have_der2 = false;
      }
      for (int k = 0; k < npnts[d - 1]; ++k) pnts[k] = param[base + k * istep[d - 1]];
      mkspline(param[6 * (d - 1)], param[6 * (d - 1) + 3], pnts, npnts[d - 1], der2);
    }
    // The atoms are grouped by feature in order, so first moves on by each feature's count and the
    // slope along d reaches that feature's atoms only.
    int m = restraint_routines::get_multi_restraint_natm(specs, nspec, d, ndim, natm);
    const float* hd = param + 6 * (d - 1);
    float g = w * dsplint(hd[0], pnts, der2, npnts[d - 1], feat[d - 1], hd[1], hd[2], hd[3], hd[4], hd[5]);
    for (int i = first; i < first + m; ++i) {
      int a = atoms[i] - 1;
      dvx[a] += g * dx[i];
      dvy[a] += g * dy[i];
      dvz[a] += g * dz[i];
    }
    first += m;
  }
  return v;
}

}  // namespace e_spline_module
