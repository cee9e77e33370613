#include "routines/objective/nonb_pairs_routines.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include "routines/numerics/vector_lanes.h"
#endif

#include "common/special_common.h"
#include "exported/kor_error.h"
#include "memory/include/scratch.h"
#include "memory/memory_array.h"
#include "memory/memory_model.h"
#include "memory/memory_state_optimizer.h"
#include "routines/numerics/cell_grid_routines.h"
#include "routines/objective/e_harmonic_module.h"
#include "memory/alloc_routines.h"
#include "common/io_routines.h"
#include "routines/restraints/restraint_routines.h"
#include "routines/records/selection_routines.h"

namespace nonb_pairs_routines {

namespace {
// Evaluation counters of the energy data: the kept lists and the rebuilds.
constexpr int kNonUpdates = 2;
constexpr int kUpdates = 3;
}  // namespace

int ipairtyp(int natm, int nsel, int nres, int max_span, int nlogn_use, int nonbonded_sel_atoms,
             float contact_shell) {
  if (nsel == 1 && nonbonded_sel_atoms > 1) return 6;
  if (nsel == 0) return 6;
  // A shell of 0 or below holds no pair: the grid is never sized by it.
  if (nsel == natm && std::min(nres, max_span) > nlogn_use && contact_shell < 8.0f && contact_shell > 0.0f)
    return 2;
  if (nsel == natm) return 1;
  if (nonbonded_sel_atoms == 2) return 4;
  return 5;
}

bool doupddyn(const energy_data& edat) { return edat.dynamic_pairs && edat.max_shift > edat.update_dynamic; }

void getpairs(energy_data& edat, int code, const float* x, const float* y, const float* z, int natm,
              const int* iresatm, const int* iatmr1, int nres, const memory_state_optimizer::energy_selection& esel,
              memory_restraints::restraints& rsr, memory_model::model& mdl, int& ierr, run_pairs* run,
              const int32_t* moving, int nmoving) {
  ierr = 0;
  if (!doupddyn(edat)) {
    edat.counters[kNonUpdates] += 1;
    return;
  }
  upddyn(edat, code, x, y, z, natm, iresatm, iatmr1, nres, esel.picatm.data(), rsr, esel.inds.data(),
         esel.nsel - esel.npsdsel, mdl, ierr, run, moving, nmoving);
  if (ierr == 0) edat.counters[kUpdates] += 1;
}

void keep_pairs(energy_data& edat) { edat.counters[kNonUpdates] += 1; }

void upddyn(energy_data& edat, int code, const float* x, const float* y, const float* z, int natm,
            const int* /*iresatm*/, const int* iatmr1, int nres, const int32_t* picatm,
            memory_restraints::restraints& rsr, const int32_t* inds, int nsel, memory_model::model& mdl, int& ierr,
            run_pairs* run, const int32_t* moving, int nmoving) {
  ierr = 0;
  edat.max_shift = 0.0f;
  span_test_fn test =
      edat.covalent_cys ? &restraint_routines::covalent_dist_ss : &restraint_routines::covalent_dist_pept;
  pairs(code, x, y, z, natm, iatmr1, nres, picatm, rsr, edat.contact_shell, inds, nsel, test, mdl, ierr, run, moving,
        nmoving);
}

bool is_pair_ok(int i, int j, const kor::garray<int32_t, 1>& iatttyp, const kor::garray<int32_t, 1>& iresatm,
                int natm, const memory_hash_contacts::hash_contacts& hash, const int32_t* rigid) {
  int bi = rigid[i - 1];
  if (bi != 0 && bi == rigid[j - 1]) return false;
  return restraint_routines::gethash_blk(i, j, iatttyp, iresatm, natm, hash) == 1;
}

// ---- The builders ------------------------------------------------------------------------

namespace {

// The exclusion list as one rebuild reads it: for every atom i the pairs
// (i, i + d), d = 1..64, of the list as a bit mask, and the largest gap
// hi - lo of the other pairs; a pair further apart than every listed pair
// is not looked up at all. A pair is taken into a mask only where the
// look-up finds it (in the bucket of its key), so that the masks answer as
// restraint_routines::gethash_noblk does. The same table for as many atoms
// with the stamp it had at the reading before (unchanged since) keeps the
// masks of that reading.
struct exclusions {
  kor::scratch<uint64_t> near_store;
  const uint64_t* near = nullptr;
  int far_gap = 0;  // largest gap above 64 of a listed pair (0: none)
  const memory_hash_contacts::hash_contacts* table = nullptr;
  int natm = 0;
  uint64_t stamp = 0;  // of the table read (valid with near)

  void read(const memory_hash_contacts::hash_contacts& h, int natm_) {
    if (near && table == &h && natm == natm_ && stamp == h.stamp) return;
    table = &h;
    natm = natm_;
    stamp = h.stamp;
    far_gap = 0;
    uint64_t* m = near_store.get(std::max(natm, 1));
    for (int a = 0; a < natm; ++a) m[a] = 0;
    near = m;
    if (h.nbuckets < 1 || !h.nentries.allocated()) return;
    // A list made for this many atoms (restraint_routines::mkexcl) holds
    // every pair in the bucket of its key; another is checked pair by pair.
    const bool check = h.nbuckets != 8 * natm;
    for (int b = 1; b <= h.nbuckets; ++b) {
      const int n = h.nentries(b);
      for (int k = 1; k <= n; ++k) {
        const int i = h.ientry(k, b), j = h.jentry(k, b), d = j - i;
        if (d > 64)
          far_gap = std::max(far_gap, d);
        else if (d >= 1 && i >= 1 && i <= natm && (!check || restraint_routines::indhash(i, j, natm, h) == b))
          m[i - 1] |= uint64_t{1} << (d - 1);
      }
    }
  }
  // gethash_noblk(lo, hi) == 0 for 1 <= lo < hi <= natm.
  bool listed(int lo, int hi) const {
    const int d = hi - lo;
    if (d > 64 && d <= far_gap) return restraint_routines::gethash_noblk(lo, hi, *table, natm) == 0;
    return d <= 64 && ((near[lo - 1] >> ((d - 1) & 63)) & 1);
  }
};

// What every builder reads, and the storing of a pair.
struct builder {
  const float *x, *y, *z;
  int natm;
  const int32_t* iresatm;  // element a-1: residue of atom a
  const int32_t* iatmr1;   // element r-1: first atom of residue r
  int nres;
  float c, c2;
  int smin, smax;
  span_test_fn test;
  bool plain;  // the test is the plain residue separation: inline it
  memory_model::model& mdl;
  memory_restraints::restraints& rsr;
  const int32_t* rigid;
  const exclusions& excl;
  int und;  // the undefined atom type (0: none)
  const int32_t* atom_type;
  int32_t* natngh;
  int32_t* iap;  // iapairs storage (two per pair)
  int npairs;

