// The SAXS fitting layer: for a fixed roll-off width B the fitted profile is
// linear in c, d = c A and the offset, solved in closed form by weighted least
// squares; B is found by a scan on a logarithmic grid followed by a
// golden-section refinement around the best grid point.
#include "platform/saxs/saxs_fit.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The solvent density the convolution factor takes (water, e/A^3).
const double kWaterDensity = double(0.334f);

// Weighted least squares of target ~ sum_j p_j basis_j over the band.
struct LinearFit {
  int nb = 0;                  // unknowns in use
  double p[3] = {0, 0, 0};     // c, d, offset
  double phi = 0.0;            // sum wt (model - target)^2
};

// The band's data: weights wt = w^2, the convoluted profile u = G I, s^2 and
// the experimental profile.
struct Band {
  std::vector<double> wt, u, s2, e;
};

// Solves the n x n system m p = r (row-major, n <= 3; the normal equations,
// whose diagonal is positive) by elimination with partial pivoting; false
// when a pivot is negligible. The unknowns are first scaled to a unit
// diagonal: the scale factor and the offset differ by the magnitude of the
// profile (10^5 and more between a model profile and measured data), which
// must not make the offset's pivot look negligible.
bool solve(double m[3][3], double r[3], int n, double p[3]) {
  double d[3];
  for (int i = 0; i < n; ++i) {
    if (!(m[i][i] > 0.0) || !std::isfinite(m[i][i])) return false;
    d[i] = 1.0 / std::sqrt(m[i][i]);
  }
  for (int i = 0; i < n; ++i) {
    r[i] *= d[i];
    for (int j = 0; j < n; ++j) m[i][j] *= d[i] * d[j];
  }
  for (int c = 0; c < n; ++c) {
    int piv = c;
    for (int i = c + 1; i < n; ++i)
      if (std::fabs(m[i][c]) > std::fabs(m[piv][c])) piv = i;
    if (!(std::fabs(m[piv][c]) > 1.0e-13)) return false;
    if (piv != c) {
      for (int j = 0; j < n; ++j) std::swap(m[c][j], m[piv][j]);
      std::swap(r[c], r[piv]);
    }
    for (int i = c + 1; i < n; ++i) {
      double f = m[i][c] / m[c][c];
      for (int j = c; j < n; ++j) m[i][j] -= f * m[c][j];
      r[i] -= f * r[c];
    }
  }
  for (int i = n - 1; i >= 0; --i) {
    double v = r[i];
    for (int j = i + 1; j < n; ++j) v -= m[i][j] * p[j];
    p[i] = v / m[i][i];
  }
  for (int i = 0; i < n; ++i) p[i] *= d[i];
  return true;
}

// The best c, d and offset for the width b (b < 0: no roll-off term). The
// model is c u - d u exp(-b s^2) - offset against the experimental profile.
LinearFit fit_linear(const Band& bd, double b, bool use_offset) {
  const size_t n = bd.wt.size();
  bool rolloff = b >= 0.0;
  // Unknowns in order: c, then d (with roll-off), then the offset.
  int nb = 1 + (rolloff ? 1 : 0) + (use_offset ? 1 : 0);
  double m[3][3] = {}, r[3] = {};
  auto basis = [&](size_t k, double a[3]) {
    int j = 0;
    a[j++] = bd.u[k];
    if (rolloff) a[j++] = -bd.u[k] * std::exp(-b * bd.s2[k]);
    if (use_offset) a[j++] = -1.0;
  };
  for (size_t k = 0; k < n; ++k) {
    double a[3];
    basis(k, a);
    for (int i = 0; i < nb; ++i) {
      r[i] += bd.wt[k] * a[i] * bd.e[k];
      for (int j = 0; j < nb; ++j) m[i][j] += bd.wt[k] * a[i] * a[j];
    }
  }
  LinearFit f;
  double p[3] = {0, 0, 0};
  if (!solve(m, r, nb, p)) {
    // The roll-off term cannot be told from the scale (b near 0): fit
    // without it.
    if (rolloff) return fit_linear(bd, -1.0, use_offset);
    return f;
  }
  f.nb = nb;
  int j = 0;
  f.p[0] = p[j++];
  if (rolloff) f.p[1] = p[j++];
  if (use_offset) f.p[2] = p[j++];
  for (size_t k = 0; k < n; ++k) {
    double model = f.p[0] * bd.u[k] - f.p[2];
    if (rolloff) model -= f.p[1] * bd.u[k] * std::exp(-b * bd.s2[k]);
    double d = model - bd.e[k];
    f.phi += bd.wt[k] * d * d;
  }
  return f;
}

}  // namespace

extern "C" double saxs_conv_factor(double s, double rho) {
  const double t = s * s / double(39.47842f);
  const double fn = double(-11.529f) + double(12.2126f) * std::exp(-double(0.0057f) * t) +
                    double(3.1322f) * std::exp(-double(9.8933f) * t) +
                    double(2.0125f) * std::exp(-double(28.9975f) * t) +
                    double(1.1663f) * std::exp(-double(0.5826f) * t);
  const double k = double(2.49f) * rho;
  return fn / (double(6.9945993f) - k) - k * std::exp(-double(0.1461918f) * s * s);
}

