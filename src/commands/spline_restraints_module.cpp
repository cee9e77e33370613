// Cubic-spline restraints.
#include "commands/spline_restraints_module.h"

#include <algorithm>

#include "routines/io_routines.h"

namespace spline_restraints_module {

// Walks the features of a form 10 header and stops at the first bad grid, so only that one is
// reported.
void chk_spline_grid(const int32_t* header, const float* params, int irsr, std::string_view routine, int& ierr) {
  ierr = 0;
  if (header[0] != 10) return;
  const int nd = std::max(header[6], 1);
  for (int k = 1; k <= nd; ++k) {
    // Feature 2 has its count in header[7] and its spacing in params[9].
    const int n = k == 1 ? header[1] : header[3 * k + 1];
    const float step = params[6 * (k - 1) + 3];
    // The negated test also rejects a NaN spacing.
    if (n < 2 || !(step > 0.0f)) {
      io_routines::wrtmsg(856, routine, {.I = {irsr, k, n}, .R = {step}});
      ierr = 1;
      return;
    }
  }
}

}  // namespace spline_restraints_module
