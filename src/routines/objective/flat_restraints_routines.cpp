#include "routines/objective/flat_restraints_routines.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

#include "memory/include/scratch.h"
#include "memory/memory_restraints.h"
#include "routines/numerics/algebra_routines.h"
#if defined(__SSE2__)
#include "routines/numerics/vector_lanes.h"
#endif
#include "routines/residues/dihedral_routines.h"
#include "routines/objective/e_binormal_module.h"
#include "routines/objective/e_cosine_module.h"
#include "routines/objective/e_factor_module.h"
#include "routines/objective/e_gauss_module.h"
#include "routines/objective/e_harmonic_module.h"
#include "routines/features/feature_support_routines.h"
#include "routines/features/features_routines.h"
#include "routines/objective/objective_function_routines.h"
#include "common/io_routines.h"
#include "routines/restraints/restraint_routines.h"

namespace flat_restraints_routines {

namespace {

using memory_restraints::restraints;
using restraint_routines::builtin_feature;
using restraint_routines::builtin_form;

// Feature kinds and form kinds; table f * kFeatureKinds + k holds form kind
// f on feature kind k.
constexpr int kDistance = 0, kAngle = 1, kDihedral = 2, kFeatureKinds = 3;
constexpr int kLower = 0, kUpper = 1, kHarmonic = 2, kGauss = 3, kCosine = 4, kFactor = 5, kFormKinds = 6;
constexpr int kBinormal = kFormKinds * kFeatureKinds;
constexpr int kOther = kBinormal + 1;
constexpr int kTables = kOther + 1;

// The restraints of one table, in pick-list order.
struct table {
  std::vector<int32_t> atoms;  // atom numbers, the feature's count per restraint
  std::vector<float> p;        // parameters, end to end
  std::vector<int32_t> pofs;   // each restraint's first parameter in p
  std::vector<int32_t> mode;   // modality (header word 2)
  std::vector<int32_t> type;   // physical type - 1
  std::vector<int32_t> index;  // the restraint's number (kOther)
  // The dihedral tables and the binormal: each dihedral feature's entry in
  // the distinct dihedrals (one per restraint, two for the binormal).
  std::vector<int32_t> feature;
  void clear() {
    atoms.clear(), p.clear(), pofs.clear(), mode.clear(), type.clear(), index.clear(), feature.clear();
  }
};

// Consecutive picked restraints of one table: its entries begin .. end - 1.
struct run {
  int table, begin, end;
};

struct tables {
  bool valid = false;
  // The set decoded: its address, counts, storage and pick list.
  const restraints* owner = nullptr;
  int ncsr = 0, nselcsr = 0, ntcsr = 0, natmcsr = 0, nprmcsr = 0, narrays = 0;
  std::array<const void*, 8> storage{};
  std::vector<int32_t> picked;
  int max_type = 0;       // largest physical type
  bool pair_list = false;  // a restraint that may read the pair list
  kor::scratch<float> work;  // the multi-modal forms' work (sized at decoding)
  int max_atom = 0;          // the largest atom number of the tables (but kOther's)
  // The atoms of the tables (but kOther's) as runs of consecutive atoms,
  // 0-based [begin, end), ascending: the atoms whose four-float coordinates
  // and gradient an evaluation fills and reads (those between runs closer
  // than kSpanGap taken in).
  std::vector<std::pair<int32_t, int32_t>> spans;
  kor::scratch<float> xyz4, dv4;
  // The distinct dihedrals of the dihedral features: four atom numbers each,
  // padded to a whole four with copies of the last; per evaluation their
  // values and, with the gradient, their derivatives (four floats an atom:
  // x, y, z, 0) and, per four, whether those were had; per four, which of
  // its dihedrals may lie beside a straight bond angle (a bit a dihedral).
  std::vector<int32_t> dihedral_atoms;
  int ndihedrals = 0;
  kor::scratch<float> dihedral_values, dihedral_derivs;
  kor::scratch<int32_t> dihedral_fours_ok, dihedral_straight;
  kor::scratch<double> dihedral_work;
  table t[kTables];
  std::vector<run> runs;
  // The decoding the tables hold (built): of the record's generation, of
  // the set built_owner, with the pick list picked.
  bool built = false;
  uint64_t built_generation = 0;
  const restraints* built_owner = nullptr;
  // Per atom (0-based), while a decoding runs, whether the tables name it.
  std::vector<uint8_t> used;
  // The numbering of the distinct dihedrals in a decoding.
  std::vector<uint32_t> dihedral_stamp;
  std::vector<int32_t> dihedral_local;
  uint32_t stamp_now = 0;
};

struct quad_hash {
  size_t operator()(const std::array<int32_t, 4>& q) const {
    uint64_t h = 0;
    for (int32_t a : q) h = (h ^ static_cast<uint32_t>(a)) * 0x100000001b3ULL;
    return static_cast<size_t>(h ^ (h >> 29));
  }
};

tables& the_tables() {
  static tables T;
  return T;
}

std::array<const void*, 8> storage_of(const restraints& rsr) {
  return {rsr.itcsr.data(), rsr.ispec.data(), rsr.indcsr.data(), rsr.indatm.data(),
          rsr.iatm.data(),  rsr.pcsr.data(),  rsr.ipcsr.data(),  rsr.arrays.data()};
}

// The feature's table kind; -1: evaluated through the dispatch.
int feature_kind_of(int code) {
  if (!restraint_routines::is_builtin_feature(code)) return -1;
  switch (static_cast<builtin_feature>(code)) {
    case builtin_feature::distance:
      return kDistance;
    case builtin_feature::angle:
      return kAngle;
    case builtin_feature::dihedral:
    case builtin_feature::binormal_dihedral:
      return kDihedral;
    case builtin_feature::none:
    case builtin_feature::closest_pair_distance:
    case builtin_feature::accessibility:
    case builtin_feature::contact_count:
    case builtin_feature::x_coordinate:
    case builtin_feature::y_coordinate:
    case builtin_feature::z_coordinate:
    case builtin_feature::dihedral_difference:
      return -1;
  }
  return -1;
}

// The form's table kind; -1: evaluated through the dispatch.
int form_kind_of(int form) {
  if (!restraint_routines::is_builtin_form(form)) return -1;
  switch (static_cast<builtin_form>(form)) {
    case builtin_form::lower_bound:
      return kLower;
    case builtin_form::upper_bound:
      return kUpper;
    case builtin_form::harmonic:
      return kHarmonic;
    case builtin_form::multi_gaussian:
      return kGauss;
    case builtin_form::cosine:
      return kCosine;
    case builtin_form::factor:
      return kFactor;
    case builtin_form::lennard_jones:
    case builtin_form::coulomb:
    case builtin_form::multi_binormal:
    case builtin_form::spline:
      return -1;
  }
  return -1;
}

// The table of a checked restraint (header h, natm atoms).
int table_of(const int32_t* h, int natm) {
  const int form = h[0], nf = h[6];
  if (form == code(builtin_form::multi_binormal))
    return nf == 2 && feature_kind_of(h[2]) == kDihedral && feature_kind_of(h[8]) == kDihedral && natm == 8 &&
                   h[9] == 4
               ? kBinormal
               : kOther;
  const int f = form_kind_of(form), k = feature_kind_of(h[2]);
  if (nf != 1 || f < 0 || k < 0) return kOther;
  return f * kFeatureKinds + k;
}

// Parameters a table's form reads of a restraint of modality n.
int parameters_of(int tab, int n) {
  if (tab == kBinormal) return 6 * n;
  switch (tab / kFeatureKinds) {
    case kGauss:
      return 3 * n;
    case kFactor:
      return 1;
    default:
      return 2;
  }
}

// Whether the restraint may read the pair list: a built-in feature that
// reads it (the contact count), a user feature or a user form.
bool may_read_pairs(const int32_t* h, int nh) {
  const restraint_routines::restraint_header hd{h, nh};
  if (hd.user_form()) return true;
  for (int f = 1; f <= hd.nfeat(); ++f) {
    if ((f == 1 ? 2 : 3 * f + 2) >= nh) return true;
    const int code = hd.feature(f);
    if (!restraint_routines::is_builtin_feature(code) || traits(static_cast<builtin_feature>(code)).reads_pair_list)
      return true;
  }
  return false;
}

// ---- Evaluation -------------------------------------------------------------------

struct context {
  const float *x, *y, *z;
  // x, y, z of the atoms of the spans as four floats an atom (the fourth
  // 0), and, in an evaluation with the gradient, their gradient laid out
  // alike (taken from dvx, dvy, dvz before the runs and put back after
  // them): the tables add to dv4 where it is set, to dvx, dvy, dvz
  // otherwise. Entries of other atoms are neither set nor read.
  const float* xyz4;
  float* dv4;
  const std::pair<int32_t, int32_t>* spans;
  int nspans;
  float *dvx, *dvy, *dvz;
  const float* w;    // schedule_scale, per physical type - 1
  const float* wrt;  // w RT, per physical type - 1
  float* groups;
  float* work;
  // The distinct dihedrals' values, derivatives, the fours whose
  // derivatives were had and the dihedrals that may lie beside a straight
  // bond angle (null without the tables' four-at-a-time paths; the last
  // also where none may).
  const float* dihedral_values;
  const float* dihedral_derivs;
  const int32_t* dihedral_fours_ok;
  const int32_t* dihedral_straight;
  const energy_data* edat;
  memory_model::model* mdl;
  const restraints* rsr;
};

template <int K>
constexpr int arity = K == kDistance ? 2 : (K == kAngle ? 3 : 4);
// The code given to the forms that test it for an angular feature.
template <int K>
constexpr int code_of = K == kDistance ? 1 : (K == kAngle ? 2 : 3);

// A feature's value, as features_routines::feature computes it.
template <int K>
inline float value(const context& c, const int32_t* a) {
  if constexpr (K == kDistance)
    return features_routines::pair_distance(c.x, c.y, c.z, a);
  else if constexpr (K == kAngle)
    return feature_support_routines::angle(c.x, c.y, c.z, 0, a, 3);
  else
    return dihedral_routines::dihedral(c.x, c.y, c.z, 0, a, 4);
}

// A feature's derivatives, as features_routines::featder computes them;
// false (ierr set, the message written) where they cannot be had.
template <int K>
inline bool derivatives(const context& c, const int32_t* a, float v, float* dx, float* dy, float* dz, int& ierr) {
  if constexpr (K == kDistance) {
    features_routines::pair_distance_derivatives(c.x, c.y, c.z, a, v, dx, dy, dz);
  } else if constexpr (K == kAngle) {
    features_routines::dangle(c.x, c.y, c.z, 0, a, 3, v, dx, dy, dz);
  } else {
    features_routines::ddihedral_of_value(c.x, c.y, c.z, a, v, dx, dy, dz, ierr);
    return ierr == 0;
  }
  return true;
}

template <bool G>
inline void add_energy(const context& c, int type, float e, float& total) {
  if constexpr (G)
    c.groups[type] += e;
  else
    total += e;
}

// The running total of a run, kept in a register and handed back on every
// way out.
struct run_total {
  float& out;
  float sum;
  explicit run_total(float& t) : out(t), sum(t) {}
  ~run_total() { out = sum; }
};

// features_routines::add_gradient into the gradient in use: each component
// receives the same contributions in the same order in either layout.
inline void add_gradient(const context& c, float f, const int32_t* a, int na, const float* dx, const float* dy,
                         const float* dz) {
  if (float* g = c.dv4) {
    for (int i = 0; i < na; ++i) g[4 * (a[i] - 1)] += f * dx[i];
    for (int i = 0; i < na; ++i) g[4 * (a[i] - 1) + 1] += f * dy[i];
    for (int i = 0; i < na; ++i) g[4 * (a[i] - 1) + 2] += f * dz[i];
  } else {
    features_routines::add_gradient(f, a, na, dx, dy, dz, c.dvx, c.dvy, c.dvz);
  }
}

// out[4 i .. 4 i + 3] := a[i], b[i], c[i], 0 for i < n (four floats an atom
// from three arrays), and back: copies, four atoms at a time.
inline void interleave(const float* a, const float* b, const float* c, float* out, int n) {
  int i = 0;
#if defined(__SSE2__)
  for (; i + 4 <= n; i += 4) {
    __m128 x = _mm_loadu_ps(a + i), y = _mm_loadu_ps(b + i), z = _mm_loadu_ps(c + i), w = _mm_setzero_ps();
    _MM_TRANSPOSE4_PS(x, y, z, w);
    _mm_storeu_ps(out + 4 * i, x);
    _mm_storeu_ps(out + 4 * i + 4, y);
    _mm_storeu_ps(out + 4 * i + 8, z);
    _mm_storeu_ps(out + 4 * i + 12, w);
  }
#endif
  for (; i < n; ++i) out[4 * i] = a[i], out[4 * i + 1] = b[i], out[4 * i + 2] = c[i], out[4 * i + 3] = 0.0f;
}
inline void deinterleave(const float* in, float* a, float* b, float* c, int n) {
  int i = 0;
#if defined(__SSE2__)
  for (; i + 4 <= n; i += 4) {
    __m128 r0 = _mm_loadu_ps(in + 4 * i), r1 = _mm_loadu_ps(in + 4 * i + 4), r2 = _mm_loadu_ps(in + 4 * i + 8),
           r3 = _mm_loadu_ps(in + 4 * i + 12);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    _mm_storeu_ps(a + i, r0);
    _mm_storeu_ps(b + i, r1);
    _mm_storeu_ps(c + i, r2);
  }
#endif
  for (; i < n; ++i) a[i] = in[4 * i], b[i] = in[4 * i + 1], c[i] = in[4 * i + 2];
}

// The four-float gradient to dvx, dvy, dvz and back, for the code that
// adds to the three arrays.
inline void gradient_to_arrays(const context& c) {
  for (int k = 0; k < c.nspans; ++k) {
    const int b = c.spans[k].first, n = c.spans[k].second - b;
    deinterleave(c.dv4 + 4 * b, c.dvx + b, c.dvy + b, c.dvz + b, n);
  }
}
inline void gradient_from_arrays(const context& c) {
  for (int k = 0; k < c.nspans; ++k) {
    const int b = c.spans[k].first, n = c.spans[k].second - b;
    interleave(c.dvx + b, c.dvy + b, c.dvz + b, c.dv4 + 4 * b, n);
  }
}

// The damping of a binormal restraint on the dihedrals a[0..3] and
// a[4..7]: s and its derivatives for the eight positions; false where
// neither dihedral is damped.
inline bool binormal_damping(const context& c, const int32_t* a, float& s, float* dx, float* dy, float* dz) {
  float s1 = 1.0f, s2 = 1.0f;
  const bool d1 = features_routines::dihedral_damping(c.x, c.y, c.z, a, s1, dx, dy, dz);
  const bool d2 = features_routines::dihedral_damping(c.x, c.y, c.z, a + 4, s2, dx + 4, dy + 4, dz + 4);
  if (!d1 && !d2) return false;
  for (int m = 0; m < 4; ++m) {
    dx[m] = d1 ? s2 * dx[m] : 0.0f, dy[m] = d1 ? s2 * dy[m] : 0.0f, dz[m] = d1 ? s2 * dz[m] : 0.0f;
    dx[m + 4] = d2 ? s1 * dx[m + 4] : 0.0f, dy[m + 4] = d2 ? s1 * dy[m + 4] : 0.0f;
    dz[m + 4] = d2 ? s1 * dz[m + 4] : 0.0f;
  }
  s = s1 * s2;
  return true;
}

#if defined(__SSE2__)
// Adds the gradients of four restraints of na atoms each to the four-float
// gradient dv4: gx[m], gy[m], gz[m] hold the components of atom m of the
// four (a lane each), at[m][k] is atom m of restraint k (0-based). The
// active restraints in order, each atom's three components in one go: each
// component receives the contributions of features_routines::add_gradient
// in its order.
template <int na>
[[gnu::always_inline]] inline void add_lane_gradients(float* dv4, const __m128* gx, const __m128* gy,
                                                     const __m128* gz, const int (&at)[na][4], int active) {
  __m128 v[na][4];
  for (int m = 0; m < na; ++m) {
    __m128 x = gx[m], y = gy[m], z = gz[m], w = _mm_setzero_ps();
    _MM_TRANSPOSE4_PS(x, y, z, w);
    v[m][0] = x, v[m][1] = y, v[m][2] = z, v[m][3] = w;
  }
  for (int k = 0; k < 4; ++k)
    if (active & (1 << k))
      for (int m = 0; m < na; ++m) {
        float* g = dv4 + 4 * at[m][k];
        _mm_storeu_ps(g, _mm_add_ps(_mm_loadu_ps(g), v[m][k]));
      }
}

// algebra_routines::divide3 lane by lane.
template <int W>
[[gnu::always_inline]] inline void lane_divisor(const typename vector_lanes::f32<W>::v& x,
                                                typename vector_lanes::f32<W>::v& out) {
  using vf = typename vector_lanes::f32<W>::v;
  using vi = typename vector_lanes::f32<W>::mask;
  vf m, r;
  vector_lanes::magnitude<vf, vi>(x, m);
  const vf threshold = vf{} + algebra_routines::division_threshold;
  vector_lanes::select(m < threshold, threshold, m, r);
  out = (vf)((vi)(r) | ((vi)(x) & static_cast<int32_t>(0x80000000u)));
}

// The bounds and the harmonic form (F) on angles, W at a time as far as
// whole groups of W go (returns the first restraint left), the gradient into
// c.dv4: feature_support_routines::angle, the periodic difference and
// features_routines::dangle lane by lane, the arc cosine and the sine and
// cosine of the angle restraint by restraint (the library's own functions).
// A chunk of restraints goes in stages, each a loop of its own: the
// cosines, their arc cosines, the energies, the sines and cosines of the
// angles with a gradient, the gradients, then the restraints' gradients
// and energies added in pick-list order.
template <int W, int F, bool D, bool G>
[[gnu::always_inline]] inline int angle_bounds_by_lanes(const table& t, int b, int e, const context& c,
                                                        float& total) {
  using vf = typename vector_lanes::f32<W>::v;
  using vi = typename vector_lanes::f32<W>::mask;
  constexpr int side = F == kLower ? -1 : (F == kUpper ? 1 : 0);
  const int32_t* atoms = t.atoms.data();
  const float* params = t.p.data();
  const int32_t* pofs = t.pofs.data();
  const int32_t* type = t.type.data();
  const vf zero = vf{}, half = zero + 0.5f, one = zero + 1.0f, minus_one = zero - 1.0f;
  const vf threshold = zero + algebra_routines::division_threshold;
  const vf turn = zero + algebra_routines::two_pi_r, pi = zero + algebra_routines::pi_r, minus_pi = zero - pi;
  constexpr int kChunk = 64;
  alignas(32) float cosv[kChunk], val[kChunk], factor[kChunk], lu[kChunk], lv[kChunk], ens[kChunk];
  alignas(32) float cosa[kChunk], sina[kChunk];
  alignas(32) float uv[6][kChunk];        // u x, y, z, then v x, y, z
  alignas(32) float grad[3][3][kChunk];   // component, atom, restraint
  uint8_t actives[kChunk / 4];
  int r = b;
  while (r + W <= e) {
    const int n = std::min(kChunk, (e - r) / W * W);
    // algebra_routines::angle2 up to the arc cosine
    for (int j = 0; j < n; j += W) {
      const int32_t* a = atoms + 3 * (r + j);
      vf x[3], y[3], z[3];
      for (int m = 0; m < 3; ++m) vector_lanes::atoms_of<W>(c.xyz4, a + m, 3, 1, x[m], y[m], z[m]);
      const vf ux = x[0] - x[1], uy = y[0] - y[1], uz = z[0] - z[1];
      const vf vx = x[2] - x[1], vy = y[2] - y[1], vz = z[2] - z[1];
      vf su, sv;
      vector_lanes::sqrt_of<W>((ux * ux + uy * uy) + uz * uz, su);
      vector_lanes::sqrt_of<W>((vx * vx + vy * vy) + vz * vz, sv);
      const vf dot = (ux * vx + uy * vy) + uz * vz;
      const vf den = su * sv;
      const vf q = dot / den;
      const vi small = (vi)(den) & 0x7fffffff;
      vf cs = (vf)((
          ~((vf)(small) < threshold) & (vi)(q)));
      vector_lanes::select(cs > one, one, cs, cs);
      vector_lanes::select(cs < minus_one, minus_one, cs, cs);
      vector_lanes::store(cosv + j, cs);
      if constexpr (D) {
        vector_lanes::store(lu + j, su);
        vector_lanes::store(lv + j, sv);
        vector_lanes::store(uv[0] + j, ux), vector_lanes::store(uv[1] + j, uy), vector_lanes::store(uv[2] + j, uz);
        vector_lanes::store(uv[3] + j, vx), vector_lanes::store(uv[4] + j, vy), vector_lanes::store(uv[5] + j, vz);
      }
    }
    for (int j = 0; j < n; ++j) val[j] = std::acos(cosv[j]);
    // The periodic difference (algebra_routines::diffrad2: lane by lane
    // where every lane lies within a turn of 0), the energies.
    for (int j = 0; j < n; j += W) {
      vf v, mean, sd, wrt;
      vector_lanes::load(val + j, v);
      for (int k = 0; k < W; ++k) {
        const float* p = params + pofs[r + j + k];
        mean[k] = p[0], sd[k] = p[1], wrt[k] = c.wrt[type[r + j + k]];
      }
      const vi ma = (vi)(v) & 0x7fffffff, mb = (vi)(mean) & 0x7fffffff;
      vf d;
      if (vector_lanes::bits_of<W>(((vf)(ma) < turn) & ((vf)(mb) < turn)) ==
          (1 << W) - 1) {
        d = v - mean;
        vector_lanes::select(d < minus_pi, d + turn, d, d);
        vector_lanes::select(d > pi, d - turn, d, d);
      } else {
        for (int k = 0; k < W; ++k) d[k] = algebra_routines::diffrad2(val[j + k], mean[k]);
      }
      const vf zd = d / sd;
      vf en = wrt * ((zd * half) * zd);
      int active = (1 << W) - 1;
      if constexpr (side != 0) {
        const vi held = side < 0 ? d < zero : d > zero;
        en = (vf)(((vi)(en) & held));
        active = vector_lanes::bits_of<W>(held);
      }
      vector_lanes::store(ens + j, en);
      if constexpr (D) {
        vector_lanes::store(factor + j, (wrt * zd) / sd);  // the gradient's factor
        for (int k = 0; k < W; k += 4) actives[(j + k) / 4] = static_cast<uint8_t>((active >> k) & 0xf);
      }
    }
    if constexpr (D) {
      // features_routines::dangle: the angles' sines and cosines where the
      // gradient is wanted.
      for (int j = 0; j < n; ++j) {
        if ((actives[j / 4] >> (j % 4)) & 1) {
          cosa[j] = std::cos(val[j]);
          sina[j] = std::fabs(std::sin(val[j]));
        } else {
          cosa[j] = sina[j] = 1.0f;
        }
      }
      for (int j = 0; j < n; j += W) {
        vf l1, l2, cv, sn, f, d1, d2;
        vf su, sv;
        vector_lanes::load(lu + j, su), vector_lanes::load(lv + j, sv);
        lane_divisor<W>(su, l1), lane_divisor<W>(sv, l2);
        vector_lanes::load(cosa + j, cv), vector_lanes::load(sina + j, sn), vector_lanes::load(factor + j, f);
        lane_divisor<W>(sn * l1, d1), lane_divisor<W>(sn * l2, d2);
        for (int i = 0; i < 3; ++i) {
          vf uc, vc;
          vector_lanes::load(uv[i] + j, uc), vector_lanes::load(uv[3 + i] + j, vc);
          const vf eu = uc / l1, ev = vc / l2;
          const vf g1 = (cv * eu - ev) / d1;
          const vf g3 = (cv * ev - eu) / d2;
          const vf g2 = -g1 - g3;
          vector_lanes::store(grad[i][0] + j, f * g1);
          vector_lanes::store(grad[i][1] + j, f * g2);
          vector_lanes::store(grad[i][2] + j, f * g3);
        }
        // features_routines::dangle_lined_up, lane by lane, where the arc
        // cosine has rounded to 0 or pi.
        const int lined_up = vector_lanes::bits_of<W>(sn < zero + features_routines::kLinedUpAngleSin);
        if (lined_up) [[unlikely]] {
          for (int k = 0; k < W; ++k) {
            if (!((lined_up >> k) & 1)) continue;
            const int q = j + k;
            const float uk[3] = {uv[0][q], uv[1][q], uv[2][q]}, vk[3] = {uv[3][q], uv[4][q], uv[5][q]};
            float gd[3][3];
            features_routines::dangle_lined_up(uk, vk, gd[0], gd[1], gd[2]);
            for (int i = 0; i < 3; ++i)
              for (int m = 0; m < 3; ++m) grad[i][m][q] = factor[q] * gd[i][m];
          }
        }
      }
      // The gradients, four restraints at a time (an atom's three
      // components in one vector), in order, then the energies.
      for (int j = 0; j < n; j += 4) {
        const int active = actives[j / 4];
        if (active) {
          __m128 gx[3], gy[3], gz[3];
          int at[3][4];
          const int32_t* a = atoms + 3 * (r + j);
          for (int m = 0; m < 3; ++m) {
            gx[m] = _mm_load_ps(grad[0][m] + j), gy[m] = _mm_load_ps(grad[1][m] + j);
            gz[m] = _mm_load_ps(grad[2][m] + j);
            for (int k = 0; k < 4; ++k) at[m][k] = a[3 * k + m] - 1;
          }
          add_lane_gradients<3>(c.dv4, gx, gy, gz, at, active);
        }
        for (int k = 0; k < 4; ++k) add_energy<G>(c, type[r + j + k], ens[j + k], total);
      }
    } else {
      for (int j = 0; j < n; ++j) add_energy<G>(c, type[r + j], ens[j], total);
    }
    r += n;
  }
  return r;
}

template <int F, bool D, bool G>
int angle_bounds_by_four(const table& t, int b, int e, const context& c, float& total) {
  return angle_bounds_by_lanes<4, F, D, G>(t, b, e, c, total);
}
#if defined(KOR_EIGHT_LANES)
template <int F, bool D, bool G>
[[gnu::target("avx2")]] int angle_bounds_by_eight(const table& t, int b, int e, const context& c, float& total) {
  return angle_bounds_by_lanes<8, F, D, G>(t, b, e, c, total);
}
#endif

// A dihedral may lie beside a straight bond angle where sin^2 of either of
// its bond angles is below this: twice the zone of features_routines::
// dihedral_damping, so that rounding never hides one that it damps. With
// the normals a = u x v, b = v x w of the bonds u, v, w, sin^2 of the first
// angle is |a|^2 / (|a|^2 + (u.v)^2), of the second |b|^2 / (|b|^2 + (v.w)^2),
// so that the test is |a|^2 < k (u.v)^2 or |b|^2 < k (v.w)^2.
constexpr float kStraightAngleSin2Check = static_cast<float>(2.0 * features_routines::kStraightAngleSin2);

// algebra_routines::divide2 lane by lane.
template <int W>
[[gnu::always_inline]] inline void lane_divide(const typename vector_lanes::f32<W>::v& num,
                                               const typename vector_lanes::f32<W>::v& den,
                                               typename vector_lanes::f32<W>::v& out) {
  using vf = typename vector_lanes::f32<W>::v;
  using vi = typename vector_lanes::f32<W>::mask;
  vf m;
  vector_lanes::magnitude<vf, vi>(den, m);
  out = (vf)(~(m < vf{} + algebra_routines::division_threshold) & (vi)(num / den));
}

// features_routines::ddihedral of W dihedrals (W = 4 or 8; atom m of lane
// k at i[m][k], 0-based) lane by lane: d[component][atom][lane]; in straight
// bit k whether dihedral k may lie beside a straight bond angle
// (kStraightAngleSin2Check). Returns the lanes whose derivatives can be had
// as bits (the others, a middle bond without length, are left to
// ddihedral by the caller; what this gives for them is not used).
template <int W>
[[gnu::always_inline]] inline int dihedral_derivatives_by_lanes(const context& c, const int (&i)[4][W],
                                                                 float (&d)[3][4][W], int32_t& straight) {
  using vf = typename vector_lanes::f32<W>::v;
  using vi = typename vector_lanes::f32<W>::mask;
  const vf zero = vf{}, one = zero + 1.0f, threshold = zero + algebra_routines::division_threshold;
  vf p[4][3];  // x, y, z of each atom
  for (int m = 0; m < 4; ++m) vector_lanes::atoms_of<W>(c.xyz4, i[m], 1, 0, p[m][0], p[m][1], p[m][2]);
  vf f[3], g[3], h[3];
  for (int k = 0; k < 3; ++k) f[k] = p[0][k] - p[1][k], g[k] = p[2][k] - p[1][k], h[k] = p[2][k] - p[3][k];
  const vf g2 = (g[0] * g[0] + g[1] * g[1]) + g[2] * g[2];
  vf g2m;
  vector_lanes::magnitude<vf, vi>(g2, g2m);
  const int ok = vector_lanes::bits_of<W>(~(g2m < threshold));
  const vf a[3] = {f[1] * g[2] - f[2] * g[1], f[2] * g[0] - f[0] * g[2], f[0] * g[1] - f[1] * g[0]};
  const vf b[3] = {g[1] * h[2] - g[2] * h[1], g[2] * h[0] - g[0] * h[2], g[0] * h[1] - g[1] * h[0]};
  vf gl;
  vector_lanes::sqrt_of<W>(g2, gl);
  const vf a2 = (a[0] * a[0] + a[1] * a[1]) + a[2] * a[2], b2 = (b[0] * b[0] + b[1] * b[1]) + b[2] * b[2];
  const vf fg = (f[0] * g[0] + f[1] * g[1]) + f[2] * g[2], gh = (g[0] * h[0] + g[1] * h[1]) + g[2] * h[2];
  vf c1, c4, t1, t2;
  lane_divide<W>(gl, a2, c1), lane_divide<W>(-gl, b2, c4), lane_divide<W>(fg, g2, t1), lane_divide<W>(gh, g2, t2);
  const vf k = zero + kStraightAngleSin2Check;
  straight = vector_lanes::bits_of<W>((a2 < k * (fg * fg)) | (b2 < k * (gh * gh)));
  for (int m = 0; m < 3; ++m) {
    const vf d1 = c1 * a[m], d4 = c4 * b[m];
    vector_lanes::store(d[m][0], d1);
    vector_lanes::store(d[m][3], d4);
    vector_lanes::store(d[m][1], (t1 - one) * d1 - t2 * d4);
    vector_lanes::store(d[m][2], (t2 - one) * d4 - t1 * d1);
  }
  return ok;
}

// dihedral_routines::dihedral of four dihedrals (atoms i1..i4, 0-based, all
// valid) in doubles, W lanes at a time (4 / W independent chains of the
// same operations), up to the arc cosine: the cosine (cs), the product of
// the normals' lengths (lab) and the turn's sign (turn) of each, for
// dihedral_angles; with S, in straight bit k whether dihedral k may lie
// beside a straight bond angle (as dihedral_derivatives_by_four tells it).
template <int W, bool S>
[[gnu::always_inline]] inline void dihedral_cosines_by_four(const context& c, const int* i1, const int* i2,
                                                            const int* i3, const int* i4, double* cs_out,
                                                            double* lab_out, double* turn_out, int32_t& straight) {
  using vd = typename vector_lanes::f64<W>::v;
  constexpr int chains = 4 / W;
  if constexpr (S) straight = 0;
  for (int h = 0; h < chains; ++h) {
    vd x1, y1, z1, x2, y2, z2, x3, y3, z3, x4, y4, z4;
    const int o = h * W;
    vector_lanes::gather<W>(c.x, i1 + o, x1), vector_lanes::gather<W>(c.y, i1 + o, y1), vector_lanes::gather<W>(c.z, i1 + o, z1);
    vector_lanes::gather<W>(c.x, i2 + o, x2), vector_lanes::gather<W>(c.y, i2 + o, y2), vector_lanes::gather<W>(c.z, i2 + o, z2);
    vector_lanes::gather<W>(c.x, i3 + o, x3), vector_lanes::gather<W>(c.y, i3 + o, y3), vector_lanes::gather<W>(c.z, i3 + o, z3);
    vector_lanes::gather<W>(c.x, i4 + o, x4), vector_lanes::gather<W>(c.y, i4 + o, y4), vector_lanes::gather<W>(c.z, i4 + o, z4);
    const vd u[3] = {x1 - x2, y1 - y2, z1 - z2};
    const vd v[3] = {x3 - x2, y3 - y2, z3 - z2};
    const vd w[3] = {x3 - x4, y3 - y4, z3 - z4};
    const vd a[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const vd bn[3] = {v[1] * w[2] - v[2] * w[1], v[2] * w[0] - v[0] * w[2], v[0] * w[1] - v[1] * w[0]};
    const vd aa = (a[0] * a[0] + a[1] * a[1]) + a[2] * a[2], bb = (bn[0] * bn[0] + bn[1] * bn[1]) + bn[2] * bn[2];
    vd la, lb;
    vector_lanes::sqrt_of<W>(aa, la);
    vector_lanes::sqrt_of<W>(bb, lb);
    const vd lab = la * lb;
    const vd cs = ((a[0] * bn[0] + a[1] * bn[1]) + a[2] * bn[2]) / lab;
    const vd axb[3] = {a[1] * bn[2] - a[2] * bn[1], a[2] * bn[0] - a[0] * bn[2], a[0] * bn[1] - a[1] * bn[0]};
    const vd turn = (v[0] * axb[0] + v[1] * axb[1]) + v[2] * axb[2];
    if constexpr (S) {
      const vd k = vd{} + static_cast<double>(kStraightAngleSin2Check);
      const vd uv = (u[0] * v[0] + u[1] * v[1]) + u[2] * v[2], vw = (v[0] * w[0] + v[1] * w[1]) + v[2] * w[2];
      straight |= vector_lanes::bits_of<W>((aa < k * (uv * uv)) | (bb < k * (vw * vw))) << (h * W);
    }
    std::memcpy(cs_out + h * W, &cs, sizeof cs);
    std::memcpy(lab_out + h * W, &lab, sizeof lab);
    std::memcpy(turn_out + h * W, &turn, sizeof turn);
  }
}

// The angles of dihedrals 0 .. n - 1 (n a whole number of fours) from
// dihedral_cosines_by_four: the arc cosine rounded to single precision as
// the scalar path rounds it, W lanes at once where that gives its bits
// (dihedral_routines::acos_single), else std::acos; -999 where lab is below
// 1.0e-4.
template <int W>
[[gnu::always_inline]] inline void dihedral_angles_by_lanes(int n, const double* cs, const double* lab,
                                                            const double* turn, float* out) {
  using vd = typename vector_lanes::f64<W>::v;
  const vd one = vd{} + 1.0, minus_one = vd{} - 1.0;
  for (int u = 0; u < n; u += W) {
    vd v;
    vector_lanes::load(cs + u, v);
    vector_lanes::select(minus_one > v, minus_one, v, v);
    vector_lanes::select(one < v, one, v, v);
    float ac[W];
    const int fast = dihedral_routines::acos_single<W>(v, ac);
    for (int k = 0; k < W; ++k) {
      if (!(lab[u + k] >= 1.0e-4)) {
        out[u + k] = algebra_routines::undefined_real;
        continue;
      }
      const float angle = fast & (1 << k) ? ac[k] : static_cast<float>(std::acos(std::clamp(cs[u + k], -1.0, 1.0)));
      out[u + k] = turn[u + k] < 0.0 ? -angle : angle;
    }
  }
}
void dihedral_angles_by_two(int n, const double* cs, const double* lab, const double* turn, float* out) {
  dihedral_angles_by_lanes<2>(n, cs, lab, turn, out);
}
#if defined(KOR_EIGHT_LANES)
[[gnu::target("avx2")]] void dihedral_angles_by_four(int n, const double* cs, const double* lab, const double* turn,
                                                     float* out) {
  dihedral_angles_by_lanes<4>(n, cs, lab, turn, out);
}
#endif

// i[m][k] := a[4 k + m] - 1, the atoms of four consecutive dihedrals
// a[0..15] by position; false where an atom number is below 1.
inline bool four_dihedral_atoms(const int32_t* a, int (&i)[4][4]) {
  const __m128i one = _mm_set1_epi32(1);
  __m128 r0 = _mm_castsi128_ps(_mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)), one));
  __m128 r1 = _mm_castsi128_ps(_mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 4)), one));
  __m128 r2 = _mm_castsi128_ps(_mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 8)), one));
  __m128 r3 = _mm_castsi128_ps(_mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 12)), one));
  const bool valid = _mm_movemask_ps(_mm_or_ps(_mm_or_ps(r0, r1), _mm_or_ps(r2, r3))) == 0;
  _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(i[0]), _mm_castps_si128(r0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(i[1]), _mm_castps_si128(r1));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(i[2]), _mm_castps_si128(r2));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(i[3]), _mm_castps_si128(r3));
  return valid;
}

