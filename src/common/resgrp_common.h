// Named global block resgrp_common: the residue-group file named in libs.lib, read
// with the per-environment libraries.
#pragma once

#include "exported/include/ftext.h"

struct resgrp_common_t {
  kor::fchar<600> grpfil;  // RESGRP_LIB
};

extern resgrp_common_t resgrp_common;
