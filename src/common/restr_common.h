// Named global block restr_common: the numbers of built-in restraint forms
// and features and the physical restraint groups with their names, read at
// start-up from the feature list named by the libs.lib key FEATS_LIB, and
// the largest number of feature values of one restraint.
#pragma once

#include "common/garray.h"

struct restr_common_t {
  int nmthcns = 0;    // built-in restraint forms
  int nfeats = 0;     // built-in features
  int nphycns = 0;    // physical restraint groups
  int maxphycns = 0;  // capacity of csrnam, equal to nphycns
  int maxresf = 0;    // largest number of feature values of a restraint
  kor::garray<kor::chr, 1> csrnam{40};  // group names, 1 .. maxphycns
};

extern restr_common_t restr_common;