  builder(const float* x_, const float* y_, const float* z_, int natm_, const int* iatmr1_, int nres_, float c_,
          span_test_fn test_, memory_model::model& mdl_, memory_restraints::restraints& rsr_, const int32_t* rigid_,
          const exclusions& excl_)
      : x(x_), y(y_), z(z_), natm(natm_), iresatm(mdl_.cd.iresatm.data()), iatmr1(iatmr1_), nres(nres_), c(c_),
        c2(c_ * c_), smin(rsr_.residue_span_range[0]), smax(rsr_.residue_span_range[1]), test(test_),
        plain(test_ == &restraint_routines::covalent_dist_pept), mdl(mdl_), rsr(rsr_), rigid(rigid_), excl(excl_),
        und(special_common.iatund), atom_type(mdl_.iatttyp.data()), natngh(mdl_.natngh.data()), iap(rsr_.iapairs.allocated() ? rsr_.iapairs.data() : nullptr), npairs(0) {}
  void reset_counts() {
    for (int a = 0; a < natm; ++a) natngh[a] = 0;
  }
  // Last atom of residue r.
  int last_atom(int r) const { return r >= nres ? natm : iatmr1[r] - 1; }

  bool span_ok(int i, int j) const {
    int ri = iresatm[i - 1], rj = iresatm[j - 1];
    if (plain) {
      int d = ri > rj ? ri - rj : rj - ri;
      return smin <= d && d <= smax;
    }
    return test(ri, rj, smin, smax, mdl.iss, mdl.ndisu);
  }
  // The tests of the pair (i, j) other than distance, and storing it.
  [[gnu::always_inline]] void examine_close(int i, int j) {
    if (!span_ok(i, j)) return;
    int lo = i < j ? i : j, hi = i < j ? j : i;
    const bool ok = pair_ok(lo, hi);
    if (npairs < rsr.maxpairs) {
      // Written in any case, counted only when admitted.
      iap[2 * npairs] = i;
      iap[2 * npairs + 1] = j;
      npairs += ok;
      natngh[i - 1] += ok;
      natngh[j - 1] += ok;
    } else if (ok) {
      store(i, j);
    }
  }
  // is_pair_ok with the exclusion list read by excl.
  bool pair_ok(int lo, int hi) const {
    const int bi = rigid[lo - 1];
    if (bi != 0 && bi == rigid[hi - 1]) return false;
    // restraint_routines::gethash_blk
    if (und > 0 && atom_type[lo - 1] == und && atom_type[hi - 1] == und) return iresatm[lo - 1] != iresatm[hi - 1];
    return !excl.listed(lo, hi);
  }
  // Distances axis by axis, then the square; every comparison strict.
  bool close(int i, int j) const {
    float dx = x[i - 1] - x[j - 1];
    if (!(std::fabs(dx) < c)) return false;
    float dy = y[i - 1] - y[j - 1];
    if (!(std::fabs(dy) < c)) return false;
    float dz = z[i - 1] - z[j - 1];
    if (!(std::fabs(dz) < c)) return false;
    return dx * dx + dy * dy + dz * dz < c2;
  }
  void examine(int i, int j) {
    if (close(i, j)) examine_close(i, j);
  }
  void store(int i, int j) {
    if (npairs >= rsr.maxpairs) {
      rsr.npairs = npairs;
      rsr.maxpairs = std::max({npairs + 1, 3 * natm, 2 * rsr.maxpairs});
      alloc_routines::amaxrestraints(rsr);
      iap = rsr.iapairs.data();
    }
    iap[2 * npairs] = i;
    iap[2 * npairs + 1] = j;
    ++npairs;
    natngh[i - 1] += 1;
    natngh[j - 1] += 1;
  }
  void finish() { rsr.npairs = npairs; }
};

// The grid arrays run this many positions past their last (0 there), so
// that a run can be read a vector of up to eight lanes at a time to its end.
constexpr int kGridPad = 7;

#if defined(__SSE2__)
// The positions s .. s + W - 1 (those before e) of the coordinate arrays
// xs, ys, zs closer to (xp, yp, zp) than the cut-off, whose square is c2, as
// a bit mask: the square of the distance lane by lane, with the
// single-precision operations of builder::close in its order. Its axis
// tests are implied by the test of the square (for a cut-off above 0): an
// axis difference of c or more has a square of c2 or more, and adding the
// other squares (not below 0) never lowers a rounded sum. The arrays are
// read W at a time, up to W - 1 positions past e.
template <int W>
[[gnu::always_inline]] inline unsigned close_lanes(const typename vector_lanes::f32<W>::v& xp,
                                                   const typename vector_lanes::f32<W>::v& yp,
                                                   const typename vector_lanes::f32<W>::v& zp,
                                                   const typename vector_lanes::f32<W>::v& c2, const float* xs,
                                                   const float* ys, const float* zs, int s, int e) {
  using vf = typename vector_lanes::f32<W>::v;
  vf x, y, z;
  vector_lanes::load(xs + s, x);
  vector_lanes::load(ys + s, y);
  vector_lanes::load(zs + s, z);
  const vf dx = xp - x, dy = yp - y, dz = zp - z;
  unsigned m = static_cast<unsigned>(vector_lanes::bits_of<W>((dx * dx + dy * dy) + dz * dz < c2));
  if (e - s < W) m &= (1u << (e - s)) - 1u;  // the run ends within the W
  return m;
}

#endif

void pair1(builder& b) {
  b.reset_counts();
  for (int i = 1; i <= b.natm - 1; ++i) {
    int r = b.iresatm[i - 1];
    int rlo = std::max(1, std::min(r + b.smin, b.nres));
    int rhi = std::min(r + b.smax, b.nres);
    if (rhi < 1) continue;
    int j1 = std::max(i + 1, b.iatmr1[rlo - 1]);
    int j2 = b.last_atom(rhi);
    const float xi = b.x[i - 1], yi = b.y[i - 1], zi = b.z[i - 1];
    for (int j = j1; j <= j2; ++j) {
      float dx = xi - b.x[j - 1];
      if (!(std::fabs(dx) < b.c)) continue;
      float dy = yi - b.y[j - 1];
      if (!(std::fabs(dy) < b.c)) continue;
      float dz = zi - b.z[j - 1];
      if (!(std::fabs(dz) < b.c)) continue;
      if (!(dx * dx + dy * dy + dz * dz < b.c2)) continue;
      b.examine_close(i, j);
    }
  }
  b.finish();
}

void pair3(builder& b, const int32_t* inds, int nsel) {
  b.reset_counts();
  if (nsel >= 1) {
    int i = inds[0];
    int r = b.iresatm[i - 1];
    // The lower window, then the upper one.
    int rlo = std::max(1, r - b.smax), rhi = std::max(1, r - b.smin);
    int j2 = std::min(i - 1, b.last_atom(std::min(rhi, b.nres)));
    for (int j = b.iatmr1[rlo - 1]; j <= j2; ++j) b.examine(i, j);
    rlo = std::max(1, std::min(b.nres, r + b.smin));
    rhi = std::min(b.nres, r + b.smax);
    if (rhi >= 1) {
      j2 = b.last_atom(rhi);
      for (int j = std::max(i + 1, b.iatmr1[rlo - 1]); j <= j2; ++j) b.examine(i, j);
    }
  }
  b.finish();
}

void pair4(builder& b, const int32_t* inds, int nsel) {
  b.reset_counts();
  for (int a = 0; a < nsel - 1; ++a)
    for (int k = a + 1; k < nsel; ++k) b.examine(inds[a], inds[k]);
  b.finish();
}

}  // namespace

namespace {

// The box of the selected atoms with finite coordinates, widened on every
// side by a little more than c, in double precision: an atom outside it
// lies, on one axis, further than c from every selected atom, and the
// single-precision difference of the two coordinates, rounded from a value
// above c, is not below c either. False when no selected atom has one.
bool reach_box(const float* x, const float* y, const float* z, int natm, const int32_t* inds, int nsel, float c,
               double (&lo)[3], double (&hi)[3]) {
  bool any = false;
  for (int a = 0; a < nsel; ++a) {
    const int i = inds[a];
    if (i < 1 || i > natm) continue;
    const float v[3] = {x[i - 1], y[i - 1], z[i - 1]};
    if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2])) continue;
    for (int k = 0; k < 3; ++k) {
      lo[k] = any ? std::min(lo[k], static_cast<double>(v[k])) : v[k];
      hi[k] = any ? std::max(hi[k], static_cast<double>(v[k])) : v[k];
    }
    any = true;
  }
  if (!any) return false;
  const double reach = 1.001 * static_cast<double>(c);
  for (int k = 0; k < 3; ++k) lo[k] -= reach, hi[k] += reach;
  return true;
}

