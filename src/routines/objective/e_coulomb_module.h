// The Coulomb restraint form (form 6) on a distance r: the energy of the
// charges p(1), p(2), E = w (c q1 q2 / r) S(r), with the Coulomb factor c
// (coulomb_factor), the switching range r_on..r_off (COULOMB_JONES_SWITCH)
// and its factors s3, s6 of the evaluation set-up. The value routine leaves
// the unswitched energy and S in work(1..2). A distance below 1.0e-15 is
// taken as 1.0e-15 (coincident atoms: a large finite energy, no gradient).
#pragma once

#include <cstdint>

namespace memory_model {
struct model;
}

namespace e_coulomb_module {

float coulomb(float w, const float* feat, const float* p, int np, float r_on, float r_off, float s3, float c,
              float* work);
float coulomb2(bool deriv, float w, const int* iatm, int natm, const float* p, int np, const float* x,
               const float* y, const float* z, int natm_mdl, memory_model::model& mdl, float r_on, float r_off,
               float s3, float c, float s6, float* dvx, float* dvy, float* dvz, const int32_t* itcsr, int nitcsr,
               int& ierr);
void dcoulomb(float w, const float* feat, const int32_t* itcsr, int nitcsr, const int* iatm, int natm,
              const float* work, const float* x, const float* y, const float* z, int natm_mdl,
              memory_model::model& mdl, float r_on, float r_off, float s6, float* dvx, float* dvy, float* dvz,
              int& ierr);

}  // namespace e_coulomb_module
