/*
 * The energy of a two-angle restraint is computed in two passes that share a work array. binormal
 * fills it with the density sum and the terms of each mode, and binormal_gradient turns these into
 * one slope per angle without evaluating the exponentials again. binormal2 drives both from
 * coordinates, and dbinormal spreads the slopes over the atoms. The gradient therefore needs a
 * preceding binormal call with the same n and p.
 */
#include "routines/objective/e_binormal_module.h"

#include <algorithm>
#include <cmath>

#include "memory/include/scratch.h"
#include "routines/objective/e_harmonic_module.h"
#include "routines/features/features_routines.h"

namespace e_binormal_module {

using e_harmonic_module::RT;

// For small deviations 1 - cos d is about d * d / 2, so q becomes the usual bivariate normal
// exponent. Each |rho| must be below 1, because g is a divisor and stands under a root.
float binormal(float w, const float* feat, int n, const float* p, int /*np*/, float* work) {
  float P = 0.0f;
  float x1 = feat[0], x2 = feat[1];
  for (int i = 1; i <= n; ++i) {
    float wi = p[i - 1];
    float mu1 = p[n + 2 * i - 2], mu2 = p[n + 2 * i - 1];
    float s1 = p[3 * n + 2 * i - 2], s2 = p[3 * n + 2 * i - 1];
    float rho = p[5 * n + i - 1];
    float d1 = x1 - mu1, d2 = x2 - mu2;
    float sn1 = std::sin(d1), cs1 = std::cos(d1), sn2 = std::sin(d2), cs2 = std::cos(d2);
    float* wk = work + 5 * i - 4;  // work(5i-3 .. 5i+1)
    wk[0] = sn1;
    wk[1] = cs1;
    wk[2] = sn2;
    wk[3] = cs2;
    float g = 1.0f - rho * rho;
    float q = ((1.0f - cs1) / (s1 * s1) - rho * sn1 * sn2 / (s1 * s2) + (1.0f - cs2) / (s2 * s2)) / g;
    // exp(-80) is about 1.8e-35, still a normal float, so a distant mode keeps a nonzero density
    // and the logarithm has something to work on.
    q = std::min(q, 80.0f);
    float pi = wi / (s1 * 6.2831855f * s2 * std::sqrt(g)) * std::exp(-q);
    wk[4] = pi;
    P += pi;
  }
  work[0] = P;
  return -(w * RT) * std::log(P);
}

float binormal2(bool deriv, float w, const int* iatm, int natm, const float* p, int np, const float* x,
                const float* y, const float* z, int natm_mdl, memory_model::model& mdl, float* dvx, float* dvy,
                float* dvz, const int32_t* itcsr, int nitcsr, int n, int& ierr) {
  static kor::scratch<float> workbuf;
  ierr = 0;
  // At least two values are reserved because binormal reads feat[1] whatever the header word says.
  features_routines::value_work fw(std::max(2, static_cast<int>(itcsr[6])));
  float* feat = fw.v;
  features_routines::feature(x, y, z, natm_mdl, mdl, iatm, natm, feat, itcsr, nitcsr, ierr);
  if (ierr != 0) return 0.0f;
  float* work = workbuf.get(5 * n + 1);
  float e = binormal(w, feat, n, p, np, work);
  if (deriv)
    dbinormal(w, feat, itcsr, nitcsr, n, iatm, natm, p, np, work, x, y, z, natm_mdl, mdl, dvx, dvy, dvz, ierr);
  return e;
}

void dbinormal(float w, const float* feat, const int32_t* itcsr, int nitcsr, int n, const int* iatm, int natm,
               const float* p, int /*np*/, const float* work, const float* x, const float* y, const float* z,
               int natm_mdl, memory_model::model& mdl, float* dvx, float* dvy, float* dvz, int& ierr) {
  ierr = 0;
  features_routines::deriv_work dw(natm);
  float *dx = dw.dx, *dy = dw.dy, *dz = dw.dz;
  features_routines::featder(x, y, z, natm_mdl, mdl, iatm, natm, feat, dx, dy, dz, itcsr, nitcsr, ierr);
  if (ierr != 0) return;
  float f1, f2;
  binormal_gradient(w, n, p, work, f1, f2);
  // The first four atoms define the first angle and the next four the second, so each slope goes
  // to its own half of the derivative arrays; iatm must hold eight atoms.
  features_routines::add_gradient(f1, iatm, 4, dx, dy, dz, dvx, dvy, dvz);
  features_routines::add_gradient(f2, iatm + 4, 4, dx + 4, dy + 4, dz + 4, dvx, dvy, dvz);
}

void binormal_gradient(float w, int n, const float* p, const float* work, float& f1, float& f2) {
  float P = work[0];
  float g1 = 0.0f, g2 = 0.0f;
  for (int i = 1; i <= n; ++i) {
    float s1 = p[3 * n + 2 * i - 2], s2 = p[3 * n + 2 * i - 1];
    float rho = p[5 * n + i - 1];
    const float* wk = work + 5 * i - 4;
    float sn1 = wk[0], cs1 = wk[1], sn2 = wk[2], cs2 = wk[3], pi = wk[4];
    // Differentiating -ln P gives each mode the share pi / P of the slope of its exponent, with 1
    // - rho * rho left over from that exponent.
    float t = pi / (P * (1.0f - rho * rho));
    g1 += (t / s1) * (sn1 / s1 - rho * cs1 * sn2 / s2);
    g2 += (t / s2) * (sn2 / s2 - rho * cs2 * sn1 / s1);
  }
  f1 = (w * RT) * g1;
  f2 = (w * RT) * g2;
}

}  // namespace e_binormal_module
