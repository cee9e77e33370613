// Solvent accessibility by sphere slicing, residue sums and the
// accessibility files.
#include "routines/structure/psa_routines.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "exported/assert_routines.h"
#include "exported/format_routines.h"
#include "exported/kor_file.h"
#include "exported/no_memory.h"
#include "memory/memory_array.h"
#include "routines/numerics/finite_checks.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/numerics/cell_grid_routines.h"
#include "routines/text/file_routines.h"
#include "common/io_routines.h"
#include "routines/text/string_routines.h"

namespace psa_routines {

namespace {

constexpr float two_pi = 6.2831855f;
constexpr float pi_f = 3.1415927f;

// Reference areas of the twenty amino acids (types 1..20 in the order
// A C D E F G H I K L M N P Q R S T V W Y): all atoms, non-polar side
// chain, polar side chain, total side chain, main chain; contact, then
// surface.
constexpr float ref_contact[20][5] = {
    {33.27f, 23.16f, 0.00f, 23.16f, 10.11f}, {41.90f, 31.96f, 0.00f, 31.96f, 9.94f},
    {39.38f, 15.95f, 13.44f, 29.40f, 9.98f}, {48.53f, 19.75f, 18.86f, 38.61f, 9.92f},
    {60.81f, 51.54f, 0.00f, 51.54f, 9.28f},  {23.75f, 10.84f, 0.00f, 10.84f, 12.91f},
    {54.98f, 30.43f, 15.18f, 45.61f, 9.37f}, {55.52f, 45.71f, 0.00f, 45.71f, 9.81f},
    {61.45f, 38.72f, 12.81f, 51.53f, 9.92f}, {56.53f, 46.61f, 0.00f, 46.61f, 9.92f},
    {61.86f, 51.94f, 0.00f, 51.94f, 9.92f},  {40.91f, 14.56f, 16.38f, 30.93f, 9.98f},
    {44.58f, 39.28f, 0.00f, 39.28f, 5.29f},  {51.60f, 17.00f, 24.68f, 41.67f, 9.92f},
    {72.58f, 25.92f, 36.74f, 62.66f, 9.92f}, {33.77f, 15.76f, 7.86f, 23.62f, 10.15f},
    {41.85f, 24.92f, 7.01f, 31.93f, 9.92f},  {47.71f, 37.89f, 0.00f, 37.89f, 9.82f},
    {75.22f, 58.15f, 6.93f, 65.08f, 10.14f}, {62.17f, 42.35f, 10.56f, 52.91f, 9.26f},
};
constexpr float ref_surface[20][5] = {
    {109.19f, 70.81f, 0.00f, 70.81f, 38.38f},   {136.20f, 98.30f, 0.00f, 98.30f, 37.90f},
    {141.31f, 49.50f, 53.78f, 103.28f, 38.03f}, {174.46f, 61.20f, 75.42f, 136.63f, 37.83f},
    {199.73f, 164.49f, 0.00f, 164.49f, 35.24f}, {81.20f, 33.14f, 0.00f, 33.14f, 48.06f},
    {183.87f, 96.38f, 51.88f, 148.25f, 35.62f}, {177.22f, 139.76f, 0.00f, 139.76f, 37.45f},
    {204.10f, 118.39f, 47.88f, 166.28f, 37.83f}, {180.35f, 142.52f, 0.00f, 142.52f, 37.83f},
    {197.05f, 159.23f, 0.00f, 159.23f, 37.83f}, {144.93f, 45.01f, 61.88f, 106.90f, 38.03f},
    {140.92f, 120.12f, 0.00f, 120.12f, 20.80f}, {180.60f, 52.53f, 90.25f, 142.78f, 37.83f},
    {243.03f, 79.70f, 125.54f, 205.23f, 37.83f}, {118.24f, 48.19f, 31.44f, 79.63f, 38.61f},
    {142.04f, 76.21f, 28.04f, 104.24f, 37.80f}, {153.33f, 115.87f, 0.00f, 115.87f, 37.46f},
    {248.09f, 185.88f, 23.69f, 209.56f, 38.53f}, {212.29f, 134.89f, 42.22f, 177.11f, 35.18f},
};

constexpr char mnch_list[] = "N   C   O   ";
constexpr char polar_list[] = "AD1 AD2 AE1 AE2 ND1 ND2 NE  NE1 NE2 NH1 NH2 NZ  OD1 OD2 OE1 OE2 OG  OG1 OH  ";

// Grows the neighbour and arc work arrays together to the largest of the
// count needed, twice the capacity and 1024; the neighbour arrays keep their
// contents, the per-plane vectors (filled only once an atom's candidates are
// all found) start again from zeros.
struct intersect_arrays {
  kor::garray<float, 1> arcf, arci, d, dsq, dx, dy, beta;
  kor::garray<int32_t, 1> inov, tag;
  // Per candidate its z and squared expanded radius, and its squared
  // section radius on the current plane; the candidates that cross the
  // plane's circle; the arcs of the plane, start and end in one key.
  std::vector<float> zn, rnsq0, rnsq;
  std::vector<int32_t> crossing;
  std::vector<uint64_t> arcs, arcs2;
  int capacity = 0;
  void ensure(int needed) {
    if (needed <= capacity) return;
    capacity = std::max({needed, 2 * capacity, 1024});
    const std::pair<kor::garray<float, 1>*, const char*> reals[] = {
        {&arcf, "arcf"}, {&arci, "arci"}, {&d, "d"}, {&dsq, "dsq"}, {&dx, "dx"}, {&dy, "dy"}, {&beta, "beta"}};
    for (auto [a, label] : reals) memory_array::alloc1real(*a, 1, capacity, true, "cnctarea", label);
    memory_array::alloc1int(inov, 1, capacity, true, "cnctarea", "inov");
    memory_array::alloc1int(tag, 1, capacity, true, "cnctarea", "tag");
    const size_t n = static_cast<size_t>(capacity);
    for (auto [a, label] : {std::pair{&zn, "array zn of cnctarea"}, std::pair{&rnsq0, "array rnsq0 of cnctarea"},
                            std::pair{&rnsq, "array rnsq of cnctarea"}})
      no_memory::assign(*a, n, 0.0f, label);
    no_memory::assign(crossing, n, int32_t{0}, "array crossing of cnctarea");
    no_memory::assign(arcs, n, uint64_t{0}, "array arcs of cnctarea");
    no_memory::assign(arcs2, n, uint64_t{0}, "array arcs2 of cnctarea");
  }
};

// The exposed arc length of a circle covered by n arcs (start ai, end af).
float exposed_length(float* ai, const float* af, int n, int32_t* tag) {
  if (n == 0) return two_pi;
  sortag(ai, n, tag);
  float exposed = ai[0];
  float t = af[tag[0] - 1];
  for (int k = 1; k < n; ++k) {
    if (t < ai[k]) exposed += ai[k] - t;
    const float e = af[tag[k] - 1];
    if (e > t) t = e;
  }
  return exposed + (two_pi - t);
}

// An arc as one key: the bits of its start above those of its end. For
// angles of 0 and above (and not NaN) the keys order as the starts do, and
// arcs of equal start by their end.
inline uint64_t arc_key(float start, float end) {
  return (static_cast<uint64_t>(std::bit_cast<uint32_t>(start)) << 32) | std::bit_cast<uint32_t>(end);
}
// Angles order by their bits from +0 up to +infinity: a key of any angle
// whose bits are above this bound (a NaN or a sign) does not sort.
inline constexpr uint32_t key_angle_bound = 0x7f800000u;
inline float key_start(uint64_t k) { return std::bit_cast<float>(static_cast<uint32_t>(k >> 32)); }
inline float key_end(uint64_t k) { return std::bit_cast<float>(static_cast<uint32_t>(k)); }

// Sorts the n keys ascending; quick when they are nearly in order.
void insertion_sort(uint64_t* keys, int n) {
  for (int k = 1; k < n; ++k) {
    const uint64_t v = keys[k];
    int m = k;
    for (; m > 0 && v < keys[m - 1]; --m) keys[m] = keys[m - 1];
    keys[m] = v;
  }
}

// exposed_length of the n arcs held as keys (scratch: room for n more): the
// same sums in the same order, since arcs of equal start may be merged in
// any order without changing the length.
float exposed_length(uint64_t* arcs, uint64_t* scratch, int n) {
  if (n == 0) return two_pi;
  if (n <= 8) {
    insertion_sort(arcs, n);
  } else {
    // Into 32 bins by start (the bin never falls as the start grows), then
    // in order within the bins.
    constexpr int nbin = 32;
    constexpr float scale = static_cast<float>(nbin) / two_pi;
    auto bin = [](uint64_t k) {
      const float f = key_start(k) * scale;
      return f < static_cast<float>(nbin - 1) ? static_cast<int>(f) : nbin - 1;
    };
    int first[nbin + 1] = {};
    for (int k = 0; k < n; ++k) ++first[bin(arcs[k]) + 1];
    for (int b = 0; b < nbin; ++b) first[b + 1] += first[b];
    for (int k = 0; k < n; ++k) scratch[first[bin(arcs[k])]++] = arcs[k];
    std::copy(scratch, scratch + n, arcs);
    insertion_sort(arcs, n);
  }
  float exposed = key_start(arcs[0]);
  float t = key_end(arcs[0]);
  for (int k = 1; k < n; ++k) {
    const float a = key_start(arcs[k]);
    if (t < a) exposed += a - t;
    const float e = key_end(arcs[k]);
    if (e > t) t = e;
  }
  return exposed + (two_pi - t);
}

// The sections of the n candidates (n a multiple of 4; z zn, squared
// expanded radius rnsq0, distance d in the plane) on the plane at zp, whose
// circle has radius r: rnsq[c] the squared section radius, crossing[0..
// ncross) the candidates whose section crosses the circle, in order. True
// when a section holds the circle: the plane is buried. A section reaches
// the plane when its squared radius is above 0 and the circles are not
// apart (d < r + rn); the circles cross when d > |r - rn|; otherwise the
// circle lies inside the section when r - rn <= 0 (and the section inside
// the circle, which covers nothing, when it is above).
bool plane_sections(float zp, float r, const float* zn, const float* rnsq0, const float* d, int n, float* rnsq,
                    int32_t* crossing, int& ncross) {
  ncross = 0;
#if defined(__SSE2__)
  const __m128 vzp = _mm_set1_ps(zp), vr = _mm_set1_ps(r), zero = _mm_setzero_ps(), sign = _mm_set1_ps(-0.0f);
  for (int c = 0; c < n; c += 4) {
    const __m128 dz = _mm_sub_ps(vzp, _mm_loadu_ps(zn + c));
    const __m128 q = _mm_sub_ps(_mm_loadu_ps(rnsq0 + c), _mm_mul_ps(dz, dz));
    const __m128 rn = _mm_sqrt_ps(_mm_max_ps(q, zero));
    const __m128 vd = _mm_loadu_ps(d + c);
    const __m128 reach = _mm_and_ps(_mm_cmpgt_ps(q, zero), _mm_cmpnge_ps(vd, _mm_add_ps(vr, rn)));
    const __m128 b = _mm_sub_ps(vr, rn);
    const __m128 cross = _mm_cmpgt_ps(vd, _mm_andnot_ps(sign, b));
    const __m128 inside = _mm_andnot_ps(cross, _mm_cmple_ps(b, zero));
    if (_mm_movemask_ps(_mm_and_ps(reach, inside)) != 0) return true;
    _mm_storeu_ps(rnsq + c, q);
    for (int m = _mm_movemask_ps(_mm_and_ps(reach, cross)); m != 0; m &= m - 1)
      crossing[ncross++] = c + std::countr_zero(static_cast<unsigned>(m));
  }
#else
  for (int c = 0; c < n; ++c) {
    const float dz = zp - zn[c];
    const float q = rnsq0[c] - dz * dz;
    rnsq[c] = q;
    if (q <= 0.0f) continue;
    const float rn = std::sqrt(q);
    if (d[c] >= r + rn) continue;
    const float b = r - rn;
    if (d[c] > std::fabs(b))
      crossing[ncross++] = c;
    else if (b <= 0.0f)
      return true;
  }
#endif
  return false;
}

}  // namespace

// ---- atom areas -----------------------------------------------------------------

void sortag(float* a, int n, int32_t* tag) {
  for (int k = 0; k < n; ++k) tag[k] = k + 1;
  if (n < 2) return;
  // Iterative quicksort: median-of-three partitions, the larger part waits
  // on the stack while the smaller is sorted; short runs by insertion.
  int stack_lo[64], stack_hi[64];
  int top = 0;
  int lo = 0, hi = n - 1;
  auto swap_at = [&](int i, int j) {
    std::swap(a[i], a[j]);
    std::swap(tag[i], tag[j]);
  };
  for (;;) {
    while (hi - lo >= 8) {
      const int mid = lo + (hi - lo) / 2;
      if (a[mid] < a[lo]) swap_at(mid, lo);
      if (a[hi] < a[lo]) swap_at(hi, lo);
      if (a[hi] < a[mid]) swap_at(hi, mid);
      const float pivot = a[mid];
      int i = lo, j = hi;
      while (i <= j) {
        while (a[i] < pivot) ++i;
        while (pivot < a[j]) --j;
        if (i <= j) {
          swap_at(i, j);
          ++i;
          --j;
        }
      }
      if (j - lo < hi - i) {
        if (i < hi) {
          stack_lo[top] = i;
          stack_hi[top] = hi;
          ++top;
        }
        hi = j;
      } else {
        if (lo < j) {
          stack_lo[top] = lo;
          stack_hi[top] = j;
          ++top;
        }
        lo = i;
      }
    }
    for (int k = lo + 1; k <= hi; ++k) {
      const float v = a[k];
      const int32_t t = tag[k];
      int m = k - 1;
      while (m >= lo && v < a[m]) {
        a[m + 1] = a[m];
        tag[m + 1] = tag[m];
        --m;
      }
      a[m + 1] = v;
      tag[m + 1] = t;
    }
    if (top == 0) return;
    --top;
    lo = stack_lo[top];
    hi = stack_hi[top];
  }
}

void cnctarea(float& step, float& probe, const float* x, const float* y, const float* z, const float* radii,
              int natm, float* acc) {
  if (step == 0.0f) step = 0.05f;
  const int nzp = std::max(1, static_cast<int>(std::lround(1.0f / step + 0.5f)));
  if (probe == 0.0f) probe = 1.4f;
  if (natm <= 0) return;

  kor::garray<float, 1> rad, radsq;
  memory_array::alloc1real(rad, 1, natm, false, "cnctarea", "rad");
  memory_array::alloc1real(radsq, 1, natm, false, "cnctarea", "radsq");
  float* rd = rad.data();
  float* rq = radsq.data();
  float rmax = 0.0f;
  for (int a = 0; a < natm; ++a) {
    rd[a] = radii[a] + probe;
    rq[a] = rd[a] * rd[a];
    if (rd[a] > rmax) rmax = rd[a];
  }
  // Two spheres that overlap lie in the same or in adjacent cells.
  cell_grid_routines::cell_grid grid;
  cell_grid_routines::build(grid, x, y, z, natm, 2.0f * rmax);

  intersect_arrays w;
  w.ensure(1024);
  for (int ir = 0; ir < natm; ++ir) {
    if (!cell_grid_routines::in_grid(grid, ir)) {
      acc[ir] = 0.0f;
      continue;
    }
    const float rr = rd[ir], rrsq = rq[ir];
    const float xr = x[ir], yr = y[ir], zr = z[ir];
    // Candidates: the atoms of the 27 cells around whose spheres overlap.
    int nc = 0;
    cell_grid_routines::for_each_near(grid, ir, [&](int j) {
      if (j == ir) return;
      const float ddx = xr - x[j], ddy = yr - y[j], ddz = zr - z[j];
      const float dsq = ddx * ddx + ddy * ddy;
      const float reach = rr + rd[j];
      if (dsq + ddz * ddz >= reach * reach) return;
      w.ensure(nc + 1);
      w.dx.data()[nc] = ddx;
      w.dy.data()[nc] = ddy;
      w.dsq.data()[nc] = dsq;
      w.d.data()[nc] = std::sqrt(dsq);
      w.beta.data()[nc] = std::atan2(ddy, ddx) + pi_f;
      w.inov.data()[nc] = j;
      ++nc;
    });
    float area = 0.0f;
    if (nc == 0) {
      area = rr * 2.0f * two_pi;
    } else {
      // Room for two arcs per candidate, and the candidates padded to whole
      // groups of four by entries that reach no plane.
      const int ncp = (nc + 3) / 4 * 4;
      w.ensure(std::max(2 * nc + 2, ncp));
      for (int c = 0; c < nc; ++c) {
        const int j = w.inov.data()[c];
        w.zn[static_cast<size_t>(c)] = z[j];
        w.rnsq0[static_cast<size_t>(c)] = rq[j];
      }
      for (int c = nc; c < ncp; ++c) {
        w.zn[static_cast<size_t>(c)] = 0.0f;
        w.rnsq0[static_cast<size_t>(c)] = -1.0f;
        w.d.data()[c] = 0.0f;
      }
      const float* cd = w.d.data();
      const float* cdsq = w.dsq.data();
      const float* cbeta = w.beta.data();
      uint64_t* arcs = w.arcs.data();
      const float zres = 2.0f * rr / static_cast<float>(nzp);
      for (int s = 1; s <= nzp; ++s) {
        const float zp = zr - rr + zres / 2.0f + static_cast<float>(s - 1) * zres;
        const float dz0 = zp - zr;
        const float rsq = rrsq - dz0 * dz0;
        const float r = std::sqrt(std::max(rsq, 0.0f));
        // The candidates whose section crosses the atom's circle; a section
        // that holds the circle buries the whole plane.
        int ncross = 0;
        if (plane_sections(zp, r, w.zn.data(), w.rnsq0.data(), cd, ncp, w.rnsq.data(), w.crossing.data(), ncross))
          continue;
        int narc = 0;
        uint32_t high = 0;  // the highest bits of an angle
        for (int q = 0; q < ncross; ++q) {
          const int c = w.crossing[static_cast<size_t>(q)];
          const float rnsq = w.rnsq[static_cast<size_t>(c)];
          const float d = cd[c];
          float ca = (cdsq[c] + rsq - rnsq) / (2.0f * d * r);
          ca = std::clamp(ca, -1.0f, 1.0f);
          const float alpha = std::acos(ca);
          float ti = cbeta[c] - alpha;
          float tf = cbeta[c] + alpha;
          if (ti < 0.0f) ti += two_pi;
          if (tf > two_pi) tf -= two_pi;
          high = std::max({high, std::bit_cast<uint32_t>(ti), std::bit_cast<uint32_t>(tf)});
          if (tf < ti) {
            arcs[narc++] = arc_key(ti, two_pi);
            arcs[narc++] = arc_key(0.0f, tf);
          } else {
            arcs[narc++] = arc_key(ti, tf);
          }
        }
        if (high <= key_angle_bound) {
          area += exposed_length(arcs, w.arcs2.data(), narc) * zres;
        } else {
          // An angle that is not a number: the arcs sorted as compared.
          float* ai = w.arci.data();
          float* af = w.arcf.data();
          for (int k = 0; k < narc; ++k) {
            ai[k] = key_start(arcs[k]);
            af[k] = key_end(arcs[k]);
          }
          area += exposed_length(ai, af, narc, w.tag.data()) * zres;
        }
      }
    }
    const float rv = rr - probe;
    acc[ir] = area * (rv * rv) / rr;
  }
}

void cntacc(float* acc, int natm, const float* radii, float probe) {
  for (int i = 0; i < natm; ++i) {
    const float r = radii[i];
    if (r == 0.0f) {
      acc[i] = 0.0f;
      continue;
    }
    const float big = r + probe;
    acc[i] = acc[i] * big * big / (r * r);
  }
}

// ---- residue sums -------------------------------------------------------------

int imnchf(std::string_view name) { return string_routines::ifind2word(name, kor::ftext_list(mnch_list, 3, 4)); }

int ipolsdch(std::string_view name) {
  return string_routines::ifind2word(name, kor::ftext_list(polar_list, 19, 4));
}

float percentage(float sum, float ref) { return ref > 1.0e-6f ? 100.0f * sum / ref : 0.0f; }

void resarea(int acctyp, const int1& iatmr1, const text1& atmnam, int nres, int natm, const float* acc,
             const int1& irestyp, kor::garray<float, 2>& resacc) {
  KOR_ASSERT(nres <= resacc.extent(2) && resacc.extent(1) >= nresacc);
  const int c1 = resacc.lb(1), r1 = resacc.lb(2);
  for (int r = 1; r <= nres; ++r) {
    float* v = &resacc(c1, r1 + r - 1);
    for (int k = 0; k < nresacc; ++k) v[k] = 0.0f;
    const int t = irestyp(r);
    if (t < 1 || t > 20) continue;
    const int first = std::max(iatmr1(r), 1);
    const int last = std::min(atom_residue_routines::iatmr2(iatmr1, nres, natm, r), natm);
    for (int a = first; a <= last; ++a) {
      const float value = acc[a - 1];
      std::string_view name = atmnam(a);
      if (imnchf(name) > 0) {
        v[8] += value;
        v[0] += value;
      } else if (ipolsdch(name) == 0) {
        v[6] += value;
        v[2] += value;
        v[0] += value;
      } else {
        v[6] += value;
        v[4] += value;
        v[0] += value;
      }
    }
    const float(&ref)[5] = acctyp == 2 ? ref_surface[t - 1] : ref_contact[t - 1];
    v[1] = percentage(v[0], ref[0]);
    v[3] = percentage(v[2], ref[1]);
    v[5] = percentage(v[4], ref[2]);
    v[7] = percentage(v[6], ref[3]);
    v[9] = percentage(v[8], ref[4]);
  }
}

void psa(int acctyp, float& probe, float& step, const float* x, const float* y, const float* z, int natm, int nres,
         const int1& iatmr1, const int32_t* itype, const int1& irestyp, const text1& atmnam, const float* radii,
         int ntyp, float* rad, float* atmacc, kor::garray<float, 2>& resacc, int& ierr) {
  ierr = 0;
  // A probe or step that is no finite number or below 0 gives no area.
  for (const auto& [value, what] : {std::pair<float, std::string_view>{probe, "probe radius"}, {step, "step"}}) {
    finite_checks::check_setting(value, what, "psa", ierr);
    if (ierr != 0) return;
    if (value < 0.0f) {
      io_routines::wrtmsg(784, "psa", {.R = {value}, .S = {what}});
      ierr = 1;
      return;
    }
  }
  for (int a = 0; a < natm; ++a) {
    const int t = itype[a];
    if (t < 1 || t > ntyp) {
      io_routines::wrtmsg(780, "psa", {.I = {a + 1, t, ntyp}, .S = {atmnam(a + 1)}});
      ierr = 1;
      return;
    }
    rad[a] = radii[t - 1];
    if (!std::isfinite(rad[a])) {
      io_routines::wrtmsg(151, "psa", {.I = {a + 1}, .R = {rad[a]}});
      ierr = 1;
      return;
    }
    // A sphere of negative radius has no surface: its "area" would be that
    // of the sphere of its magnitude, or not a number at minus the probe.
    if (rad[a] < 0.0f) {
      const std::string what = "radius of atom " + std::to_string(a + 1);
      io_routines::wrtmsg(784, "psa", {.R = {rad[a]}, .S = {what}});
      ierr = 1;
      return;
    }
  }
  cnctarea(step, probe, x, y, z, rad, natm, atmacc);
  if (acctyp == 2) cntacc(atmacc, natm, rad, probe);
  resarea(acctyp, iatmr1, atmnam, nres, natm, atmacc, irestyp, resacc);
}

// ---- accessibility files ------------------------------------------------------

namespace {

std::string_view type_line(int acctyp) {
  return acctyp == 2 ? "# accessibility type : SURFACE" : "# accessibility type : CONTACT";
}

void write_trimmed(kor_file* fh, const std::string& line) { file_routines::writelinef(fh, kor::trim_right(line)); }

}  // namespace

void wrpsa(std::string_view file, const kor::garray<float, 2>& resacc, int nres, const text1& resnum,
           kor::ftext_list resnam, float probe, float step, int acctyp, kor::ftext_list chains, int& ierr) {
  ierr = 0;
  file_routines::output_file fh;
  // Written beside the name and put in place after a clean close: a failed
  // write leaves the file already there as it was.
  file_routines::openf_replace(fh, file, ierr);
  if (ierr != 0) return;
  using format_routines::fformat;
  file_routines::writelinef(fh, "#COLUMNS S S S N N N N N N N N N N");
  file_routines::writelinef(fh, "# produced by KORVANEL");
  file_routines::writelinef(fh, "#");
  file_routines::writelinef(fh, "# File of summed (Sum) and % (per.) accessibilities");
  write_trimmed(fh, fformat("('# probe radius       : ',F7.3)", {probe}));
  write_trimmed(fh, fformat("('# integration step   : ',F7.3)", {step}));
  file_routines::writelinef(fh, "# water included     : ?");
  file_routines::writelinef(fh, "# hetatom included   : ?");
  file_routines::writelinef(fh, type_line(acctyp));
  write_trimmed(fh, fformat("('# number of residues : ',I7)", {nres}));
  file_routines::writelinef(fh, "#");
  file_routines::writelinef(
      fh, "#       Res   Res      All atoms    Non P side    Polar Side    Total Side    Main Chain");
  file_routines::writelinef(
      fh, "#       Num  type      Sum  Per.     Sum  Per.     Sum  Per.     Sum  Per.     Sum  Per.");
  std::string line;
  for (int r = 1; r <= nres; ++r) {
    const float* v = &resacc(resacc.lb(1), resacc.lb(2) + r - 1);
    std::string_view name = resnam.at1(r).substr(0, 3);
    std::string_view chain = chains.at1(r).substr(0, 1);
    line = fformat("(a,a5,2x,a3,1x,a1,f7.2,f6.1,4(1x,f7.2,f6.1))",
                   {std::string_view("ACCESS "), resnum(r), name, chain, v[0], v[1], v[2], v[3], v[4], v[5], v[6],
                    v[7], v[8], v[9]});
    write_trimmed(fh, line);
  }
  file_routines::closef_replace(fh, file, ierr);
}

void wrsol(std::string_view file, const text1& resnum, kor::ftext_list resnam, int nres, const text1& atmnam,
           int natm, const int1& iresatm, kor::ftext_list chains, const float* atmacc, const float* rad,
           const float* x, const float* y, const float* z, float probe, float step, int acctyp, float radfac,
           int& ierr) {
  ierr = 0;
  file_routines::output_file fh;
  // Written beside the name and put in place after a clean close: a failed
  // write leaves the file already there as it was.
  file_routines::openf_replace(fh, file, ierr);
  if (ierr != 0) return;
  using format_routines::fformat;
  file_routines::writelinef(fh, "# produced by KORVANEL");
  file_routines::writelinef(fh, "#");
  file_routines::writelinef(fh, "# File of atomic accessibilities");
  write_trimmed(fh, fformat("('# probe radius       : ',F7.3)", {probe}));
  write_trimmed(fh, fformat("('# integration step   : ',F7.3)", {step}));
  write_trimmed(fh, fformat("('# radii factor       : ',F7.3)", {radfac}));
  file_routines::writelinef(fh, type_line(acctyp));
  write_trimmed(fh, fformat("('# number of residues : ',I7)", {nres}));
  write_trimmed(fh, fformat("(A,55X,A)", {std::string_view("#"), std::string_view("VDW radii  Accessib.")}));
  std::string line;
  for (int a = 1; a <= natm; ++a) {
    const int r = iresatm(a);
    const bool has_res = r >= 1 && r <= nres;
    std::string_view name = has_res ? resnam.at1(r).substr(0, 3) : std::string_view("   ");
    std::string_view chain = has_res ? chains.at1(r).substr(0, 1) : std::string_view(" ");
    std::string_view number = has_res ? resnum(r) : std::string_view("     ");
    line = fformat("(A6,I5,1X,A4,A1,A3,1X,A1,A5,3X,3F8.3,2X,2F8.3)",
                   {std::string_view("ATOM  "), a, atmnam(a), std::string_view(" "), name, chain, number,
                    x[a - 1], y[a - 1], z[a - 1], rad[a - 1], atmacc[a - 1]});
    write_trimmed(fh, line);
  }
  file_routines::closef_replace(fh, file, ierr);
}

}  // namespace psa_routines
