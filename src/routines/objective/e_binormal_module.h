// The multiple binormal restraint form (form 9) on two angle features (in
// practice phi and psi of a residue; eight atoms, four per feature): a
// mixture of n bivariate normal densities of angles (header word 2 modes),
// E = -w RT ln P. Parameters (6n): weights p(1..n), means p(n+2i-1),
// p(n+2i), standard deviations p(3n+2i-1), p(3n+2i), correlations p(5n+i).
// Only the sines and cosines of the differences enter, so the form is
// periodic without wrapping. The value routine leaves P and per mode the
// sines, cosines and density in work(1..5n+1) for the gradient.
#pragma once

#include <cstdint>

namespace memory_model {
struct model;
}

namespace e_binormal_module {

float binormal(float w, const float* feat, int n, const float* p, int np, float* work);
float binormal2(bool deriv, float w, const int* iatm, int natm, const float* p, int np, const float* x,
                const float* y, const float* z, int natm_mdl, memory_model::model& mdl, float* dvx, float* dvy,
                float* dvz, const int32_t* itcsr, int nitcsr, int n, int& ierr);
void dbinormal(float w, const float* feat, const int32_t* itcsr, int nitcsr, int n, const int* iatm, int natm,
               const float* p, int np, const float* work, const float* x, const float* y, const float* z,
               int natm_mdl, memory_model::model& mdl, float* dvx, float* dvy, float* dvz, int& ierr);
// dE/dfeature of the two features from what the value routine left in work.
void binormal_gradient(float w, int n, const float* p, const float* work, float& f1, float& f2);

}  // namespace e_binormal_module
