// Named global block sstruc_common: the secondary-structure library named in
// libs.lib, read with the per-environment libraries.
#pragma once

#include "exported/include/ftext.h"

struct sstruc_common_t {
  kor::fchar<600> sslib;  // SSTRUC_LIB
};

extern sstruc_common_t sstruc_common;
