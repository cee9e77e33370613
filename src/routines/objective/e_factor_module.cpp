/*
 * The feature value itself serves as the energy, scaled by a weight and one parameter. e_factor2
 * evaluates the feature and the energy, then calls dfactor when a gradient is wanted.
 */
#include "routines/objective/e_factor_module.h"

#include "routines/features/features_routines.h"

namespace e_factor_module {

// With w = 2, p[0] = 0.5 and a feature of 3 the energy is 3. There is no minimum: the sign of w *
// p[0] decides which way the feature is driven.
float e_factor(float w, const float* feat, const float* p, int /*np*/) { return w * p[0] * feat[0]; }

float e_factor2(bool deriv, float w, const int* iatm, int natm, const float* p, int np, const float* x,
                const float* y, const float* z, int natm_mdl, memory_model::model& mdl, float* dvx, float* dvy,
                float* dvz, const int32_t* itcsr, int nitcsr, int& ierr) {
  ierr = 0;
  features_routines::value_work fw(itcsr[6]);
  float* feat = fw.v;
  features_routines::feature(x, y, z, natm_mdl, mdl, iatm, natm, feat, itcsr, nitcsr, ierr);
  if (ierr != 0) return 0.0f;
  float e = e_factor(w, feat, p, np);
  // The energy is returned even if dfactor fails, so ierr has to be checked as well.
  if (deriv) dfactor(w, feat, itcsr, nitcsr, iatm, natm, p, np, x, y, z, natm_mdl, mdl, dvx, dvy, dvz, ierr);
  return e;
}

void dfactor(float w, const float* feat, const int32_t* itcsr, int nitcsr, const int* iatm, int natm,
             const float* p, int /*np*/, const float* x, const float* y, const float* z, int natm_mdl,
             memory_model::model& mdl, float* dvx, float* dvy, float* dvz, int& ierr) {
  ierr = 0;
  features_routines::deriv_work dw(natm);
  float *dx = dw.dx, *dy = dw.dy, *dz = dw.dz;
  features_routines::featder(x, y, z, natm_mdl, mdl, iatm, natm, feat, dx, dy, dz, itcsr, nitcsr, ierr);
  if (ierr != 0) return;
  // The slope is constant, so the feature value matters here only to featder.
  features_routines::add_gradient(w * p[0], iatm, natm, dx, dy, dz, dvx, dvy, dvz);
}

}  // namespace e_factor_module
