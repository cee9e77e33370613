// Named global block sigma_common: the restraint-width models read at
// start-up from the file named by the libs.lib key KORPRM_LIB, and the work
// vector of their evaluation. Model m (1-based) has nx[m-1] variables and
// the coefficients a[m-1][0 .. na[m-1]-1] (the layout of a(50, 8), the
// model being the column).
#pragma once

#include "exported/include/ftext.h"

inline constexpr int kor_maxamod = 8;  // models (MAXAMOD)
inline constexpr int kor_maxnx = 10;   // variables of a model (MAXNX)
inline constexpr int kor_maxna = 50;   // coefficients of a model (MAXNA)

struct sigma_common_t {
  kor::fchar<600> modfil;  // the width-model file (KORPRM_LIB)
  int nmod = 0;            // models read
  int nx[kor_maxamod] = {};
  int na[kor_maxamod] = {};
  float a[kor_maxamod][kor_maxna] = {};
  float v[kor_maxnx] = {};  // variables of the template being evaluated
};

extern sigma_common_t sigma_common;
