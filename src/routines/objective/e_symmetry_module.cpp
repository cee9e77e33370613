/*
 * Sums the weighted squared differences between matching distances in two copies, pair by pair
 * within each segment, and optionally adds the gradient on all four atoms of a pair. The work
 * grows with the square of a segment's length.
 */
#include "routines/objective/e_symmetry_module.h"

#include <cmath>

#include "routines/numerics/algebra_routines.h"

namespace e_symmetry_module {

float e_symmetry(bool deriv, int nseg, const int32_t* isegsym, int natmsym, const int32_t* iatsym1, const float* x,
                 const float* y, const float* z, const int32_t* iatsym2, const float* wghsym, float* dvx, float* dvy,
                 float* dvz, int /*natm*/, float w) {
  float e = 0.0f;
  if (w == 0.0f) return 0.0f;
  for (int k = 1; k <= nseg; ++k) {
    int first = isegsym[k - 1];
    // A segment ends just before the next one starts, the last at natmsym: starts 1 and 5 with
    // natmsym = 9 give entries 1 to 4 and 5 to 9.
    int last = k == nseg ? natmsym : isegsym[k] - 1;
    for (int i = first; i <= last - 1; ++i) {
      int a1 = iatsym1[i - 1] - 1, b1 = iatsym2[i - 1] - 1;
      for (int j = i + 1; j <= last; ++j) {
        int a2 = iatsym1[j - 1] - 1, b2 = iatsym2[j - 1] - 1;
        float dx1 = x[a1] - x[a2], dy1 = y[a1] - y[a2], dz1 = z[a1] - z[a2];
        float d1 = std::sqrt(dx1 * dx1 + dy1 * dy1 + dz1 * dz1);
        float dx2 = x[b1] - x[b2], dy2 = y[b1] - y[b2], dz2 = z[b1] - z[b2];
        float d2 = std::sqrt(dx2 * dx2 + dy2 * dy2 + dz2 * dz2);
        float delta = d1 - d2;
        float u = wghsym[i - 1] * wghsym[j - 1] * delta;
        e = e + u * delta * w;
        if (!deriv) continue;
        float g = 2.0f * u;
        float t1 = w * algebra_routines::divide2(g, d1);
        // The second copy gets the opposite sign. With unit weights, d1 = 5 and d2 = 4, t1 = 0.4
        // and t2 = -0.5.
        float t2 = -(w * algebra_routines::divide2(g, d2));
        dvx[a1] += t1 * dx1, dvy[a1] += t1 * dy1, dvz[a1] += t1 * dz1;
        dvx[a2] -= t1 * dx1, dvy[a2] -= t1 * dy1, dvz[a2] -= t1 * dz1;
        dvx[b1] += t2 * dx2, dvy[b1] += t2 * dy2, dvz[b1] += t2 * dz2;
        dvx[b2] -= t2 * dx2, dvy[b2] -= t2 * dy2, dvz[b2] -= t2 * dz2;
      }
    }
  }
  return e;
}

}  // namespace e_symmetry_module