// The first stage of dihedral_features: the cosines, lengths and turns of
// the dihedrals 0 .. n - 1 (n a whole number of fours) by
// dihedral_cosines_by_four, NaN where a four has an atom number below 1
// (left to the scalar path); with S the straight bits of each four, and
// whether any is set.
template <int W, bool S>
[[gnu::always_inline]] inline bool dihedral_cosines_by_lanes(const context& c, const int32_t* atoms, int n,
                                                             double* cs, double* lab, double* turn,
                                                             int32_t* straight) {
  int32_t any = 0;
  for (int u = 0; u < n; u += 4) {
    int i[4][4];
    if (four_dihedral_atoms(atoms + 4 * u, i)) {
      dihedral_cosines_by_four<W, S>(c, i[0], i[1], i[2], i[3], cs + u, lab + u, turn + u, straight[u / 4]);
      if constexpr (S) any |= straight[u / 4];
    } else {
      // Left to the scalar path: a NaN makes every lane undefined below,
      // and the values are put in afterwards.
      for (int k = 0; k < 4; ++k) cs[u + k] = lab[u + k] = turn[u + k] = std::nan("");
      straight[u / 4] = 0;
    }
  }
  return any != 0;
}
template <bool S>
bool dihedral_cosines_by_two(const context& c, const int32_t* atoms, int n, double* cs, double* lab, double* turn,
                             int32_t* straight) {
  return dihedral_cosines_by_lanes<2, S>(c, atoms, n, cs, lab, turn, straight);
}
#if defined(KOR_EIGHT_LANES)
template <bool S>
[[gnu::target("avx2")]] bool dihedral_cosines_by_four_lanes(const context& c, const int32_t* atoms, int n,
                                                            double* cs, double* lab, double* turn,
                                                            int32_t* straight) {
  return dihedral_cosines_by_lanes<4, S>(c, atoms, n, cs, lab, turn, straight);
}
#endif

