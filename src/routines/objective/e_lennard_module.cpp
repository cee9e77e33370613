/*
 * Evaluates a switched 12-6 energy on one distance and adds its gradient to the atoms. lennard2
 * measures the feature, has lennard compute the energy and, on request, passes the same work array
 * to dlennard, which takes the two powers and the switch value from it instead of computing them
 * again. dlennard therefore has to follow a lennard call made with the same feature value.
 */
#include "routines/objective/e_lennard_module.h"

#include <algorithm>
#include <cmath>

#include "routines/numerics/algebra_routines.h"
#include "routines/features/features_routines.h"
#include "routines/objective/switch_routines.h"

namespace e_lennard_module {

namespace {
constexpr float kMaxTerm = 1.0e30f;
inline float guarded_distance(float r) { return r < algebra_routines::division_threshold ? 1.0e-15f : r; }
}  // namespace

float lennard(float w, const float* feat, const float* p, int /*np*/, float r_on, float r_off, float c,
              float* work) {
  float r = guarded_distance(feat[0]);
  float q = p[0] / r;
  float q2 = q * q, q4 = q2 * q2, q8 = q4 * q4;
  float a = q8 * q4;
  float s = p[1] / r;
  float b = (s * s * (s * s)) * (s * s);
  // Each power is capped before the subtraction: two overflowed powers would otherwise give
  // infinity minus infinity, which is not a number.
  work[0] = std::min(a, kMaxTerm);
  work[1] = std::min(b, kMaxTerm);
  work[2] = switch_routines::switch_value(feat[0], r_on, r_off, c);
  return w * (work[0] - work[1]) * work[2];
}

float lennard2(bool deriv, float w, const int* iatm, int natm, const float* p, int np, const float* x,
               const float* y, const float* z, int natm_mdl, memory_model::model& mdl, float r_on, float r_off,
               float c, float cd, float* dvx, float* dvy, float* dvz, const int32_t* itcsr, int nitcsr, int& ierr) {
  static float work[3];
  ierr = 0;
  features_routines::value_work fw(itcsr[6]);
  float* feat = fw.v;
  features_routines::feature(x, y, z, natm_mdl, mdl, iatm, natm, feat, itcsr, nitcsr, ierr);
  if (ierr != 0) return 0.0f;
  float e = lennard(w, feat, p, np, r_on, r_off, c, work);
  if (deriv) dlennard(w, feat, itcsr, nitcsr, iatm, natm, work, x, y, z, natm_mdl, mdl, r_on, r_off, cd, dvx, dvy,
                      dvz, ierr);
  return e;
}

void dlennard(float w, const float* feat, const int32_t* itcsr, int nitcsr, const int* iatm, int natm,
              const float* work, const float* x, const float* y, const float* z, int natm_mdl,
              memory_model::model& mdl, float r_on, float r_off, float cd, float* dvx, float* dvy, float* dvz,
              int& ierr) {
  ierr = 0;
  features_routines::deriv_work dw(natm);
  float *dx = dw.dx, *dy = dw.dy, *dz = dw.dz;
  features_routines::featder(x, y, z, natm_mdl, mdl, iatm, natm, feat, dx, dy, dz, itcsr, nitcsr, ierr);
  if (ierr != 0) return;
  float r = guarded_distance(feat[0]);
  // r times the derivative of the power difference. With both powers equal to 1 it is 6 - 12 = -6.
  float t = 6.0f * work[1] - 12.0f * work[0];
  float sd = switch_routines::dswitch(feat[0], r_on, r_off, cd);
  float f = w * ((t / r) * work[2] + (work[0] - work[1]) * sd);
  // Capped powers over a tiny distance can still overflow, for example 6.0e30 / 1.0e-15; a zero
  // factor keeps infinity out of the gradient sums.
  if (!std::isfinite(f)) f = 0.0f;
  features_routines::add_gradient(f, iatm, natm, dx, dy, dz, dvx, dvy, dvz);
}

}  // namespace e_lennard_module
