#include "routines/pairwise/dynprog_vector_routines.h"

#include <atomic>
#include <cstring>

// The passes are written once on the compiler's vector types and compiled
// twice (target clones): for AVX2 and for the baseline of the target, the
// clone being picked when the library is loaded. Minima are written as the
// scalar fills write std::min (b < a ? b : a), so that equal values of
// different sign are chosen as there; no contraction into fused
// multiply-adds takes place (-ffp-contract=off), and no operation but
// addition, comparison and selection touches a value.

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)) && !defined(__clang__)
#define KOR_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KOR_VECTOR_CLONES
#endif

namespace dynprog_vector_routines {

namespace {

std::atomic<engine> g_engine{engine::vector};

constexpr int V = kLanes;
typedef float vf __attribute__((vector_size(4 * V)));
typedef int32_t vi __attribute__((vector_size(4 * V)));
typedef uint8_t vb __attribute__((vector_size(V)));

// Vector helpers by reference (no vector crosses a call by value) and
// always inlined into the clone that calls them.
#define KOR_VINLINE [[gnu::always_inline]] inline

KOR_VINLINE void vload(vf& r, const float* p) { std::memcpy(&r, p, sizeof(vf)); }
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

template <bool NEG, bool LOCAL, bool CODES>
KOR_VINLINE void lingp_pass(const float* wmat, float add, int len1, int len2, float goe, float ge, const float* col0,
                            const float* row0, uint8_t* codes, float* lastcol, float* lastrow, float* scratch,
                            lingp_result& best) {
  static_assert(V == 8);
  const int n = len1;
  const size_t srow = static_cast<size_t>(n) + V;
  float* S = scratch;                   // srow x V: the costs of the strip, row t = anti-diagonal t
  float* Lv = S + srow * V;             // per row: the value of the strip's left column
  float* Lh = Lv + srow + 1;            // the opening candidate of a horizontal gap there
  float* Lg = Lh + srow + 1;            // the row's horizontal gap state there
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
  vi bi = lane * 0, bj = lane * 0;
  for (int j0 = 1, s = 0; j0 <= len2; j0 += V, ++s) {
    const int e = (len2 - j0 < V - 1) ? len2 - j0 : V - 1;  // the last live lane
    // The costs, skewed: S[t][k] is the cell (t - k, j0 + k).
    std::memset(S, 0, sizeof(float) * V * V);
    std::memset(S + static_cast<size_t>(n) * V, 0, sizeof(float) * V * V);
    for (int k = 0; k < V; ++k) {
      float* d = S + static_cast<size_t>(1 + k) * V + k;
      if (k <= e) {
        const float* c = wmat + static_cast<size_t>(n) * (j0 + k - 1);
        for (int i = 0; i < n; ++i) {
          float m = c[i] + add;
          if constexpr (NEG) m = -m;
          d[static_cast<size_t>(i) * V] = m;
        }
      } else {
        for (int i = 0; i < n; ++i) d[static_cast<size_t>(i) * V] = 0.0f;
      }
    }
    uint8_t* cs = CODES ? codes + static_cast<size_t>(s) * srow * V : nullptr;
    const vi jv = lane + j0;
    vf v = omega, vc = omega, vg = omega, hc = omega, hg = omega;
    v[0] = row0[j0];
    vc[0] = row0[j0] + goe;
    vf lvprev;
    vsplat(lvprev, Lv[0]);
    Lv[0] = row0[j0 + e];
    const int tend = n + e;
    for (int t = 1; t <= tend; ++t) {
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
      if constexpr (CODES) {
        const vi code = win | (vopen & 4) | (hopen & 8);
        const vb b = __builtin_convertvector(code, vb);
        std::memcpy(cs + static_cast<size_t>(t) * V, &b, V);
      }
      if constexpr (LOCAL) {
        const vi iv = t - lane;
        const vi ok = (iv >= 1) & (iv <= n) & (lane <= e);
        const vi later = (iv > bi) | ((iv == bi) & (jv > bj));
        const vi better = ok & ((val < bc) | ((val == bc) & (val < zero) & later));
        bc = better ? val : bc;
        bi = better ? iv : bi;
        bj = better ? jv : bj;
      }
      if (t < V) {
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
      const int r = t - e;
      if (r >= 1) {
        Lv[r] = v[e];
        Lh[r] = hc[e];
        Lg[r] = hg[e];
      }
      if (t >= n && t - n <= e) lastrow[j0 + t - n] = v[t - n];
    }
  }
  for (int i = 0; i <= n; ++i) lastcol[i] = Lv[i];
  if constexpr (LOCAL) {
    best.found = false;
    for (int k = 0; k < V; ++k) {
      if (!(bc[k] < 0.0f)) continue;
      const float c = bc[k];
      const int i = bi[k], j = bj[k];
      if (!best.found || c < best.cost || (c == best.cost && (i > best.i || (i == best.i && j > best.j)))) {
        best.found = true;
        best.cost = c;
        best.i = i;
        best.j = j;
      }
    }
  }
}

#define KOR_LINGP_CLONE(NAME, NEG, LOCAL, CODES)                                                                  \
  KOR_VECTOR_CLONES void NAME(const float* wmat, float add, int len1, int len2, float goe, float ge,              \
                              const float* col0, const float* row0, uint8_t* codes, float* lastcol, float* lastrow, \
                              float* scratch, lingp_result& best) {                                               \
    lingp_pass<NEG, LOCAL, CODES>(wmat, add, len1, len2, goe, ge, col0, row0, codes, lastcol, lastrow, scratch,   \
                                  best);                                                                          \
  }
KOR_LINGP_CLONE(lingp_ppp, false, false, false)
KOR_LINGP_CLONE(lingp_ppc, false, false, true)
KOR_LINGP_CLONE(lingp_plp, false, true, false)
KOR_LINGP_CLONE(lingp_plc, false, true, true)
KOR_LINGP_CLONE(lingp_npp, true, false, false)
KOR_LINGP_CLONE(lingp_npc, true, false, true)
KOR_LINGP_CLONE(lingp_nlp, true, true, false)
KOR_LINGP_CLONE(lingp_nlc, true, true, true)
#undef KOR_LINGP_CLONE

}  // namespace

void set_engine(engine e) { g_engine.store(e, std::memory_order_relaxed); }
engine current_engine() { return g_engine.load(std::memory_order_relaxed); }

void lingp_fill(const float* wmat, float add, bool neg, bool local, int len1, int len2, float goe, float ge,
                const float* col0, const float* row0, strip_codes* codes, float* lastcol, float* lastrow,
                lingp_result& best) {
  const size_t srow = static_cast<size_t>(len1) + V;
  std::vector<float> scratch(srow * V + 3 * (srow + 1));
  uint8_t* c = nullptr;
  if (codes) {
    codes->len1 = len1;
    codes->data.assign(static_cast<size_t>((len2 + V - 1) / V) * srow * V, 0);
    c = codes->data.data();
  }
  best = lingp_result{};
  const int key = (neg ? 4 : 0) + (local ? 2 : 0) + (codes ? 1 : 0);
  float* sc = scratch.data();
  switch (key) {
    case 0: lingp_ppp(wmat, add, len1, len2, goe, ge, col0, row0, c, lastcol, lastrow, sc, best); break;
    case 1: lingp_ppc(wmat, add, len1, len2, goe, ge, col0, row0, c, lastcol, lastrow, sc, best); break;
    case 2: lingp_plp(wmat, add, len1, len2, goe, ge, col0, row0, c, lastcol, lastrow, sc, best); break;
    case 3: lingp_plc(wmat, add, len1, len2, goe, ge, col0, row0, c, lastcol, lastrow, sc, best); break;
    case 4: lingp_npp(wmat, add, len1, len2, goe, ge, col0, row0, c, lastcol, lastrow, sc, best); break;
    case 5: lingp_npc(wmat, add, len1, len2, goe, ge, col0, row0, c, lastcol, lastrow, sc, best); break;
    case 6: lingp_nlp(wmat, add, len1, len2, goe, ge, col0, row0, c, lastcol, lastrow, sc, best); break;
    default: lingp_nlc(wmat, add, len1, len2, goe, ge, col0, row0, c, lastcol, lastrow, sc, best); break;
  }
}

}  // namespace dynprog_vector_routines