// The second stage of dihedral_features with the gradient, W dihedrals at a
// time (W = 4 or 8, whole fours): a four with an atom number below 1 takes
// its values from the scalar path; the derivatives of the others by
// dihedral_derivatives_by_lanes (a four whose atoms allow no eight takes
// four lanes alone), zero where a dihedral has no value, stored per
// dihedral and atom (x, y, z, 0); fours_ok and straight as
// dihedral_features sets them. Returns the straight bits of all together.
template <int W>
[[gnu::always_inline]] inline int32_t dihedral_derivative_stage(const context& c, const int32_t* atoms, int n,
                                                                float* values, float* derivs, int32_t* fours_ok,
                                                                int32_t* straight) {
  constexpr int fours = W / 4;
  int32_t any = 0;
  for (int u = 0; u < n; u += W) {
    const int here = std::min(fours, (n - u) / 4);
    int idx[fours][4][4];
    bool valid[fours] = {};
    bool all = here == fours;
    for (int h = 0; h < here; ++h) {
      valid[h] = four_dihedral_atoms(atoms + 4 * (u + 4 * h), idx[h]);
      all = all && valid[h];
      if (!valid[h])
        for (int k = 0; k < 4; ++k) values[u + 4 * h + k] = value<kDihedral>(c, atoms + 4 * (u + 4 * h + k));
    }
    alignas(32) float d[3][4][W];
    int ok[fours] = {}, bent[fours] = {};
    if (all) {
      int i[4][W];
      for (int m = 0; m < 4; ++m)
        for (int h = 0; h < fours; ++h)
          for (int k = 0; k < 4; ++k) i[m][4 * h + k] = idx[h][m][k];
      int32_t s = 0;
      const int lanes_ok = dihedral_derivatives_by_lanes<W>(c, i, d, s);
      for (int h = 0; h < fours; ++h) ok[h] = ((lanes_ok >> (4 * h)) & 0xf) == 0xf, bent[h] = (s >> (4 * h)) & 0xf;
    } else {
      for (int h = 0; h < here; ++h) {
        ok[h] = 0;
        if (!valid[h]) continue;
        float d4[3][4][4];
        int32_t s = 0;
        ok[h] = dihedral_derivatives_by_lanes<4>(c, idx[h], d4, s) == 0xf;
        bent[h] = s;
        for (int q = 0; q < 3; ++q)
          for (int m = 0; m < 4; ++m)
            for (int k = 0; k < 4; ++k) d[q][m][4 * h + k] = d4[q][m][k];
      }
    }
    for (int h = 0; h < here; ++h) {
      const int f4 = (u + 4 * h) / 4;
      fours_ok[f4] = ok[h];
      if (ok[h])
        straight[f4] = bent[h];
      else if (valid[h])
        straight[f4] = 0xf;
      any |= straight[f4];
      if (!ok[h]) continue;
      const __m128 defined =
          _mm_cmpneq_ps(_mm_loadu_ps(values + u + 4 * h), _mm_set1_ps(algebra_routines::undefined_real));
      float* o = derivs + 16 * (u + 4 * h);
      for (int m = 0; m < 4; ++m) {
        __m128 x = _mm_and_ps(_mm_load_ps(d[0][m] + 4 * h), defined);
        __m128 y = _mm_and_ps(_mm_load_ps(d[1][m] + 4 * h), defined);
        __m128 z = _mm_and_ps(_mm_load_ps(d[2][m] + 4 * h), defined), w = _mm_setzero_ps();
        _MM_TRANSPOSE4_PS(x, y, z, w);
        _mm_storeu_ps(o + 4 * m, x);
        _mm_storeu_ps(o + 16 + 4 * m, y);
        _mm_storeu_ps(o + 32 + 4 * m, z);
        _mm_storeu_ps(o + 48 + 4 * m, w);
      }
    }
  }
  return any;
}
int32_t dihedral_derivatives_by_four(const context& c, const int32_t* atoms, int n, float* values, float* derivs,
                                     int32_t* fours_ok, int32_t* straight) {
  return dihedral_derivative_stage<4>(c, atoms, n, values, derivs, fours_ok, straight);
}
#if defined(KOR_EIGHT_LANES)
[[gnu::target("avx2")]] int32_t dihedral_derivatives_by_eight(const context& c, const int32_t* atoms, int n,
                                                               float* values, float* derivs, int32_t* fours_ok,
                                                               int32_t* straight) {
  return dihedral_derivative_stage<8>(c, atoms, n, values, derivs, fours_ok, straight);
}
#endif

