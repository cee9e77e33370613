// The multiple Gaussian restraint form (form 4) on the first feature: n
// modes (header word 2) with weights p(1..n), means p(n+1..2n) and standard
// deviations p(2n+1..3n); E = -w RT ln P with P the summed mode density.
// Beyond 4 standard deviations a mode's deviation is softened, beyond a
// softened 12 (about 100 standard deviations) the mode is dropped; P is
// floored at 1.0e-37. The value routine leaves P, and per mode its chain
// factor and density, in work(1..2n+1) for the gradient.
#pragma once

#include <cstdint>

namespace memory_model {
struct model;
}

namespace e_gauss_module {

float gauss(float w, const float* feat, int code, int n, const float* p, int np, float* work, int& ierr);
float gauss2(bool deriv, float w, const int* iatm, int natm, const float* p, int np, const float* x, const float* y,
             const float* z, int natm_mdl, memory_model::model& mdl, float* dvx, float* dvy, float* dvz,
             const int32_t* itcsr, int nitcsr, int n, int& ierr);
void dgauss(float w, const float* feat, const int32_t* itcsr, int nitcsr, int n, const int* iatm, int natm,
            const float* p, int np, const float* work, const float* x, const float* y, const float* z, int natm_mdl,
            memory_model::model& mdl, float* dvx, float* dvy, float* dvz, int& ierr);
// dE/dfeature s from what the value routine left in work; false (s not
// written) when P is 0, where the form adds no gradient.
bool gauss_gradient(float w, int n, const float* p, const float* work, float& s);

}  // namespace e_gauss_module
