#include "routines/pairwise/dynprog_vector_routines.h"

#include "exported/assert_routines.h"
#include "exported/no_memory.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The passes are written once on the compiler's vector types and compiled
// twice (target clones): for AVX2 and for the baseline of the target, the
// clone being picked when the library is loaded. Minima are written as the
// scalar fills write std::min (b < a ? b : a), so that equal values of
// different sign are chosen as there; no contraction into fused
// multiply-adds takes place (-ffp-contract=off), and no operation but
// addition, comparison and selection touches a value. KOR_NO_CLONES builds
// one version for the compiler's target alone (to check the baseline lanes
// on a machine that has AVX2).

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)) && !defined(__clang__) && !defined(KOR_NO_CLONES)
#define KOR_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KOR_VECTOR_CLONES
#endif

namespace dynprog_vector_routines {

namespace {

std::atomic<engine> g_engine{engine::vector};
std::atomic<bool> g_exact{true};

constexpr int V = kLanes;
typedef float vf __attribute__((vector_size(4 * V)));
typedef int32_t vi __attribute__((vector_size(4 * V)));

// Vector helpers by reference (no vector crosses a call by value) and
// always inlined into the clone that calls them.
#define KOR_VINLINE [[gnu::always_inline]] inline

// r = lanes of the concatenation (a, b) picked by the constant indices.
#if defined(__clang__)
#define KOR_VSHUFFLE(r, a, b, ...) r = __builtin_shufflevector(a, b, __VA_ARGS__)
#else
#define KOR_VSHUFFLE(r, a, b, ...) r = __builtin_shuffle(a, b, vi{__VA_ARGS__})
#endif

KOR_VINLINE void vload(vf& r, const float* p) { std::memcpy(&r, p, sizeof(vf)); }
KOR_VINLINE void vstore(float* p, const vf& a) { std::memcpy(p, &a, sizeof(vf)); }

// The 8 x 8 transpose: the rows r0..r7 become the columns, written unrolled
// so that every vector stays in a register.
#define KOR_VTRANSPOSE8(r0, r1, r2, r3, r4, r5, r6, r7)           \
  do {                                                              \
    vf t0_, t1_, t2_, t3_, t4_, t5_, t6_, t7_;                      \
    KOR_VSHUFFLE(t0_, r0, r1, 0, 8, 1, 9, 4, 12, 5, 13);            \
    KOR_VSHUFFLE(t1_, r0, r1, 2, 10, 3, 11, 6, 14, 7, 15);          \
    KOR_VSHUFFLE(t2_, r2, r3, 0, 8, 1, 9, 4, 12, 5, 13);            \
    KOR_VSHUFFLE(t3_, r2, r3, 2, 10, 3, 11, 6, 14, 7, 15);          \
    KOR_VSHUFFLE(t4_, r4, r5, 0, 8, 1, 9, 4, 12, 5, 13);            \
    KOR_VSHUFFLE(t5_, r4, r5, 2, 10, 3, 11, 6, 14, 7, 15);          \
    KOR_VSHUFFLE(t6_, r6, r7, 0, 8, 1, 9, 4, 12, 5, 13);            \
    KOR_VSHUFFLE(t7_, r6, r7, 2, 10, 3, 11, 6, 14, 7, 15);          \
    vf u0_, u1_, u2_, u3_, u4_, u5_, u6_, u7_;                      \
    KOR_VSHUFFLE(u0_, t0_, t2_, 0, 1, 8, 9, 4, 5, 12, 13);          \
    KOR_VSHUFFLE(u1_, t0_, t2_, 2, 3, 10, 11, 6, 7, 14, 15);        \
    KOR_VSHUFFLE(u2_, t1_, t3_, 0, 1, 8, 9, 4, 5, 12, 13);          \
    KOR_VSHUFFLE(u3_, t1_, t3_, 2, 3, 10, 11, 6, 7, 14, 15);        \
    KOR_VSHUFFLE(u4_, t4_, t6_, 0, 1, 8, 9, 4, 5, 12, 13);          \
    KOR_VSHUFFLE(u5_, t4_, t6_, 2, 3, 10, 11, 6, 7, 14, 15);        \
    KOR_VSHUFFLE(u6_, t5_, t7_, 0, 1, 8, 9, 4, 5, 12, 13);          \
    KOR_VSHUFFLE(u7_, t5_, t7_, 2, 3, 10, 11, 6, 7, 14, 15);        \
    KOR_VSHUFFLE(r0, u0_, u4_, 0, 1, 2, 3, 8, 9, 10, 11);           \
    KOR_VSHUFFLE(r1, u1_, u5_, 0, 1, 2, 3, 8, 9, 10, 11);           \
    KOR_VSHUFFLE(r2, u2_, u6_, 0, 1, 2, 3, 8, 9, 10, 11);           \
    KOR_VSHUFFLE(r3, u3_, u7_, 0, 1, 2, 3, 8, 9, 10, 11);           \
    KOR_VSHUFFLE(r4, u0_, u4_, 4, 5, 6, 7, 12, 13, 14, 15);         \
    KOR_VSHUFFLE(r5, u1_, u5_, 4, 5, 6, 7, 12, 13, 14, 15);         \
    KOR_VSHUFFLE(r6, u2_, u6_, 4, 5, 6, 7, 12, 13, 14, 15);         \
    KOR_VSHUFFLE(r7, u3_, u7_, 4, 5, 6, 7, 12, 13, 14, 15);         \
  } while (false)
KOR_VINLINE void vsplat(vf& r, float x) {
  for (int k = 0; k < V; ++k) r[k] = x;
}
// r = (x, a[0], ..., a[V-2]): the lanes move one column to the right and x
// enters lane 0.
KOR_VINLINE void vshift_in(vf& r, const vf& a, float x) {
  vf b;
  vsplat(b, x);
#if defined(__clang__)
  r = __builtin_shufflevector(a, b, 8, 0, 1, 2, 3, 4, 5, 6);
#else
  r = __builtin_shuffle(a, b, vi{8, 0, 1, 2, 3, 4, 5, 6});
#endif
}

// The best cell of a local alignment over the lanes' bests: cell (i, j) of
// cost c replaces it when it costs less, or as much at a larger row or, in
// the same row, a larger column.
inline void keep_local_best(lingp_result& best, float c, int i, int j) {
  if (best.found && !(c < best.cost || (c == best.cost && (i > best.i || (i == best.i && j > best.j))))) return;
  best.found = true;
  best.cost = c;
  best.i = i;
  best.j = j;
}

// BANDED: only rows col_lo[j]..col_hi[j] of column j are computed; every
// other cell takes what the scalar fill leaves there (the worst value, 0 in
// local mode, and the code of a cell outside the band), and hands on the
// gap states the scalar fill starts a band with (no gap open).
template <bool NEG, bool LOCAL, bool CODES, bool BANDED>
KOR_VINLINE void lingp_pass(const float* const* cols, float add, int len1, int len2, float goe, float ge, const float* col0,
                            const float* row0, const int* col_lo, const int* col_hi, uint8_t* codes, float* lastcol,
                            float* lastrow, float* scratch, lingp_result& best) {
  static_assert(V == 8);
  static_assert(CODES || !BANDED);
  const int n = len1;
  const size_t srow = static_cast<size_t>(n) + V;
  float* S = scratch;                   // srow x V: the costs of the strip, row t = anti-diagonal t
  float* Lv = S + srow * V;             // per row: the value of the strip's left column
  float* Lh = Lv + srow + 1;            // the opening candidate of a horizontal gap there
  float* Lg = Lh + srow + 1;            // the row's horizontal gap state there
  float* S2 = Lg + srow + 1;            // srow x V: the costs of a second strip
  for (int i = 0; i <= n; ++i) {
    Lv[i] = col0[i];
    Lh[i] = col0[i] + goe;
    Lg[i] = kWorstCost;
  }
  for (size_t i = n + 1; i <= srow; ++i) Lv[i] = Lh[i] = Lg[i] = kWorstCost;
  const vi lane = {0, 1, 2, 3, 4, 5, 6, 7};
  vf omega, zero, goev, gev;
  vsplat(omega, kWorstCost);
  vsplat(zero, 0.0f);
  vsplat(goev, goe);
  vsplat(gev, ge);
  vf bc = zero;
  // A cell outside the band: its value, its gap-opening candidate, and the
  // gap state it hands on.
  vf unc, uncg, inf;
  vsplat(unc, LOCAL ? 0.0f : kWorstCost);
  vsplat(uncg, (LOCAL ? 0.0f : kWorstCost) + goe);
  vsplat(inf, std::numeric_limits<float>::infinity());
  // Per lane the best cell so far; no cell yet while bi is beyond every row.
  vi bi = lane * 0 + 0x7fffffff, bj = lane * 0;
  // One step: the anti-diagonal t of the strip of columns j0.. (last live
  // lane e, costs S, codes cs) whose state is v .. lvprev. edge: a lane may
  // lie outside the matrix (the first and last steps, or a strip narrower
  // than the lanes); full: lane V - 1 is the strip's last column.
  auto cell_step = [&](int t, bool edge, bool full, int j0, int e, const float* S, uint8_t* cs, const vi& jv,
                       const vi& blo, const vi& bhi, vf& v, vf& vc, vf& vg, vf& hc, vf& hg,
                       vf& lvprev) __attribute__((always_inline)) {
    (void)cs;
    (void)jv;
    (void)blo;
    (void)bhi;
    vf lv, lhc, lhg, m;
    vshift_in(lv, v, Lv[t]);
    vshift_in(lhc, hc, Lh[t]);
    vshift_in(lhg, hg, Lg[t]);
    const vf diag = lvprev;
    lvprev = lv;
    vload(m, S + static_cast<size_t>(t) * V);
    const vf ve = vg + gev;
    const vi vopen = vc < ve;
    vg = (ve < vc) ? ve : vc;
    const vf he = lhg + gev;
    const vi hopen = lhc < he;
    const vf h = (he < lhc) ? he : lhc;
    hg = h;
    const vf dg = diag + m;
    const vi hv = h < vg;
    const vf gap = hv ? h : vg;
    vf val = (gap < dg) ? gap : dg;
    const vi nd = ~(dg < gap);
    vi win = (nd & 1) + (nd & hv & 1);
    if constexpr (LOCAL) {
      const vi st = ~(val < zero);
      val = st ? zero : val;
      win = st ? (lane * 0 + 3) : win;
    }
    const vf pg = val + goev;
    vc = (win == 1) ? omega : pg;
    hc = (win == 2) ? omega : pg;
    v = val;
    vi code = win | (vopen & 4) | (hopen & 8);
    if constexpr (BANDED) {
      const vi iv = t - lane;
      const vi inb = (iv >= blo) & (iv <= bhi);
      val = inb ? val : unc;
      v = val;
      vc = inb ? vc : uncg;
      vg = inb ? vg : inf;
      hc = inb ? hc : uncg;
      hg = inb ? hg : inf;
      code = inb ? code : (lane * 0 + (LOCAL ? 3 : 16));
    }
    if constexpr (CODES) {
      // The low byte of each lane, eight bytes in a row.
      typedef uint8_t vb32 __attribute__((vector_size(4 * V)));
      const vb32 bytes = reinterpret_cast<const vb32&>(code);
      vb32 packed;
#if defined(__clang__)
      packed = __builtin_shufflevector(bytes, bytes, 0, 4, 8, 12, 16, 20, 24, 28, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                       0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
#else
      packed = __builtin_shuffle(bytes, vb32{0, 4, 8, 12, 16, 20, 24, 28});
#endif
      std::memcpy(cs + static_cast<size_t>(t) * V, &packed, V);
    }
    if constexpr (LOCAL) {
      // Smallest cost, then largest row, then largest column: within a
      // lane a later cell of equal cost lies in a later row of the same
      // column or in a later column.
      const vi iv = t - lane;
      vi better = (val < bc) | ((val == bc) & (iv >= bi));
      if (edge) better = better & (iv >= 1) & (iv <= n) & (lane <= e);
      bc = better ? val : bc;
      bi = better ? iv : bi;
      bj = better ? jv : bj;
    }
    if (edge && t < V) {
      // Lane t enters the matrix at row 0 of its column.
      const float r0 = (j0 + t <= len2) ? row0[j0 + t] : kWorstCost;
      const vi at = lane == t;
      vf r0v, r0g;
      vsplat(r0v, r0);
      vsplat(r0g, r0 + goe);
      v = at ? r0v : v;
      vc = at ? r0g : vc;
      vg = at ? omega : vg;
    }
    if (full) {
      if (!edge || t >= V) {
        Lv[t - (V - 1)] = v[V - 1];
        Lh[t - (V - 1)] = hc[V - 1];
        Lg[t - (V - 1)] = hg[V - 1];
      }
    } else if (t - e >= 1) {
      Lv[t - e] = v[e];
      Lh[t - e] = hc[e];
      Lg[t - e] = hg[e];
    }
    if (edge && t >= n && t - n <= e) lastrow[j0 + t - n] = v[t - n];
  };
  // The costs of the strip of columns j0.. (last live lane e), skewed into S:
  // S[t][k] is the cell (t - k, j0 + k); rows ts..te are read.
  auto skew_costs = [&](float* S, int j0, int e, int ts, int te) __attribute__((always_inline)) {
    std::memset(S, 0, sizeof(float) * V * V);
    std::memset(S + static_cast<size_t>(n) * V, 0, sizeof(float) * V * V);
    // Row t of S takes entry t - 1 - k of column k: eight rows at a time
    // are the transpose of eight loads, one from each column; the rows
    // whose entries do not all lie within the columns one by one.
    int tfirst = 1, tlast = 0;  // the rows done by blocks
    if (e == V - 1 && n >= 2 * V) {
      tfirst = V;
      tlast = V - 1 + ((n - V + 1) / V) * V;  // t - 1 - k within 0..n-1 for every k
      for (int t0 = tfirst; t0 + V - 1 <= tlast; t0 += V) {
        if (t0 + V - 1 < ts || t0 > te) continue;  // no step reads these rows
        // Column j0 + q from row t0 - q on (one column on, one row back).
        const float* const* cq = cols + (j0 - 1);
        const int r = t0 - 1;
        vf r0, r1, r2, r3, r4, r5, r6, r7;
        vload(r0, cq[0] + r);
        vload(r1, cq[1] + (r - 1));
        vload(r2, cq[2] + (r - 2));
        vload(r3, cq[3] + (r - 3));
        vload(r4, cq[4] + (r - 4));
        vload(r5, cq[5] + (r - 5));
        vload(r6, cq[6] + (r - 6));
        vload(r7, cq[7] + (r - 7));
        KOR_VTRANSPOSE8(r0, r1, r2, r3, r4, r5, r6, r7);
        // The cost of each entry (the same additions as one by one).
        float* d = S + static_cast<size_t>(t0) * V;
        vf* out[8] = {&r0, &r1, &r2, &r3, &r4, &r5, &r6, &r7};
        for (int q = 0; q < V; ++q) {
          vf m = *out[q] + add;
          if constexpr (NEG) m = -m;
          vstore(d + static_cast<size_t>(q) * V, m);
        }
      }
    }
    for (int k = 0; k < V; ++k) {
      const float* c = k <= e ? cols[j0 + k - 1] : nullptr;
      for (int i = std::max(0, ts - 1 - k); i < n && i + 1 + k <= te; ++i) {
        const int t = i + 1 + k;
        if (t >= tfirst && t <= tlast) {
          i = tlast - k - 1;  // past the block rows
          continue;
        }
        float m = 0.0f;
        if (k <= e) {
          m = c[i] + add;
          if constexpr (NEG) m = -m;
        }
        S[static_cast<size_t>(t) * V + k] = m;
      }
    }
  };
  // Without a band two strips go side by side: the second strip's step t
  // follows the first's step t + V, which has written the first's last
  // column at row t, so the two chains of steps overlap and every cell sees
  // what it sees one strip at a time (and a lane's best local cell is the
  // same: of equal costs and rows, the later strip's is still seen later).
  auto two_strips = [&](int j0, int s) __attribute__((always_inline)) {
    const int e1 = V - 1, e2 = (len2 - (j0 + V) < V - 1) ? len2 - (j0 + V) : V - 1;
    const int j1 = j0 + V;
    skew_costs(S, j0, e1, 1, n + e1);
    skew_costs(S2, j1, e2, 1, n + e2);
    uint8_t* cs1 = CODES ? codes + static_cast<size_t>(s) * srow * V : nullptr;
    uint8_t* cs2 = CODES ? codes + static_cast<size_t>(s + 1) * srow * V : nullptr;
    const vi jv1 = lane + j0, jv2 = lane + j1, nob = lane * 0;
    vf v1 = omega, vc1 = omega, vg1 = omega, hc1 = omega, hg1 = omega, lp1;
    vf v2 = omega, vc2 = omega, vg2 = omega, hc2 = omega, hg2 = omega, lp2;
    v1[0] = row0[j0];
    vc1[0] = row0[j0] + goe;
    vsplat(lp1, Lv[0]);
    v2[0] = row0[j1];
    vc2[0] = row0[j1] + goe;
    vsplat(lp2, row0[j0 + e1]);
    Lv[0] = row0[j1 + e2];
    const int tend1 = n + e1, tend2 = n + e2;
    const int tmid1 = (V > tend1 + 1) ? tend1 + 1 : V, tlate1 = (n > tmid1) ? n : tmid1;
    const int tmid2 = (V > tend2 + 1) ? tend2 + 1 : V, tlate2 = (n > tmid2) ? n : tmid2;
    const bool full2 = e2 == V - 1;
    auto first = [&](int t) __attribute__((always_inline)) {
      if (t < tmid1 || t >= tlate1)
        cell_step(t, true, true, j0, e1, S, cs1, jv1, nob, nob, v1, vc1, vg1, hc1, hg1, lp1);
      else
        cell_step(t, false, true, j0, e1, S, cs1, jv1, nob, nob, v1, vc1, vg1, hc1, hg1, lp1);
    };
    auto second = [&](int t) __attribute__((always_inline)) {
      if (t < tmid2 || t >= tlate2)
        cell_step(t, true, full2, j1, e2, S2, cs2, jv2, nob, nob, v2, vc2, vg2, hc2, hg2, lp2);
      else if (full2)
        cell_step(t, false, true, j1, e2, S2, cs2, jv2, nob, nob, v2, vc2, vg2, hc2, hg2, lp2);
      else
        cell_step(t, true, false, j1, e2, S2, cs2, jv2, nob, nob, v2, vc2, vg2, hc2, hg2, lp2);
    };
    // Both in their middle steps from t = 2 V to n - 1.
    const int mid_lo = std::max(2 * V, tmid1), mid_hi = std::min(tlate1, tlate2 + V);
    int t = 1;
    for (; t < mid_lo && t <= tend1 + V; ++t) {
      if (t <= tend1) first(t);
      if (t > V && t - V <= tend2) second(t - V);
    }
    if (full2)
      for (; t < mid_hi; ++t) {
        cell_step(t, false, true, j0, e1, S, cs1, jv1, nob, nob, v1, vc1, vg1, hc1, hg1, lp1);
        cell_step(t - V, false, true, j1, e2, S2, cs2, jv2, nob, nob, v2, vc2, vg2, hc2, hg2, lp2);
      }
    for (; t <= tend1 + V; ++t) {
      if (t <= tend1) first(t);
      if (t > V && t - V <= tend2) second(t - V);
    }
  };
  for (int j0 = 1, s = 0; j0 <= len2; j0 += V, ++s) {
    if constexpr (!BANDED) {
      if (j0 + V <= len2) {
        two_strips(j0, s);
        j0 += V;
        ++s;
        continue;
      }
    }
    const int e = (len2 - j0 < V - 1) ? len2 - j0 : V - 1;  // the last live lane
    // The steps that meet the band (lane k is in it on the steps col_lo + k
    // to col_hi + k): the others leave the values of cells outside it. The
    // first steps are skipped only below the entry of row 0 (step V).
    int ts = 1, te = n + e;
    if constexpr (BANDED) {
      int lo = std::numeric_limits<int>::max(), hi = std::numeric_limits<int>::min();
      for (int k = 0; k <= e; ++k) {
        if (col_lo[j0 + k] > col_hi[j0 + k]) continue;
        lo = std::min(lo, col_lo[j0 + k] + k);
        hi = std::max(hi, col_hi[j0 + k] + k);
      }
      if (lo > hi) {
        ts = n + e + 1;
      } else {
        if (lo > V) ts = lo;
        te = std::min(hi, n + e);
      }
    }
    skew_costs(S, j0, e, ts, te);
    uint8_t* cs = CODES ? codes + static_cast<size_t>(s) * srow * V : nullptr;
    const vi jv = lane + j0;
    vi blo = lane * 0 + 1, bhi = lane * 0;
    if constexpr (BANDED)
      for (int k = 0; k <= e; ++k) {
        blo[k] = col_lo[j0 + k];
        bhi[k] = col_hi[j0 + k];
      }
    vf v = omega, vc = omega, vg = omega, hc = omega, hg = omega;
    v[0] = row0[j0];
    vc[0] = row0[j0] + goe;
    vf lvprev;
    vsplat(lvprev, Lv[0]);
    Lv[0] = row0[j0 + e];
    const int tend = n + e;
    // One step: the anti-diagonal t of the strip. edge: a lane may lie
    // outside the matrix (the first and last steps, or a strip narrower
    // than the lanes); full: lane V - 1 is the strip's last column.
    auto step = [&](int t, bool edge, bool full) __attribute__((always_inline)) {
      cell_step(t, edge, full, j0, e, S, cs, jv, blo, bhi, v, vc, vg, hc, hg, lvprev);
    };
    // The first steps, the steps with every lane inside, the last steps.
    const int tmid = (V > tend + 1) ? tend + 1 : V, tlate = (n > tmid) ? n : tmid;
    const bool full = e == V - 1;
    // A skipped step: the strip's last column and last row as outside the band.
    auto skipped = [&](int t) {
      if (t - e >= 1) {
        Lv[t - e] = unc[0];
        Lh[t - e] = uncg[0];
        Lg[t - e] = inf[0];
      }
      if (t >= n && t - n <= e) lastrow[j0 + t - n] = unc[0];
    };
    if (ts > 1 && ts <= te) {
      // Every lane lies outside the band on the step before.
      v = unc;
      vc = uncg;
      vg = inf;
      hc = uncg;
      hg = inf;
      lvprev = unc;
      lvprev[0] = Lv[ts - 1];
    }
    for (int t = 1; t < ts && t <= tend; ++t) skipped(t);
    for (int t = std::max(1, ts); t < tmid && t <= te; ++t) step(t, true, full);
    if (full)
      for (int t = std::max(tmid, ts); t < tlate && t <= te; ++t) step(t, false, true);
    else
      for (int t = std::max(tmid, ts); t < tlate && t <= te; ++t) step(t, true, false);
    for (int t = std::max(tlate, ts); t <= te; ++t) step(t, true, full);
    for (int t = std::max(te + 1, ts); t <= tend; ++t) skipped(t);
  }
  for (int i = 0; i <= n; ++i) lastcol[i] = Lv[i];
  if constexpr (LOCAL) {
    best.found = false;
    for (int k = 0; k < V; ++k)
      if (bc[k] < 0.0f) keep_local_best(best, bc[k], bi[k], bj[k]);
  }
}

#define KOR_LINGP_CLONE(NAME, NEG, LOCAL, CODES, BANDED)                                                 \
  KOR_VECTOR_CLONES void NAME(const float* const* cols, float add, int len1, int len2, float goe, float ge,              \
                              const float* col0, const float* row0, const int* col_lo, const int* col_hi,        \
                              uint8_t* codes, float* lastcol, float* lastrow, float* scratch, lingp_result& best) { \
    lingp_pass<NEG, LOCAL, CODES, BANDED>(cols, add, len1, len2, goe, ge, col0, row0, col_lo, col_hi, codes,     \
                                          lastcol, lastrow, scratch, best);                                       \
  }
KOR_LINGP_CLONE(lingp_ppp, false, false, false, false)
KOR_LINGP_CLONE(lingp_ppc, false, false, true, false)
KOR_LINGP_CLONE(lingp_plp, false, true, false, false)
KOR_LINGP_CLONE(lingp_plc, false, true, true, false)
KOR_LINGP_CLONE(lingp_npp, true, false, false, false)
KOR_LINGP_CLONE(lingp_npc, true, false, true, false)
KOR_LINGP_CLONE(lingp_nlp, true, true, false, false)
KOR_LINGP_CLONE(lingp_nlc, true, true, true, false)
KOR_LINGP_CLONE(lingp_ppb, false, false, true, true)
KOR_LINGP_CLONE(lingp_plb, false, true, true, true)
KOR_LINGP_CLONE(lingp_npb, true, false, true, true)
KOR_LINGP_CLONE(lingp_nlb, true, true, true, true)
#undef KOR_LINGP_CLONE

// ---- the striped integer local score ---------------------------------------

typedef int16_t vs __attribute__((vector_size(4 * V)));  // sixteen 16-bit lanes

// r = (x, a[0], ..., a[L-2]) for the 8 x 32-bit and the 16 x 16-bit lanes.
KOR_VINLINE void vshift_in(vi& r, const vi& a, int32_t x) {
  const vi b = a * 0 + x;
  KOR_VSHUFFLE(r, a, b, 8, 0, 1, 2, 3, 4, 5, 6);
}
KOR_VINLINE void vshift_in(vs& r, const vs& a, int16_t x) {
  const vs b = a * 0 + x;
#if defined(__clang__)
  r = __builtin_shufflevector(a, b, 16, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14);
#else
  r = __builtin_shuffle(a, b, vs{16, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14});
#endif
}
template <class VT>
KOR_VINLINE bool vany(const VT& m) {
#if defined(__SSE2__)
  // The byte signs of the two halves at once: no lane leaves the vector
  // registers but the mask.
  static_assert(sizeof(VT) == 32);
  __m128i lo, hi;
  std::memcpy(&lo, &m, 16);
  std::memcpy(&hi, reinterpret_cast<const char*>(&m) + 16, 16);
  return _mm_movemask_epi8(_mm_or_si128(lo, hi)) != 0;
#else
  uint64_t w[sizeof(VT) / 8];
  std::memcpy(w, &m, sizeof(VT));
  uint64_t a = 0;
  for (size_t k = 0; k < sizeof(VT) / 8; ++k) a |= w[k];
  return a != 0;
#endif
}
template <class VT>
KOR_VINLINE void vmax(VT& r, const VT& a, const VT& b) {
  r = (a > b) ? a : b;
}

// x[k] = max over j <= k of x[j] + the step of k - j lanes (steps[t] for
// 2^t lanes; x at 0 or above, lanes shifted in at 0; the 32-bit lanes may
// shift in another value, fill).
#if defined(__clang__)
#define KOR_VSHUFFLE16(r, a, b, ...) r = __builtin_shufflevector(a, b, __VA_ARGS__)
#else
#define KOR_VSHUFFLE16(r, a, b, ...) r = __builtin_shuffle(a, b, vs{__VA_ARGS__})
#endif
// x = max(x, y + step): one step of the prefix maximum.
template <class VT, class T>
KOR_VINLINE void vprefix_step(VT& x, const VT& y, T step) {
  const VT z = y + step;
  vmax(x, x, z);
}
KOR_VINLINE void vprefix(vs& x, const int16_t (&steps)[4]) {
  const vs z = {};
  vs y;
  KOR_VSHUFFLE16(y, x, z, 16, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14);
  vprefix_step(x, y, steps[0]);
  KOR_VSHUFFLE16(y, x, z, 16, 16, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13);
  vprefix_step(x, y, steps[1]);
  KOR_VSHUFFLE16(y, x, z, 16, 16, 16, 16, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11);
  vprefix_step(x, y, steps[2]);
  KOR_VSHUFFLE16(y, x, z, 16, 16, 16, 16, 16, 16, 16, 16, 0, 1, 2, 3, 4, 5, 6, 7);
  vprefix_step(x, y, steps[3]);
}
#undef KOR_VSHUFFLE16
KOR_VINLINE void vprefix(vi& x, const int32_t (&steps)[4], int32_t fill = 0) {
  const vi z = x * 0 + fill;
  vi y;
  KOR_VSHUFFLE(y, x, z, 8, 0, 1, 2, 3, 4, 5, 6);
  vprefix_step(x, y, steps[0]);
  KOR_VSHUFFLE(y, x, z, 8, 8, 0, 1, 2, 3, 4, 5);
  vprefix_step(x, y, steps[1]);
  KOR_VSHUFFLE(y, x, z, 8, 8, 8, 8, 0, 1, 2, 3);
  vprefix_step(x, y, steps[2]);
}

// A gap state that nothing reached: far below every reachable value, and
// kept there (never decreased further), so that no lane wraps around.
template <class T>
constexpr T far_value() {
  return sizeof(T) == 2 ? T(-30000) : T(-(1 << 30));
}

// Farrar's striped fill on lanes of type T (L of them in a vector VT):
// the best cell's value, or -1 when a cell passes limit (the 16-bit pass,
// which gives up before any lane could overflow). The limit is looked at
// after every column j with (j & every) == every: the caller leaves room
// above it for every + 1 columns of growth.
template <class T, class VT>
KOR_VINLINE int striped_fill(const T* prof, int seg, const uint8_t* cols, int n, T g, T ge, T* work, int limit,
                             int every) {
  constexpr int L = sizeof(VT) / sizeof(T);
  T* hload = work;
  T* hstore = hload + static_cast<size_t>(seg) * L;
  T* earr = hstore + static_cast<size_t>(seg) * L;
  const VT zero = {};
  const VT far = zero + far_value<T>();
  for (int s = 0; s < seg; ++s) {
    std::memcpy(hload + static_cast<size_t>(s) * L, &zero, sizeof(VT));
    std::memcpy(hstore + static_cast<size_t>(s) * L, &zero, sizeof(VT));
    std::memcpy(earr + static_cast<size_t>(s) * L, &far, sizeof(VT));
  }
  VT best = zero;
  const VT top = zero + static_cast<T>(limit < 0 ? 0 : limit);
  // The extension over 1, 2, 4, ... stretches, held above the floor (no
  // value it is added to passes 32000, and none below 0 is kept).
  T steps[4];
  for (int t = 0; t < 4; ++t)
    steps[t] = static_cast<T>(std::max<int64_t>((int64_t{1} << t) * seg * ge, sizeof(T) == 2 ? -32000 : -(1 << 30)));
  for (int j = 0; j < n; ++j) {
    const T* pc = prof + static_cast<size_t>(cols[j]) * seg * L;
    VT h, last;
    std::memcpy(&last, hstore + static_cast<size_t>(seg - 1) * L, sizeof(VT));
    vshift_in(h, last, T(0));
    T* t = hload;
    hload = hstore;
    hstore = t;
    // With a the cell's value without the vertical gap (a = max(diagonal,
    // horizontal gap, 0)) and h = max(a, f): the vertical gap that opens
    // from h is max(a + g, f + g), and f + g never passes the extension f +
    // ge (the opening value is below 0), so the next f is max(f + ge, a +
    // g); f then waits on two operations a row, not on the whole cell. A
    // vertical gap only carries a value of the column less g, so the best
    // cell is the best a.
    VT f = far;
    for (int s = 0; s < seg; ++s) {
      VT p, e;
      std::memcpy(&p, pc + static_cast<size_t>(s) * L, sizeof(VT));
      std::memcpy(&e, earr + static_cast<size_t>(s) * L, sizeof(VT));
      h = h + p;
      vmax(h, h, e);
      vmax(h, h, zero);
      vmax(best, best, h);
      const VT ag = h + g;
      vmax(h, h, f);
      std::memcpy(hstore + static_cast<size_t>(s) * L, &h, sizeof(VT));
      const VT hg = h + g;
      e = e + ge;
      vmax(e, e, hg);
      std::memcpy(earr + static_cast<size_t>(s) * L, &e, sizeof(VT));
      f = f + ge;
      vmax(f, f, ag);
      std::memcpy(&h, hload + static_cast<size_t>(s) * L, sizeof(VT));
    }
    // The vertical gaps that cross from one lane's stretch into the next.
    // Through a stretch f follows f' = max(f + ge, a + g), so what enters
    // lane k is the best over the lanes j < k of what leaves j plus (k - j)
    // stretches of extension: a prefix maximum in log2(L) steps. Only
    // values above 0 can raise a cell (every cell is at least 0) or its
    // horizontal gap (which holds at least the cell plus g), so the values
    // are held at 0 and above, and an entering value x reaches its lane's
    // first ceil(x / -ge) segments only (never the best cell, as above);
    // a column where none leaves above 0 has nothing to carry.
    if (vany(f > zero)) {
      vshift_in(f, f, T(0));
      vmax(f, f, zero);
      vprefix(f, steps);
      int most = 0;
      for (int k = 0; k < L; ++k) most = f[k] > most ? f[k] : most;
      const int reach = ge < 0 ? std::min(seg, (most - ge - 1) / -ge) : seg;
      for (int s = 0; s < reach; ++s) {
        VT hs, e;
        std::memcpy(&hs, hstore + static_cast<size_t>(s) * L, sizeof(VT));
        vmax(hs, hs, f);
        std::memcpy(hstore + static_cast<size_t>(s) * L, &hs, sizeof(VT));
        std::memcpy(&e, earr + static_cast<size_t>(s) * L, sizeof(VT));
        const VT fg = f + g;
        vmax(e, e, fg);
        std::memcpy(earr + static_cast<size_t>(s) * L, &e, sizeof(VT));
        f = f + ge;
        vmax(f, f, zero);
      }
    }
    if (limit >= 0 && (j & every) == every && vany(best > top)) return -1;
  }
  int b = 0;
  for (int k = 0; k < L; ++k) b = best[k] > b ? best[k] : b;
  return b;
}

KOR_VECTOR_CLONES int striped_pass32(const int32_t* prof, int seg, const uint8_t* cols, int n, int32_t g,
                                     int32_t ge, int32_t* work) {
  return striped_fill<int32_t, vi>(prof, seg, cols, n, g, ge, work, -1, 0);
}
KOR_VECTOR_CLONES int striped_pass16(const int16_t* prof, int seg, const uint8_t* cols, int n, int16_t g,
                                     int16_t ge, int16_t* work, int limit, int every) {
  return striped_fill<int16_t, vs>(prof, seg, cols, n, g, ge, work, limit, every);
}

// ---- the integer pass of the linear engine ---------------------------------

// In score space (the negated costs: the best value the largest), lanes of
// eight rows' stretches as in Farrar's fill. With the costs, the gap costs
// and the borders integers whose sums stay exact, the floating-point pass's
// values are the integers' and its comparisons come out alike; the cells are
// those of lin_cell with two identities that hold when the opening costs at
// least the extension (go <= gx here):
// - a gap that opens from a cell won by the same kind of gap is never
//   better than the extension (and opens nothing: the pass's kOmega rule);
// - so the vertical gap of row i is max(f(i-1) + gx, t(i-1) + go), t the
//   cell's value without its vertical gap (t = max(diagonal, horizontal gap)
//   and, locally, 0), and it was opened when t(i-1) + go > f(i-1) + gx.
// A column takes two passes: the first goes down each lane's stretch with
// the vertical gaps that stay within it (what enters from above unknown:
// far below); what leaves each stretch then crosses into the next ones by a
// prefix maximum, and the second pass adds to each row what entered its
// stretch, extended to it (f = max(f within, entered + s gx)), and makes the
// values and codes.
constexpr int32_t kExactFar = -(1 << 30);  // no value: far below every reachable one

typedef uint32_t vu __attribute__((vector_size(4 * V)));

struct exact_best {
  vi value, i, j;  // per lane: the best cell's score (0: none), row and column
};

// Runs step(s) for the segments s = 0..seg-1 and done(s) after each group
// of eight (s its last; the last group may be shorter).
template <class Step, class Done>
KOR_VINLINE void exact_groups(int seg, const Step& step, const Done& done) {
  int s0 = 0;
  for (; s0 + 8 <= seg; s0 += 8) {
    for (int q = 0; q < 8; ++q) step(s0 + q);
    done(s0 + 7);
  }
  if (s0 < seg) {
    for (int s = s0; s < seg; ++s) step(s);
    done(seg - 1);
  }
}

template <bool LOCAL, bool CODES>
KOR_VINLINE void exact_pass(const int32_t* prof, const int32_t* colprof, int len1, int len2, int seg, int32_t go,
                            int32_t gx, int32_t omega, const int32_t* h0, int32_t* work, uint32_t* codes, int words,
                            int32_t* lastrow, exact_best& best) {
  const size_t sv = static_cast<size_t>(seg) * V;
  int32_t* hp_col = work;         // the column before: H by segment (lanes' rows)
  int32_t* hc_col = work + sv;    // the column being filled
  int32_t* ecol = work + 2 * sv;  // the horizontal gap states, of the column before, then of this one
  int32_t* tcol = work + 3 * sv;  // t + go (the vertical gap that opens below the cell)
  int32_t* dcol = work + 4 * sv;  // the diagonal candidates (with the codes), or t
  const vi lane = {0, 1, 2, 3, 4, 5, 6, 7};
  const vi zero = lane * 0, far = zero + kExactFar, gov = zero + go, gxv = zero + gx;
  const vu uzero = {}, one = uzero + 1u, two = uzero + 2u, three = uzero + 3u, four = uzero + 4u,
           eight = uzero + 8u;
  const vi row1 = lane * seg + 1;  // the lanes' first rows
  const vi top = zero + len1;
  const int32_t d = seg * gx;  // the extension over a lane's stretch
  const int32_t steps[4] = {d, 2 * d, 4 * d, 8 * d};
  // Row len1: its segment and lane.
  const int sl = (len1 - 1) % seg, kl = (len1 - 1) / seg;
  vi bv = zero, bi = zero + 0x7fffffff, bj = zero;
#define KOR_AS_U(x) __builtin_convertvector(x, vu)
  for (int j = 1; j <= len2; ++j) {
    const int32_t* pc = prof + static_cast<size_t>(colprof[j - 1]) * sv;
    uint32_t* cw = CODES ? codes + static_cast<size_t>(j - 1) * words * V : nullptr;
    vi last, hdiag;
    std::memcpy(&last, hp_col + (seg - 1) * V, sizeof(vi));
    vshift_in(hdiag, last, h0[j - 1]);
    // The first pass: t + go of the row above and its vertical gap state
    // within the stretch.
    const int32_t tg0 = h0[j] + go;
    vi tgp = far, fp = far;
    tgp[0] = tg0;
    fp[0] = -omega;
    vu acc = uzero;
    exact_groups(
        seg,
        [&](int s) __attribute__((always_inline)) {
          vi hp, ep, p;
          std::memcpy(&hp, hp_col + s * V, sizeof(vi));
          std::memcpy(&ep, ecol + s * V, sizeof(vi));
          std::memcpy(&p, pc + s * V, sizeof(vi));
          const vi ho = hp + gov, he = ep + gxv;
          vi e, t, f;
          vmax(e, ho, he);
          const vi dg = hdiag + p;
          hdiag = hp;
          vmax(t, dg, e);
          if constexpr (LOCAL) vmax(t, t, zero);
          vmax(f, tgp, fp + gxv);
          tgp = t + gov;
          fp = f;
          std::memcpy(ecol + s * V, &e, sizeof(vi));
          std::memcpy(tcol + s * V, &tgp, sizeof(vi));
          if constexpr (CODES) {
            std::memcpy(dcol + s * V, &dg, sizeof(vi));
            acc = (acc << 4) | (KOR_AS_U(ho > he) & eight);
          } else {
            std::memcpy(dcol + s * V, &t, sizeof(vi));
          }
        },
        [&](int s) __attribute__((always_inline)) {
          if constexpr (CODES) {
            std::memcpy(cw + (s / 8) * V, &acc, sizeof(vu));
            acc = uzero;
          }
        });
    // What enters each lane's stretch from those above it, and the row
    // above each lane's first: t + go and the whole vertical gap state.
    vi c, x, flast;
    vmax(x, tgp, fp + gxv);
    vshift_in(c, x, kExactFar);
    vprefix(c, steps, kExactFar);
    vmax(flast, fp, c + (seg - 1) * gx);
    vi tq, fq;
    vshift_in(tq, tgp, tg0);
    vshift_in(fq, flast, -omega);
    // The second pass: the whole vertical gap, the values and the codes.
    vi iv = row1;
    const vi jv = zero + j;
    exact_groups(
        seg,
        [&](int s) __attribute__((always_inline)) {
          const vi fe = fq + gxv;
          vi f, h;
          vmax(f, tq, fe);
          if constexpr (CODES) {
            vi e, dg, gap;
            std::memcpy(&e, ecol + s * V, sizeof(vi));
            std::memcpy(&dg, dcol + s * V, sizeof(vi));
            vmax(gap, e, f);
            vmax(h, dg, gap);
            // 0 diagonal, 1 vertical, 2 horizontal (3 a local start).
            vu win = (e > f) ? two : one;
            win &= ~KOR_AS_U(dg > gap);
            if constexpr (LOCAL) {
              win |= ~KOR_AS_U(h > zero) & three;
              vmax(h, h, zero);
            }
            acc = (acc << 4) | win | (KOR_AS_U(tq > fe) & four);
          } else {
            vi t;
            std::memcpy(&t, dcol + s * V, sizeof(vi));
            vmax(h, t, f);
          }
          std::memcpy(&tq, tcol + s * V, sizeof(vi));
          fq = f;
          std::memcpy(hc_col + s * V, &h, sizeof(vi));
          if constexpr (LOCAL) {
            // Largest score, then largest row; within a lane a later
            // offer of equal score and row lies in a later column.
            const vi better = ((h > bv) | ((h == bv) & (iv >= bi))) & (iv <= top);
            bv = better ? h : bv;
            bi = better ? iv : bi;
            bj = better ? jv : bj;
            iv += 1;
          }
        },
        [&](int s) __attribute__((always_inline)) {
          if constexpr (CODES) {
            vu w;
            std::memcpy(&w, cw + (s / 8) * V, sizeof(vu));
            w |= acc;
            std::memcpy(cw + (s / 8) * V, &w, sizeof(vu));
            acc = uzero;
          }
        });
    lastrow[j] = hc_col[sl * V + kl];
    std::swap(hp_col, hc_col);
  }
  // The last column goes to the first block of the work.
  if (hp_col != work) std::memcpy(work, hp_col, sizeof(int32_t) * sv);
  best.value = bv;
  best.i = bi;
  best.j = bj;
#undef KOR_AS_U
}

#define KOR_EXACT_CLONE(NAME, LOCAL, CODES)                                                                        \
  KOR_VECTOR_CLONES void NAME(const int32_t* prof, const int32_t* colprof, int len1, int len2, int seg, int32_t go, \
                              int32_t gx, int32_t omega, const int32_t* h0, int32_t* work, uint32_t* codes,          \
                              int words, int32_t* lastrow, exact_best& best) {                                     \
    exact_pass<LOCAL, CODES>(prof, colprof, len1, len2, seg, go, gx, omega, h0, work, codes, words, lastrow, best);  \
  }
KOR_EXACT_CLONE(exact_gp, false, false)
KOR_EXACT_CLONE(exact_gc, false, true)
KOR_EXACT_CLONE(exact_lp, true, false)
KOR_EXACT_CLONE(exact_lc, true, true)
#undef KOR_EXACT_CLONE

// The scores of the integer pass from costs: out[i] = -c(x[i]) as integers
// (i < n), c(x) = x + add, negated when neg. False when a cost is no
// integer of magnitude at most top, or a negative zero with plain_zero;
// most is raised to the largest magnitude.
KOR_VINLINE bool exact_scores(const float* x, int n, float add, bool neg, bool plain_zero, float top, int32_t* out,
                              float& most) {
  vf addv, topv, zf, mostv;
  vsplat(addv, add);
  vsplat(topv, top);
  vsplat(zf, 0.0f);
  mostv = zf;
  const vi zero = {}, negzero = zero + static_cast<int32_t>(0x80000000u);
  vi ok = zero - 1;
  int i = 0;
  for (; i + V <= n; i += V) {
    vf m;
    vload(m, x + i);
    m = m + addv;
    if (neg) m = -m;
    const vf a = (m < zf) ? -m : m;
    const vi in = a <= topv;  // false for a NaN
    const vi v = __builtin_convertvector(in ? m : zf, vi);
    ok &= in & (__builtin_convertvector(v, vf) == m);
    if (plain_zero) {
      vi bits;
      std::memcpy(&bits, &m, sizeof(vi));
      ok &= bits != negzero;
    }
    mostv = (a > mostv) ? a : mostv;
    const vi sc = zero - v;
    std::memcpy(out + i, &sc, sizeof(vi));
  }
  for (; i < n; ++i) {
    float m = x[i] + add;
    if (neg) m = -m;
    const float a = std::fabs(m);
    if (!(a <= top) || (plain_zero && m == 0.0f && std::signbit(m))) return false;
    const int32_t v = static_cast<int32_t>(m);
    if (static_cast<float>(v) != m) return false;
    mostv[0] = std::max(mostv[0], a);
    out[i] = -v;
  }
  for (int k = 0; k < V; ++k) most = std::max(most, mostv[k]);
  return !vany(~ok);
}

// The scores of border values (no negative zero among them).
KOR_VECTOR_CLONES bool exact_border(const float* x, int n, float top, int32_t* out, float& most) {
  return exact_scores(x, n, 0.0f, false, true, top, out, most);
}

// out[x] = score[at[x]] (x < n; at within 0..23, score 24 entries).
KOR_VINLINE void exact_gather(const int32_t* score, const int32_t* at, size_t n, int32_t* out) {
  vi t0, t1, t2;
  std::memcpy(&t0, score, sizeof(vi));
  std::memcpy(&t1, score + V, sizeof(vi));
  std::memcpy(&t2, score + 2 * V, sizeof(vi));
  size_t x = 0;
#if !defined(__clang__)
  const vi sixteen = t0 * 0 + 16;
  for (; x + V <= n; x += V) {
    vi idx;
    std::memcpy(&idx, at + x, sizeof(vi));
    const vi lo = __builtin_shuffle(t0, t1, idx);  // the indices modulo 16
    const vi hi = __builtin_shuffle(t2, idx);      // modulo 8: 16..23 give t2's
    const vi r = idx < sixteen ? lo : hi;
    std::memcpy(out + x, &r, sizeof(vi));
  }
#endif
  for (; x < n; ++x) out[x] = score[at[x]];
}

// The scores of the integer pass from the columns src[0..nsrc) (len1
// entries each, costs as for exact_scores) into prof, one striped column
// each (seg x V, rows past len1 0); tmp holds seg x V + V values. False when
// an entry is no integer of magnitude at most top; most is raised to the
// largest magnitude.
KOR_VECTOR_CLONES bool exact_profile(const float* const* src, int nsrc, int len1, int seg, float add, bool neg,
                                     float top, int32_t* prof, int32_t* tmp, float& most) {
  const size_t sv = static_cast<size_t>(seg) * V;
  for (int c = 0; c < nsrc; ++c) {
    // Row by row into tmp.
    if (!exact_scores(src[c], len1, add, neg, false, top, tmp, most)) return false;
    int i = len1;
    for (; i < static_cast<int>(sv) + V; ++i) tmp[i] = 0;
    // Striped: eight segments of the eight lanes' stretches at a time are
    // the transpose of eight loads, one from each stretch.
    int32_t* out = prof + static_cast<size_t>(c) * sv;
    for (int s0 = 0; s0 < seg; s0 += V) {
      vf r0, r1, r2, r3, r4, r5, r6, r7;
      std::memcpy(&r0, tmp + 0 * seg + s0, sizeof(vf));
      std::memcpy(&r1, tmp + 1 * seg + s0, sizeof(vf));
      std::memcpy(&r2, tmp + 2 * seg + s0, sizeof(vf));
      std::memcpy(&r3, tmp + 3 * seg + s0, sizeof(vf));
      std::memcpy(&r4, tmp + 4 * seg + s0, sizeof(vf));
      std::memcpy(&r5, tmp + 5 * seg + s0, sizeof(vf));
      std::memcpy(&r6, tmp + 6 * seg + s0, sizeof(vf));
      std::memcpy(&r7, tmp + 7 * seg + s0, sizeof(vf));
      KOR_VTRANSPOSE8(r0, r1, r2, r3, r4, r5, r6, r7);
      const vf* rows[8] = {&r0, &r1, &r2, &r3, &r4, &r5, &r6, &r7};
      for (int q = 0; q < V && s0 + q < seg; ++q) std::memcpy(out + static_cast<size_t>(s0 + q) * V, rows[q], sizeof(vf));
    }
  }
  return true;
}

// x as an integer v when it is one of magnitude at most top (a negative
// zero gives 0).
inline bool exact_integer(float x, float top, int32_t& v) {
  if (!(std::fabs(x) <= top)) return false;
  v = static_cast<int32_t>(x);
  return static_cast<float>(v) == x;
}

// The integer pass's profile of the columns cols: one striped column for
// each place the columns read (the columns of a profile by residue type
// share a few), found through a table of the places; colprof[j - 1] the
// profile column of column j.
bool exact_column_profile(const float* const* cols, int len1, int len2, int seg, float add, bool neg, float top,
                          int32_t* colprof, std::unique_ptr<int32_t[]>& prof, float& most) {
  const size_t sv = static_cast<size_t>(seg) * V;
  std::vector<const float*> sources;
  int bits = 4;
  while ((size_t{1} << bits) < 2 * static_cast<size_t>(len2)) ++bits;
  const size_t size = size_t{1} << bits;
  std::vector<std::pair<const float*, int32_t>> table(size, {nullptr, 0});
  sources.reserve(std::min<size_t>(static_cast<size_t>(len2), 64));
  for (int j = 0; j < len2; ++j) {
    const float* c = cols[j];
    size_t h = static_cast<size_t>((static_cast<uint64_t>(reinterpret_cast<uintptr_t>(c)) * 0x9E3779B97F4A7C15ull) >>
                                   (64 - bits));
    for (;; ++h) {
      auto& slot = table[h & (size - 1)];
      if (slot.first == nullptr) {
        slot = {c, static_cast<int32_t>(sources.size())};
        sources.push_back(c);
      }
      if (slot.first == c) {
        colprof[j] = slot.second;
        break;
      }
    }
  }
  prof.reset(new (std::nothrow) int32_t[sources.size() * sv]);
  if (!prof) no_memory::raise("the integer profile of the alignment", {sources.size(), sv, sizeof(int32_t)});
  std::vector<int32_t> tmp(sv + V);
  return exact_profile(sources.data(), static_cast<int>(sources.size()), len1, seg, add, neg, top, prof.get(),
                       tmp.data(), most);
}

// The same for a matrix by residue type: a striped column for each type of
// side 2, from the pair scores of its row (the types of side 1 laid out in
// striped order once, rows past len1 scoring 0).
KOR_VECTOR_CLONES bool exact_type_profile(const type_matrix& m, int len1, int len2, int seg, float add, bool neg,
                                          float top, int32_t* colprof, std::unique_ptr<int32_t[]>& prof,
                                          float& most) {
  const size_t sv = static_cast<size_t>(seg) * V;
  const int nt = m.ntypes;
  std::vector<int32_t> id(static_cast<size_t>(nt), -1);
  int nused = 0;
  for (int j = 0; j < len2; ++j) {
    int32_t& x = id[static_cast<size_t>(m.t2[j] - 1)];
    if (x < 0) x = nused++;
    colprof[j] = x;
  }
  // Side 1's types in striped order; nt (a score of 0) past len1.
  std::vector<int32_t> at(sv, nt);
  for (int k = 0; k < V; ++k)
    for (int s = 0; s < seg && k * seg + s < len1; ++s) at[static_cast<size_t>(s) * V + k] = m.t1[k * seg + s] - 1;
  prof.reset(new (std::nothrow) int32_t[static_cast<size_t>(nused) * sv]);
  if (!prof) no_memory::raise("the integer profile of the alignment", {static_cast<size_t>(nused), sv, sizeof(int32_t)});
  std::vector<int32_t> score(std::max<size_t>(static_cast<size_t>(nt) + 1, 3 * V), 0);
  for (int b = 0; b < nt; ++b) {
    if (id[static_cast<size_t>(b)] < 0) continue;
    if (!exact_scores(m.pair + static_cast<size_t>(b) * nt, nt, add, neg, false, top, score.data(), most)) return false;
    int32_t* out = prof.get() + static_cast<size_t>(id[static_cast<size_t>(b)]) * sv;
    if (nt < 3 * V) {
      exact_gather(score.data(), at.data(), sv, out);
    } else {
      for (size_t x = 0; x < sv; ++x) out[x] = score[static_cast<size_t>(at[x])];
    }
  }
  return true;
}

// ---- the variable-gap engine ---------------------------------------------

constexpr int V4 = kVargpLanes;
typedef double vd __attribute__((vector_size(8 * V4)));
typedef int64_t vl __attribute__((vector_size(8 * V4)));

KOR_VINLINE void vsplat(vd& r, double x) {
  for (int k = 0; k < V4; ++k) r[k] = x;
}
KOR_VINLINE void vload(vd& r, const double* p) { std::memcpy(&r, p, sizeof(vd)); }
KOR_VINLINE void vstore(double* p, const vd& a) { std::memcpy(p, &a, sizeof(vd)); }

// The chunks cb..ce-1 (four cells each, from column jlo) for one
// predecessor row. REACH: column 0 is within reach of the chunks' cells up
// to reach0; V2: the row's no-skip candidate comes from v2 and c2.
template <bool REACH, bool V2>
KOR_VINLINE void vargp_row(const vargp_pred& p, int cb, int ce, int jlo, double reach0, const vd& gev, double stride,
                           double* best, double* code) {
  vd inf, zero, one, two, lanes = {0.0, 1.0, 2.0, 3.0}, four, reachv;
  vsplat(inf, std::numeric_limits<double>::infinity());
  vsplat(zero, 0.0);
  vsplat(one, 1.0);
  vsplat(two, 2.0);
  vsplat(four, static_cast<double>(V4));
  vsplat(reachv, reach0);
  vd openv, p0v, open0v, ipw, c1off, b0off, a0v, dp0, jd;
  vsplat(openv, p.open);
  vsplat(p0v, p.p0);
  vsplat(open0v, p.open0);
  vsplat(ipw, static_cast<double>(p.ip) * stride);
  vsplat(c1off, static_cast<double>(p.a - 1 - p.rel));
  vsplat(b0off, static_cast<double>(1 + p.rel));
  vsplat(a0v, static_cast<double>(p.a0));
  vsplat(dp0, p.dp[0]);
  vsplat(jd, static_cast<double>(jlo + cb * V4));
  jd += lanes;  // the columns of the chunk's cells (exact integers)
  // Held apart from the row so that the stores below cannot change them.
  const double *const b1v = p.b1v + jlo, *const b1 = p.b1 + jlo, *const dpl = p.dp + jlo - 1;
  const double *const v2p = p.v2 ? p.v2 + jlo : nullptr, *const c2p = p.c2 ? p.c2 + jlo : nullptr;
  for (int c = cb; c < ce; ++c, jd += four) {
    const int o = c * V4;
    vd bv, f;
    vload(bv, b1v + o);
    vload(f, b1 + o);
    // (b1v + open) + (a + j - 1 - rel - b1) * ge; the count is an exact integer.
    const vd c1 = (bv + openv) + ((jd + c1off) - f) * gev;
    vd lb, col;
    if constexpr (REACH) {
      vd b0 = jd - b0off;
      b0 = b0 > zero ? b0 : zero;
      const vd nb = b0 + a0v;
      const vd pen = nb > zero ? open0v + nb * gev : zero;
      const vd c0 = dp0 + pen;
      lb = jd <= reachv ? c0 : inf;
      col = zero;
      const vl m1 = c1 < lb;
      lb = m1 ? c1 : lb;
      col = m1 ? f : col;
    } else {
      lb = c1;
      col = f;
    }
    vd v2, col2;
    if constexpr (V2) {
      vload(v2, v2p + o);
      vload(col2, c2p + o);
    } else {
      vload(v2, dpl + o);
      col2 = jd - one;
    }
    vd c2 = v2 + p0v;
    // Column 0 (cell 1) is offered above.
    if constexpr (REACH && !V2) c2 = jd >= two ? c2 : inf;
    const vl m2 = c2 < lb;
    lb = m2 ? c2 : lb;
    col = m2 ? col2 : col;
    vd b, cd;
    vload(b, best + o);
    vload(cd, code + o);
    const vl m = lb < b;
    b = m ? lb : b;
    cd = m ? ipw + col : cd;
    vstore(best + o, b);
    vstore(code + o, cd);
  }
}

// The candidates of one row are those of the scalar fill, each value formed
// by the same double operations; a lane keeps the first of its equal
// candidates (strict comparisons, rows and columns in ascending order).
KOR_VECTOR_CLONES void vargp_pass(const vargp_pred* rows, int nrows, int jlo, int jend, int reach0, double ge,
                                  double stride, double* best, double* code) {
  static_assert(V4 == 4);
  const int nchunk = (jend - jlo + V4) / V4;
  // The chunks whose first cell has column 0 within reach.
  const int nreach = reach0 < jlo ? 0 : std::min(nchunk, (reach0 - jlo) / V4 + 1);
  vd inf, none, gev;
  vsplat(inf, std::numeric_limits<double>::infinity());
  vsplat(none, -1.0);
  vsplat(gev, ge);
  for (int c = 0; c < nchunk; ++c) {
    vstore(best + c * V4, inf);
    vstore(code + c * V4, none);
  }
  const double r0 = static_cast<double>(reach0);
  for (int r = 0; r < nrows; ++r) {
    const vargp_pred& p = rows[r];
    if (p.v2) {
      vargp_row<true, true>(p, 0, nreach, jlo, r0, gev, stride, best, code);
      vargp_row<false, true>(p, nreach, nchunk, jlo, r0, gev, stride, best, code);
    } else {
      vargp_row<true, false>(p, 0, nreach, jlo, r0, gev, stride, best, code);
      vargp_row<false, false>(p, nreach, nchunk, jlo, r0, gev, stride, best, code);
    }
  }
}

typedef float vf4 __attribute__((vector_size(4 * V4)));
typedef int32_t vi4 __attribute__((vector_size(4 * V4)));

KOR_VECTOR_CLONES void vargp_end_pass(const double* dp, int lo, int hi, int a, int bend, float open, float ge,
                                      float gd, float s, vargp_end& out) {
  vi4 lanes = {0, 1, 2, 3}, zi = {0, 0, 0, 0};
  vf4 openv, gev, gdv, sv, zf;
  vi4 av, bendv;
  for (int k = 0; k < V4; ++k) {
    openv[k] = open;
    gev[k] = ge;
    gdv[k] = gd;
    sv[k] = s;
    zf[k] = 0.0f;
    av[k] = a;
    bendv[k] = bend;
  }
  vd inf, best, col, four = {4.0, 4.0, 4.0, 4.0};
  vsplat(inf, std::numeric_limits<double>::infinity());
  best = inf;
  col = inf;
  vd jd = {static_cast<double>(lo), lo + 1.0, lo + 2.0, lo + 3.0};
  vi4 jv = lanes + lo;
  for (int j0 = lo; j0 <= hi; j0 += V4, jv += V4, jd += four) {
    // b = max(0, bend - jp); the cells past hi take b as they come and no
    // value (+inf).
    vi4 b = bendv - jv;
    b = b > zi ? b : zi;
    const vi4 mn = b < av ? b : av;
    const vf4 t = (openv + __builtin_convertvector(av + b, vf4) * gev) - __builtin_convertvector(mn, vf4) * gdv;
    const vi4 none = (av <= zi) & (b <= zi);
    const vf4 pen = sv * (none ? zf : t);
    vd d;
    vload(d, dp + j0);
    vd v = d + __builtin_convertvector(pen, vd);
    vd hid;
    vsplat(hid, static_cast<double>(hi));
    v = jd <= hid ? v : inf;
    const vl m = v < best;
    best = m ? v : best;
    col = m ? jd : col;
  }
  // The first of the lanes' equal minima.
  out.found = false;
  for (int k = 0; k < V4; ++k) {
    if (!(best[k] < std::numeric_limits<double>::infinity())) continue;
    if (!out.found || best[k] < out.value || (best[k] == out.value && col[k] < out.jp)) {
      out.found = true;
      out.value = best[k];
      out.jp = static_cast<int>(col[k]);
    }
  }
}

}  // namespace

void vargp_end_best(const double* dp, int lo, int hi, int a, int bend, float open, float ge, float gd, float s,
                    vargp_end& best) {
  best.found = false;
  if (hi < lo) return;
  vargp_end_pass(dp, lo, hi, a, bend, open, ge, gd, s, best);
}

void vargp_best(const vargp_pred* rows, int nrows, int jlo, int jend, int reach0, double ge, int stride, double* best,
                double* code) {
  if (jend < jlo) return;
  vargp_pass(rows, nrows, jlo, jend, reach0, ge, static_cast<double>(stride), best, code);
}

void make_striped_profile(const int32_t* rows, int m, int nsym, striped_profile& p) {
  constexpr int L16 = 2 * V;
  p.m = m;
  p.nsym = nsym;
  p.seg = std::max(1, (m + V - 1) / V);
  p.seg16 = std::max(1, (m + L16 - 1) / L16);
  p.v.resize(static_cast<size_t>(nsym) * p.seg * V);
  p.v16.resize(static_cast<size_t>(nsym) * p.seg16 * L16);
  int lo = 0, hi = 0;
  for (size_t k = 0; k < static_cast<size_t>(m) * nsym; ++k) {
    lo = std::min(lo, static_cast<int>(rows[k]));
    hi = std::max(hi, static_cast<int>(rows[k]));
  }
  p.top = m > 0 ? hi : 0;
  if (m < 1 || nsym < 1) {
    std::fill(p.v.begin(), p.v.end(), 0);
    std::fill(p.v16.begin(), p.v16.end(), int16_t{0});
    return;
  }
  const bool narrow = lo >= -20000 && hi <= 20000;
  if (!narrow) {
    // Written in the layout's order (symbol, segment, lane), lanes past
    // the last position 0. (With 16-bit values the 32-bit layout is made
    // from theirs when a pass needs it.)
    int32_t* out = p.v.data();
    for (int c = 0; c < nsym; ++c)
      for (int s = 0; s < p.seg; ++s)
        for (int k = 0; k < V; ++k) {
          const int i = k * p.seg + s;  // position i + 1
          *out++ = i < m ? rows[static_cast<size_t>(i) * nsym + c] : 0;
        }
  }
  if (narrow) {
    p.v.clear();
    int16_t* out = p.v16.data();
    for (int c = 0; c < nsym; ++c)
      for (int s = 0; s < p.seg16; ++s)
        for (int k = 0; k < L16; ++k) {
          const int i = k * p.seg16 + s;
          *out++ = static_cast<int16_t>(i < m ? rows[static_cast<size_t>(i) * nsym + c] : 0);
        }
  }
  if (!narrow) p.v16.clear();
}

bool striped_gaps_supported(int gap_open, int gap_ext) {
  return gap_open < 0 && gap_ext <= 0 && gap_open > -(1 << 20) && gap_ext > -(1 << 20);
}

int local_score_striped(const striped_profile& p, const uint8_t* cols, int n, int gap_open, int gap_ext) {
  if (p.m < 1 || n < 1) return 0;
  // 16-bit lanes first while the values stay far from their bounds; the
  // 32-bit lanes when a cell gets near the top (a strong hit). No cell
  // exceeds the best of the column before by more than the largest score,
  // so the best is looked at every few columns, with room for their growth
  // below 32000.
  const int g = gap_open + gap_ext;
  if (!p.v16.empty() && g >= -2500 && gap_ext >= -2500) {
    const int rise = std::max(p.top, 0);
    int columns = 16;
    while (columns > 1 && columns * rise > 8000) columns /= 2;
    static thread_local std::vector<int16_t> work16;
    work16.resize(static_cast<size_t>(3) * p.seg16 * 2 * V);
    const int b = striped_pass16(p.v16.data(), p.seg16, cols, n, static_cast<int16_t>(g),
                                 static_cast<int16_t>(gap_ext), work16.data(), 32000 - columns * rise,
                                 columns - 1);
    if (b >= 0) return b;
  }
  static thread_local std::vector<int32_t> work;
  work.resize(static_cast<size_t>(3) * p.seg * V);
  const int32_t* v = p.v.data();
  static thread_local std::vector<int32_t> wide;
  if (p.v.empty()) {
    // The 32-bit layout of the 16-bit values.
    constexpr int L16 = 2 * V;
    wide.resize(static_cast<size_t>(p.nsym) * p.seg * V);
    for (int c = 0; c < p.nsym; ++c)
      for (int s = 0; s < p.seg; ++s)
        for (int k = 0; k < V; ++k) {
          const int i = k * p.seg + s;
          wide[(static_cast<size_t>(c) * p.seg + s) * V + k] =
              i < p.m ? p.v16[(static_cast<size_t>(c) * p.seg16 + i % p.seg16) * L16 + i / p.seg16] : 0;
        }
    v = wide.data();
  }
  return striped_pass32(v, p.seg, cols, n, g, gap_ext, work.data());
}

void set_engine(engine e) { g_engine.store(e, std::memory_order_relaxed); }
engine current_engine() { return g_engine.load(std::memory_order_relaxed); }
void set_exact_pass(bool on) { g_exact.store(on, std::memory_order_relaxed); }
bool exact_pass() { return g_exact.load(std::memory_order_relaxed); }

void lingp_fill(const float* const* cols, float add, bool neg, bool local, int len1, int len2, float goe, float ge,
                const float* col0, const float* row0, const int* col_lo, const int* col_hi, strip_codes* codes,
                float* lastcol, float* lastrow, lingp_result& best) {
  const size_t srow = static_cast<size_t>(len1) + V;
  std::vector<float> scratch(2 * srow * V + 3 * (srow + 1));
  uint8_t* c = nullptr;
  if (codes) {
    codes->len1 = len1;
    // A band's skipped steps leave the code of a cell outside it.
    const uint8_t outside = col_lo == nullptr ? 0 : (local ? 3 : 16);
    no_memory::assign(codes->data, static_cast<size_t>((len2 + V - 1) / V) * srow * V, outside,
                      "the traceback codes of the alignment");
    c = codes->data.data();
  }
  best = lingp_result{};
  const bool banded = col_lo != nullptr;
  const int key = (neg ? 8 : 0) + (local ? 4 : 0) + (codes ? 2 : 0) + (banded ? 1 : 0);
  float* sc = scratch.data();
#define KOR_LINGP_CALL(NAME) NAME(cols, add, len1, len2, goe, ge, col0, row0, col_lo, col_hi, c, lastcol, lastrow, sc, best)
  switch (key) {
    case 0: KOR_LINGP_CALL(lingp_ppp); break;
    case 2: KOR_LINGP_CALL(lingp_ppc); break;
    case 3: KOR_LINGP_CALL(lingp_ppb); break;
    case 4: KOR_LINGP_CALL(lingp_plp); break;
    case 6: KOR_LINGP_CALL(lingp_plc); break;
    case 7: KOR_LINGP_CALL(lingp_plb); break;
    case 8: KOR_LINGP_CALL(lingp_npp); break;
    case 10: KOR_LINGP_CALL(lingp_npc); break;
    case 11: KOR_LINGP_CALL(lingp_npb); break;
    case 12: KOR_LINGP_CALL(lingp_nlp); break;
    case 14: KOR_LINGP_CALL(lingp_nlc); break;
    case 15: KOR_LINGP_CALL(lingp_nlb); break;
    default: KOR_ASSERT(false);  // a band needs the codes
  }
#undef KOR_LINGP_CALL
}

bool lingp_fill_exact(const float* const* cols, const type_matrix* types, float add, bool neg, bool local, int len1,
                      int len2, float goe, float ge, const float* col0, const float* row0, striped_codes* codes,
                      float* lastcol, float* lastrow, lingp_result& best) {
  if (len1 < 1 || len2 < 1 || !exact_pass()) return false;
  // Every value of the floating-point pass is an integer below 2^24 in
  // magnitude, each addition exact: those of the paths (a border value
  // and at most len1 + len2 + 2 steps of a cost or a gap's) and kOmega
  // with a gap cost.
  constexpr float kTop = 16777216.0f;
  int32_t igoe = 0, ige = 0;
  auto signed_zero = [](float x) { return x == 0.0f && std::signbit(x); };
  if (!exact_integer(goe, kTop, igoe) || !exact_integer(ge, kTop, ige) || igoe < ige || signed_zero(goe) ||
      signed_zero(ge))
    return false;
  const int32_t omega = static_cast<int32_t>(kWorstCost);
  // The borders as scores: h0[j] of row 0 (j = 0..len2), c0[i] of column 0.
  float border = 0.0f;
  std::vector<int32_t> h0(static_cast<size_t>(len2) + 1);
  std::vector<int32_t> c0(static_cast<size_t>(len1) + 1);
  if (!exact_border(col0, len1 + 1, kTop, c0.data(), border) || !exact_border(row0 + 1, len2, kTop, h0.data() + 1, border))
    return false;
  h0[0] = c0[0];
  const int seg = (len1 + V - 1) / V;
  const size_t sv = static_cast<size_t>(seg) * V;
  std::vector<int32_t> colprof(static_cast<size_t>(len2));
  std::unique_ptr<int32_t[]> prof;
  float most_cost = 0.0f;
  if (types) {
    if (!exact_type_profile(*types, len1, len2, seg, add, neg, kTop, colprof.data(), prof, most_cost)) return false;
  } else if (!exact_column_profile(cols, len1, len2, seg, add, neg, kTop, colprof.data(), prof, most_cost)) {
    return false;
  }
  const double gaps = std::fabs(static_cast<double>(goe)) + std::fabs(static_cast<double>(ge));
  const double reach = static_cast<double>(border) + (static_cast<double>(len1) + len2 + 2) * (most_cost + gaps);
  if (reach >= static_cast<double>(kTop) || static_cast<double>(omega) + gaps >= static_cast<double>(kTop))
    return false;

  // The work (exact_pass): the columns' values (the first block ends with
  // the last column) and horizontal gap states, the passes' rows; column 0
  // from col0.
  std::vector<int32_t> work(5 * sv, 0);
  for (int k = 0; k < V; ++k)
    for (int s = 0; s < seg && k * seg + s < len1; ++s) work[static_cast<size_t>(s) * V + k] = c0[k * seg + s + 1];
  std::fill(work.begin() + static_cast<ptrdiff_t>(2 * sv), work.begin() + static_cast<ptrdiff_t>(3 * sv), -omega);
  uint32_t* cw = nullptr;
  const int words = (seg + 7) / 8;
  if (codes) {
    codes->seg = seg;
    codes->words = words;
    codes->rows.resize(static_cast<size_t>(len1));
    for (int k = 0; k < V; ++k)
      for (int s = 0; s < seg && k * seg + s < len1; ++s) {
        const int g = s / 8, last = std::min(seg - 1, 8 * g + 7);  // the group's last segment
        codes->rows[static_cast<size_t>(k * seg + s)] = {static_cast<uint32_t>(g * V + k),
                                                         static_cast<uint32_t>(4 * (last - s))};
      }
    const size_t n = static_cast<size_t>(len2) * words * V;
    codes->data.reset(new (std::nothrow) uint32_t[n]);  // every word is written
    if (!codes->data) no_memory::raise("the traceback codes of the alignment", {n, sizeof(uint32_t)});
    cw = codes->data.get();
  }
  std::vector<int32_t> last(static_cast<size_t>(len2) + 1, 0);
  exact_best b;
  const int key = (local ? 2 : 0) + (codes ? 1 : 0);
#define KOR_EXACT_CALL(NAME) \
  NAME(prof.get(), colprof.data(), len1, len2, seg, -igoe, -ige, omega, h0.data(), work.data(), cw, words, last.data(), b)
  switch (key) {
    case 0: KOR_EXACT_CALL(exact_gp); break;
    case 1: KOR_EXACT_CALL(exact_gc); break;
    case 2: KOR_EXACT_CALL(exact_lp); break;
    default: KOR_EXACT_CALL(exact_lc); break;
  }
#undef KOR_EXACT_CALL
  lastcol[0] = row0[len2];
  for (int k = 0; k < V; ++k)
    for (int s = 0; s < seg && k * seg + s < len1; ++s)
      lastcol[k * seg + s + 1] = static_cast<float>(-work[static_cast<size_t>(s) * V + k]);
  for (int j = 1; j <= len2; ++j) lastrow[j] = static_cast<float>(-last[static_cast<size_t>(j)]);
  best = lingp_result{};
  if (local)
    for (int k = 0; k < V; ++k)
      if (b.value[k] > 0) keep_local_best(best, static_cast<float>(-b.value[k]), b.i[k], b.j[k]);
  return true;
}

}  // namespace dynprog_vector_routines