// The values of the distinct dihedrals (n, a whole number of fours: atoms
// a[4 u .. 4 u + 3] for dihedral u) as value<kDihedral> gives them and,
// with D, their derivatives (dihedral_derivatives_by_four): those of
// dihedral u are derivs[16 u + 4 m ..] for its atom m (x, y, z, 0);
// fours_ok[u / 4] is 0 where a four's derivatives could not be had (a
// dihedral's middle atoms together, an atom number below 1), which its
// restraints then take from the scalar path (which writes the message);
// the derivatives of a dihedral without a value are 0 (features_routines::
// ddihedral_of_value). straight[u / 4] marks the four's dihedrals that may
// lie beside a straight bond angle (dihedral_derivatives_by_four, without D
// dihedral_cosines_by_four; all of a four whose derivatives could not be
// had); returns whether any does.
// Each stage is a loop of its own over the dihedrals (their chains of
// operations independent of one another); work holds 3 n doubles.
template <bool D>
bool dihedral_features(const context& c, const int32_t* atoms, int n, float* values, float* derivs,
                       int32_t* fours_ok, int32_t* straight, double* work) {
  double *cs = work, *lab = work + n, *turn = work + 2 * n;
  int32_t any = 0;
#if defined(KOR_EIGHT_LANES)
  if (e_harmonic_module::has_eight_lanes()) {
    any = dihedral_cosines_by_four_lanes<!D>(c, atoms, n, cs, lab, turn, straight);
    dihedral_angles_by_four(n, cs, lab, turn, values);
    if constexpr (D) any |= dihedral_derivatives_by_eight(c, atoms, n, values, derivs, fours_ok, straight);
  } else
#endif
  {
    any = dihedral_cosines_by_two<!D>(c, atoms, n, cs, lab, turn, straight);
    dihedral_angles_by_two(n, cs, lab, turn, values);
    if constexpr (D) any |= dihedral_derivatives_by_four(c, atoms, n, values, derivs, fours_ok, straight);
  }
  if constexpr (!D) {
    for (int u = 0; u < n; u += 4) {
      int i[4][4];
      if (!four_dihedral_atoms(atoms + 4 * u, i))
        for (int k = 0; k < 4; ++k) values[u + k] = value<kDihedral>(c, atoms + 4 * (u + k));
    }
  }
  return any != 0;
}

// Whether distinct dihedral u may lie beside a straight bond angle, where
// features_routines::dihedral_damping decides.
inline bool may_lie_straight(const context& c, int u) { return (c.dihedral_straight[u / 4] >> (u % 4)) & 1; }

// f times the derivatives of distinct dihedral u added to the gradient of
// its atoms a[0..3], atom by atom (the order of features_routines::
// add_gradient for each component); the derivatives from the scalar path
// where u's four has none, false (ierr set, the message written) where
// those cannot be had either.
inline bool add_dihedral_gradient(const context& c, float f, const int32_t* a, int u, float v, int& ierr) {
  if (!c.dihedral_fours_ok[u / 4]) {
    float dx[4], dy[4], dz[4];
    if (!derivatives<kDihedral>(c, a, v, dx, dy, dz, ierr)) return false;
    add_gradient(c, f, a, 4, dx, dy, dz);
    return true;
  }
  const __m128 fv = _mm_set1_ps(f);
  const float* d = c.dihedral_derivs + 16 * u;
  for (int m = 0; m < 4; ++m) {
    float* g = c.dv4 + 4 * (a[m] - 1);
    _mm_storeu_ps(g, _mm_add_ps(_mm_loadu_ps(g), _mm_mul_ps(fv, _mm_loadu_ps(d + 4 * m))));
  }
  return true;
}

