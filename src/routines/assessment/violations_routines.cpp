/*
 * Turns a restraint's header, parameters and feature values into a violation, a relative violation
 * or a preferred value. The public measures differ only in the kind they hand to measure, which
 * clears ierr, sends user forms to their callbacks, settles modal forms without a mode and
 * otherwise switches to a helper for the form. A helper either returns a number or, for the rsr
 * kinds, writes into out and returns 0, so the other kinds can pass a null out. The spline has no
 * stored optimum: its helper finds one through rsr_spline, which samples the energy anew on each
 * call.
 */
#include "routines/assessment/violations_routines.h"

#include <cmath>
#include <vector>

#include "common/restr_common.h"
#include "exported/user_form_registry.h"
#include "routines/numerics/algebra_routines.h"
#include "routines/records/check_routines.h"
#include "routines/objective/e_cosine_module.h"
#include "routines/objective/e_harmonic_module.h"
#include "routines/objective/e_spline_module.h"
#include "routines/features/features_routines.h"
#include "routines/objective/objective_function_routines.h"
#include "routines/restraints/restraint_routines.h"

namespace violations_routines {

using restraint_routines::builtin_form;

namespace {

// Start of the searches for a minimum and, negated, for a maximum; a candidate must lie strictly
// inside it to be picked.
constexpr float kBig = 8.5e37f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;
constexpr float kTwoToOneSixth = 1.1224620f;

// The predicates below split the kinds by how a mode is chosen and by what is reported. A new kind
// needs a place in them and a case in the switch of user.
enum class kind { vmin, vheavy, rvmin, rvheavy, rsrmin, rsrheavy };

bool nearest(kind k) { return k == kind::vmin || k == kind::rvmin || k == kind::rsrmin; }
bool is_violation(kind k) { return k == kind::vmin || k == kind::vheavy; }
bool is_relative(kind k) { return k == kind::rvmin || k == kind::rvheavy; }

// The restraint values of a form without a preferred value: zeros.
void zero_out(float* out, int nfeat) {
  // Clears at least maxresf entries even when the restraint has fewer features, so out must be
  // that long.
  int n = std::max(restr_common.maxresf, std::max(nfeat, 1));
  for (int i = 0; i < n; ++i) out[i] = 0.0f;
}

// Lower bound (side -1), upper bound (+1), Gaussian (0).
float single_mode(int side, kind k, const int32_t* h, const float* feat, const float* p, float* out, int& ierr) {
  // The value of a bound or a mean is p[0] itself, so no difference is taken and ierr stays clear.
  if (k == kind::rsrmin || k == kind::rsrheavy) {
    out[0] = p[0];
    return 0.0f;
  }
  float d = 0.0f;
  features_routines::deltaf(feat[0], p[0], h[2], d, ierr);
  if (ierr != 0) return 0.0f;
  // A lower bound of 3.0 with p[1] = 0.2 gives d = -0.6 and a relative violation of -3 at x = 2.4,
  // and 0 at x = 3.5. The sign is kept, so a threshold test must take the magnitude.
  float v = side < 0 ? std::min(0.0f, d) : side > 0 ? std::max(0.0f, d) : d;
  return is_relative(k) ? v / p[1] : v;
}

// The chosen mode of a multiple Gaussian (1-based; 0 after a failed angular
// test or when no mode can be chosen).
int multigauss_mode(kind k, int n, const int32_t* h, const float* feat, const float* p, int& ierr) {
  int best_i = 0;
  if (nearest(k)) {
    float best = kBig;
    for (int i = 1; i <= n; ++i) {
      float d = 0.0f;
      // The n weights come first in p and the n means follow: with n = 2, the mean of mode 2 is
      // p[3].
      features_routines::deltaf(feat[0], p[n + i - 1], h[2], d, ierr);
      if (ierr != 0) return best_i;
      // best keeps the signed difference while the test compares magnitudes; being strict, it
      // leaves mode 1 chosen for means 1.0 and 3.0 at x = 2.0.
      if (std::fabs(d) < std::fabs(best)) best = d, best_i = i;
    }
  } else {
    float best = -kBig;
    for (int i = 1; i <= n; ++i)
      if (p[i - 1] > best) best = p[i - 1], best_i = i;
  }
  // Values that are not numbers choose nothing: take the first mode.
  return best_i == 0 ? 1 : best_i;
}

float multigauss(kind k, const int32_t* h, const float* feat, const float* p, float* out, int& ierr) {
  int n = h[1];
  int i = multigauss_mode(k, n, h, feat, p, ierr);
  if (ierr != 0) return 0.0f;
  float mean = p[n + i - 1];
  if (k == kind::rsrmin || k == kind::rsrheavy) {
    out[0] = mean;
    return 0.0f;
  }
  float d = 0.0f;
  // Taken again for the chosen mode, because multigauss_mode returns only an index.
  features_routines::deltaf(feat[0], mean, h[2], d, ierr);
  if (ierr != 0) return 0.0f;
  // The standard deviations follow the weights and means: with n = 2, mode 2 divides by p[5].
  return is_relative(k) ? d / p[2 * n + i - 1] : d;
}

float lennard(kind k, const int32_t* h, const float* feat, const float* p, float* out, int& ierr) {
  // Parameters 3 and 3 put the minimum at 1.122 * 9 / 3 = 3.367.
  float r0 = kTwoToOneSixth * (p[0] * p[0]) / p[1];
  if (k == kind::rsrmin || k == kind::rsrheavy) {
    out[0] = r0;
    return 0.0f;
  }
  // There is no width to divide by, so violrsr never reports this form for a threshold of 0 or
  // more.
  if (is_relative(k)) return 0.0f;
  float d = 0.0f;
  features_routines::deltaf(feat[0], r0, h[2], d, ierr);
  return d;
}

// The minima of |k| - k cos(n x + phase): (2 pi m - phase) / n, half a period
// on for a negative force constant. The first of equally near minima.
float cosine(kind k, const int32_t* h, const float* feat, const float* p, int np, float* out) {
  int n = h[1];
  float x = feat[0];
  // The relative measure is the form's own value, so it needs no search for the nearest minimum.
  if (is_relative(k)) return e_cosine_module::cosine(1.0f, feat, n, p, np);
  float step = kTwoPi / static_cast<float>(n);
  // With n = 3 and p[0] = 0 the minima lie at 0, 2.094 and 4.189; a negative p[1] moves them to
  // 1.047, 3.142 and 5.236.
  float phi = -p[0] / static_cast<float>(n);
  if (p[1] < 0.0f) phi += kPi / static_cast<float>(n);
  float best_phi = phi, best_d = algebra_routines::diffrad(x, phi);
  // The first minimum is already in best_phi, so n - 1 steps complete the turn. In the unshifted
  // example x = 2.0 picks 2.094, about 0.094 away. The heavy kinds take the nearest minimum too,
  // since no weights tell the minima apart.
  for (int j = 2; j <= n; ++j) {
    phi += step;
    float d = algebra_routines::diffrad(x, phi);
    if (std::fabs(d) < std::fabs(best_d)) best_d = d, best_phi = phi;
  }
  if (k == kind::rsrmin || k == kind::rsrheavy) {
    // The position is left as accumulated and is not wrapped back into one turn.
    out[0] = best_phi;
    return 0.0f;
  }
  return best_d;
}

int binormal_mode(kind k, int n, const float* feat, const float* p) {
  int best_i = 0;
  if (nearest(k)) {
    float best = kBig;
    for (int i = 1; i <= n; ++i) {
      float d1 = algebra_routines::diffrad2(feat[0], p[n + 2 * i - 2]);
      float d2 = algebra_routines::diffrad2(feat[1], p[n + 2 * i - 1]);
      // Plain distance in the plane of the two features; the modes' widths and correlations play
      // no part in the choice.
      float dist = std::sqrt(d1 * d1 + d2 * d2);
      if (dist < best) best = dist, best_i = i;
    }
  } else {
    float best = -kBig;
    for (int i = 1; i <= n; ++i)
      if (p[i - 1] > best) best = p[i - 1], best_i = i;
  }
  return best_i == 0 ? 1 : best_i;
}

float binormal(kind k, const int32_t* h, const float* feat, const float* p, float* out) {
  int n = h[1];
  int i = binormal_mode(k, n, feat, p);
  // p holds n weights, n pairs of means, n pairs of standard deviations and n correlations. With n
  // = 2, mode 2 has its means in p[4] and p[5], its deviations in p[8] and p[9] and its
  // correlation in p[11].
  float mu1 = p[n + 2 * i - 2], mu2 = p[n + 2 * i - 1];
  if (k == kind::rsrmin || k == kind::rsrheavy) {
    out[0] = mu1;
    out[1] = mu2;
    return 0.0f;
  }
  if (is_violation(k)) {
    float d1 = algebra_routines::diffrad2(feat[0], mu1);
    float d2 = algebra_routines::diffrad2(feat[1], mu2);
    // A distance, so unlike the one-feature forms it carries no sign.
    return std::sqrt(d1 * d1 + d2 * d2);
  }
  float z1 = algebra_routines::diffrad(feat[0], mu1) / p[3 * n + 2 * i - 2];
  float z2 = algebra_routines::diffrad(feat[1], mu2) / p[3 * n + 2 * i - 1];
  float rho = p[5 * n + i - 1];
  // Deviations z1 = 3 and z2 = 4 give 5 for rho = 0 and sqrt(9 - 12 + 16) = 3.606 for rho = 0.5.
  // The sum under the root cannot go below zero while rho stays within -1..1.
  return std::sqrt(z1 * z1 - 2.0f * rho * z1 * z2 + z2 * z2);
}

float spline(kind k, const int32_t* h, const float* feat, const float* p, int np, const energy_data& edat,
             float* out, int& ierr) {
  if (h[6] != 1) {
    if (k == kind::rsrmin || k == kind::rsrheavy) zero_out(out, h[6]);
    return 0.0f;
  }
  float x0 = 0.0f, e0 = 0.0f, s = 0.0f;
  // Costs m + 22 energy evaluations for m knots, 42 for a spline of 20 points, even when only x0
  // is wanted.
  rsr_spline(h, p, np, edat, x0, e0, s, ierr);
  if (ierr != 0) return 0.0f;
  if (k == kind::rsrmin || k == kind::rsrheavy) {
    out[0] = x0;
    return 0.0f;
  }
  float d = 0.0f;
  features_routines::deltaf(feat[0], x0, h[2], d, ierr);
  if (ierr != 0) return 0.0f;
  // The difference is folded with the spline's own range as well, since deltaf knows only the
  // feature type.
  float v = e_spline_module::wrap_splinediff(d, p[0], p[1], p[2]);
  return is_relative(k) ? v / s : v;
}

float user(kind k, const int32_t* h, const float* feat, const float* p, int np, float* out, int& ierr) {
  int nf = h[6] > 0 ? h[6] : 0;
  int local_types[8], local_modal[8];
  std::vector<int> heap_types, heap_modal;
  int* types = local_types;
  int* modal = local_modal;
  // The vectors are declared outside this block so that types and modal stay valid for the
  // callback.
  if (nf > 8) {
    heap_types.resize(static_cast<size_t>(nf));
    heap_modal.resize(static_cast<size_t>(nf));
    types = heap_types.data();
    modal = heap_modal.data();
  }
  for (int i = 1; i <= nf; ++i) {
    // The first feature has its type and modality in h[2] and h[1]; later ones come in groups of
    // three words, so feature 2 uses h[8] and h[7].
    types[i - 1] = i == 1 ? h[2] : h[3 * i + 2];
    modal[i - 1] = i == 1 ? h[1] : h[3 * i + 1];
  }
  float result = 0.0f;
  // out may be null for the violation kinds, so out[0] is touched only when a restraint value is
  // asked for.
  float& r = (k == kind::rsrmin || k == kind::rsrheavy) ? out[0] : result;
  switch (k) {
    case kind::vmin: ierr = user_form_vmin(h[0], feat, types, modal, nf, p, np, r); break;
    case kind::vheavy: ierr = user_form_vheavy(h[0], feat, types, modal, nf, p, np, r); break;
    case kind::rvmin: ierr = user_form_rvmin(h[0], feat, types, modal, nf, p, np, r); break;
    case kind::rvheavy: ierr = user_form_rvheavy(h[0], feat, types, modal, nf, p, np, r); break;
    case kind::rsrmin: ierr = user_form_rsrmin(h[0], feat, types, modal, nf, p, np, r); break;
    case kind::rsrheavy: ierr = user_form_rsrheavy(h[0], feat, types, modal, nf, p, np, r); break;
  }
  return result;
}

float measure(kind k, const int32_t* h, const float* feat, const float* p, int np, const energy_data& edat,
              float* out, int& ierr) {
  ierr = 0;
  const restraint_routines::restraint_header hd{h, 7};
  // User forms must leave here, because the switch below has cases for built-in forms only.
  if (hd.user_form()) return user(k, h, feat, p, np, out, ierr);
  const builtin_form form = hd.builtin();
  // Multi-modal forms without a mode.
  if (restraint_routines::traits(form).modal && h[1] < 1) {
    if (k == kind::rsrmin || k == kind::rsrheavy) {
      // Clearing comes first, or it would wipe the feature values stored next.
      zero_out(out, h[6]);
      out[0] = feat[0];
      if (form == builtin_form::multi_binormal) out[1] = feat[1];
    }
    return 0.0f;
  }
  // There is no default: a built-in form added without a case would reach the unreachable mark,
  // which is undefined behaviour.
  switch (form) {
    case builtin_form::lower_bound: return single_mode(-1, k, h, feat, p, out, ierr);
    case builtin_form::upper_bound: return single_mode(+1, k, h, feat, p, out, ierr);
    case builtin_form::harmonic: return single_mode(0, k, h, feat, p, out, ierr);
    case builtin_form::multi_gaussian: return multigauss(k, h, feat, p, out, ierr);
    case builtin_form::lennard_jones: return lennard(k, h, feat, p, out, ierr);
    case builtin_form::coulomb:
    case builtin_form::factor:
      if (k == kind::rsrmin || k == kind::rsrheavy) zero_out(out, h[6]);
      return 0.0f;
    case builtin_form::cosine: return cosine(k, h, feat, p, np, out);
    case builtin_form::multi_binormal: return binormal(k, h, feat, p, out);
    case builtin_form::spline: return spline(k, h, feat, p, np, edat, out, ierr);
  }
  __builtin_unreachable();  // user_form() took every other code
}

}  // namespace

float vmin(const int32_t* header, int, const float* feat, const float* p, int np, const energy_data& edat, int& ierr) {
  // The null out is never written, because the helpers store into it only for the two rsr kinds.
  return measure(kind::vmin, header, feat, p, np, edat, nullptr, ierr);
}
float vheavy(const int32_t* header, int, const float* feat, const float* p, int np, const energy_data& edat,
             int& ierr) {
  return measure(kind::vheavy, header, feat, p, np, edat, nullptr, ierr);
}
float rvmin(const int32_t* header, int, const float* feat, const float* p, int np, const energy_data& edat,
            int& ierr) {
  return measure(kind::rvmin, header, feat, p, np, edat, nullptr, ierr);
}
float rvheavy(const int32_t* header, int, const float* feat, const float* p, int np, const energy_data& edat,
              int& ierr) {
  return measure(kind::rvheavy, header, feat, p, np, edat, nullptr, ierr);
}
void rsrmin(const int32_t* header, int, const float* feat, const float* p, int np, const energy_data& edat,
            float* out, int& ierr) {
  measure(kind::rsrmin, header, feat, p, np, edat, out, ierr);
}
void rsrheavy(const int32_t* header, int, const float* feat, const float* p, int np, const energy_data& edat,
              float* out, int& ierr) {
  measure(kind::rsrheavy, header, feat, p, np, edat, out, ierr);
}

bool violrsr(float threshold, const int32_t* header, int nheader, const float* feat, const float* p, int np,
             const energy_data& edat, int& ierr) {
  // With a threshold of 4.5, a Gaussian of deviation 0.1 whose feature lies 0.5 below the mean
  // measures -5 and counts as violated.
  return std::fabs(rvheavy(header, nheader, feat, p, np, edat, ierr)) > threshold;
}

float rvmin_multigauss_i(int i, const int32_t* header, const float* feat, const float* p, int& ierr) {
  int n = header[1];
  float d = 0.0f;
  features_routines::deltaf(feat[0], p[n + i - 1], header[2], d, ierr);
  if (ierr != 0) return 0.0f;
  // i must lie in 1..n and is not checked: with n = 3, i = 2 reads the mean p[4] and the deviation
  // p[7].
  return d / p[2 * n + i - 1];
}

void rsr_spline(const int32_t* header, const float* p, int np, const energy_data& edat, float& x0, float& e0,
                float& s, int& ierr) {
  const int m = header[1];
  // A fresh one-feature header for the energy calls, carrying only the form, point count and
  // feature type of the original.
  const restraint_routines::header_words h7 =
      restraint_routines::make_header({.form = code(builtin_form::spline), .modality = m, .feature = header[2]});
  bool angular = check_routines::isangle(header[2], ierr);
  if (ierr != 0) return;
  auto normalise = [&](float y) {
    // Folds y into the spline's range first and, for angular features, then into the range of
    // angrad, so that x0 always comes out normalised.
    y = e_spline_module::wrap_spline(y, p[0], p[1], p[2]);
    return angular ? algebra_routines::angrad(y) : y;
  };
  auto form_energy = [&](float y) {
    return objective_function_routines::featpdf(1.0f, &y, h7.w, h7.len, np, p, edat, ierr);
  };
  float y = p[1];
  x0 = p[1];
  e0 = kBig;
  // Coarse pass over the knots, starting at p[1] with spacing p[3]. The strict test keeps the
  // first of equally low knots.
  for (int i = 1; i <= m; ++i) {
    y = normalise(y);
    float e = form_energy(y);
    if (ierr != 0) return;
    if (e < e0) e0 = e, x0 = y;
    y = y + p[3];
  }
  // Fine pass: 20 points strictly between the neighbouring knots. A spacing of 2.1 gives delta =
  // 0.2 and offsets -1.9, -1.7 and so on to 1.9, which skip the best knot itself. The start is
  // fixed before the loop, so a better x0 found on the way does not shift the remaining points.
  const float delta = 2.0f * p[3] / 21.0f;
  y = x0 - p[3];
  for (int j = 1; j <= 20; ++j) {
    y = normalise(y + delta);
    float e = form_energy(y);
    if (ierr != 0) return;
    if (e < e0) e0 = e, x0 = y;
  }
  // The well is probed 12/21 of a knot spacing to each side of the final x0, 1.2 for a spacing of
  // 2.1.
  const float h = 6.0f * std::fabs(delta);
  float width[2];
  for (int side = 0; side < 2; ++side) {
    float point = normalise(side == 0 ? x0 - h : x0 + h);
    float de = form_energy(point) - e0;
    if (ierr != 0) return;
    // Inverts the harmonic energy de = RT * h * h / (2 * s * s) for s, so de = RT / 2 gives
    // exactly h. A flat, lower or NaN probe falls back to h, which keeps the square root and the
    // division valid.
    width[side] = de > 1.0e-37f ? h * std::sqrt(e_harmonic_module::RT / (2.0f * de)) : h;
  }
  // The two sides may differ in steepness, so the width is their mean.
  s = (width[0] + width[1]) * 0.5f;
}

}  // namespace violations_routines
