// The Lennard-Jones restraint form (form 5) on a distance r:
// E = w ((p1/r)^12 - (p2/r)^6) S(r), with the switching function S between
// r_on and r_off (the energy data's LENNARD_JONES_SWITCH) and its factors
// c, c' (lj_switch_factor, lj_switch_dfactor of the evaluation set-up). The
// value routine leaves (p1/r)^12, (p2/r)^6 and S in work(1..3). A distance
// below 1.0e-15 is taken as 1.0e-15 and the two power terms are held below
// 1.0e30, so that coincident atoms give a large finite energy, never a value
// that is not a number; their gradient is then 0 (no direction).
#pragma once

#include <cstdint>

namespace memory_model {
struct model;
}

namespace e_lennard_module {

float lennard(float w, const float* feat, const float* p, int np, float r_on, float r_off, float c, float* work);
float lennard2(bool deriv, float w, const int* iatm, int natm, const float* p, int np, const float* x,
               const float* y, const float* z, int natm_mdl, memory_model::model& mdl, float r_on, float r_off,
               float c, float cd, float* dvx, float* dvy, float* dvz, const int32_t* itcsr, int nitcsr, int& ierr);
void dlennard(float w, const float* feat, const int32_t* itcsr, int nitcsr, const int* iatm, int natm,
              const float* work, const float* x, const float* y, const float* z, int natm_mdl,
              memory_model::model& mdl, float r_on, float r_off, float cd, float* dvx, float* dvy, float* dvz,
              int& ierr);

}  // namespace e_lennard_module
