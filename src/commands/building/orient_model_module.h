// Orientation of a set of atoms on its principal axes of inertia, and the
// symmetric orthonormalisation of a 3x3 rotation matrix.
#pragma once

namespace orient_model_module {

// Moves atoms 1..natm so that their centroid is at the origin and their
// principal axes of inertia (unit masses) lie along x, y and z in order of
// decreasing moment, the frame right-handed. Atoms with an undefined x, y or
// z take no part in the centroid or the tensor and are not moved. rotation
// receives R row by row (row i: axis i in the old frame), translation the
// negated centroid t: every moved point p becomes R (p + t). The centroid
// (message 501), the tensor, the eigenvectors and R go to the run log.
void orient_model(float* x, float* y, float* z, int natm, float* rotation, float* translation);

// Replaces the column-major 3x3 matrix r by (r r^T)^(-1/2) r; a determinant
// farther than 1.0e-4 from 1 is reported first (output and error level,
// no flag).
void orthog(float* r);

}  // namespace orient_model_module