// Whether atom a (0-based) lies inside the box: comparisons that a
// coordinate that is not a number fails too.
inline bool in_box(const float* x, const float* y, const float* z, int a, const double (&lo)[3],
                   const double (&hi)[3]) {
  return x[a] > lo[0] && x[a] < hi[0] && y[a] > lo[1] && y[a] < hi[1] && z[a] > lo[2] && z[a] < hi[2];
}

// How far the box of a run's candidates reaches past the selected atoms'
// reach where it is taken (A): the selected atoms move less than that in
// most runs, so the candidates are taken once.
constexpr double kRunBoxMargin = 4.0;

// atoms_in_reach within a run that moves only the atoms moving[0..nmoving)
// (1-based): the same atoms in the same order, tested among the run's
// candidates while the reach stays inside their box. An atom that is not
// a candidate does not move in the run and was outside that box, so it is
// outside the reach inside it too.
int atoms_in_reach_of_run(const float* x, const float* y, const float* z, int natm, const int32_t* inds, int nsel,
                          float c, int32_t* out, run_pairs& run, const int32_t* moving, int nmoving) {
  double lo[3], hi[3];
  if (!reach_box(x, y, z, natm, inds, nsel, c, lo, hi)) return 0;
  bool inside = run.valid;
  for (int k = 0; k < 3 && inside; ++k) inside = lo[k] >= run.lo[k] && hi[k] <= run.hi[k];
  if (!inside) {
    for (int k = 0; k < 3; ++k) run.lo[k] = lo[k] - kRunBoxMargin, run.hi[k] = hi[k] + kRunBoxMargin;
    static std::vector<char> moves;
    moves.assign(static_cast<size_t>(std::max(natm, 0)), 0);
    for (int m = 0; m < nmoving; ++m)
      if (moving[m] >= 1 && moving[m] <= natm) moves[static_cast<size_t>(moving[m] - 1)] = 1;
    run.candidates.clear();
    for (int a = 0; a < natm; ++a)
      if (moves[static_cast<size_t>(a)] || in_box(x, y, z, a, run.lo, run.hi)) run.candidates.push_back(a);
    run.valid = true;
  }
  int n = 0;
  for (const int32_t a : run.candidates)
    if (in_box(x, y, z, a, lo, hi)) out[n++] = a;
  return n;
}

}  // namespace