// Form kind F on dihedrals, restraints b .. e - 1, from the values and
// derivatives of the distinct dihedrals: each restraint's energy and factor
// of its gradient as the scalar path has them. The multiple Gaussian, the
// cosine and the factor form take every restraint's derivatives, the bounds
// those of the restraints with a gradient. With S, some dihedral may lie
// beside a straight bond angle.
template <int F, bool D, bool G, bool S>
void dihedral_run(const table& t, int b, int e, const context& c, float& total, int& ierr) {
  const int32_t* atoms = t.atoms.data();
  const float* params = t.p.data();
  const int32_t* pofs = t.pofs.data();
  const int32_t* type = t.type.data();
  const int32_t* feature = t.feature.data();
  if constexpr (F == kCosine && D && !S) {
    // The cosine form with the gradient and no dihedral to damp, a chunk at
    // a time in stages: the angles, their sines and cosines, the energies
    // and factors, then the gradients and energies in order.
    constexpr int kChunk = 64;
    float angle[kChunk], sine[kChunk], cosine[kChunk], en[kChunk], fg[kChunk];
    for (int r = b; r < e; r += kChunk) {
      const int n = std::min(kChunk, e - r);
      for (int j = 0; j < n; ++j)
        angle[j] = e_cosine_module::cosine_angle(&c.dihedral_values[feature[r + j]], t.mode[r + j],
                                                 params + pofs[r + j]);
      for (int j = 0; j < n; ++j) sine[j] = std::sin(angle[j]), cosine[j] = std::cos(angle[j]);
      for (int j = 0; j < n; ++j)
        en[j] = e_cosine_module::cosine_of_angle(c.w[type[r + j]], t.mode[r + j], params + pofs[r + j], sine[j],
                                                 cosine[j], fg[j]);
      for (int j = 0; j < n; ++j) {
        const int q = r + j, u = feature[q];
        if (!add_dihedral_gradient(c, fg[j], atoms + 4 * q, u, c.dihedral_values[u], ierr)) return;
        add_energy<G>(c, type[q], en[j], total);
      }
    }
    return;
  }
  for (int r = b; r < e; ++r) {
    const int32_t* a = atoms + 4 * r;
    const float* p = params + pofs[r];
    const int g = type[r], u = feature[r];
    const float v = c.dihedral_values[u];
    float en, fg = 0.0f;
    bool need = D, add = true;
    if constexpr (F == kCosine) {
      const int n = t.mode[r];
      en = D ? e_cosine_module::cosine_and_gradient(c.w[g], &v, n, p, fg)
             : e_cosine_module::cosine(c.w[g], &v, n, p, 2);
    } else if constexpr (F == kGauss) {
      // The gradient's factor at once, from the work of this restraint's
      // energy (on a dihedral neither can fail).
      const int n = t.mode[r];
      int gerr = 0;
      en = e_gauss_module::gauss(c.w[g], &v, code_of<kDihedral>, n, p, 3 * n, c.work, gerr);
      if (D) add = e_gauss_module::gauss_gradient(c.w[g], n, p, c.work, fg);
    } else if constexpr (F == kFactor) {
      en = e_factor_module::e_factor(c.w[g], &v, p, 1);
      fg = c.w[g] * p[0];
    } else {
      constexpr int side = F == kLower ? -1 : (F == kUpper ? 1 : 0);
      const float d = algebra_routines::diffrad2(v, p[0]);
      float zd = 0.0f;
      bool on;
      en = e_harmonic_module::bound_energy(c.wrt[g], d, p[1], side, zd, on);
      need = D && on;
      if (need) fg = e_harmonic_module::bound_gradient(c.wrt[g], zd, p[1]);
    }
    // Damped beside a straight bond angle (features_routines::
    // dihedral_damping): the energy times s, its gradient that of the
    // product (s times the form's, then E grad s).
    float sd = 1.0f, sx[4], sy[4], sz[4];
    const bool damped =
        S && may_lie_straight(c, u) && features_routines::dihedral_damping(c.x, c.y, c.z, a, sd, sx, sy, sz);
    if (damped) [[unlikely]]
      fg *= sd;
    if (need) {
      if (add) {
        if (!add_dihedral_gradient(c, fg, a, u, v, ierr)) return;
      } else if (!c.dihedral_fours_ok[u / 4]) {
        float dx[4], dy[4], dz[4];
        if (!derivatives<kDihedral>(c, a, v, dx, dy, dz, ierr)) return;
      }
    }
    if (damped) [[unlikely]] {
      if (D && en != 0.0f) add_gradient(c, en, a, 4, sx, sy, sz);
      en *= sd;
    }
    add_energy<G>(c, g, en, total);
  }
}

template <bool D, bool G, bool S>
void binormal_run(const table& t, int b, int e, const context& c, float& total, int& ierr) {
  for (int r = b; r < e; ++r) {
    const int32_t* a = t.atoms.data() + 8 * r;
    const float* p = t.p.data() + t.pofs[r];
    const int g = t.type[r], n = t.mode[r];
    const int u1 = t.feature[2 * r], u2 = t.feature[2 * r + 1];
    const float v[2] = {c.dihedral_values[u1], c.dihedral_values[u2]};
    float en = e_binormal_module::binormal(c.w[g], v, n, p, 6 * n, c.work);
    // Damped as dihedral_run damps, by the product of both dihedrals'
    // factors (as features_routines::restraint_damping makes it).
    float s = 1.0f, sx[8], sy[8], sz[8];
    const bool damped =
        S && (may_lie_straight(c, u1) || may_lie_straight(c, u2)) && binormal_damping(c, a, s, sx, sy, sz);
    if (D) {
      // Both features' derivatives before the gradient, as the scalar
      // path takes them.
      float dx[8], dy[8], dz[8];
      const bool ok1 = c.dihedral_fours_ok[u1 / 4], ok2 = c.dihedral_fours_ok[u2 / 4];
      if (!ok1 && !derivatives<kDihedral>(c, a, v[0], dx, dy, dz, ierr)) return;
      if (!ok2 && !derivatives<kDihedral>(c, a + 4, v[1], dx + 4, dy + 4, dz + 4, ierr)) return;
      float f1, f2;
      e_binormal_module::binormal_gradient(c.w[g], n, p, c.work, f1, f2);
      if (damped) f1 *= s, f2 *= s;
      if (ok1)
        add_dihedral_gradient(c, f1, a, u1, v[0], ierr);
      else
        add_gradient(c, f1, a, 4, dx, dy, dz);
      if (ok2)
        add_dihedral_gradient(c, f2, a + 4, u2, v[1], ierr);
      else
        add_gradient(c, f2, a + 4, 4, dx + 4, dy + 4, dz + 4);
    }
    if (damped) [[unlikely]] {
      if (D && en != 0.0f) add_gradient(c, en, a, 8, sx, sy, sz);
      en *= s;
    }
    add_energy<G>(c, g, en, total);
  }
}

// What the bounds on distances read and add to: the table's atoms,
// parameters and types, the four-float coordinates and gradient. The
// bounds and the harmonic form read two parameters: restraint r's are
// p[2 r], p[2 r + 1] (pofs[r] = 2 r).
struct distance_view {
  const int32_t* atoms;
  const float* params;
  const int32_t* type;
  const float* P;
  float* G4;
};
inline distance_view distance_arrays(const table& t, const context& c) {
  return {t.atoms.data(), t.p.data(), t.type.data(), c.xyz4, c.dv4};
}

#if defined(KOR_EIGHT_LANES)
// x, y and z of atoms at[m], at[2 + m], ..., at[14 + m] (numbers from 1 of
// the four-float coordinates P), in that order: row k holds atom k's x, y, z, 0
// in its low half and atom k + 4's in its high half, and the transpose
// within the halves gives the eight in lane order.
[[gnu::target("avx2"), gnu::always_inline]] inline void eight_atoms(const float* P, const int32_t* at, int m,
                                                                    __m256& x, __m256& y, __m256& z) {
  auto atom = [&](int k) { return P + 4 * (at[2 * k + m] - 1); };
  const __m256 r0 = _mm256_loadu2_m128(atom(4), atom(0));
  const __m256 r1 = _mm256_loadu2_m128(atom(5), atom(1));
  const __m256 r2 = _mm256_loadu2_m128(atom(6), atom(2));
  const __m256 r3 = _mm256_loadu2_m128(atom(7), atom(3));
  const __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpackhi_ps(r0, r1);
  const __m256 t2 = _mm256_unpacklo_ps(r2, r3), t3 = _mm256_unpackhi_ps(r2, r3);
  x = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
  y = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
  z = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
}

// The same, eight restraints at a time on the processors that have AVX2
// (e_harmonic_module::distance_bounds_by_eight): the eight lanes hold the
// restraints in order, their gradients and energies are added one after
// the other as distance_bounds_by_atom adds them.
template <int F, bool D, bool G>
[[gnu::target("avx2")]] int distance_bounds_by_eight_atoms(const table& t, int b, int e, const context& c,
                                                            float& out) {
  // The running total in a register (the gradient's stores cannot reach it).
  run_total sum(out);
  float& total = sum.sum;
  constexpr int side = F == kLower ? -1 : (F == kUpper ? 1 : 0);
  const auto [atoms, params, type, P, G4] = distance_arrays(t, c);
  const __m256i one = _mm256_set1_epi32(1);
  int held_atom = -1;
  __m128 held = _mm_setzero_ps();
  // A chunk of restraints in two stages: the lanes' arithmetic of all its
  // eights first (no eight waits for the gradient of the one before), then
  // its restraints' gradients and energies in order.
  constexpr int kChunk = 128;
  alignas(32) float ens[kChunk];
  alignas(32) float grads[4 * kChunk];
  uint8_t actives[kChunk / 8];
  alignas(32) int offsets[2 * kChunk];
  int r = b;
  while (r + 8 <= e) {
    const int n = std::min(kChunk, (e - r) / 8 * 8);
    for (int j = 0; j < n; j += 8) {
      const int q0 = r + j;
      // 4 (atom - 1) of the sixteen atoms: at[2 k] the first of restraint
      // q0 + k, at[2 k + 1] the second.
      int* at = offsets + 2 * j;
      _mm256_store_si256(reinterpret_cast<__m256i*>(at),
                         _mm256_slli_epi32(
                             _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(atoms + 2 * q0)),
                                              one),
                             2));
      _mm256_store_si256(
          reinterpret_cast<__m256i*>(at + 8),
          _mm256_slli_epi32(
              _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(atoms + 2 * q0 + 8)), one), 2));
      __m256 xa, ya, za, xb, yb, zb;
      // (The gathers take the atom numbers from the table, not the
      // offsets just stored.)
      eight_atoms(P, atoms + 2 * q0, 0, xa, ya, za);
      eight_atoms(P, atoms + 2 * q0, 1, xb, yb, zb);
      // The means and the standard deviations (p[2 r], p[2 r + 1]) in
      // lane order.
      const __m256 p0 = _mm256_loadu_ps(params + 2 * q0), p1 = _mm256_loadu_ps(params + 2 * q0 + 8);
      const __m256 mean = _mm256_castpd_ps(_mm256_permute4x64_pd(
          _mm256_castps_pd(_mm256_shuffle_ps(p0, p1, _MM_SHUFFLE(2, 0, 2, 0))), _MM_SHUFFLE(3, 1, 2, 0)));
      const __m256 sd = _mm256_castpd_ps(_mm256_permute4x64_pd(
          _mm256_castps_pd(_mm256_shuffle_ps(p0, p1, _MM_SHUFFLE(3, 1, 3, 1))), _MM_SHUFFLE(3, 1, 2, 0)));
      const int32_t* g = type + q0;
      // The eight's factors: mostly of one type.
      const __m256i types = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g));
      const __m256 wrt =
          _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(types, _mm256_set1_epi32(g[0])))) == 0xff
              ? _mm256_broadcast_ss(c.wrt + g[0])
              : _mm256_setr_ps(c.wrt[g[0]], c.wrt[g[1]], c.wrt[g[2]], c.wrt[g[3]], c.wrt[g[4]], c.wrt[g[5]],
                               c.wrt[g[6]], c.wrt[g[7]]);
      const e_harmonic_module::distance_bounds8 q =
          e_harmonic_module::distance_bounds_by_eight<side, D>(xa, ya, za, xb, yb, zb, mean, sd, wrt);
      actives[j / 8] = static_cast<uint8_t>(q.active);
      _mm256_store_ps(ens + j, q.energy);
      if (D && q.active) {
        // Restraint k's first-atom gradient (x, y, z, 0): the low half of
        // v[k % 4] for k < 4, the high half for the others.
        const __m256 zero = _mm256_setzero_ps();
        const __m256 xy0 = _mm256_unpacklo_ps(q.gx, q.gy), xy1 = _mm256_unpackhi_ps(q.gx, q.gy);
        const __m256 z0 = _mm256_unpacklo_ps(q.gz, zero), z1 = _mm256_unpackhi_ps(q.gz, zero);
        const __m256 v0 = _mm256_shuffle_ps(xy0, z0, _MM_SHUFFLE(1, 0, 1, 0));
        const __m256 v1 = _mm256_shuffle_ps(xy0, z0, _MM_SHUFFLE(3, 2, 3, 2));
        const __m256 v2 = _mm256_shuffle_ps(xy1, z1, _MM_SHUFFLE(1, 0, 1, 0));
        const __m256 v3 = _mm256_shuffle_ps(xy1, z1, _MM_SHUFFLE(3, 2, 3, 2));
        float* o = grads + 4 * j;
        _mm256_store_ps(o, _mm256_permute2f128_ps(v0, v1, 0x20));
        _mm256_store_ps(o + 8, _mm256_permute2f128_ps(v2, v3, 0x20));
        _mm256_store_ps(o + 16, _mm256_permute2f128_ps(v0, v1, 0x31));
        _mm256_store_ps(o + 24, _mm256_permute2f128_ps(v2, v3, 0x31));
      }
    }
    for (int j = 0; j < n; ++j) {
      const int k = r + j;
      // (Every harmonic restraint is active.)
      if (D && (side == 0 || (actives[j / 8] >> (j % 8) & 1))) {
        const int ia = offsets[2 * j], ib = offsets[2 * j + 1];
        const __m128 gk = _mm_load_ps(grads + 4 * j);
        if (ia != held_atom) {
          if (held_atom >= 0) _mm_storeu_ps(G4 + held_atom, held);
          held_atom = ia;
          held = _mm_loadu_ps(G4 + held_atom);
        }
        held = _mm_add_ps(held, gk);
        if (ib == held_atom)
          held = _mm_sub_ps(held, gk);
        else
          _mm_storeu_ps(G4 + ib, _mm_sub_ps(_mm_loadu_ps(G4 + ib), gk));
      }
      add_energy<G>(c, type[k], ens[j], total);
    }
    r += n;
  }
  if (held_atom >= 0) _mm_storeu_ps(G4 + held_atom, held);
  return r;
}
#endif

