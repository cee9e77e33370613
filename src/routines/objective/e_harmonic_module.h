// The Gaussian (harmonic, form 3), lower-bound (form 1) and upper-bound
// (form 2) restraint forms on the first feature of a restraint: parameters
// p1 the mean and p2 > 0 the standard deviation (feature units); with z the
// deviation in standard deviations, E = w RT z^2 / 2 (RT = 0.5900991) on both
// sides of the mean, only below it (lower bound) or only above it (upper
// bound). The deviation of an angular feature is the periodic difference
// (-pi..pi), in the test of the bounds as in the energy, in the value
// routines as in the value-and-gradient routines.
//
// The value-and-gradient routines (ending in 2) take: derivative flag, w,
// the restraint's atoms and their count, its parameters and their count,
// the model's x, y, z, its atom count and the model, the gradient arrays
// (added to), the restraint header and its length, the error flag.
#pragma once

#include <cstdint>

namespace memory_model {
struct model;
}

namespace e_harmonic_module {

inline constexpr float RT = 0.5900991f;

// The energy of a bound of the given side (0 both sides, -1 only below the
// mean, +1 only above it) at deviation d from the mean, with wrt = w RT and
// the standard deviation sd: active is false (and the energy 0) where the
// bound holds; otherwise z := d / sd. Every evaluation of these forms goes
// through these two routines, so that all of them give the same bits.
inline float bound_energy(float wrt, float d, float sd, int side, float& z, bool& active) {
  active = false;
  if ((side < 0 && !(d < 0.0f)) || (side > 0 && !(d > 0.0f))) return 0.0f;
  active = true;
  z = d / sd;
  return wrt * (z * 0.5f * z);
}
// dE/dfeature of an active bound.
inline float bound_gradient(float wrt, float z, float sd) { return wrt * z / sd; }

float harmonic(float w, const float* feat, int code, const float* p, int np, float& z, int& ierr);
float leftharmonic(float w, const float* feat, int code, const float* p, int np, int& ierr);
float rightharmonic(float w, const float* feat, int code, const float* p, int np, int& ierr);

float harmonic2(bool deriv, float w, const int* iatm, int natm, const float* p, int np, const float* x,
                const float* y, const float* z, int natm_mdl, memory_model::model& mdl, float* dvx, float* dvy,
                float* dvz, const int32_t* itcsr, int nitcsr, int& ierr);
float leftharmonic2(bool deriv, float w, const int* iatm, int natm, const float* p, int np, const float* x,
                    const float* y, const float* z, int natm_mdl, memory_model::model& mdl, float* dvx, float* dvy,
                    float* dvz, const int32_t* itcsr, int nitcsr, int& ierr);
float rightharmonic2(bool deriv, float w, const int* iatm, int natm, const float* p, int np, const float* x,
                     const float* y, const float* z, int natm_mdl, memory_model::model& mdl, float* dvx, float* dvy,
                     float* dvz, const int32_t* itcsr, int nitcsr, int& ierr);

// Adds the gradient w RT z / p2 times the first feature's derivatives.
void dharmonic(float w, const float* feat, const int32_t* itcsr, int nitcsr, const int* iatm, int natm,
               const float* p, int np, float zdev, const float* x, const float* y, const float* z, int natm_mdl,
               memory_model::model& mdl, float* dvx, float* dvy, float* dvz, int& ierr);

}  // namespace e_harmonic_module
