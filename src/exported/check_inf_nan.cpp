#include "exported/check_inf_nan.h"

#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "korvanel.h"

bool all_finite(const float* v, int n) {
  int i = 0;
#if defined(__SSE2__)
  // A number that is not finite has every bit of its exponent set: four at
  // a time, the lanes that have are gathered in one mask.
  const __m128i exponent = _mm_set1_epi32(0x7f800000);
  __m128i bad = _mm_setzero_si128();
  for (; i + 4 <= n; i += 4) {
    const __m128i e = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i)), exponent);
    bad = _mm_or_si128(bad, _mm_cmpeq_epi32(e, exponent));
  }
  if (_mm_movemask_epi8(bad) != 0) return false;
#endif
  for (; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

void check_inf_nan(const float* x, const float* y, const float* z, int natm, int& ierr) {
  ierr = 0;
  // The atom-by-atom search below only where some coordinate is not finite.
  if (natm <= 0 || (all_finite(x, natm) && all_finite(y, natm) && all_finite(z, natm))) return;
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