// The bounds and the harmonic form (F) on distances, restraints b .. e - 1
// four at a time (e_harmonic_module::distance_bounds_by_four), as far as
// whole fours go; returns the first restraint left. The coordinates and the
// gradient are four floats an atom (c.xyz4, c.dv4): an atom's three
// components are read, and its three gradient components added, in one go.
// Each restraint's gradient and energy are added in pick-list order, as the
// scalar path adds them: each component receives the same contributions in
// the same order as in the three arrays.
template <int F, bool D, bool G>
int distance_bounds_by_atom(const table& t, int b, int e, const context& c, float& total) {
  constexpr int side = F == kLower ? -1 : (F == kUpper ? 1 : 0);
  const auto [atoms, params, type, P, G4] = distance_arrays(t, c);
  const __m128i one = _mm_set1_epi32(1);
  // The gradient of the first atom of the latest restraints, kept in a
  // register while the restraints that follow share that atom (its sums
  // are the same, in the same order; every other atom's are in memory).
  int held_atom = -1;
  __m128 held = _mm_setzero_ps();
  int r = b;
  for (; r + 4 <= e; r += 4) {
    // 4 (atom - 1) of the first atoms (ia) and of the second ones (ib).
    const __m128i a01 = _mm_slli_epi32(
        _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(atoms + 2 * r)), one), 2);
    const __m128i a23 = _mm_slli_epi32(
        _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(atoms + 2 * r + 4)), one), 2);
    alignas(16) int ia[4], ib[4];
    const __m128 f01 = _mm_castsi128_ps(a01), f23 = _mm_castsi128_ps(a23);
    _mm_store_ps(reinterpret_cast<float*>(ia), _mm_shuffle_ps(f01, f23, _MM_SHUFFLE(2, 0, 2, 0)));
    _mm_store_ps(reinterpret_cast<float*>(ib), _mm_shuffle_ps(f01, f23, _MM_SHUFFLE(3, 1, 3, 1)));
    // An atom's x, y, z in one load, then x, y and z of the four in one
    // vector each.
    __m128 xa = _mm_loadu_ps(P + ia[0]), ya = _mm_loadu_ps(P + ia[1]), za = _mm_loadu_ps(P + ia[2]),
           wa = _mm_loadu_ps(P + ia[3]);
    __m128 xb = _mm_loadu_ps(P + ib[0]), yb = _mm_loadu_ps(P + ib[1]), zb = _mm_loadu_ps(P + ib[2]),
           wb = _mm_loadu_ps(P + ib[3]);
    _MM_TRANSPOSE4_PS(xa, ya, za, wa);
    _MM_TRANSPOSE4_PS(xb, yb, zb, wb);
    const __m128 p01 = _mm_loadu_ps(params + 2 * r), p23 = _mm_loadu_ps(params + 2 * r + 4);
    const int g[4] = {type[r], type[r + 1], type[r + 2], type[r + 3]};
    const e_harmonic_module::distance_bounds4 q = e_harmonic_module::distance_bounds_by_four<side, D>(
        xa, ya, za, xb, yb, zb, _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(2, 0, 2, 0)),
        _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(3, 1, 3, 1)),
        _mm_setr_ps(c.wrt[g[0]], c.wrt[g[1]], c.wrt[g[2]], c.wrt[g[3]]));
    const int active = q.active;
    alignas(16) float ens[4];
    _mm_store_ps(ens, q.energy);
    if (D && active) {
      // The four restraints' first-atom gradients, an atom's three
      // components in one vector.
      __m128 fx = q.gx, fy = q.gy, fz = q.gz, fw = _mm_setzero_ps();
      _MM_TRANSPOSE4_PS(fx, fy, fz, fw);
      const __m128 gk[4] = {fx, fy, fz, fw};
      for (int k = 0; k < 4; ++k) {
        if (active & (1 << k)) {
          if (ia[k] != held_atom) {
            if (held_atom >= 0) _mm_storeu_ps(G4 + held_atom, held);
            held_atom = ia[k];
            held = _mm_loadu_ps(G4 + held_atom);
          }
          held = _mm_add_ps(held, gk[k]);
          if (ib[k] == held_atom)
            held = _mm_sub_ps(held, gk[k]);
          else
            _mm_storeu_ps(G4 + ib[k], _mm_sub_ps(_mm_loadu_ps(G4 + ib[k]), gk[k]));
        }
        add_energy<G>(c, g[k], ens[k], total);
      }
    } else {
      for (int k = 0; k < 4; ++k) add_energy<G>(c, g[k], ens[k], total);
    }
  }
  if (held_atom >= 0) _mm_storeu_ps(G4 + held_atom, held);
  return r;
}

#endif

// Form kind F on feature kind K, restraints b .. e - 1 of the table.
template <int F, int K, bool D, bool G>
void single_feature(const table& t, int b, int e, const context& cx, float& out, int& ierr) {
  constexpr int na = arity<K>;
  const context c = cx;  // the pointers in registers: the gradient cannot move them
  run_total sum(out);
  float& total = sum.sum;
  const int32_t* atoms = t.atoms.data();
  const float* params = t.p.data();
  const int32_t* pofs = t.pofs.data();
  const int32_t* type = t.type.data();
#if defined(__SSE2__)
  if constexpr (K == kDistance && (F == kLower || F == kUpper || F == kHarmonic)) {
#if defined(KOR_EIGHT_LANES)
    if (e_harmonic_module::has_eight_lanes()) b = distance_bounds_by_eight_atoms<F, D, G>(t, b, e, c, total);
#endif
    b = distance_bounds_by_atom<F, D, G>(t, b, e, c, total);
  }
  if constexpr (K == kAngle && (F == kLower || F == kUpper || F == kHarmonic)) {
#if defined(KOR_EIGHT_LANES)
    if (e_harmonic_module::has_eight_lanes()) b = angle_bounds_by_eight<F, D, G>(t, b, e, c, total);
#endif
    b = angle_bounds_by_four<F, D, G>(t, b, e, c, total);
  }
  if constexpr (K == kDihedral) {
    if (c.dihedral_straight)
      dihedral_run<F, D, G, true>(t, b, e, c, total, ierr);
    else
      dihedral_run<F, D, G, false>(t, b, e, c, total, ierr);
    return;
  }
#endif
  for (int r = b; r < e; ++r) {
    const int32_t* a = atoms + na * r;
    const float* p = params + pofs[r];
    const int g = type[r];
    const float v = value<K>(c, a);
    float en;
    float dx[na], dy[na], dz[na];
    if constexpr (F == kLower || F == kUpper || F == kHarmonic) {
      constexpr int side = F == kLower ? -1 : (F == kUpper ? 1 : 0);
      const float d = K == kDistance ? v - p[0] : algebra_routines::diffrad2(v, p[0]);
      float zd = 0.0f;
      bool active;
      en = e_harmonic_module::bound_energy(c.wrt[g], d, p[1], side, zd, active);
      if (D && active) {
        if (!derivatives<K>(c, a, v, dx, dy, dz, ierr)) return;
        add_gradient(c, e_harmonic_module::bound_gradient(c.wrt[g], zd, p[1]), a, na, dx, dy, dz);
      }
    } else if constexpr (F == kGauss) {
      const int n = t.mode[r];
      en = e_gauss_module::gauss(c.w[g], &v, code_of<K>, n, p, 3 * n, c.work, ierr);
      if (D) {
        if (!derivatives<K>(c, a, v, dx, dy, dz, ierr)) return;
        float s;
        if (e_gauss_module::gauss_gradient(c.w[g], n, p, c.work, s))
          add_gradient(c, s, a, na, dx, dy, dz);
      }
    } else if constexpr (F == kCosine) {
      const int n = t.mode[r];
      en = e_cosine_module::cosine(c.w[g], &v, n, p, 2);
      if (D) {
        if (!derivatives<K>(c, a, v, dx, dy, dz, ierr)) return;
        add_gradient(c, e_cosine_module::cosine_gradient(c.w[g], &v, n, p), a, na, dx, dy, dz);
      }
    } else {
      en = e_factor_module::e_factor(c.w[g], &v, p, 1);
      if (D) {
        if (!derivatives<K>(c, a, v, dx, dy, dz, ierr)) return;
        add_gradient(c, c.w[g] * p[0], a, na, dx, dy, dz);
      }
    }
    add_energy<G>(c, g, en, total);
  }
}

template <bool D, bool G>
void binormal(const table& t, int b, int e, const context& c, float& total, int& ierr) {
#if defined(__SSE2__)
  if (c.dihedral_straight)
    binormal_run<D, G, true>(t, b, e, c, total, ierr);
  else
    binormal_run<D, G, false>(t, b, e, c, total, ierr);
#else
  for (int r = b; r < e; ++r) {
    const int32_t* a = t.atoms.data() + 8 * r;
    const float* p = t.p.data() + t.pofs[r];
    const int g = t.type[r], n = t.mode[r];
    const float v[2] = {value<kDihedral>(c, a), value<kDihedral>(c, a + 4)};
    float en = e_binormal_module::binormal(c.w[g], v, n, p, 6 * n, c.work);
    float s = 1.0f, sx[8], sy[8], sz[8];
    const bool damped = binormal_damping(c, a, s, sx, sy, sz);
    if (D) {
      float dx[8], dy[8], dz[8];
      if (!derivatives<kDihedral>(c, a, v[0], dx, dy, dz, ierr)) return;
      if (!derivatives<kDihedral>(c, a + 4, v[1], dx + 4, dy + 4, dz + 4, ierr)) return;
      float f1, f2;
      e_binormal_module::binormal_gradient(c.w[g], n, p, c.work, f1, f2);
      if (damped) f1 *= s, f2 *= s;
      add_gradient(c, f1, a, 4, dx, dy, dz);
      add_gradient(c, f2, a + 4, 4, dx + 4, dy + 4, dz + 4);
    }
    if (damped) {
      if (D && en != 0.0f) add_gradient(c, en, a, 8, sx, sy, sz);
      en *= s;
    }
    add_energy<G>(c, g, en, total);
  }
#endif
}

