/*
 * Gathers two bond vectors by 1-based atom number, both pointing away from the middle atom, and
 * leaves the angle between them to angle2.
 */
#include "routines/features/feature_support_routines.h"

#include "routines/numerics/algebra_routines.h"

namespace feature_support_routines {

float angle(const float* x, const float* y, const float* z, int /*natm*/, const int* atoms, int /*n*/) {
  int a = atoms[0] - 1, b = atoms[1] - 1, c = atoms[2] - 1;
  float u[3] = {x[a] - x[b], y[a] - y[b], z[a] - z[b]};
  float v[3] = {x[c] - x[b], y[c] - y[b], z[c] - z[b]};
  return algebra_routines::angle2(u, v);
}

}  // namespace feature_support_routines
