// lib_common: names of two installation files from libs.lib: the feature
// list (FEATS_LIB) read at start-up and the topology sub-model library
// (MODELS_LIB) read after each topology library.
#pragma once

#include "memory/include/ftext.h"

namespace lib_common {

inline kor::fchar<600> matfnam;  // FEATS_LIB
inline kor::fchar<600> korlib;   // MODELS_LIB

}  // namespace lib_common
