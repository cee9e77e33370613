/*
 * A switched charge energy is computed in a value pass that stores its two factors and a
 * derivative pass that combines them by the product rule. coulomb2 runs both on one small static
 * array, so dcoulomb must follow the coulomb call for the same feature value.
 */
#include "routines/objective/e_coulomb_module.h"

#include <cmath>

#include "routines/numerics/algebra_routines.h"
#include "routines/features/features_routines.h"
#include "routines/objective/switch_routines.h"

namespace e_coulomb_module {

namespace {
// The replacement keeps the division by r finite for coincident atoms; a value that is not a
// number passes through unchanged.
inline float guarded_distance(float r) { return r < algebra_routines::division_threshold ? 1.0e-15f : r; }
}  // namespace

float coulomb(float w, const float* feat, const float* p, int /*np*/, float r_on, float r_off, float s3, float c,
              float* work) {
  float r = guarded_distance(feat[0]);
  float ec = ((c * p[0]) * p[1]) / r;
  work[0] = ec;
  // The switch sees the raw distance, not the guarded one.
  work[1] = switch_routines::switch_value(feat[0], r_on, r_off, s3);
  return (w * ec) * work[1];
}

float coulomb2(bool deriv, float w, const int* iatm, int natm, const float* p, int np, const float* x,
               const float* y, const float* z, int natm_mdl, memory_model::model& mdl, float r_on, float r_off,
               float s3, float c, float s6, float* dvx, float* dvy, float* dvz, const int32_t* itcsr, int nitcsr,
               int& ierr) {
  static float work[2];
  ierr = 0;
  features_routines::value_work fw(itcsr[6]);
  float* feat = fw.v;
  features_routines::feature(x, y, z, natm_mdl, mdl, iatm, natm, feat, itcsr, nitcsr, ierr);
  if (ierr != 0) return 0.0f;
  float e = coulomb(w, feat, p, np, r_on, r_off, s3, c, work);
  if (deriv) dcoulomb(w, feat, itcsr, nitcsr, iatm, natm, work, x, y, z, natm_mdl, mdl, r_on, r_off, s6, dvx, dvy,
                      dvz, ierr);
  return e;
}

void dcoulomb(float w, const float* feat, const int32_t* itcsr, int nitcsr, const int* iatm, int natm,
              const float* work, const float* x, const float* y, const float* z, int natm_mdl,
              memory_model::model& mdl, float r_on, float r_off, float s6, float* dvx, float* dvy, float* dvz,
              int& ierr) {
  ierr = 0;
  features_routines::deriv_work dw(natm);
  float *dx = dw.dx, *dy = dw.dy, *dz = dw.dz;
  features_routines::featder(x, y, z, natm_mdl, mdl, iatm, natm, feat, dx, dy, dz, itcsr, nitcsr, ierr);
  if (ierr != 0) return;
  float r = guarded_distance(feat[0]);
  float sd = switch_routines::dswitch(feat[0], r_on, r_off, s6);
  float ec = work[0], s = work[1];
  // The slope of ec is -ec / r. With ec = 5, r = 2, S = 1 and a flat switch, f = -2.5w: the energy
  // falls as the charges move apart.
  float f = w * (ec * sd - (ec / r) * s);
  // At tiny distances ec / r can overflow; the slope is then set to zero, while the energy already
  // returned by coulomb stays.
  if (!std::isfinite(f)) f = 0.0f;
  features_routines::add_gradient(f, iatm, natm, dx, dy, dz, dvx, dvy, dvz);
}

}  // namespace e_coulomb_module
