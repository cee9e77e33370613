// Named global block cmpcsr_common: the main-chain weight tables named in libs.lib,
// read with the per-environment libraries (the fourth is stored only).
#pragma once

#include "exported/include/ftext.h"

struct cmpcsr_common_t {
  kor::fchar<600> mnchf;   // MNCH_LIB
  kor::fchar<600> mnchf1;  // MNCH1_LIB
  kor::fchar<600> mnchf2;  // MNCH2_LIB
  kor::fchar<600> mnchf3;  // MNCH3_LIB
  kor::fchar<600> mnchf4;  // MNCH4_LIB
};

extern cmpcsr_common_t cmpcsr_common;
