// Disulfide bridges of a structure: the pairs of positions whose bridge
// atoms (the SG atoms of cysteines) lie closer than a cut-off. Every caller
// in the library passes bridge_cutoff.
#pragma once

#include <cstdint>

#include "common/garray.h"

namespace disulfide_routines {

// The distance below which two SG atoms make a disulfide bridge, the one
// criterion of every disulfide search.
inline constexpr float bridge_cutoff = 2.5f;

// Pairs (i, j), i < j, of positions 1..n whose atoms isg[i-1] and isg[j-1]
// (0 or less: none) are closer than cutoff (strictly), ordered by i, then j,
// into iss(1..2, 1..nss). iss grows (keeping the pairs) to the larger of
// nss and twice maxss, at least 64. An atom index above natm is message 299
// and ierr 1; the pairs found before stay.
void fndss(kor::garray<int32_t, 2>& iss, int& maxss, int& nss, int n, int natm, const int32_t* isg, const float* x,
           const float* y, const float* z, float cutoff, int& ierr);

}  // namespace disulfide_routines
