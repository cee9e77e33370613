// The finite checks of an evaluation: the coordinates before it (check_inf_nan)
// and the state gradient after it find a value that is not finite wherever it
// lies (in a whole four of the scan or in the rest), and pass every finite
// value, the extremes among them.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

#include "exported/check_inf_nan.h"
#include "routines/numerics/finite_checks.h"

namespace {

TEST(FiniteChecks, ANonFiniteValueAnywhereIsFound) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const float finite[] = {0.0f, -0.0f, 1.0f, -2.5f, FLT_MAX, -FLT_MAX, FLT_MIN, FLT_TRUE_MIN, -FLT_TRUE_MIN};
  for (int n : {1, 3, 4, 5, 7, 8, 9, 13, 16}) {
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = finite[i % 9];
    EXPECT_TRUE(all_finite(v.data(), n)) << n;
    int ierr = 1;
    finite_checks::check_state_gradient(v.data(), n, "test", ierr);
    EXPECT_EQ(ierr, 0) << n;
    for (int at = 0; at < n; ++at)
      for (float bad : {nan, -nan, inf, -inf}) {
        std::vector<float> w = v;
        w[static_cast<size_t>(at)] = bad;
        EXPECT_FALSE(all_finite(w.data(), n)) << n << " " << at << " " << bad;
        finite_checks::check_state_gradient(w.data(), n, "test", ierr);
        EXPECT_EQ(ierr, 1) << n << " " << at;
        // The same value as an atom's x, y or z.
        const std::vector<float>& x = at % 3 == 0 ? w : v;
        const std::vector<float>& y = at % 3 == 1 ? w : v;
        const std::vector<float>& z = at % 3 == 2 ? w : v;
        check_inf_nan(x.data(), y.data(), z.data(), n, ierr);
        EXPECT_EQ(ierr, 1) << n << " " << at;
        check_inf_nan(v.data(), v.data(), v.data(), n, ierr);
        EXPECT_EQ(ierr, 0) << n;
      }
  }
  int ierr = 1;
  check_inf_nan(nullptr, nullptr, nullptr, 0, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_TRUE(all_finite(nullptr, 0));
}

}  // namespace