int atoms_in_reach(const float* x, const float* y, const float* z, int natm, const int32_t* inds, int nsel, float c,
                   int32_t* out) {
  double lo[3], hi[3];
  if (!reach_box(x, y, z, natm, inds, nsel, c, lo, hi)) return 0;
  int n = 0;
  for (int a = 0; a < natm; ++a)
    if (in_box(x, y, z, a, lo, hi)) out[n++] = a;
  return n;
}

namespace {

// What the scan of builder 5 reads: the grid of the atoms within reach,
// the point of every atom (-1: none), the points' atoms and coordinates in
// the order of the grid (kGridPad more entries after them), and the
// selected atoms.
struct selected_scan {
  const cell_grid_routines::cell_grid& g;
  const int32_t* point;
  const int32_t* at;
  const float *sx, *sy, *sz;
  const int32_t* sel;  // in the order of the grid: the point's atom is selected (picatm)
  const int32_t* picatm;
  const int32_t* inds;
  int nsel;
};

// Each selected atom i in order with the atoms of the grid's cells around
// it that are closer than the cut-off and that selpair admits, examined by
// ascending number (near: room for natm + W): W points at a time
// (close_lanes; 1: builder::close), the close ones in the order of the
// grid, then sorted. The runs of the cells around the atom before are kept
// for the next atom of the same cell (the atoms of inds mostly come cell by
// cell).
template <int W>
[[gnu::always_inline]] inline void scan_selected(builder& b, const selected_scan& q, int32_t* near) {
  int runs[9][2];
  int nruns = 0;
  int64_t run_cell[3] = {-1, -1, -1};
  for (int a = 0; a < q.nsel; ++a) {
    const int i = q.inds[a];
    if (i < 1 || i > b.natm || q.point[i - 1] < 0) continue;
    const size_t pi = static_cast<size_t>(q.point[i - 1]);
    if (!cell_grid_routines::in_grid(q.g, q.point[i - 1])) continue;
    if (q.g.ci[pi] != run_cell[0] || q.g.cj[pi] != run_cell[1] || q.g.ck[pi] != run_cell[2]) {
      nruns = 0;
      cell_grid_routines::for_each_near_run(q.g, q.point[i - 1], [&](int s, int e) {
        runs[nruns][0] = s;
        runs[nruns][1] = e;
        ++nruns;
      });
      run_cell[0] = q.g.ci[pi], run_cell[1] = q.g.cj[pi], run_cell[2] = q.g.ck[pi];
    }
    int nnear = 0;
#if defined(__SSE2__)
    if constexpr (W > 1) {
      using vf = typename vector_lanes::f32<W>::v;
      const vf c2 = vf{} + b.c2;
      const vf xp = vf{} + b.x[i - 1], yp = vf{} + b.y[i - 1], zp = vf{} + b.z[i - 1];
      using vi = typename vector_lanes::f32<W>::mask;
      const vi later_than = vi{} + i;
      const float *sx = q.sx, *sy = q.sy, *sz = q.sz;
      const int32_t *at = q.at, *sel = q.sel;
      for (int r = 0; r < nruns; ++r) {
        const int e = runs[r][1];
        for (int s = runs[r][0]; s < e; s += W) {
          const unsigned m = close_lanes<W>(xp, yp, zp, c2, sx, sy, sz, s, e);
          if (m == 0) continue;
          // selpair lane by lane
          vi j, picked;
          vector_lanes::load(at + s, j);
          vector_lanes::load(sel + s, picked);
          const unsigned ok = static_cast<unsigned>(vector_lanes::bits_of<W>((picked == 0) | (j > later_than)));
          nnear += vector_lanes::compress_store<W>(j, m & ok, near + nnear);
        }
      }
    } else
#endif
    {
      for (int r = 0; r < nruns; ++r)
        for (int s = runs[r][0]; s < runs[r][1]; ++s)
          if (selpair(i, q.at[s], q.picatm) && b.close(i, q.at[s])) near[nnear++] = q.at[s];
    }
    std::sort(near, near + nnear);
    for (int k = 0; k < nnear; ++k) b.examine_close(i, near[k]);
  }
}
#if defined(__SSE2__)
void scan_selected_by_four(builder& b, const selected_scan& q, int32_t* near) { scan_selected<4>(b, q, near); }
#if defined(KOR_EIGHT_LANES)
[[gnu::target("avx2")]] void scan_selected_by_eight(builder& b, const selected_scan& q, int32_t* near) {
  scan_selected<8>(b, q, near);
}
#endif
#else
void scan_selected_by_one(builder& b, const selected_scan& q, int32_t* near) { scan_selected<1>(b, q, near); }
#endif

// Each selected atom i in the order of inds with every atom j, by
// ascending j, that selpair admits. Only the atoms within reach of a
// selected atom (atoms_in_reach) can be closer than the cut-off to one, and
// of them only those of the cells around i: they are tested (the test of
// examine) and the close ones examined in order of j, so that the list is
// the one a scan of every j would make, in time proportional to the atoms
// near the selected ones.
//
// Within a run (run, moving: as getpairs) the counts are set back to 0 at
// the atoms the rebuild before counted, which were the only ones not 0, and
// the atoms in reach found among the run's candidates.
void pair5(builder& b, const int32_t* picatm, const int32_t* inds, int nsel, run_pairs* run, const int32_t* moving,
           int nmoving) {
  if (run && run->counts_known) {
    for (const int32_t a : run->counted) b.natngh[a] = 0;
    run->counts_known = false;
  } else {
    b.reset_counts();
  }
  if (!(b.c > 0.0f)) {  // no distance is below the cut-off
    b.finish();
    if (run) run->counted.clear(), run->counts_known = true;
    return;
  }
  // The grid of the atoms within reach, point p holding atom member[p] + 1.
  static kor::scratch<int32_t> member_store;
  static kor::scratch<float> xyz_store;
  int32_t* member = member_store.get(b.natm + 1);
  const int n = run ? atoms_in_reach_of_run(b.x, b.y, b.z, b.natm, inds, nsel, b.c, member, *run, moving, nmoving)
                    : atoms_in_reach(b.x, b.y, b.z, b.natm, inds, nsel, b.c, member);
  // The point of every atom, -1 for none: -1 throughout between builds
  // (the entries of a build are set back at its end), unless a build was
  // left before its end.
  static std::vector<int32_t> point_store;
  static bool points_set = false;
  if (points_set || point_store.size() < static_cast<size_t>(b.natm)) {
    point_store.assign(std::max(point_store.size(), static_cast<size_t>(b.natm)), -1);
    points_set = false;
  }
  int32_t* point = point_store.data();
  points_set = true;
  float* gx = xyz_store.get(3 * (n + 1));
  float *gy = gx + n + 1, *gz = gy + n + 1;
  for (int p = 0; p < n; ++p) {
    const int a = member[p];
    point[a] = p;
    gx[p] = b.x[a], gy[p] = b.y[a], gz[p] = b.z[a];
  }
  static cell_grid_routines::cell_grid g;
  cell_grid_routines::build(g, gx, gy, gz, n, b.c);
  // The points' atoms, whether they are selected, and their coordinates in
  // the order of the grid (each row of cells a run of it), kGridPad more
  // entries 0 after them.
  const int ng = static_cast<int>(g.points.size());
  static kor::scratch<int32_t> atom_store;
  static kor::scratch<float> sorted_store;
  const int padded = ng + kGridPad;
  int32_t* at = atom_store.get(2 * padded);
  int32_t* sel = at + padded;
  float* sx = sorted_store.get(3 * padded);
  float *sy = sx + padded, *sz = sy + padded;
  for (int q = 0; q < ng; ++q) {
    const int m = g.points[static_cast<size_t>(q)];
    at[q] = member[m] + 1;
    sel[q] = picatm[member[m]];
    sx[q] = gx[m], sy[q] = gy[m], sz[q] = gz[m];
  }
  for (int q = ng; q < padded; ++q) at[q] = sel[q] = 0, sx[q] = sy[q] = sz[q] = 0.0f;
  static kor::scratch<int32_t> near_store;
  int32_t* near = near_store.get(b.natm + kGridPad + 1);
  const selected_scan q{g, point, at, sx, sy, sz, sel, picatm, inds, nsel};
#if defined(__SSE2__)
#if defined(KOR_EIGHT_LANES)
  if (e_harmonic_module::has_eight_lanes())
    scan_selected_by_eight(b, q, near);
  else
#endif
    scan_selected_by_four(b, q, near);
#else
  scan_selected_by_one(b, q, near);
#endif
  for (int p = 0; p < n; ++p) point[member[p]] = -1;
  points_set = false;
  b.finish();
  // Every pair counted has both atoms within reach.
  if (run) run->counted.assign(member, member + n), run->counts_known = true;
}

// The whole grid of atoms 1..natm; false when its cell table cannot be
// allocated (the error slot then holds the allocation failure) or an atom
// lies outside the grid (message 247, ierr 1).
bool build_cell_grid(const float* x, const float* y, const float* z, int natm, float c, cell_grid& g,
                     const char* routine, int& ierr);
void free_cell_grid(cell_grid& g);

// The close pairs of positions in neighbouring cells, each found once from
// its earlier position (the later runs of its cell, later_runs), examined
// as a scan of all neighbouring cells from every position would examine
// them: for each position in order, with atom i, every close atom j > i in
// order of its position. A pair whose later position holds the lower atom
// is kept until that position comes (the partners kept for a position
// arrive in order of their positions, all before it, those found from it
// all after).
struct later_pairs {
  // Per position the first and last of its kept partners (-1: none); per
  // kept partner its atom and the next kept for the same position.
  kor::scratch<int32_t> first_store, last_store;
  struct partner {
    int32_t atom, next;
  };
  std::vector<partner> kept;
  int32_t *first = nullptr, *last = nullptr;
  void reset(int n) {
    first = first_store.get(n + 1);
    last = last_store.get(n + 1);
    for (int q = 0; q < n; ++q) first[q] = last[q] = -1;
    kept.clear();
  }
  // Keeps atom j for position q.
  [[gnu::always_inline]] void keep(int q, int j) {
    const int32_t e = static_cast<int32_t>(kept.size());
    kept.push_back({j, -1});
    if (last[q] < 0)
      first[q] = e;
    else
      kept[static_cast<size_t>(last[q])].next = e;
    last[q] = e;
  }
  // Examines (i, j) for every partner j kept for position q, in order.
  [[gnu::always_inline]] void examine_kept(builder& b, int q, int i) const {
    for (int32_t e = first[q]; e >= 0;) {
      const partner& k = kept[static_cast<size_t>(e)];
      b.examine_close(i, k.atom);
      e = k.next;
    }
  }
};

// The sorted positions after those of a cell that lie in its own and the
// neighbouring cells: the rest of its own row of cells (from the position
// after the one looked from, to own_end), then the later rows of cells by
// z, then y, each one run of ascending positions (rows[0..nrows), none
// empty). Every pair of positions in neighbouring cells is found once so,
// from the earlier of the two.
struct later_runs {
  int own_end = 0;
  int nrows = 0;
  int rows[4][2];
  [[gnu::always_inline]] void of_cell(const cell_grid& g, int q) {
    const int32_t* start = g.start.data();
    const int nx = g.nx, ny = g.ny, nz = g.nz, nxy = nx * ny;
    const int w = q - 1;
    const int iz = w / nxy, iy = (w - iz * nxy) / nx, ix = w - iz * nxy - iy * nx;
    const int x1 = ix + 1 < nx ? ix + 1 : nx - 1;
    const int z1 = iz + 1 < nz ? iz + 1 : nz - 1;
    const int y0 = iy > 0 ? iy - 1 : 0, y1 = iy + 1 < ny ? iy + 1 : ny - 1;
    const int x0 = ix > 0 ? ix - 1 : 0;
    own_end = start[nx * iy + nxy * iz + x1 + 1];
    nrows = 0;
    for (int kz = iz; kz <= z1; ++kz)
      for (int ky = kz == iz ? iy + 1 : y0; ky <= y1; ++ky) {
        const int row = nx * ky + nxy * kz;
        const int s = start[row + x0], e = start[row + x1 + 1];
        if (s < e) rows[nrows][0] = s, rows[nrows][1] = e, ++nrows;
      }
  }
};

// The grid's close pairs (later_pairs), W sorted positions at a time
// (close_lanes; 1: the test of builder::close); near holds room for 2 (natm
// + W) atoms. The grid's arrays run W - 1 positions on (0 there). The close
// later atoms of a position are gathered in near, in order, without a
// branch per position, and examined after the partners kept for it. With
// lanes, the positions of a cell go two at a time (p and p + 1 share the
// runs: p + 1 leaves out its own position, the first of the own row), each
// vector of candidates read once for both; the partners kept from p
// arrive before those from p + 1, and both are examined in turn after the
// scan, when every partner kept for p + 1 has arrived.
template <int W>
[[gnu::always_inline]] inline void scan_grid(builder& b, const cell_grid& g, later_pairs& kept, int32_t* near) {
  const float *xs = g.xs.data(), *ys = g.ys.data(), *zs = g.zs.data();
  const int32_t* order = g.order.data();
  const int32_t* cell = g.cell.data();
  later_runs runs;
  int32_t runs_of = -1;
#if defined(__SSE2__)
  if constexpr (W > 1) {
    using vf = typename vector_lanes::f32<W>::v;
    using vi = typename vector_lanes::f32<W>::mask;
    const vf c2 = vf{} + b.c2;
    int32_t* near1 = near + b.natm + W;
    for (int p = 0; p < b.natm;) {
      if (cell[p] != runs_of) runs_of = cell[p], runs.of_cell(g, cell[p]);
      const bool two = p + 1 < b.natm && cell[p + 1] == cell[p];
      const int i0 = order[p], i1 = two ? order[p + 1] : 0;
      const vf x0 = vf{} + xs[p], y0 = vf{} + ys[p], z0 = vf{} + zs[p];
      const int q = two ? p + 1 : p;
      const vf x1 = vf{} + xs[q], y1 = vf{} + ys[q], z1 = vf{} + zs[q];
      const vi later0 = vi{} + i0, later1 = vi{} + i1;
      // The second position's lanes in the own row leave out its own
      // position.
      int nnear0 = 0, nnear1 = 0;
      for (int r = -1; r < runs.nrows; ++r) {
        const int e = r < 0 ? runs.own_end : runs.rows[r][1];
        unsigned first1 = r < 0 ? ~1u : ~0u;
        for (int s = r < 0 ? p + 1 : runs.rows[r][0]; s < e; s += W) {
          const unsigned m0 = close_lanes<W>(x0, y0, z0, c2, xs, ys, zs, s, e);
          // (A position without a second one in its cell tests one.)
          const unsigned m1 = two ? close_lanes<W>(x1, y1, z1, c2, xs, ys, zs, s, e) & first1 : 0u;
          first1 = ~0u;
          if ((m0 | m1) == 0) continue;
          vi at;
          vector_lanes::load(order + s, at);
          const unsigned l0 = static_cast<unsigned>(vector_lanes::bits_of<W>(at > later0));
          const unsigned l1 = static_cast<unsigned>(vector_lanes::bits_of<W>(at > later1));
          // The close later atoms in order; the close earlier atoms: the
          // pair is the later position's.
          nnear0 += vector_lanes::compress_store<W>(at, m0 & l0, near + nnear0);
          for (unsigned me = m0 & ~l0; me != 0; me &= me - 1) kept.keep(s + __builtin_ctz(me), i0);
          nnear1 += vector_lanes::compress_store<W>(at, m1 & l1, near1 + nnear1);
          for (unsigned me = m1 & ~l1; me != 0; me &= me - 1) kept.keep(s + __builtin_ctz(me), i1);
        }
      }
      kept.examine_kept(b, p, i0);
      for (int k = 0; k < nnear0; ++k) b.examine_close(i0, near[k]);
      if (two) {
        kept.examine_kept(b, p + 1, i1);
        for (int k = 0; k < nnear1; ++k) b.examine_close(i1, near1[k]);
      }
      p += two ? 2 : 1;
    }
  } else
#endif
  {
    const float c = b.c, c2 = b.c2;
    for (int p = 0; p < b.natm; ++p) {
      if (cell[p] != runs_of) runs_of = cell[p], runs.of_cell(g, cell[p]);
      const int i = order[p];
      kept.examine_kept(b, p, i);
      int nnear = 0;
      for (int r = -1; r < runs.nrows; ++r) {
        const int e = r < 0 ? runs.own_end : runs.rows[r][1];
        for (int s = r < 0 ? p + 1 : runs.rows[r][0]; s < e; ++s) {
          const float dx = xs[p] - xs[s], dy = ys[p] - ys[s], dz = zs[p] - zs[s];
          if (!(std::fabs(dx) < c && std::fabs(dy) < c && std::fabs(dz) < c && dx * dx + dy * dy + dz * dz < c2))
            continue;
          if (order[s] > i)
            near[nnear++] = order[s];
          else
            kept.keep(s, i);
        }
      }
      for (int k = 0; k < nnear; ++k) b.examine_close(i, near[k]);
    }
  }
}
#if defined(__SSE2__)
void scan_grid_by_four(builder& b, const cell_grid& g, later_pairs& kept, int32_t* near) {
  scan_grid<4>(b, g, kept, near);
}
#if defined(KOR_EIGHT_LANES)
[[gnu::target("avx2")]] void scan_grid_by_eight(builder& b, const cell_grid& g, later_pairs& kept, int32_t* near) {
  scan_grid<8>(b, g, kept, near);
}
#endif
#else
void scan_grid_by_one(builder& b, const cell_grid& g, later_pairs& kept, int32_t* near) {
  scan_grid<1>(b, g, kept, near);
}
#endif

// The cell grid; fallback is set when its tables cannot be had.
void pair2(builder& b, int& ierr, bool& fallback) {
  ierr = 0;
  fallback = false;
  b.reset_counts();
  static cell_grid g;
  if (!build_cell_grid(b.x, b.y, b.z, b.natm, b.c, g, "pair2", ierr)) {
    free_cell_grid(g);
    if (ierr != 0) return;
    kor_error_clear();
    io_routines::wrtmsg(701, "pair2", {});
    fallback = true;
    return;
  }
  if (!(b.c > 0.0f)) {  // no distance is below the cut-off
    b.finish();
    free_cell_grid(g);
    return;
  }
  static later_pairs kept;
  kept.reset(b.natm);
  static kor::scratch<int32_t> near_store;
  int32_t* near = near_store.get(2 * (b.natm + kGridPad + 1));
#if defined(__SSE2__)
#if defined(KOR_EIGHT_LANES)
  if (e_harmonic_module::has_eight_lanes())
    scan_grid_by_eight(b, g, kept, near);
  else
#endif
    scan_grid_by_four(b, g, kept, near);
#else
  scan_grid_by_one(b, g, kept, near);
#endif
  b.finish();
  free_cell_grid(g);
}

}  // namespace

