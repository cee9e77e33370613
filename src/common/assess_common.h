// Named global block assess_common: the pair and surface libraries of model
// assessment, named in libs.lib and handed to the run-time layer at start-up.
#pragma once

#include "exported/include/ftext.h"

struct assess_common_t {
  kor::fchar<600> pairlib;  // PAIR_LIB
  kor::fchar<600> surflib;  // SURF_LIB
};

extern assess_common_t assess_common;
