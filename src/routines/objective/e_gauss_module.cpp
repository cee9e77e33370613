/*
 * A mixture of normal densities of one feature is turned into an energy, -w RT times the logarithm
 * of their sum. gauss leaves the sum in work[0] and a pair per mode behind it, the scaled
 * deviation and the density, from which gauss_gradient forms the slope. gauss2 links the two
 * through a buffer of 2n + 1 floats, and dgauss adds the result to the atoms.
 */
#include "routines/objective/e_gauss_module.h"

#include <cmath>

#include "memory/include/scratch.h"
#include "routines/numerics/algebra_routines.h"
#include "routines/records/check_routines.h"
#include "routines/objective/e_harmonic_module.h"
#include "routines/features/features_routines.h"

namespace e_gauss_module {

using e_harmonic_module::RT;

float gauss(float w, const float* feat, int code, int n, const float* p, int /*np*/, float* work, int& ierr) {
  ierr = 0;
  work[0] = 0.0f;
  float total = 0.0f;  // work[0], summed in a register
  float x1 = feat[0];
  // The deviations of all modes are those of features_routines::deltafn;
  // the angular test is made once for the feature.
  bool angular = check_routines::isangle(code, ierr);
  if (ierr != 0) return 0.0f;
  for (int k = 1; k <= n; ++k) {
    float wk = p[k - 1], mu = p[n + k - 1], sd = p[2 * n + k - 1];
    float z = (angular ? algebra_routines::diffrad2(x1, mu) : x1 - mu) / sd;
    float zs, g;
    // Beyond four deviations z is compressed so that the density fades more slowly. At |z| = 4 the
    // divisor a is 1, so zs joins on without a step; at z = 20, a = 2.222 and zs = 9.
    if (std::fabs(z) > 4.0f) {
      float a = 0.07638889f * std::fabs(z) + 0.6944444f;
      zs = z / a;
      // This limit is reached at |z| = 100. The mode is dropped, with zeros stored so that the
      // gradient skips it.
      if (std::fabs(zs) > 12.0f) {
        work[2 * k - 1] = 0.0f;
        work[2 * k] = 0.0f;
        continue;
      }
      // The chain rule: the derivative of z / a is 0.6944444 / (a * a).
      g = zs * 0.6944444f / (a * a);
    } else {
      zs = z;
      g = z;
    }
    float rho = wk / (sd * 2.5066283f) * std::exp(-0.5f * zs * zs);
    work[2 * k - 1] = g;
    work[2 * k] = rho;
    total += rho;
  }
  work[0] = total;
  float P = total;
  // The floor limits the energy to about 85.2 w RT; work[0] keeps the sum without it.
  if (!(P > 1.0e-37f)) P = 1.0e-37f;  // a sum that is not a number, too
  return -w * RT * std::log(P);
}

float gauss2(bool deriv, float w, const int* iatm, int natm, const float* p, int np, const float* x, const float* y,
             const float* z, int natm_mdl, memory_model::model& mdl, float* dvx, float* dvy, float* dvz,
             const int32_t* itcsr, int nitcsr, int n, int& ierr) {
  static kor::scratch<float> workbuf;
  ierr = 0;
  features_routines::value_work fw(itcsr[6]);
  float* feat = fw.v;
  features_routines::feature(x, y, z, natm_mdl, mdl, iatm, natm, feat, itcsr, nitcsr, ierr);
  if (ierr != 0) return 0.0f;
  float* work = workbuf.get(2 * n + 1);
  float e = gauss(w, feat, itcsr[2], n, p, np, work, ierr);
  if (ierr == 0 && deriv)
    dgauss(w, feat, itcsr, nitcsr, n, iatm, natm, p, np, work, x, y, z, natm_mdl, mdl, dvx, dvy, dvz, ierr);
  return e;
}

void dgauss(float w, const float* feat, const int32_t* itcsr, int nitcsr, int n, const int* iatm, int natm,
            const float* p, int /*np*/, const float* work, const float* x, const float* y, const float* z,
            int natm_mdl, memory_model::model& mdl, float* dvx, float* dvy, float* dvz, int& ierr) {
  ierr = 0;
  features_routines::deriv_work dw(natm);
  float *dx = dw.dx, *dy = dw.dy, *dz = dw.dz;
  features_routines::featder(x, y, z, natm_mdl, mdl, iatm, natm, feat, dx, dy, dz, itcsr, nitcsr, ierr);
  if (ierr != 0) return;
  float s;
  if (gauss_gradient(w, n, p, work, s)) features_routines::add_gradient(s, iatm, natm, dx, dy, dz, dvx, dvy, dvz);
}

bool gauss_gradient(float w, int n, const float* p, const float* work, float& s) {
  float P = work[0];
  // With every density zero the energy sits on its floor, so no slope is reported and s is left
  // unset; the caller must test the result.
  if (P == 0.0f) return false;
  float sum = 0.0f;
  for (int k = 1; k <= n; ++k) {
    float rho = work[2 * k];
    if (rho == 0.0f) continue;
    // For a single mode rho / P is 1, so a deviation of g = 2 with sd = 0.5 gives s = 4 w RT.
    sum += rho * work[2 * k - 1] / (p[2 * n + k - 1] * P);
  }
  s = w * RT * sum;
  return true;
}

}  // namespace e_gauss_module