void pairs(int code, const float* x, const float* y, const float* z, int natm, const int* iatmr1, int nres,
           const int32_t* picatm, memory_restraints::restraints& rsr, float cutoff, const int32_t* inds, int nsel,
           span_test_fn test, memory_model::model& mdl, int& ierr, run_pairs* run, const int32_t* moving,
           int nmoving) {
  ierr = 0;
  // Without rigid bodies every number is 0: the first rigid_zero entries
  // are known to be (only this routine writes them).
  static kor::scratch<int32_t> rigid_store;
  static int rigid_zero = 0;
  int32_t* rigid = rigid_store.get(natm);
  if (mdl.rigid || rigid_zero < natm) {
    rigid_zero = 0;
    selection_routines::rigid_body_classify_atoms(mdl.rigid, rigid, natm, ierr);
    if (ierr != 0) return;
    if (!mdl.rigid) rigid_zero = natm;
  }
  // The other builders count over every atom.
  if (run && code != 5) run->reset();
  static exclusions excl;
  excl.read(mdl.hash, natm);
  builder b(x, y, z, natm, iatmr1, nres, cutoff, test, mdl, rsr, rigid, excl);
  switch (code) {
    case 1:
      pair1(b);
      return;
    case 2: {
      bool fallback = false;
      pair2(b, ierr, fallback);
      if (fallback) pair1(b);
      return;
    }
    case 3:
      pair3(b, inds, nsel);
      return;
    case 4:
      pair4(b, inds, nsel);
      return;
    case 5:
      pair5(b, picatm, inds, nsel, run, moving, nmoving);
      return;
    case 6:
      b.reset_counts();
      rsr.npairs = 0;
      return;
    default:
      io_routines::wrtmsg(235, "pairs", {.I = {code}});
      ierr = 1;
      return;
  }
}

