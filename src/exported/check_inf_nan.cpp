#include "exported/check_inf_nan.h"

#include <cmath>

#include "korvanel.h"

void check_inf_nan(const float* x, const float* y, const float* z, int natm, int& ierr) {
  ierr = 0;
  for (int i = 0; i < natm; ++i) {
    if (!std::isfinite(static_cast<double>(x[i])) || !std::isfinite(static_cast<double>(y[i])) ||
        !std::isfinite(static_cast<double>(z[i]))) {
      kor_logerror("check_inf_nan", 9,
                   "Atom %d has out-of-range coordinates (usually infinity).\n"
                   "              The objective function can thus not be calculated.",
                   i + 1);
      ierr = 1;
      return;
    }
  }
}
