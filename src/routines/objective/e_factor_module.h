// The factor restraint form (form 8): E = w p1 x1, linear in the first
// feature value as it is (no difference, no wrapping, no RT).
#pragma once

#include <cstdint>

namespace memory_model {
struct model;
}

namespace e_factor_module {

float e_factor(float w, const float* feat, const float* p, int np);
float e_factor2(bool deriv, float w, const int* iatm, int natm, const float* p, int np, const float* x,
                const float* y, const float* z, int natm_mdl, memory_model::model& mdl, float* dvx, float* dvy,
                float* dvz, const int32_t* itcsr, int nitcsr, int& ierr);
void dfactor(float w, const float* feat, const int32_t* itcsr, int nitcsr, const int* iatm, int natm,
             const float* p, int np, const float* x, const float* y, const float* z, int natm_mdl,
             memory_model::model& mdl, float* dvx, float* dvy, float* dvz, int& ierr);

}  // namespace e_factor_module