// ---- The cell grid ---------------------------------------------------------------------

namespace {
// Nearest integer, halves away from zero.
inline int64_t nint(double v) { return static_cast<int64_t>(v < 0 ? v - 0.5 : v + 0.5); }
}  // namespace

void getgriddim(const float* x, const float* y, const float* z, int natm, cell_grid& g, float c) {
  float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  const float* v[3] = {x, y, z};
  for (int k = 0; k < 3; ++k) {
    if (natm < 1) break;
    // (In registers: the comparisons of std::min and std::max.)
    const float* q = v[k];
    float l = q[0], h = q[0];
    for (int a = 1; a < natm; ++a) {
      const float t = q[a];
      l = t < l ? t : l;
      h = h < t ? t : h;
    }
    lo[k] = l - 0.1f * c;
    hi[k] = h + 0.1f * c;
  }
  g.xmin = lo[0], g.ymin = lo[1], g.zmin = lo[2];
  const double limit = std::max(65536.0, 8.0 * natm);
  // A cut-off of 0 or below admits no pair: any cell width will do. Cells a
  // little wider than the cut-off keep every pair closer than it in
  // neighbouring cells whatever the rounding of the cell indices.
  float w = c > 0.0f ? c * 1.00001f : 1.0f;
  int64_t n[3] = {1, 1, 1};
  double total = 1.0;
  for (int round = 0; round < 200; ++round) {
    total = 1.0;
    for (int k = 0; k < 3; ++k) {
      double cells = static_cast<double>(hi[k] - lo[k]) / w;
      n[k] = cells > 1.0e7 ? int64_t(10000001) : nint(static_cast<float>(hi[k] - lo[k]) / w) + 1;
      total *= static_cast<double>(n[k]);
    }
    if (total <= limit) break;
    // Wider cells: the cell count falls by about the factor of the excess.
    w = static_cast<float>(w * std::max(std::cbrt(total / limit), 1.01));
  }
  if (total > limit) {
    // An extent beyond single precision: one cell holds every atom.
    w = HUGE_VALF;
    n[0] = n[1] = n[2] = 1;
  }
  g.w = w;
  g.nx = static_cast<int>(n[0]), g.ny = static_cast<int>(n[1]), g.nz = static_cast<int>(n[2]);
  g.ncell = g.nx * g.ny * g.nz;
}

