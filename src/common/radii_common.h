// Named global block radii_common: the atom-radii files named in libs.lib, read
// with the per-environment libraries.
#pragma once

#include "exported/include/ftext.h"

struct radii_common_t {
  kor::fchar<600> vdwfnam;    // RADII_LIB
  kor::fchar<600> vdwfnam14;  // RADII14_LIB
};

extern radii_common_t radii_common;
