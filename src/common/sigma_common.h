// sigma_common: the restraint-width models read at start-up from the file
// named by the libs.lib key KORPRM_LIB, and the work vector of their
// evaluation. Model m (1-based) has nx[m-1] variables and the coefficients
// a[m-1][0 .. na[m-1]-1] (the layout of a(50, 8) with the model as column).
#pragma once

#include "memory/include/ftext.h"

namespace sigma_common {

inline constexpr int kMaxModels = 8;        // MAXAMOD
inline constexpr int kMaxVariables = 10;    // MAXNX
inline constexpr int kMaxCoefficients = 50; // MAXNA

inline kor::fchar<600> modfil;  // KORPRM_LIB
inline int nmod = 0;
inline int nx[kMaxModels] = {};
inline int na[kMaxModels] = {};
inline float a[kMaxModels][kMaxCoefficients] = {};
inline float v[kMaxVariables] = {};

}  // namespace sigma_common
