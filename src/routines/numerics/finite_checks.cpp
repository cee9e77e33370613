/*
 * Each check clears ierr, tests its input for infinities and NaNs, and on the first one found
 * writes a single message and sets ierr to 1. The clearing wipes an earlier error, so callers must
 * read ierr between checks.
 */
#include "routines/numerics/finite_checks.h"

#include <cmath>

#include "exported/check_inf_nan.h"
#include "common/io_routines.h"

namespace finite_checks {

void check_value(float value, std::string_view routine, int& ierr) {
  ierr = 0;
  if (std::isfinite(value)) return;
  io_routines::wrtmsg(30, routine, {.R = {value}});
  ierr = 1;
}

void check_state_gradient(const float* grad, int n, std::string_view routine, int& ierr) {
  ierr = 0;
  // The loop below runs only when all_finite fails, to find which entry to report; with n <= 0
  // grad is never read.
  if (n <= 0 || all_finite(grad, n)) return;
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(grad[i])) {
      io_routines::wrtmsg(31, routine, {.I = {i + 1}, .R = {grad[i]}});
      ierr = 1;
      return;
    }
}

void check_atom_gradient(const float* dx, const float* dy, const float* dz, const int32_t* inds, int n,
                         std::string_view routine, int& ierr) {
  ierr = 0;
  for (int k = 0; k < n; ++k) {
    // Entry 5 of inds reads dx[4]; a + 1 turns it back into 5 for the message.
    const int a = inds[k] - 1;
    if (std::isfinite(dx[a]) && std::isfinite(dy[a]) && std::isfinite(dz[a])) continue;
    io_routines::wrtmsg(32, routine, {.I = {a + 1}});
    ierr = 1;
    return;
  }
}

void check_setting(float value, std::string_view what, std::string_view routine, int& ierr) {
  ierr = 0;
  if (std::isfinite(value)) return;
  io_routines::wrtmsg(33, routine, {.R = {value}, .S = {what}});
  ierr = 1;
}

void check_scaling_factors(const float* scale, int n, std::string_view routine, int& ierr) {
  ierr = 0;
  // With n <= 0 nothing is read and ierr stays 0.
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(scale[i])) {
      io_routines::wrtmsg(34, routine, {.I = {i + 1}, .R = {scale[i]}});
      ierr = 1;
      return;
    }
}

}  // namespace finite_checks
