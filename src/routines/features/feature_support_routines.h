// Geometric helpers of the restraint features.
#pragma once

namespace feature_support_routines {

// The bond angle at atoms(2) between atoms(1) and atoms(3), 0..pi: the
// arc cosine of the guarded cosine (0 when the product of the arm lengths is
// below 1.0e-15, so coincident atoms give pi/2), limited to -1..1.
float angle(const float* x, const float* y, const float* z, int natm, const int* atoms, int n);

}  // namespace feature_support_routines
