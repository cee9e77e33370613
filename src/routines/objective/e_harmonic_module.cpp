/*
 * Evaluates the harmonic, lower-bound and upper-bound restraints, with one shared path that
 * differs only in the side argument. The plain routines score a feature value the caller already
 * has; those ending in 2 compute the feature first through eval2 and, on request, add the gradient
 * through dharmonic. The scaled deviation found with the energy is handed on to the gradient, so
 * both rest on the same number.
 */
#include "routines/objective/e_harmonic_module.h"

#include "routines/features/features_routines.h"

namespace e_harmonic_module {

namespace {

// side: 0 both sides, -1 only below the mean, +1 only above it. Returns the
// energy and the scaled deviation; active is false when the bound holds.
inline float bounded(float w, float x1, int code, const float* p, int side, float& z, bool& active, int& ierr) {
  float d = 0.0f;
  features_routines::deltaf(x1, p[0], code, d, ierr);
  // Cleared before the error return, so a failed deviation never leads to a gradient. z is left
  // unwritten both then and when the bound holds.
  active = false;
  if (ierr != 0) return 0.0f;
  return bound_energy(w * RT, d, p[1], side, z, active);
}

float eval2(int side, bool deriv, float w, const int* iatm, int natm, const float* p, int np, const float* x,
            const float* y, const float* z, int natm_mdl, memory_model::model& mdl, float* dvx, float* dvy,
            float* dvz, const int32_t* itcsr, int nitcsr, int& ierr) {
  ierr = 0;
  features_routines::value_work fw(itcsr[6]);
  float* feat = fw.v;
  features_routines::feature(x, y, z, natm_mdl, mdl, iatm, natm, feat, itcsr, nitcsr, ierr);
  // On a failed feature the energy is 0 and the gradient arrays are untouched.
  if (ierr != 0) return 0.0f;
  float zdev = 0.0f;
  bool active = false;
  float e = bounded(w, feat[0], itcsr[2], p, side, zdev, active, ierr);
  // zdev holds a deviation only when active is set, and a bound that holds has no gradient to add.
  if (ierr == 0 && deriv && active)
    dharmonic(w, feat, itcsr, nitcsr, iatm, natm, p, np, zdev, x, y, z, natm_mdl, mdl, dvx, dvy, dvz, ierr);
  return e;
}

}  // namespace

// Side 0 is active at every deviation, so z is set whenever ierr comes back 0.
float harmonic(float w, const float* feat, int code, const float* p, int /*np*/, float& z, int& ierr) {
  bool active;
  return bounded(w, feat[0], code, p, 0, z, active, ierr);
}

// With mean 3.5 and deviation 0.1, a distance of 3.3 gives z = -2 and E = 1.18 w, while 3.7 gives
// 0.
float leftharmonic(float w, const float* feat, int code, const float* p, int /*np*/, int& ierr) {
  float z;
  bool active;
  return bounded(w, feat[0], code, p, -1, z, active, ierr);
}

// The mirror case: a feature exactly at the mean still costs nothing.
float rightharmonic(float w, const float* feat, int code, const float* p, int /*np*/, int& ierr) {
  float z;
  bool active;
  return bounded(w, feat[0], code, p, +1, z, active, ierr);
}

float harmonic2(bool deriv, float w, const int* iatm, int natm, const float* p, int np, const float* x,
                const float* y, const float* z, int natm_mdl, memory_model::model& mdl, float* dvx, float* dvy,
                float* dvz, const int32_t* itcsr, int nitcsr, int& ierr) {
  return eval2(0, deriv, w, iatm, natm, p, np, x, y, z, natm_mdl, mdl, dvx, dvy, dvz, itcsr, nitcsr, ierr);
}

float leftharmonic2(bool deriv, float w, const int* iatm, int natm, const float* p, int np, const float* x,
                    const float* y, const float* z, int natm_mdl, memory_model::model& mdl, float* dvx, float* dvy,
                    float* dvz, const int32_t* itcsr, int nitcsr, int& ierr) {
  return eval2(-1, deriv, w, iatm, natm, p, np, x, y, z, natm_mdl, mdl, dvx, dvy, dvz, itcsr, nitcsr, ierr);
}

float rightharmonic2(bool deriv, float w, const int* iatm, int natm, const float* p, int np, const float* x,
                     const float* y, const float* z, int natm_mdl, memory_model::model& mdl, float* dvx, float* dvy,
                     float* dvz, const int32_t* itcsr, int nitcsr, int& ierr) {
  return eval2(+1, deriv, w, iatm, natm, p, np, x, y, z, natm_mdl, mdl, dvx, dvy, dvz, itcsr, nitcsr, ierr);
}

// Applies the chain rule to a zdev already computed for the same feat and p. It does not test the
// side itself, so call it only for a broken bound.
void dharmonic(float w, const float* feat, const int32_t* itcsr, int nitcsr, const int* iatm, int natm,
               const float* p, int /*np*/, float zdev, const float* x, const float* y, const float* z, int natm_mdl,
               memory_model::model& mdl, float* dvx, float* dvy, float* dvz, int& ierr) {
  ierr = 0;
  features_routines::deriv_work dw(natm);
  float *dx = dw.dx, *dy = dw.dy, *dz = dw.dz;
  features_routines::featder(x, y, z, natm_mdl, mdl, iatm, natm, feat, dx, dy, dz, itcsr, nitcsr, ierr);
  // Returning before add_gradient keeps a failed derivative out of the caller's sums.
  if (ierr != 0) return;
  // For w = 1, z = 2 and a standard deviation of 0.1 this is 0.59 * 2 / 0.1 = 11.8 per feature
  // unit.
  float f = bound_gradient(w * RT, zdev, p[1]);
  features_routines::add_gradient(f, iatm, natm, dx, dy, dz, dvx, dvy, dvz);
}

}  // namespace e_harmonic_module