extern "C" double saxs_fit_conv_factor(double s) { return saxs_conv_factor(s, kWaterDensity); }

extern "C" void saxs_fit_test_(double* intensity, const double* int_exp, const double* w_s, const double* sigma_exp,
                               const double* s, const int* ns, const int* i_low, const int* i_hi, double* scale,
                               double* rolloff_b, double* rolloff_a, double* offset, const int* use_offset,
                               const int* use_conv) {
  (void)sigma_exp;  // the errors are already in the weights
  const int n = *ns;
  const bool with_offset = *use_offset != 0;
  const bool conv = *use_conv != 0;
  auto g = [&](int i) { return conv ? saxs_fit_conv_factor(s[i]) : 1.0; };
  const int lo = std::max(*i_low, 1), hi = std::min(*i_hi, n);

  Band bd;
  double s2max = 0.0, umax = 0.0;
  for (int i = lo; i <= hi; ++i) {
    bd.wt.push_back(w_s[i - 1] * w_s[i - 1]);
    bd.u.push_back(g(i - 1) * intensity[i - 1]);
    bd.s2.push_back(s[i - 1] * s[i - 1]);
    bd.e.push_back(int_exp[i - 1]);
    s2max = std::max(s2max, bd.s2.back());
    umax = std::max(umax, std::fabs(bd.wt.back() * bd.u.back()));
  }
  if (bd.wt.empty() || !(umax > 0.0)) {
    for (int i = 0; i < n; ++i) intensity[i] *= *scale;
    return;
  }

  // The width: a scan over B s_max^2 from 1e-4 to 1e2, the width that came
  // in, and the fit without roll-off; then golden sections in log B around
  // the best grid point.
  double best_b = -1.0;
  LinearFit best = fit_linear(bd, -1.0, with_offset);
  if (s2max > 0.0) {
    const int kGrid = 64;
    const double lmin = std::log(1.0e-4 / s2max), lmax = std::log(1.0e2 / s2max);
    const double step = (lmax - lmin) / (kGrid - 1);
    int best_j = -1;
    for (int j = 0; j < kGrid; ++j) {
      LinearFit f = fit_linear(bd, std::exp(lmin + j * step), with_offset);
      if (f.nb > 0 && f.phi < best.phi) {
        best = f;
        best_b = std::exp(lmin + j * step);
        best_j = j;
      }
    }
    if (*rolloff_b > 0.0 && std::isfinite(*rolloff_b)) {
      LinearFit f = fit_linear(bd, *rolloff_b, with_offset);
      if (f.nb > 0 && f.phi < best.phi) {
        best = f;
        best_b = *rolloff_b;
        best_j = static_cast<int>(std::lround((std::log(best_b) - lmin) / step));
      }
    }
    if (best_j >= 0) {
      double a = lmin + (best_j - 1) * step, c = lmin + (best_j + 1) * step;
      if (best_b > 0.0) {
        a = std::min(a, std::log(best_b) - step);
        c = std::max(c, std::log(best_b) + step);
      }
      const double ratio = 0.5 * (std::sqrt(5.0) - 1.0);
      double x1 = c - ratio * (c - a), x2 = a + ratio * (c - a);
      LinearFit f1 = fit_linear(bd, std::exp(x1), with_offset), f2 = fit_linear(bd, std::exp(x2), with_offset);
      for (int it = 0; it < 200 && c - a > 1.0e-12; ++it) {
        if (f1.phi < f2.phi) {
          c = x2;
          x2 = x1;
          f2 = f1;
          x1 = c - ratio * (c - a);
          f1 = fit_linear(bd, std::exp(x1), with_offset);
        } else {
          a = x1;
          x1 = x2;
          f1 = f2;
          x2 = a + ratio * (c - a);
          f2 = fit_linear(bd, std::exp(x2), with_offset);
        }
      }
      const LinearFit& f = f1.phi < f2.phi ? f1 : f2;
      if (f.nb > 0 && f.phi <= best.phi) {
        best = f;
        best_b = std::exp(f1.phi < f2.phi ? x1 : x2);
      }
    }
  }
  if (best.nb == 0) {
    for (int i = 0; i < n; ++i) intensity[i] *= *scale;
    return;
  }

  const double c = best.p[0];
  const double d = best_b >= 0.0 ? best.p[1] : 0.0;
  for (int i = 0; i < n; ++i) {
    double v = c * g(i) * intensity[i];
    if (best_b >= 0.0) v -= d * g(i) * intensity[i] * std::exp(-best_b * s[i] * s[i]);
    intensity[i] = v;
  }
  *scale = c;
  if (best_b >= 0.0) {
    *rolloff_b = best_b;
    *rolloff_a = c != 0.0 ? d / c : 0.0;
  } else {
    *rolloff_b = 0.0;
    *rolloff_a = 0.0;
  }
  if (with_offset) *offset = best.p[2];
}
