/*
 * Entries of the quaternion matrices are written straight from products of the components, and the
 * two transposed variants build the plain matrix in a local buffer and hand it to mtrans. The way
 * back, from a rotation matrix, ends in quat_normalize, which also supplies the identity when the
 * numbers are unusable. Nothing is kept between calls.
 */
#include "routines/numerics/quaternion_routines.h"

#include <cmath>

#include "routines/numerics/algebra_routines.h"

namespace quaternion_routines {

// The diagonal uses |q| = 1, so other lengths give no rotation: a zero q yields -1 on the
// diagonal. For the quarter turn (0, 0, 0.7071, 0.7071), t33, t34 and t44 are about 1, hence m[1]
// = -1, m[3] = 1 and m[8] = 1.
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

void quat_to_invrotmatrix(const float q[4], float p[9]) {
  float m[9];
  quat_to_rotmatrix(q, m);
  algebra_routines::mtrans(m, p, 3, 3, 3, 3, 3, 3);
}

void quat_normalize(float q[4]) {
  float s = 0.0f;
  for (int i = 0; i < 4; ++i) s += q[i] * q[i];
  // The negated comparison catches a sum that is not a number as well as zero. The test is on the
  // squares, so components near 1e20 overflow s and give the identity too.
  if (!(s > 0.0f) || !std::isfinite(s)) {
    q[0] = q[1] = q[2] = 0.0f;
    q[3] = 1.0f;
    return;
  }
  const float f = 1.0f / std::sqrt(s);
  for (int i = 0; i < 4; ++i) q[i] = q[i] * f;
}

void quat_to_w_matrix(const float q[4], float w[16]) {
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

void rotmatrix_to_quat(const float p[9], float q[4]) {
  // Element (i, j) of p, 1-based.
  auto e = [p](int i, int j) { return p[(i - 1) + 3 * (j - 1)]; };
  const float t = (e(1, 1) + e(2, 2)) + e(3, 3);
  // The largest of the four squared components comes from the diagonal;
  // the others follow from it without cancellation.
  if (t >= e(1, 1) && t >= e(2, 2) && t >= e(3, 3)) {
    const float r = std::sqrt(1.0f + t) * 2.0f;  // 4 q4
    q[3] = 0.25f * r;
    q[0] = (e(3, 2) - e(2, 3)) / r;
    q[1] = (e(1, 3) - e(3, 1)) / r;
    q[2] = (e(2, 1) - e(1, 2)) / r;
  } else if (e(1, 1) >= e(2, 2) && e(1, 1) >= e(3, 3)) {
    const float r = std::sqrt(((1.0f + e(1, 1)) - e(2, 2)) - e(3, 3)) * 2.0f;  // 4 q1
    q[0] = 0.25f * r;
    q[1] = (e(1, 2) + e(2, 1)) / r;
    q[2] = (e(1, 3) + e(3, 1)) / r;
    q[3] = (e(3, 2) - e(2, 3)) / r;
  } else if (e(2, 2) >= e(3, 3)) {
    const float r = std::sqrt(((1.0f + e(2, 2)) - e(1, 1)) - e(3, 3)) * 2.0f;  // 4 q2
    q[0] = (e(1, 2) + e(2, 1)) / r;
    q[1] = 0.25f * r;
    q[2] = (e(2, 3) + e(3, 2)) / r;
    q[3] = (e(1, 3) - e(3, 1)) / r;
  } else {
    const float r = std::sqrt(((1.0f + e(3, 3)) - e(1, 1)) - e(2, 2)) * 2.0f;  // 4 q3
    q[0] = (e(1, 3) + e(3, 1)) / r;
    q[1] = (e(2, 3) + e(3, 2)) / r;
    q[2] = 0.25f * r;
    q[3] = (e(2, 1) - e(1, 2)) / r;
  }
  // q and -q describe the same rotation; the flip settles on one of them before rounding errors in
  // the length are removed.
  if (q[3] < 0.0f)
    for (int i = 0; i < 4; ++i) q[i] = -q[i];
  quat_normalize(q);
}

void quat_multiply(const float a[4], const float b[4], float c[4]) {
  // All four results are formed before c is written, since c may share storage with a factor.
  const float r0 = ((a[3] * b[0] + b[3] * a[0]) + a[1] * b[2]) - a[2] * b[1];
  const float r1 = ((a[3] * b[1] + b[3] * a[1]) + a[2] * b[0]) - a[0] * b[2];
  const float r2 = ((a[3] * b[2] + b[3] * a[2]) + a[0] * b[1]) - a[1] * b[0];
  const float r3 = a[3] * b[3] - ((a[0] * b[0] + a[1] * b[1]) + a[2] * b[2]);
  c[0] = r0;
  c[1] = r1;
  c[2] = r2;
  c[3] = r3;
}

}  // namespace quaternion_routines