void getcells(const float* x, const float* y, const float* z, int natm, const cell_grid& g, int32_t* cells,
              int& ierr) {
  ierr = 0;
  const int nxy = g.nx * g.ny;
  for (int a = 0; a < natm; ++a) {
    int ix = static_cast<int>((x[a] - g.xmin) / g.w);
    int iy = static_cast<int>((y[a] - g.ymin) / g.w);
    int iz = static_cast<int>((z[a] - g.zmin) / g.w);
    int64_t q = int64_t(nxy) * iz + int64_t(g.nx) * iy + ix + 1;
    if (q > g.ncell || q < 1 || ix >= g.nx || iy >= g.ny || ix < 0 || iy < 0 || iz < 0) {
      io_routines::wrtmsg(247, "getcells", {});
      ierr = 1;
      return;
    }
    cells[a] = static_cast<int32_t>(q);
  }
}

void heapsrt(int n, int32_t* keys, int32_t* order) {
  if (n < 2) return;
  // Each key with its companion in one word, the key in the upper half, so
  // that a move is one load and one store; the comparisons read the keys
  // alone (of equal keys the companions take the places they would have
  // taken in two arrays). 1-based; the words are the calling thread's.
  static thread_local kor::scratch<uint64_t> word_store;
  uint64_t* ra = word_store.get(n + 1);
  for (int a = 0; a < n; ++a)
    ra[a + 1] = (uint64_t{static_cast<uint32_t>(keys[a])} << 32) | static_cast<uint32_t>(order[a]);
  const auto key = [](uint64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v >> 32)); };
  int l = n / 2 + 1, ir = n;
  for (;;) {
    uint64_t rr;
    if (l > 1) {
      --l;
      rr = ra[l];
    } else {
      rr = ra[ir];
      ra[ir] = ra[1];
      if (--ir == 1) {
        ra[1] = rr;
        break;
      }
    }
    // The sift, bottom up: the hole goes down the path of the larger
    // children (the right one only when its key is strictly larger, taken
    // without a branch) to a leaf, every node of the path moving up one;
    // then those of the path's end whose keys are not above rr's move back
    // down (the keys along the path do not rise) and rr fills the hole.
    // Each node ends where a sift from the top would put it, which stops
    // at the first child on the path whose key is not above rr's.
    // Two levels a step while the four grandchildren are there: the child
    // and both candidates below it are chosen at once.
    const int32_t rk = key(rr);
    int i = l;
    while (4 * i + 3 <= ir) {
      const int c = 2 * i + (key(ra[2 * i]) < key(ra[2 * i + 1]));
      const int gl = 4 * i + (key(ra[4 * i]) < key(ra[4 * i + 1]));
      const int gr = 4 * i + 2 + (key(ra[4 * i + 2]) < key(ra[4 * i + 3]));
      const int g = gl + ((gr - gl) & -(c & 1));
      ra[i] = ra[c];
      ra[c] = ra[g];
      i = g;
    }
    int j = i + i;
    while (j < ir) {
      j += key(ra[j]) < key(ra[j + 1]);
      ra[i] = ra[j];
      i = j;
      j += j;
    }
    if (j == ir) {
      ra[i] = ra[j];
      i = j;
    }
    while (i > l && !(rk < key(ra[i >> 1]))) {
      ra[i] = ra[i >> 1];
      i >>= 1;
    }
    ra[i] = rr;
  }
  for (int a = 0; a < n; ++a) {
    keys[a] = key(ra[a + 1]);
    order[a] = static_cast<int32_t>(static_cast<uint32_t>(ra[a + 1]));
  }
}

