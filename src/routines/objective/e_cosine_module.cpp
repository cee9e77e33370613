/*
 * A periodic energy and its slope are computed from the first feature value. cosine2 obtains the
 * feature, takes the energy from cosine and, if asked, lets dcosine add the slope times the
 * feature derivatives to the gradient arrays. A failing feature routine ends the work early with
 * ierr set.
 */
#include "routines/objective/e_cosine_module.h"

#include <cmath>

#include "routines/features/features_routines.h"

namespace e_cosine_module {

// The |k| term puts the minimum at zero for either sign of k. With n = 3, p[0] = 0 and k = 2, the
// energy is 0 at x = 0 and 4w at x = pi/3; k = -2 swaps the two.
float cosine(float w, const float* feat, int n, const float* p, int /*np*/) {
  float k = p[1];
  return w * (std::fabs(k) - k * std::cos(static_cast<float>(n) * feat[0] + p[0]));
}

float cosine2(bool deriv, float w, const int* iatm, int natm, const float* p, int np, const float* x,
              const float* y, const float* z, int natm_mdl, memory_model::model& mdl, float* dvx, float* dvy,
              float* dvz, const int32_t* itcsr, int nitcsr, int& ierr) {
  ierr = 0;
  int n = itcsr[1];
  features_routines::value_work fw(itcsr[6]);
  float* feat = fw.v;
  features_routines::feature(x, y, z, natm_mdl, mdl, iatm, natm, feat, itcsr, nitcsr, ierr);
  if (ierr != 0) return 0.0f;
  float e = cosine(w, feat, n, p, np);
  if (deriv) dcosine(w, feat, itcsr, nitcsr, n, iatm, natm, p, np, x, y, z, natm_mdl, mdl, dvx, dvy, dvz, ierr);
  return e;
}

void dcosine(float w, const float* feat, const int32_t* itcsr, int nitcsr, int n, const int* iatm, int natm,
             const float* p, int /*np*/, const float* x, const float* y, const float* z, int natm_mdl,
             memory_model::model& mdl, float* dvx, float* dvy, float* dvz, int& ierr) {
  ierr = 0;
  features_routines::deriv_work dw(natm);
  float *dx = dw.dx, *dy = dw.dy, *dz = dw.dz;
  features_routines::featder(x, y, z, natm_mdl, mdl, iatm, natm, feat, dx, dy, dz, itcsr, nitcsr, ierr);
  if (ierr != 0) return;
  features_routines::add_gradient(cosine_gradient(w, feat, n, p), iatm, natm, dx, dy, dz, dvx, dvy, dvz);
}

float cosine_gradient(float w, const float* feat, int n, const float* p) {
  float fn = static_cast<float>(n);
  return ((w * p[1]) * fn) * std::sin(fn * feat[0] + p[0]);
}

}  // namespace e_cosine_module
