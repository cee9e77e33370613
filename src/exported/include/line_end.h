// The end of a line of text in memory: the first line feed or carriage return.
#pragma once

#include <cstddef>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kor {

// The first line feed or carriage return of p[0..n), or null. Lines are
// short: both bytes are looked for in one pass, 16 at a time.
inline const char* find_line_end(const char* p, size_t n) {
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
  size_t k = 0;
  for (; k + 16 <= n; k += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
    const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)));
    if (mask) return p + k + __builtin_ctz(static_cast<unsigned>(mask));
  }
  for (; k < n; ++k)
    if (p[k] == '\n' || p[k] == '\r') return p + k;
  return nullptr;
#else
  const char* nl = static_cast<const char*>(std::memchr(p, '\n', n));
  size_t lim = nl ? static_cast<size_t>(nl - p) : n;
  const char* cr = static_cast<const char*>(std::memchr(p, '\r', lim));
  return cr ? cr : nl;
#endif
}

}  // namespace kor