void intervals(cell_grid& g, int natm) {
  int32_t* start = g.start.data();
  for (int q = 0; q <= g.ncell; ++q) start[q] = 0;
  const int32_t* cell = g.cell.data();
  for (int p = 0; p < natm; ++p) start[cell[p]] += 1;  // counts, one cell on
  for (int q = 1; q <= g.ncell; ++q) start[q] += start[q - 1];
}

namespace {

bool build_cell_grid(const float* x, const float* y, const float* z, int natm, float c, cell_grid& g,
                     const char* routine, int& ierr) {
  ierr = 0;
  int n = std::max(natm, 1);
  memory_array::alloc1int(g.cell, 1, n, false, routine, "cells");
  // kGridPad more positions, 0, so that a row's positions can be read a
  // vector at a time to its end.
  memory_array::alloc1int(g.order, 1, n + kGridPad, false, routine, "order");
  getgriddim(x, y, z, natm, g, c);
  int status = 0;
  memory_array::alloc1int(g.start, 0, g.ncell, false, routine, "start", status);
  if (status != 0) return false;
  int32_t* cells = g.cell.data();
  getcells(x, y, z, natm, g, cells, ierr);
  if (ierr != 0) return false;
  int32_t* order = g.order.data();
  for (int a = 0; a < natm; ++a) order[a] = a + 1;
  heapsrt(natm, cells, order);
  intervals(g, natm);
  memory_array::alloc1real(g.xs, 1, n + kGridPad, false, routine, "xs");
  memory_array::alloc1real(g.ys, 1, n + kGridPad, false, routine, "ys");
  memory_array::alloc1real(g.zs, 1, n + kGridPad, false, routine, "zs");
  for (int p = 0; p < natm; ++p) {
    int a = order[p] - 1;
    g.xs.data()[p] = x[a], g.ys.data()[p] = y[a], g.zs.data()[p] = z[a];
  }
  for (int p = natm; p < n + kGridPad; ++p) order[p] = 0, g.xs.data()[p] = g.ys.data()[p] = g.zs.data()[p] = 0.0f;
  return true;
}

void free_cell_grid(cell_grid& g) {
  g.cell.release();
  g.order.release();
  g.start.release();
  g.xs.release();
  g.ys.release();
  g.zs.release();
}

}  // namespace

}  // namespace nonb_pairs_routines