// Restraint k of a set: its header words, parameters and atoms.
struct restraint_parts {
  const int32_t* header;
  int nheader;
  const float* p;
  int np;
  const int* atoms;
  int natm;
};
inline restraint_parts parts_of(const restraints& rsr, int k) {
  restraint_parts r;
  const int h1 = rsr.ispec(k);
  const int h2 = k == rsr.ncsr ? rsr.ntcsr : rsr.ispec(k + 1) - 1;
  r.header = rsr.itcsr.data() + (h1 - 1);
  r.nheader = h2 - h1 + 1;
  objective_function_routines::get_restraint_param(rsr, k, h1, r.p, r.np);
  objective_function_routines::get_restraint_atoms(rsr, k, h1, r.atoms, r.natm);
  return r;
}

template <bool D, bool G>
void each_in_arrays(const table& t, int b, int e, const context& c, float& total, int& ierr) {
  const restraints& rsr = *c.rsr;
  for (int r = b; r < e; ++r) {
    const restraint_parts q = parts_of(rsr, t.index[r]);
    const int g = q.header[3] - 1;
    const float en = objective_function_routines::featpdf2(D, c.w[g], q.header, q.nheader, q.atoms, q.natm, q.p, q.np,
                                                           *c.edat, c.x, c.y, c.z, *c.mdl, c.dvx, c.dvy, c.dvz, ierr);
    if (ierr != 0) return;
    add_energy<G>(c, g, en, total);
  }
}

// The restraints of no table, each through the form dispatch (which adds to
// dvx, dvy, dvz).
template <bool D, bool G>
void each(const table& t, int b, int e, const context& c, float& total, int& ierr) {
  if (D && c.dv4) gradient_to_arrays(c);
  each_in_arrays<D, G>(t, b, e, c, total, ierr);
  if (D && c.dv4) gradient_from_arrays(c);
}

using run_fn = void (*)(const table&, int, int, const context&, float&, int&);

template <int T, bool D, bool G>
void run_of(const table& t, int b, int e, const context& c, float& total, int& ierr) {
  if constexpr (T == kBinormal)
    binormal<D, G>(t, b, e, c, total, ierr);
  else if constexpr (T == kOther)
    each<D, G>(t, b, e, c, total, ierr);
  else
    single_feature<T / kFeatureKinds, T % kFeatureKinds, D, G>(t, b, e, c, total, ierr);
}

template <bool D, bool G, int... T>
constexpr std::array<run_fn, kTables> runs_of(std::integer_sequence<int, T...>) {
  return {&run_of<T, D, G>...};
}

template <bool D, bool G>
constexpr std::array<run_fn, kTables> kRuns = runs_of<D, G>(std::make_integer_sequence<int, kTables>{});

// The spans of the tables' atoms (all but kOther's; max_atom set): runs of
// atoms that the tables name, joined where fewer than kSpanGap atoms lie
// between them (copying a few unused atoms costs less than a run more).
constexpr int kSpanGap = 16;
// T.used marks the atoms (0-based) of the tables on entry and is left all 0.
void find_spans(tables& T) {
  T.spans.clear();
  std::vector<uint8_t>& used = T.used;
  for (int a = 0; a < T.max_atom; ++a) {
    if (!used[static_cast<size_t>(a)]) continue;
    used[static_cast<size_t>(a)] = 0;
    if (!T.spans.empty() && a - T.spans.back().second < kSpanGap)
      T.spans.back().second = a + 1;
    else
      T.spans.emplace_back(a, a + 1);
  }
}

// What the set-up knows of the set it saw last: a copy of the set's runs
// (headers, atoms, parameters and the starts of each restraint in them), so
// that a picked restraint edited in place shows at the next set-up, and, per
// restraint once met, its decoding (its table, whether it may read the pair
// list, its dihedral features among every distinct dihedral met) and
// whether it passed the set-up's checks at the atom and type counts given.
// A set whose runs differ from the copy is taken anew (generation counts
// the takings): nothing of it is then known.
struct decoded {
  int8_t table = -1;  // -1: not decoded yet
  bool pairs = false;
  int16_t natm = 0;   // atoms (in the tables but kOther)
  int32_t need = 0;   // parameters the table's form reads
  int32_t mode = 0;   // modality
  int32_t type = 0;   // physical type
  int32_t dihedral[2] = {-1, -1};
};

struct record {
  const restraints* owner = nullptr;
  int ncsr = 0, ntcsr = 0, natmcsr = 0, nprmcsr = 0;
  uint64_t generation = 0;
  std::vector<int32_t> itcsr, ispec, indatm, iatm, ipcsr;
  std::vector<float> pcsr;
  std::vector<decoded> of;       // per restraint - 1
  std::vector<uint8_t> checked;  // per restraint - 1
  int checked_natm_all = -1, checked_nphycns = -1;
  // The distinct dihedrals of the decoded restraints: four atom numbers
  // each, numbered as first met; an open-addressed table of their numbers
  // (-1 free), kept at most half full.
  std::vector<int32_t> dihedral_atoms;
  int ndihedrals = 0;
  std::vector<int32_t> slots;

  template <class V, class A>
  static void keep(V& copy, const A& a, int n) {
    if (n > 0)
      copy.assign(a.data(), a.data() + n);
    else
      copy.clear();
  }
  // Whether the set has the counts taken and every picked restraint reads
  // what was taken of it: its places in the arrays, its header, atoms and
  // parameters, bit for bit. Those are all that the checks, the decoding
  // and the tables read of a picked restraint; a restraint that is not
  // picked is compared when it is, so a change to it is found before
  // anything decoded of it is read. Time by the picked restraints, not the
  // whole set. A restraint whose parts do not fit the arrays does not
  // match: the set is taken again and the checks report it.
  bool matches_picked(const restraints& rsr) const {
    if (owner != &rsr || ncsr != rsr.ncsr || ntcsr != rsr.ntcsr || natmcsr != rsr.natmcsr ||
        nprmcsr != rsr.nprmcsr)
      return false;
    auto same_run = [](const auto& copy, const auto& a, int from, int n) {
      return n == 0 || std::memcmp(copy.data() + from, a.data() + from, sizeof(copy[0]) * static_cast<size_t>(n)) == 0;
    };
    // With a good part of the set picked, the whole runs at once (equal,
    // every picked restraint is).
    if (4 * static_cast<int64_t>(rsr.nselcsr) >= ncsr)
      return same_run(ispec, rsr.ispec, 0, ncsr) && same_run(iatm, rsr.iatm, 0, ncsr) &&
             same_run(ipcsr, rsr.ipcsr, 0, ncsr) && same_run(itcsr, rsr.itcsr, 0, ntcsr) &&
             same_run(indatm, rsr.indatm, 0, natmcsr) && same_run(pcsr, rsr.pcsr, 0, nprmcsr);
    for (int i = 1; i <= rsr.nselcsr; ++i) {
      const int k = rsr.indcsr(i);
      if (k < 1 || k > ncsr) continue;  // check_picked reports it
      const size_t j = static_cast<size_t>(k - 1);
      const int h1 = rsr.ispec(k), a1 = rsr.iatm(k), p1 = rsr.ipcsr(k);
      const int h2 = k == ncsr ? ntcsr : rsr.ispec(k + 1) - 1;
      if (h1 != ispec[j] || a1 != iatm[j] || p1 != ipcsr[j] || (k < ncsr && ispec[j + 1] != h2 + 1)) return false;
      if (h1 < 1 || h2 < h1 + 5 || h2 > ntcsr || !same_run(itcsr, rsr.itcsr, h1 - 1, h2 - h1 + 1)) return false;
      const int na = itcsr[static_cast<size_t>(h1 - 1 + 4)], np = itcsr[static_cast<size_t>(h1 - 1 + 5)];
      if (na < 0 || a1 < 1 || a1 - 1 > natmcsr - na || np < 0 || p1 < 1 || p1 - 1 > nprmcsr - np) return false;
      if (!same_run(indatm, rsr.indatm, a1 - 1, na) || !same_run(pcsr, rsr.pcsr, p1 - 1, np)) return false;
    }
    return true;
  }
  void take(const restraints& rsr) {
    owner = &rsr;
    ncsr = rsr.ncsr, ntcsr = rsr.ntcsr, natmcsr = rsr.natmcsr, nprmcsr = rsr.nprmcsr;
    ++generation;
    keep(ispec, rsr.ispec, ncsr);
    keep(iatm, rsr.iatm, ncsr);
    keep(ipcsr, rsr.ipcsr, ncsr);
    keep(itcsr, rsr.itcsr, ntcsr);
    keep(indatm, rsr.indatm, natmcsr);
    keep(pcsr, rsr.pcsr, nprmcsr);
    of.assign(static_cast<size_t>(ncsr), decoded{});
    checked.assign(static_cast<size_t>(ncsr), 0);
    dihedral_atoms.clear();
    ndihedrals = 0;
    resize_slots(1024);
  }
  size_t slot_of(const int32_t* q) const {
    const size_t mask = slots.size() - 1;
    size_t h = quad_hash{}({q[0], q[1], q[2], q[3]}) & mask;
    for (;; h = (h + 1) & mask) {
      const int32_t e = slots[h];
      if (e < 0) return h;
      const int32_t* d = dihedral_atoms.data() + 4 * static_cast<size_t>(e);
      if (d[0] == q[0] && d[1] == q[1] && d[2] == q[2] && d[3] == q[3]) return h;
    }
  }
  void resize_slots(size_t n) {
    slots.assign(n, -1);
    for (int32_t e = 0; e < ndihedrals; ++e) slots[slot_of(dihedral_atoms.data() + 4 * e)] = e;
  }
  int32_t dihedral_of(const int32_t* q) {
    if (2 * static_cast<size_t>(ndihedrals + 1) > slots.size()) resize_slots(2 * slots.size());
    const size_t h = slot_of(q);
    if (slots[h] < 0) {
      slots[h] = ndihedrals++;
      for (int m = 0; m < 4; ++m) dihedral_atoms.push_back(q[m]);
    }
    return slots[h];
  }
  // Restraint k of rsr (the set taken, checked by the set-up), decoded once.
  const decoded& decode(const restraints& rsr, int k) {
    const decoded& d = of[static_cast<size_t>(k - 1)];
    return d.table >= 0 ? d : decode_anew(rsr, k);
  }
  const decoded& decode_anew(const restraints& rsr, int k) {
    decoded& d = of[static_cast<size_t>(k - 1)];
    const int h1 = rsr.ispec(k);
    const int h2 = k == rsr.ncsr ? rsr.ntcsr : rsr.ispec(k + 1) - 1;
    const int32_t* h = rsr.itcsr.data() + (h1 - 1);
    const int* atoms;
    int natm;
    objective_function_routines::get_restraint_atoms(rsr, k, h1, atoms, natm);
    const int tab = table_of(h, natm);
    d.pairs = may_read_pairs(h, h2 - h1 + 1);
    d.type = h[3];
    d.mode = h[1];
    if (tab != kOther) {
      d.natm = static_cast<int16_t>(natm);
      d.need = parameters_of(tab, h[1]);
    }
    if (tab == kBinormal) {
      d.dihedral[0] = dihedral_of(atoms);
      d.dihedral[1] = dihedral_of(atoms + 4);
    } else if (tab != kOther && tab % kFeatureKinds == kDihedral) {
      d.dihedral[0] = dihedral_of(atoms);
    }
    d.table = static_cast<int8_t>(tab);
    return d;
  }
};

record& the_record() {
  static record R;
  return R;
}

