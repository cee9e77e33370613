// Named global block lib_common: names of two installation files from
// libs.lib: the feature list (FEATS_LIB) read at start-up and the topology
// sub-model library (MODELS_LIB) read after each topology library.
#pragma once

#include "exported/include/ftext.h"

struct lib_common_t {
  kor::fchar<600> matfnam;  // FEATS_LIB
  kor::fchar<600> korlib;   // MODELS_LIB
};

extern lib_common_t lib_common;
