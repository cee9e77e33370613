// Named global block dihlib_common: the residue dihedral-class library named in
// libs.lib, read with the per-environment libraries.
#pragma once

#include "exported/include/ftext.h"

struct dihlib_common_t {
  kor::fchar<600> dihfnam;  // RESDIH_LIB
};

extern dihlib_common_t dihlib_common;
