/*
 * Computes a torsion angle from the normals of the two planes that four atoms span. dihedral calls
 * dihedral7, which gathers the coordinates by 1-based atom number for dihedral2, where the angle
 * is worked out; dihedral drops the error flag on the way back.
 */
#include "routines/dihedral_routines.h"

#include <cmath>

#include "routines/algebra_routines.h"

namespace dihedral_routines {

using algebra_routines::scalr2;
using algebra_routines::vectr2;
using algebra_routines::vsize2;

float dihedral2(const float* x4, const float* y4, const float* z4, int& ierr) {
  float u[3] = {x4[0] - x4[1], y4[0] - y4[1], z4[0] - z4[1]};
  float v[3] = {x4[2] - x4[1], y4[2] - y4[1], z4[2] - z4[1]};
  float w[3] = {x4[2] - x4[3], y4[2] - y4[3], z4[2] - z4[3]};
  float a[3], b[3], c[3];
  vectr2(u, v, a);
  vectr2(v, w, b);
  float ab = vsize2(a) * vsize2(b);
  if (ab < 1.0e-4f) {
    ierr = 1;
    return algebra_routines::undefined_real;
  }
  ierr = 0;
  float cs = scalr2(a, b) / ab;
  // Rounding can push the cosine just past 1, where acos would give NaN.
  if (cs > 1.0f) cs = 1.0f;
  if (cs < -1.0f) cs = -1.0f;
  float phi = std::acos(cs);
  vectr2(a, b, c);
  // acos gives only 0..pi; the sign comes from whether a x b points along the middle bond or
  // against it.
  if (scalr2(v, c) < 0.0f) phi = -phi;
  return phi;
}

float dihedral7(const float* x, const float* y, const float* z, int /*natm*/, const int* atoms, int /*n*/,
                int& ierr) {
  float x4[4], y4[4], z4[4];
  for (int i = 0; i < 4; ++i) {
    int a = atoms[i] - 1;
    x4[i] = x[a];
    y4[i] = y[a];
    z4[i] = z[a];
  }
  return dihedral2(x4, y4, z4, ierr);
}

float dihedral(const float* x, const float* y, const float* z, int natm, const int* atoms, int n) {
  int ierr = 0;
  return dihedral7(x, y, z, natm, atoms, n, ierr);
}

}  // namespace dihedral_routines
