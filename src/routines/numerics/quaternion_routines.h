// Unit quaternions q = (q1, q2, q3, q4), q4 the scalar part, the identity
// (0, 0, 0, 1), and the matrices made from them. Matrices are column-major:
// element (i, j) of an n x n matrix is m[(i-1) + n*(j-1)].
//
// M(q) (quat_to_rotmatrix) turns a model-frame vector into a body's frame;
// its transpose (quat_to_invrotmatrix) is the usual rotation matrix of q and
// places body-frame positions in the model frame.
#pragma once

namespace quaternion_routines {

// M(q) from the products t_ij = (2 q_j) q_i; q is not normalised first.
void quat_to_rotmatrix(const float q[4], float m[9]);
// M(q) transposed.
void quat_to_invrotmatrix(const float q[4], float p[9]);
// q / |q|. A quaternion of zero length (or one whose length is not a finite
// number) becomes the identity.
void quat_normalize(float q[4]);
// W(q), rows (q4, q3, -q2, -q1), (-q3, q4, q1, -q2), (q2, -q1, q4, -q3),
// (q1, q2, q3, q4).
void quat_to_w_matrix(const float q[4], float w[16]);
// W(q) transposed.
void quat_to_trans_w_matrix(const float q[4], float v[16]);
// The unit quaternion q whose placement matrix M(q)^T (quat_to_invrotmatrix)
// is the rotation p (column-major, orthonormal, determinant +1); q4 >= 0.
void rotmatrix_to_quat(const float p[9], float q[4]);
// c := a b, the product of the rotations (b applied first: the placement
// matrix of c is that of a times that of b). c may be a or b.
void quat_multiply(const float a[4], const float b[4], float c[4]);

}  // namespace quaternion_routines
