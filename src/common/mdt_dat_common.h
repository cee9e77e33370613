// Named global block mdt_dat_common: the residue-residue matrix named in libs.lib and
// a setting of the feature-table code that start-up resets to 0.
#pragma once

#include "exported/include/ftext.h"

struct mdt_dat_common_t {
  kor::fchar<600> rrfil;  // RR_MAT
  int sdchngh = 0;  // reset at every start
};

extern mdt_dat_common_t mdt_dat_common;