// The tables of the picked restraints of rsr (the set R has taken, every
// picked restraint checked): their sizes first, then their entries.
void decode_picked(tables& T, record& R, const restraints& rsr) {
  T.built = false;
  T.runs.clear();
  T.max_type = 0;
  T.pair_list = false;
  int count[kTables] = {}, atoms[kTables] = {}, params[kTables] = {}, features[kTables] = {};
  int max_work = 1;
  const int32_t* picks = rsr.indcsr.data();
  const int npicks = rsr.nselcsr;
  for (int i = 0; i < npicks; ++i) {
    const decoded& d = R.decode(rsr, picks[i]);
    const int tab = d.table;
    const int entry = count[tab]++;
    atoms[tab] += d.natm;
    params[tab] += d.need;
    T.max_type = std::max(T.max_type, static_cast<int>(d.type));
    if (d.pairs) T.pair_list = true;
    if (tab == kBinormal) {
      features[tab] += 2;
      max_work = std::max(max_work, 5 * d.mode + 1);
    } else if (tab != kOther && tab % kFeatureKinds == kDihedral) {
      features[tab] += 1;
    }
    if (tab < kBinormal && tab / kFeatureKinds == kGauss) max_work = std::max(max_work, 2 * d.mode + 1);
    if (!T.runs.empty() && T.runs.back().table == tab)
      T.runs.back().end = entry + 1;
    else
      T.runs.push_back({tab, entry, entry + 1});
  }
  for (int tab = 0; tab < kTables; ++tab) {
    table& t = T.t[tab];
    const size_t n = static_cast<size_t>(count[tab]);
    t.type.resize(n);
    if (tab == kOther) {
      t.index.resize(n);
    } else {
      t.atoms.resize(static_cast<size_t>(atoms[tab]));
      t.p.resize(static_cast<size_t>(params[tab]));
      t.pofs.resize(n);
      t.mode.resize(n);
      t.feature.resize(static_cast<size_t>(features[tab]));
    }
  }
  // Each distinct dihedral's number in these tables (numbered as first met
  // in pick-list order), valid where its stamp is this decoding's.
  T.dihedral_atoms.clear();
  T.ndihedrals = 0;
  ++T.stamp_now;
  T.dihedral_stamp.resize(static_cast<size_t>(R.ndihedrals), 0);
  T.dihedral_local.resize(static_cast<size_t>(R.ndihedrals), 0);
  auto local_dihedral = [&](int32_t g) {
    const size_t u = static_cast<size_t>(g);
    if (T.dihedral_stamp[u] != T.stamp_now) {
      T.dihedral_stamp[u] = T.stamp_now;
      T.dihedral_local[u] = T.ndihedrals++;
      const int32_t* q = R.dihedral_atoms.data() + 4 * u;
      T.dihedral_atoms.insert(T.dihedral_atoms.end(), q, q + 4);
    }
    return T.dihedral_local[u];
  };
  int filled[kTables] = {}, atoms_at[kTables] = {}, params_at[kTables] = {}, features_at[kTables] = {};
  T.max_atom = 0;
  const int32_t* indatm = rsr.indatm.data();
  const float* pcsr = rsr.pcsr.data();
  for (int i = 0; i < npicks; ++i) {
    const int k = picks[i];
    const decoded& d = R.of[static_cast<size_t>(k - 1)];
    const int tab = d.table;
    table& t = T.t[tab];
    const int entry = filled[tab]++;
    t.type[static_cast<size_t>(entry)] = d.type - 1;
    if (tab == kOther) {
      t.index[static_cast<size_t>(entry)] = k;
      continue;
    }
    // The parameters of a table's form are in the set's own run.
    const int32_t* a = indatm + (rsr.iatm(k) - 1);
    int32_t* ta = t.atoms.data() + atoms_at[tab];
    for (int m = 0; m < d.natm; ++m) {
      const int32_t v = a[m];
      ta[m] = v;
      if (v > T.max_atom) {
        T.max_atom = v;
        if (T.used.size() < static_cast<size_t>(v)) T.used.resize(static_cast<size_t>(v) + 1024, 0);
      }
      T.used[static_cast<size_t>(v - 1)] = 1;
    }
    atoms_at[tab] += d.natm;
    t.pofs[static_cast<size_t>(entry)] = params_at[tab];
    const float* pa = pcsr + (rsr.ipcsr(k) - 1);
    float* tp = t.p.data() + params_at[tab];
    for (int m = 0; m < d.need; ++m) tp[m] = pa[m];
    params_at[tab] += d.need;
    t.mode[static_cast<size_t>(entry)] = d.mode;
    if (tab == kBinormal) {
      t.feature[static_cast<size_t>(features_at[tab]++)] = local_dihedral(d.dihedral[0]);
      t.feature[static_cast<size_t>(features_at[tab]++)] = local_dihedral(d.dihedral[1]);
    } else if (tab % kFeatureKinds == kDihedral) {
      t.feature[static_cast<size_t>(features_at[tab]++)] = local_dihedral(d.dihedral[0]);
    }
  }
  T.work.get(max_work);
  // A whole number of fours.
  while (T.dihedral_atoms.size() % 16 != 0)
    T.dihedral_atoms.insert(T.dihedral_atoms.end(), T.dihedral_atoms.end() - 4, T.dihedral_atoms.end());
  find_spans(T);
  T.picked.assign(picks, picks + npicks);
  T.built = true;
  T.built_generation = R.generation;
  T.built_owner = &rsr;
}

}  // namespace

void clear() {
  tables& T = the_tables();
  T.valid = false;
  T.owner = nullptr;
}

void check_picked(const restraints& rsr, int natm_all, int nphycns, const char* routine, int& ierr) {
  ierr = 0;
  record& R = the_record();
  if (!R.matches_picked(rsr)) R.take(rsr);
  if (R.checked_natm_all != natm_all || R.checked_nphycns != nphycns) {
    std::fill(R.checked.begin(), R.checked.end(), uint8_t{0});
    R.checked_natm_all = natm_all;
    R.checked_nphycns = nphycns;
  }
  for (int i = 1; i <= rsr.nselcsr; ++i) {
    const int k = rsr.indcsr(i);
    if (k < 1 || k > rsr.ncsr) {
      io_routines::wrtmsg(565, routine, {.I = {rsr.ncsr, rsr.nselcsr, i, k}});
      ierr = 1;
      return;
    }
    if (R.checked[static_cast<size_t>(k - 1)]) continue;
    const restraint_parts q = parts_of(rsr, k);
    objective_function_routines::check_restraint(q.header, q.nheader, q.atoms, q.natm, q.p, q.np, natm_all, nphycns, k,
                                                 routine, ierr);
    if (ierr != 0) return;
    // Known sound only for a restraint of the tables: the others may read
    // more than the runs the record compares (the shared parameter vectors).
    if (R.decode(rsr, k).table != kOther) R.checked[static_cast<size_t>(k - 1)] = 1;
  }
}

void build(const restraints& rsr) {
  tables& T = the_tables();
  record& R = the_record();
  // check_picked compared the set with the record.
  if (R.owner != &rsr || R.ncsr != rsr.ncsr || R.ntcsr != rsr.ntcsr || R.natmcsr != rsr.natmcsr ||
      R.nprmcsr != rsr.nprmcsr)
    R.take(rsr);
  const bool same_picks = T.built && T.built_generation == R.generation && T.built_owner == &rsr &&
                          static_cast<int>(T.picked.size()) == rsr.nselcsr &&
                          (rsr.nselcsr == 0 || std::memcmp(T.picked.data(), rsr.indcsr.data(),
                                                           sizeof(int32_t) * static_cast<size_t>(rsr.nselcsr)) == 0);
  if (!same_picks) decode_picked(T, R, rsr);
  T.owner = &rsr;
  T.ncsr = rsr.ncsr;
  T.nselcsr = rsr.nselcsr;
  T.ntcsr = rsr.ntcsr;
  T.natmcsr = rsr.natmcsr;
  T.nprmcsr = rsr.nprmcsr;
  T.narrays = rsr.narrays;
  T.storage = storage_of(rsr);
  T.valid = true;
}

bool current(const restraints& rsr, int nphycns, bool same_picks) {
  const tables& T = the_tables();
  if (!T.valid || T.owner != &rsr || T.ncsr != rsr.ncsr || T.nselcsr != rsr.nselcsr || T.ntcsr != rsr.ntcsr ||
      T.natmcsr != rsr.natmcsr || T.nprmcsr != rsr.nprmcsr || T.narrays != rsr.narrays || T.max_type > nphycns ||
      T.storage != storage_of(rsr))
    return false;
  return same_picks || T.nselcsr == 0 ||
         std::memcmp(T.picked.data(), rsr.indcsr.data(), sizeof(int32_t) * static_cast<size_t>(T.nselcsr)) == 0;
}

bool reads_pair_list() { return the_tables().pair_list; }

void evaluate(bool deriv, bool want_groups, float* group_energies, const energy_data& edat,
              const float* schedule_scale, const float* x, const float* y, const float* z, memory_model::model& mdl,
              float* dvx, float* dvy, float* dvz, const restraints& rsr, float& total, int& ierr) {
  ierr = 0;
  tables& T = the_tables();
  static kor::scratch<float> wrt_buf;
  float* wrt = wrt_buf.get(T.max_type);
  for (int t = 0; t < T.max_type; ++t) wrt[t] = schedule_scale[t] * e_harmonic_module::RT;
  float* xyz4 = nullptr;
  float* dv4 = nullptr;
#if defined(__SSE2__)
  // The four-at-a-time paths read and add four floats an atom.
  if (T.max_atom > 0) {
    xyz4 = T.xyz4.get(4 * T.max_atom);
    for (const auto& [b, e] : T.spans) interleave(x + b, y + b, z + b, xyz4 + 4 * b, e - b);
    if (deriv) dv4 = T.dv4.get(4 * T.max_atom);
  }
#endif
  float* dihedral_values = nullptr;
  float* dihedral_derivs = nullptr;
  int32_t* dihedral_fours_ok = nullptr;
  int32_t* dihedral_straight = nullptr;
#if defined(__SSE2__)
  const int ndihedrals = static_cast<int>(T.dihedral_atoms.size() / 4);
  if (ndihedrals > 0) {
    dihedral_values = T.dihedral_values.get(ndihedrals);
    dihedral_straight = T.dihedral_straight.get(ndihedrals / 4);
    if (deriv) {
      dihedral_derivs = T.dihedral_derivs.get(16 * ndihedrals);
      dihedral_fours_ok = T.dihedral_fours_ok.get(ndihedrals / 4);
    }
  }
#endif
  context c{x,
            y,
            z,
            xyz4,
            dv4,
            T.spans.data(),
            static_cast<int>(T.spans.size()),
            dvx,
            dvy,
            dvz,
            schedule_scale,
            wrt,
            group_energies,
            T.work.get(1),
            dihedral_values,
            dihedral_derivs,
            dihedral_fours_ok,
            dihedral_straight,
            &edat,
            &mdl,
            &rsr};
#if defined(__SSE2__)
  if (ndihedrals > 0) {
    const bool straight =
        deriv ? dihedral_features<true>(c, T.dihedral_atoms.data(), ndihedrals, dihedral_values, dihedral_derivs,
                                        dihedral_fours_ok, dihedral_straight, T.dihedral_work.get(3 * ndihedrals))
              : dihedral_features<false>(c, T.dihedral_atoms.data(), ndihedrals, dihedral_values, nullptr, nullptr,
                                         dihedral_straight, T.dihedral_work.get(3 * ndihedrals));
    // The runs look for the dihedrals to damp only where there may be one.
    if (!straight) c.dihedral_straight = nullptr;
  }
#endif
  const std::array<run_fn, kTables>& fns =
      deriv ? (want_groups ? kRuns<true, true> : kRuns<true, false>)
            : (want_groups ? kRuns<false, true> : kRuns<false, false>);
  if (dv4) gradient_from_arrays(c);
  for (const run& r : T.runs) {
    fns[r.table](T.t[r.table], r.begin, r.end, c, total, ierr);
    if (ierr != 0) break;
  }
  if (dv4) gradient_to_arrays(c);
}

}  // namespace flat_restraints_routines
