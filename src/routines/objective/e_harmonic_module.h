// The Gaussian (harmonic, form 3), lower-bound (form 1) and upper-bound
// (form 2) restraint forms on the first feature of a restraint: parameters
// p1 the mean and p2 > 0 the standard deviation (feature units); with z the
// deviation in standard deviations, E = w RT z^2 / 2 (RT = 0.5900991) on both
// sides of the mean, only below it (lower bound) or only above it (upper
// bound). The deviation of an angular feature is the periodic difference
// (-pi..pi), in the test of the bounds as in the energy, in the value
// routines as in the value-and-gradient routines.
//
// The value-and-gradient routines (ending in 2) take: derivative flag, w,
// the restraint's atoms and their count, its parameters and their count,
// the model's x, y, z, its atom count and the model, the gradient arrays
// (added to), the restraint header and its length, the error flag.
#pragma once

#include <atomic>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>

#include "routines/numerics/vector_lanes.h"
#endif
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(KOR_NO_CLONES)
#include <immintrin.h>
// Eight lanes where the processor has AVX2: the kernels below are compiled
// for it alone and run only where has_eight_lanes() holds.
#define KOR_EIGHT_LANES 1
#endif

namespace memory_model {
struct model;
}

namespace e_harmonic_module {

inline constexpr float RT = 0.5900991f;

// The energy of a bound of the given side (0 both sides, -1 only below the
// mean, +1 only above it) at deviation d from the mean, with wrt = w RT and
// the standard deviation sd: active is false (and the energy 0) where the
// bound holds; otherwise z := d / sd. Every evaluation of these forms goes
// through these two routines, so that all of them give the same bits.
inline float bound_energy(float wrt, float d, float sd, int side, float& z, bool& active) {
  active = false;
  if ((side < 0 && !(d < 0.0f)) || (side > 0 && !(d > 0.0f))) return 0.0f;
  active = true;
  z = d / sd;
  return wrt * (z * 0.5f * z);
}
// dE/dfeature of an active bound.
inline float bound_gradient(float wrt, float z, float sd) { return wrt * z / sd; }

// Set: the evaluations take the four-lane (and two-double) kernels even
// where the processor has eight lanes, so that both can be compared on one
// machine (the results are the same bits either way).
inline std::atomic<bool> four_lanes_only{false};
inline void keep_to_four_lanes(bool on) { four_lanes_only.store(on, std::memory_order_relaxed); }

#if defined(__SSE2__)
// A bound of the given side on four distances at once, one lane each: the
// distance from atom a to atom b (features_routines::pair_distance), the
// energy (bound_energy) and, with D, the gradient factor times the first
// atom's derivatives (bound_gradient times
// features_routines::pair_distance_derivatives: 0 at a distance below
// 1.0e-15; the second atom's are these negated). Each lane does the scalar
// operations one for one (the same IEEE single-precision operations in the
// same order, none fused), so every lane gives the scalar bits. The lanes
// of on clear are left out as if their bound held (energy 0, inactive).
// The lanes' arithmetic of distance_bounds_by_four and _by_eight, one
// template for both widths (vector_lanes: always inlined into the entry
// of its width, no vector taken by value).
template <int W>
struct distance_bounds_lanes {
  typename vector_lanes::f32<W>::v energy;  // 0 in the lanes whose bound holds
  int active;                               // bit k: lane k's bound is broken
  typename vector_lanes::f32<W>::v gx, gy, gz;  // with D and a lane active: the first atom's gradient
};
template <int W, int side, bool D>
[[gnu::always_inline]] inline void distance_bounds_of(
    const typename vector_lanes::f32<W>::v& xa, const typename vector_lanes::f32<W>::v& ya,
    const typename vector_lanes::f32<W>::v& za, const typename vector_lanes::f32<W>::v& xb,
    const typename vector_lanes::f32<W>::v& yb, const typename vector_lanes::f32<W>::v& zb,
    const typename vector_lanes::f32<W>::v& mean, const typename vector_lanes::f32<W>::v& sd,
    const typename vector_lanes::f32<W>::v& wrt, const typename vector_lanes::f32<W>::mask& on_given,
    distance_bounds_lanes<W>& out) {
  using vf = typename vector_lanes::f32<W>::v;
  using vi = typename vector_lanes::f32<W>::mask;
  const vf zero = vf{}, half = zero + 0.5f, tiny = zero + 1.0e-15f;
  out.energy = zero;
  out.active = 0;
  out.gx = out.gy = out.gz = zero;
  const vf dx = xb - xa, dy = yb - ya, dz = zb - za;
  vf v;
  vector_lanes::sqrt_of<W>((dx * dx + dy * dy) + dz * dz, v);
  const vf d = v - mean;
  vi on = on_given;
  if constexpr (side < 0)
    on = on & (d < zero);
  else if constexpr (side > 0)
    on = on & (d > zero);
  out.active = vector_lanes::bits_of<W>(on);
  if (out.active == 0) return;
  const vf z = d / sd;
  out.energy = (vf)((vi)(wrt * ((z * half) * z)) & on);
  if constexpr (D) {
    const vf f = (wrt * z) / sd;
    vf size;
    vector_lanes::magnitude<vf, vi>(v, size);
    const vi apart = size >= tiny;
    out.gx = f * (vf)((vi)((xa - xb) / v) & apart);
    out.gy = f * (vf)((vi)((ya - yb) / v) & apart);
    out.gz = f * (vf)((vi)((za - zb) / v) & apart);
  }
}
struct distance_bounds4 {
  __m128 energy;  // 0 in the lanes whose bound holds
  int active;     // bit k: lane k's bound is broken
  __m128 gx, gy, gz;  // with D and a lane active: the first atom's gradient
};
template <int side, bool D>
inline distance_bounds4 distance_bounds_by_four(__m128 xa, __m128 ya, __m128 za, __m128 xb, __m128 yb, __m128 zb,
                                                __m128 mean, __m128 sd, __m128 wrt,
                                                __m128 on = _mm_castsi128_ps(_mm_set1_epi32(-1))) {
  using vf = vector_lanes::f32<4>::v;
  using vi = vector_lanes::f32<4>::mask;
  distance_bounds_lanes<4> q;
  distance_bounds_of<4, side, D>((vf)xa, (vf)ya, (vf)za, (vf)xb, (vf)yb, (vf)zb, (vf)mean, (vf)sd, (vf)wrt,
                                 (vi)on, q);
  return {(__m128)q.energy, q.active, (__m128)q.gx, (__m128)q.gy, (__m128)q.gz};
}
#if defined(KOR_EIGHT_LANES)
// Whether the processor runs the eight-lane kernels, and the evaluations
// take them (keep_to_four_lanes can hold them to the four-lane kernels).
inline bool has_eight_lanes() {
  static const bool yes = [] {
    __builtin_cpu_init();  // (may be asked before the constructors ran)
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return yes && !four_lanes_only.load(std::memory_order_relaxed);
}
// distance_bounds_by_four on eight distances at once (the same operations
// lane by lane, so the same bits).
struct distance_bounds8 {
  __m256 energy;
  int active;
  __m256 gx, gy, gz;
};
template <int side, bool D>
[[gnu::target("avx2"), gnu::always_inline]] inline distance_bounds8 distance_bounds_by_eight(
    __m256 xa, __m256 ya, __m256 za, __m256 xb, __m256 yb, __m256 zb, __m256 mean, __m256 sd, __m256 wrt,
    __m256 on = _mm256_castsi256_ps(_mm256_set1_epi32(-1))) {
  using vf = vector_lanes::f32<8>::v;
  using vi = vector_lanes::f32<8>::mask;
  distance_bounds_lanes<8> q;
  distance_bounds_of<8, side, D>((vf)xa, (vf)ya, (vf)za, (vf)xb, (vf)yb, (vf)zb, (vf)mean, (vf)sd, (vf)wrt,
                                 (vi)on, q);
  return {(__m256)q.energy, q.active, (__m256)q.gx, (__m256)q.gy, (__m256)q.gz};
}
#endif
// Adds the gradients of n lanes stored as fx, fy, fz (lane k active where
// bit k of active is set) to atoms ia[k] (plus) and ib[k] (minus), lane by
// lane, x, y, then z of each, as features_routines::add_gradient adds them.
inline void add_distance_gradients(const float* fx, const float* fy, const float* fz, int active, int n,
                                   const int* ia, const int* ib, float* dvx, float* dvy, float* dvz) {
  for (int k = 0; k < n; ++k) {
    if (active & (1 << k)) {
      dvx[ia[k]] += fx[k];
      dvx[ib[k]] -= fx[k];
      dvy[ia[k]] += fy[k];
      dvy[ib[k]] -= fy[k];
      dvz[ia[k]] += fz[k];
      dvz[ib[k]] -= fz[k];
    }
  }
}
// The same for the four lanes of b.
inline void add_distance_gradients(const distance_bounds4& b, const int* ia, const int* ib, float* dvx, float* dvy,
                                   float* dvz) {
  alignas(16) float fx[4], fy[4], fz[4];
  _mm_store_ps(fx, b.gx);
  _mm_store_ps(fy, b.gy);
  _mm_store_ps(fz, b.gz);
  add_distance_gradients(fx, fy, fz, b.active, 4, ia, ib, dvx, dvy, dvz);
}
#endif

float harmonic(float w, const float* feat, int code, const float* p, int np, float& z, int& ierr);
float leftharmonic(float w, const float* feat, int code, const float* p, int np, int& ierr);
float rightharmonic(float w, const float* feat, int code, const float* p, int np, int& ierr);

float harmonic2(bool deriv, float w, const int* iatm, int natm, const float* p, int np, const float* x,
                const float* y, const float* z, int natm_mdl, memory_model::model& mdl, float* dvx, float* dvy,
                float* dvz, const int32_t* itcsr, int nitcsr, int& ierr);
float leftharmonic2(bool deriv, float w, const int* iatm, int natm, const float* p, int np, const float* x,
                    const float* y, const float* z, int natm_mdl, memory_model::model& mdl, float* dvx, float* dvy,
                    float* dvz, const int32_t* itcsr, int nitcsr, int& ierr);
float rightharmonic2(bool deriv, float w, const int* iatm, int natm, const float* p, int np, const float* x,
                     const float* y, const float* z, int natm_mdl, memory_model::model& mdl, float* dvx, float* dvy,
                     float* dvz, const int32_t* itcsr, int nitcsr, int& ierr);

// Adds the gradient w RT z / p2 times the first feature's derivatives.
void dharmonic(float w, const float* feat, const int32_t* itcsr, int nitcsr, const int* iatm, int natm,
               const float* p, int np, float zdev, const float* x, const float* y, const float* z, int natm_mdl,
               memory_model::model& mdl, float* dvx, float* dvy, float* dvz, int& ierr);

}  // namespace e_harmonic_module
