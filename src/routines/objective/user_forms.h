// The restraint forms of the front end (form codes from 50 on; any code the
// built-in forms do not know reaches these routines, and an unregistered one
// fails with "Functional form %d out of range"): the value from the feature
// values, and the value with its gradient from the coordinates. The
// callback's energy and derivatives are scaled by w.
#pragma once

#include <cstdint>

namespace memory_model {
struct model;
}

namespace user_forms {

float user_form(float w, const float* feat, int ndim, const float* p, int np, const int32_t* itcsr, int nitcsr,
                int& ierr);
float user_form2(bool deriv, int ndim, float w, const int* iatm, int natm, const float* p, int np, const float* x,
                 const float* y, const float* z, int natm_mdl, memory_model::model& mdl, float* dvx, float* dvy,
                 float* dvz, const int32_t* itcsr, int nitcsr, int& ierr);

}  // namespace user_forms
