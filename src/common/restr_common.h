// restr_common: the numbers of built-in restraint forms and features and
// the physical restraint groups with their names, read at start-up from
// the feature list named by the libs.lib key FEATS_LIB, and the largest
// number of feature values of one restraint.
#pragma once

#include "memory/include/garray.h"

namespace restr_common {

inline int nmthcns = 0;    // built-in restraint forms
inline int nfeats = 0;     // built-in features
inline int nphycns = 0;    // physical restraint groups
inline int maxphycns = 0;  // capacity of csrnam, equal to nphycns
inline int maxresf = 0;    // largest number of feature values of a restraint
inline kor::garray<kor::chr, 1> csrnam{40};  // group names, 1 .. maxphycns

}  // namespace restr_common
