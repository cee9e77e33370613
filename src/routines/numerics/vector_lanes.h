// Lanes of single- and double-precision numbers as the compiler's vector
// types, for kernels that one template compiles at two widths: the
// baseline (SSE2: four floats, two doubles) for every processor and twice
// that width in a routine that carries the avx2 target attribute. The
// vector operators work lane by lane, each lane the IEEE operation of the
// scalar code (nothing is fused: the build never contracts), so a kernel
// gives the same bits at either width. The square root and the sign mask
// go through the instruction of the width.
//
// GCC inlines no routine of another target into a routine, so these
// helpers and the kernels built on them are templates marked always_inline
// and take no vector by value: they become part of the entry that calls
// them, where the instructions of the width are chosen.
#pragma once

// (x86 with GCC: the builtins are those of its SSE2 and AVX headers,
// which declare the AVX ones.)
#include <immintrin.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

namespace vector_lanes {

// W single-precision lanes (W = 4 or 8; 2 for the results of two double
// lanes, as dihedral_routines::acos_single converts them) and their masks.
template <int W>
struct f32 {
  typedef float v __attribute__((vector_size(4 * W)));
  typedef int32_t mask __attribute__((vector_size(4 * W)));
};
// W double-precision lanes (W = 2 or 4) and their masks.
template <int W>
struct f64 {
  typedef double v __attribute__((vector_size(8 * W)));
  typedef int64_t mask __attribute__((vector_size(8 * W)));
};

// (The builtins of the wider vectors stand in routines of the default
// target until they are inlined into an AVX2 entry, where they are
// expanded: GCC's note on passing 32-byte vectors concerns no call made.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
template <int W>
[[gnu::always_inline]] inline void sqrt_of(const typename f32<W>::v& x, typename f32<W>::v& out) {
  if constexpr (W == 8)
    out = __builtin_ia32_sqrtps256(x);
  else
    out = __builtin_ia32_sqrtps(x);
}
template <int W>
[[gnu::always_inline]] inline void sqrt_of(const typename f64<W>::v& x, typename f64<W>::v& out) {
  if constexpr (W == 4)
    out = __builtin_ia32_sqrtpd256(x);
  else
    out = __builtin_ia32_sqrtpd(x);
}
// Bit k: lane k of the mask m is set.
template <int W>
[[gnu::always_inline]] inline int bits_of(const typename f32<W>::mask& m) {
  using v = typename f32<W>::v;
  if constexpr (W == 8)
    return __builtin_ia32_movmskps256((v)(m));
  else
    return __builtin_ia32_movmskps((v)(m));
}
template <int W>
[[gnu::always_inline]] inline int bits_of(const typename f64<W>::mask& m) {
  using v = typename f64<W>::v;
  if constexpr (W == 4)
    return __builtin_ia32_movmskpd256((v)(m));
  else
    return __builtin_ia32_movmskpd((v)(m));
}
// out[k] := q[i[k]].
template <int W>
[[gnu::always_inline]] inline void gather(const float* q, const int* i, typename f32<W>::v& out) {
  using v = typename f32<W>::v;
  if constexpr (W == 8)
    out = v{q[i[0]], q[i[1]], q[i[2]], q[i[3]], q[i[4]], q[i[5]], q[i[6]], q[i[7]]};
  else
    out = v{q[i[0]], q[i[1]], q[i[2]], q[i[3]]};
}
// out[k] := q[i[k]], in double precision.
template <int W>
[[gnu::always_inline]] inline void gather(const float* q, const int* i, typename f64<W>::v& out) {
  using v = typename f64<W>::v;
  if constexpr (W == 4)
    out = v{q[i[0]], q[i[1]], q[i[2]], q[i[3]]};
  else
    out = v{q[i[0]], q[i[1]]};
}
// x, y and z of W atoms from coordinates of four floats an atom (x, y, z
// and a fourth not read): atom k at P + 4 (a[k stride] - base). Each atom's
// four floats in one load, then transposed (four atoms at a time, within
// each half of the eight lanes).
template <int W>
[[gnu::always_inline]] inline void atoms_of(const float* P, const int32_t* a, int stride, int base,
                                            typename f32<W>::v& x, typename f32<W>::v& y, typename f32<W>::v& z) {
  using v = typename f32<W>::v;
  using v4 = typename f32<4>::v;
  v row[4];
  for (int k = 0; k < 4; ++k) {
    v4 lo;
    std::memcpy(&lo, P + 4 * (a[k * stride] - base), sizeof lo);
    if constexpr (W == 8) {
      v4 hi;
      std::memcpy(&hi, P + 4 * (a[(k + 4) * stride] - base), sizeof hi);
      row[k] = __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
    } else {
      row[k] = lo;
    }
  }
  if constexpr (W == 8) {
    const v t0 = __builtin_shufflevector(row[0], row[1], 0, 8, 1, 9, 4, 12, 5, 13);
    const v t1 = __builtin_shufflevector(row[0], row[1], 2, 10, 3, 11, 6, 14, 7, 15);
    const v t2 = __builtin_shufflevector(row[2], row[3], 0, 8, 1, 9, 4, 12, 5, 13);
    const v t3 = __builtin_shufflevector(row[2], row[3], 2, 10, 3, 11, 6, 14, 7, 15);
    x = __builtin_shufflevector(t0, t2, 0, 1, 8, 9, 4, 5, 12, 13);
    y = __builtin_shufflevector(t0, t2, 2, 3, 10, 11, 6, 7, 14, 15);
    z = __builtin_shufflevector(t1, t3, 0, 1, 8, 9, 4, 5, 12, 13);
  } else {
    const v t0 = __builtin_shufflevector(row[0], row[1], 0, 4, 1, 5);
    const v t1 = __builtin_shufflevector(row[0], row[1], 2, 6, 3, 7);
    const v t2 = __builtin_shufflevector(row[2], row[3], 0, 4, 1, 5);
    const v t3 = __builtin_shufflevector(row[2], row[3], 2, 6, 3, 7);
    x = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    y = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    z = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
  }
}
// The lanes of v picked by the bits of m (bit k: lane k, k < W) stored at
// out[0..) in lane order, W values stored in all (those past the picked
// undefined); returns how many were picked. Eight lanes: one permutation
// by a table of the picked lanes' places (three bits each, the count above
// them).
template <int W>
[[gnu::always_inline]] inline int compress_store(const typename f32<W>::mask& v, unsigned m, int32_t* out) {
  if constexpr (W == 8) {
    using vi = typename f32<8>::mask;
    static constexpr auto places = [] {
      std::array<uint32_t, 256> t{};
      for (unsigned b = 0; b < 256; ++b) {
        uint32_t n = 0;
        for (uint32_t k = 0; k < 8; ++k)
          if ((b >> k) & 1u) t[b] |= k << (3 * n++);
        t[b] |= n << 24;
      }
      return t;
    }();
    const uint32_t t = places[m & 255u];
    const vi idx = ((vi{} + static_cast<int32_t>(t)) >> vi{0, 3, 6, 9, 12, 15, 18, 21}) & 7;
    const vi picked = (vi)__builtin_ia32_permvarsi256(v, idx);
    std::memcpy(out, &picked, sizeof picked);
    return static_cast<int>(t >> 24);
  } else {
    int n = 0;
    for (int k = 0; k < W; ++k) {
      out[n] = v[k];
      n += static_cast<int>((m >> k) & 1u);
    }
    return n;
  }
}
#pragma GCC diagnostic pop

// out := m ? a : b lane by lane (m from a comparison).
template <class V, class M>
[[gnu::always_inline]] inline void select(const M& m, const V& a, const V& b, V& out) {
  out = (V)((m & (M)(a)) | (~m & (M)(b)));
}
// |x| lane by lane (the sign bit cleared).
template <class V, class M>
[[gnu::always_inline]] inline void magnitude(const V& x, V& out) {
  using lane = std::remove_cvref_t<decltype(std::declval<M>()[0])>;
  out = (V)((M)(x) & std::numeric_limits<lane>::max());
}
template <class V, class T>
[[gnu::always_inline]] inline void load(const T* p, V& out) {
  std::memcpy(&out, p, sizeof out);
}
template <class V, class T>
[[gnu::always_inline]] inline void store(T* p, const V& x) {
  std::memcpy(p, &x, sizeof x);
}

}  // namespace vector_lanes
