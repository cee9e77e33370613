/*
 * Converts quaternions, stored with the scalar part last in q[3], into column-major 3 x 3 rotation
 * and 4 x 4 product matrices. The conversions do not normalize, so quat_normalize comes first when
 * q may have drifted from unit length.
 */
#include "routines/quaternion_routines.h"

#include <cmath>

#include "routines/algebra_routines.h"

namespace quaternion_routines {

// The diagonal formula holds only for unit q. With q = (0, 0, 0.7071, 0.7071), t33, t34 and t44
// are 1, so column 1 is (0, -1, 0): x turns to -y.
void quat_to_rotmatrix(const float q[4], float m[9]) {
  const float t11 = (q[0] * 2.0f) * q[0], t12 = (q[1] * 2.0f) * q[0], t13 = (q[2] * 2.0f) * q[0],
              t14 = (q[3] * 2.0f) * q[0], t22 = (q[1] * 2.0f) * q[1], t23 = (q[2] * 2.0f) * q[1],
              t24 = (q[3] * 2.0f) * q[1], t33 = (q[2] * 2.0f) * q[2], t34 = (q[3] * 2.0f) * q[2],
              t44 = (q[3] * 2.0f) * q[3];
  // Column 1, 2, 3.
  m[0] = (t11 + t44) - 1.0f;
  m[1] = t12 - t34;
  m[2] = t13 + t24;
  m[3] = t12 + t34;
  m[4] = (t22 + t44) - 1.0f;
  m[5] = t23 - t14;
  m[6] = t13 - t24;
  m[7] = t23 + t14;
  m[8] = (t33 + t44) - 1.0f;
}

// Relies on a rotation's transpose being its inverse, which needs unit q.
void quat_to_invrotmatrix(const float q[4], float p[9]) {
  float m[9];
  quat_to_rotmatrix(q, m);
  algebra_routines::mtrans(m, p, 3, 3, 3, 3, 3, 3);
}

void quat_normalize(float q[4]) {
  float s = 0.0f;
  for (int i = 0; i < 4; ++i) s += q[i] * q[i];
  // A zero, overflowing or not-a-number sum yields the identity rotation.
  if (!(s > 0.0f) || !std::isfinite(s)) {
    q[0] = q[1] = q[2] = 0.0f;
    q[3] = 1.0f;
    return;
  }
  const float f = 1.0f / std::sqrt(s);
  for (int i = 0; i < 4; ++i) q[i] = q[i] * f;
}

void quat_to_w_matrix(const float q[4], float w[16]) {
  // The rows are mutually orthogonal, each of length |q|.
  const float rows[4][4] = {{q[3], q[2], -q[1], -q[0]},
                            {-q[2], q[3], q[0], -q[1]},
                            {q[1], -q[0], q[3], -q[2]},
                            {q[0], q[1], q[2], q[3]}};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) w[i + 4 * j] = rows[i][j];
}

void quat_to_trans_w_matrix(const float q[4], float v[16]) {
  float w[16];
  quat_to_w_matrix(q, w);
  algebra_routines::mtrans(w, v, 4, 4, 4, 4, 4, 4);
}

}  // namespace quaternion_routines
