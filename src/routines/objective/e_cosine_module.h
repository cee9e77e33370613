// The cosine restraint form (form 7), a periodic restraint on the first
// feature: E = w (|k| - k cos(n x + phi0)), with the periodicity n (header
// word 2), p(1) = phi0 (radians) and p(2) = k of either sign; no RT.
#pragma once

#include <cmath>
#include <cstdint>

namespace memory_model {
struct model;
}

namespace e_cosine_module {

float cosine(float w, const float* feat, int n, const float* p, int np);
float cosine2(bool deriv, float w, const int* iatm, int natm, const float* p, int np, const float* x,
              const float* y, const float* z, int natm_mdl, memory_model::model& mdl, float* dvx, float* dvy,
              float* dvz, const int32_t* itcsr, int nitcsr, int& ierr);
void dcosine(float w, const float* feat, const int32_t* itcsr, int nitcsr, int n, const int* iatm, int natm,
             const float* p, int np, const float* x, const float* y, const float* z, int natm_mdl,
             memory_model::model& mdl, float* dvx, float* dvy, float* dvz, int& ierr);
// dE/dfeature at the feature values feat.
float cosine_gradient(float w, const float* feat, int n, const float* p);
// The form's angle n x + phi0 at the feature values feat.
inline float cosine_angle(const float* feat, int n, const float* p) { return static_cast<float>(n) * feat[0] + p[0]; }
// cosine and cosine_gradient from the sine and cosine of cosine_angle.
inline float cosine_of_angle(float w, int n, const float* p, float sine, float cosine, float& gradient) {
  const float fn = static_cast<float>(n), k = p[1];
  gradient = ((w * k) * fn) * sine;
  return w * (std::fabs(k) - k * cosine);
}
// cosine and cosine_gradient at once (the same bits; the sine and cosine of
// the one angle taken together). Inline: the tables call it restraint by
// restraint.
inline float cosine_and_gradient(float w, const float* feat, int n, const float* p, float& gradient) {
  const float angle = cosine_angle(feat, n, p);
  return cosine_of_angle(w, n, p, std::sin(angle), std::cos(angle), gradient);
}

}  // namespace e_cosine_module
