// Named global block assess_common: the pair and surface libraries of model
// assessment, named in libs.lib and handed to the run-time layer at start-up,
// and the calibration of the score to them.
#pragma once

#include "exported/include/ftext.h"

struct assess_common_t {
  kor::fchar<600> pairlib;  // PAIR_LIB
  kor::fchar<600> surflib;  // SURF_LIB
  kor::fchar<600> pszlib;   // PSZ_LIB (blank: the score takes the z-score as it is)
};

extern assess_common_t assess_common;
