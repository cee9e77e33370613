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

KOR_VINLINE void vshift_in(vi& r, const vi& a, int32_t x) {
  vi b = a * 0 + x;
#if defined(__clang__)
  r = __builtin_shufflevector(a, b, 8, 0, 1, 2, 3, 4, 5, 6);
#else
  r = __builtin_shuffle(a, b, vi{8, 0, 1, 2, 3, 4, 5, 6});
#endif
}
KOR_VINLINE bool vany(const vi& m) {
  uint64_t w[V / 2];
  std::memcpy(w, &m, sizeof(vi));
  uint64_t a = 0;
  for (int k = 0; k < V / 2; ++k) a |= w[k];
  return a != 0;
}
KOR_VINLINE void vmax(vi& r, const vi& a, const vi& b) { r = (a > b) ? a : b; }

constexpr int32_t kFar = -(1 << 30);  // a gap state that nothing reached

KOR_VECTOR_CLONES int striped_pass(const int32_t* prof, int seg, const int32_t* cols, int n, int32_t g,
                                   int32_t ge, int32_t* work) {
  int32_t* hload = work;
  int32_t* hstore = hload + static_cast<size_t>(seg) * V;
  int32_t* earr = hstore + static_cast<size_t>(seg) * V;
  const vi zero = {};
  const vi far = zero + kFar;
  for (size_t k = 0; k < static_cast<size_t>(seg) * V; ++k) {
    hload[k] = hstore[k] = 0;
    earr[k] = kFar;
  }
  vi best = zero;
  for (int j = 0; j < n; ++j) {
    const int32_t* pc = prof + static_cast<size_t>(cols[j]) * seg * V;
    vi h, last;
    std::memcpy(&last, hstore + static_cast<size_t>(seg - 1) * V, sizeof(vi));
    vshift_in(h, last, 0);
    int32_t* t = hload;
    hload = hstore;
    hstore = t;
    vi f = far;
    for (int s = 0; s < seg; ++s) {
      vi p, e;
      std::memcpy(&p, pc + static_cast<size_t>(s) * V, sizeof(vi));
      std::memcpy(&e, earr + static_cast<size_t>(s) * V, sizeof(vi));
      h = h + p;
      vmax(h, h, e);
      vmax(h, h, f);
      vmax(h, h, zero);
      vmax(best, best, h);
      std::memcpy(hstore + static_cast<size_t>(s) * V, &h, sizeof(vi));
      const vi hg = h + g;
      e = e + ge;
      vmax(e, e, hg);
      std::memcpy(earr + static_cast<size_t>(s) * V, &e, sizeof(vi));
      f = f + ge;
      vmax(f, f, hg);
      std::memcpy(&h, hload + static_cast<size_t>(s) * V, sizeof(vi));
    }
    // The vertical gaps that cross from one lane's stretch into the next.
    for (int k = 0; k < V; ++k) {
      vshift_in(f, f, kFar);
      bool more = true;
      for (int s = 0; s < seg; ++s) {
        vi hs, e;
        std::memcpy(&hs, hstore + static_cast<size_t>(s) * V, sizeof(vi));
        vmax(hs, hs, f);
        std::memcpy(hstore + static_cast<size_t>(s) * V, &hs, sizeof(vi));
        vmax(best, best, hs);
        const vi hg = hs + g;
        std::memcpy(&e, earr + static_cast<size_t>(s) * V, sizeof(vi));
        vmax(e, e, hg);
        std::memcpy(earr + static_cast<size_t>(s) * V, &e, sizeof(vi));
        f = f + ge;
        if (!vany(f > hg)) {
          more = false;
          break;
        }
      }
      if (!more) break;
    }
  }
  int32_t b = 0;
  for (int k = 0; k < V; ++k) b = best[k] > b ? best[k] : b;
  return b;
}

}  // namespace

void make_striped_profile(const int32_t* rows, int m, int nsym, striped_profile& p) {
  p.m = m;
  p.nsym = nsym;
  p.seg = (m + V - 1) / V;
  if (p.seg < 1) p.seg = 1;
  p.v.assign(static_cast<size_t>(nsym) * p.seg * V, 0);
  for (int c = 0; c < nsym; ++c)
    for (int s = 0; s < p.seg; ++s)
      for (int k = 0; k < V; ++k) {
        const int i = k * p.seg + s + 1;
        if (i <= m) p.v[(static_cast<size_t>(c) * p.seg + s) * V + k] = rows[static_cast<size_t>(i - 1) * nsym + c];
      }
}

bool striped_gaps_supported(int gap_open, int gap_ext) {
  return gap_open < 0 && gap_ext <= 0 && gap_open > -(1 << 20) && gap_ext > -(1 << 20);
}

int local_score_striped(const striped_profile& p, const int32_t* cols, int n, int gap_open, int gap_ext) {
  if (p.m < 1 || n < 1) return 0;
  static thread_local std::vector<int32_t> work;
  work.resize(static_cast<size_t>(3) * p.seg * V);
  return striped_pass(p.v.data(), p.seg, cols, n, gap_open + gap_ext, gap_ext, work.data());
}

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
