// The symmetry term: two copies of a unit kept alike without fixing their
// placement. For every pair of entries i < j of one segment pair of the
// model's symmetry record, the distance d1 of the first copy's atoms
// iatsym1(i), iatsym1(j) is compared with the distance d2 of the second
// copy's atoms iatsym2(i), iatsym2(j):
//   E = w sum wghsym(i) wghsym(j) (d1 - d2)^2
// (single precision, in that loop order). Entries of different segment
// pairs are never compared. The record must be consistent (the evaluation
// set-up checks it).
#pragma once

#include <cstdint>

namespace e_symmetry_module {

// The term's energy; with deriv its gradient is added to dvx, dvy, dvz. w is
// the scale factor of physical type 39: 0.0 returns 0.0 at once. A distance
// below 1e-15 gives its side no gradient.
float e_symmetry(bool deriv, int nseg, const int32_t* isegsym, int natmsym, const int32_t* iatsym1, const float* x,
                 const float* y, const float* z, const int32_t* iatsym2, const float* wghsym, float* dvx, float* dvy,
                 float* dvz, int natm, float w);

}  // namespace e_symmetry_module
