/*
 * Superposes one set of paired 3D points on another, measures how well they match and fits lines
 * through points. Control runs from fit2xyz or fitxyz, which collect atom pairs through an
 * alignment, to fitr, lsqfit and getrot, which yield the rotation and shift. Refinement picks
 * conserved stretches in refine_core, then lets maximize_core refit on the pairs that fall within
 * a cut-off, comparing candidates by their pair count. Distance figures come from
 * pair_distance_figures and travel through a figures_cache, since a rigid motion leaves them
 * unchanged. The state kept between calls is a per-thread scratch block that lsqfit overwrites.
 */
#include "routines/numerics/fit_routines.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "routines/numerics/algebra_routines.h"
#include "exported/assert_routines.h"
#include "common/io_routines.h"
#include "routines/text/string_routines.h"

namespace fit_routines {

using namespace algebra_routines;

namespace {

// Negative counts become 0; a direct cast would turn -1 into a huge size and the vector allocation
// would fail.
inline std::size_t count_of(int n) { return n > 0 ? static_cast<std::size_t>(n) : 0; }

inline void set_identity(float* r) {
  for (int k = 0; k < 9; ++k) r[k] = 0.0f;
  r[0] = r[4] = r[8] = 1.0f;
}

// Three parallel coordinate arrays of one point set.
struct xyz {
  // The three arrays must keep equal lengths: size() looks at x alone, and the fits read y and z
  // up to that same count.
  std::vector<float> x, y, z;
  explicit xyz(std::size_t n = 0) : x(n), y(n), z(n) {}
  void reserve(std::size_t n) {
    x.reserve(n);
    y.reserve(n);
    z.reserve(n);
  }
  void clear() {
    x.clear();
    y.clear();
    z.clear();
  }
  void push(float a, float b, float c) {
    x.push_back(a);
    y.push_back(b);
    z.push_back(c);
  }
  int size() const { return static_cast<int>(x.size()); }
};

// Name of atom a.
inline std::string_view name_of(const char* atmnam, int a) {
  // Atom numbers start at 1, so atom 3 is read from offset 4 * (3 - 1) = 8. The view points into
  // atmnam and is valid only as long as that buffer.
  return {atmnam + static_cast<std::ptrdiff_t>(atom_name_len) * (a - 1), static_cast<std::size_t>(atom_name_len)};
}

// Last atom of residue ires of a structure described by its first atoms.
inline int iatmr2(const int* iatmr1, int nres, int natm, int ires) { return ires == nres ? natm : iatmr1[ires] - 1; }

// First atom of residue ires whose name holds the given name as a word.
int indxatm(std::string_view name, int ires, const char* atmnam, const int* iatmr1, int nres, int natm) {
  // The last atom is one before the first atom of the next residue. With first atoms 1, 6, 11 and
  // natm 14, residue 2 covers 6..10 and residue 3 covers 11..14.
  int last = iatmr2(iatmr1, nres, natm, ires);
  for (int ia = iatmr1[ires - 1]; ia <= last; ++ia)
    if (string_routines::indexw(name_of(atmnam, ia), name) > 0) return ia;
  // Atom numbers start at 1, which leaves 0 free to mean that no name matched.
  return 0;
}

// The named-mode answer of good_position, which depends on the residue
// pair only.
bool check_atoms_close(const float* x1, const float* y1, const float* z1, const float* x2, const float* y2,
                       const float* z2, const char* atmnam1, const char* atmnam2, const int* iatmr1_1,
                       int r1, const int* iatmr1_2, int r2, std::string_view check_atom, int nres1, int nres2,
                       int natm1, int natm2, float check_cutoff) {
  // A blank check atom name switches the distance test off, and every residue pair is accepted.
  if (kor::trim_right(check_atom).empty()) return true;
  int a1 = indxatm(check_atom, r1, atmnam1, iatmr1_1, nres1, natm1);
  int a2 = indxatm(check_atom, r2, atmnam2, iatmr1_2, nres2, natm2);
  // A residue without the check atom gives 0 here. The pair has to be refused before the next
  // line, where a 0 would index element -1.
  if (!select(a1, a2)) return false;
  return dist1(x1[a1 - 1], y1[a1 - 1], z1[a1 - 1], x2[a2 - 1], y2[a2 - 1], z2[a2 - 1]) <= check_cutoff;
}

// One superposition and its figures over all pairs.
struct fit_result {
  // The zero counts matter: a candidate replaces a default result only when it brings at least one
  // pair within the position cut-off.
  float rms = 0.0f, cut_rms = 0.0f, cut_drms = 0.0f, drms = 0.0f;
  int ncut = 0, ncut_dist = 0;
  float r[9] = {}, c1[3] = {}, c2[3] = {}, t[3] = {};
};

// The distance figures of one pair list, computed on first use only: they
// are the same for every rigid position of set 2.
class figures_cache {
 public:
  // Borrows the six arrays without copying them, so they must outlive the cache and keep their
  // internal distances until get() has run.
  figures_cache(int n, const float* x1, const float* y1, const float* z1, const float* x2, const float* y2,
                const float* z2, float dist_cutoff)
      : n_(n), x1_(x1), y1_(y1), z1_(z1), x2_(x2), y2_(y2), z2_(z2), cut_(dist_cutoff) {}
  // Takes over figures the caller has already worked out, so that get() skips its own pass over
  // all pairs. fitxyz uses this after the pass that also fills its profile.
  void preset(const pair_figures& f) {
    f_ = f;
    have_ = true;
  }
  const pair_figures& get() {
    if (!have_) {
      // pair_distance_figures asserts at least two pairs, so shorter lists go to the plain
      // routines instead.
      if (n_ >= 2) {
        f_ = pair_distance_figures(n_, x1_, y1_, z1_, x2_, y2_, z2_, cut_);
      } else {
        f_.drms = drmsq1(x1_, y1_, z1_, x2_, y2_, z2_, n_);
        f_.cut_drms = drmsq3(x1_, y1_, z1_, x2_, y2_, z2_, n_, cut_, f_.ncut_dist);
      }
      have_ = true;
    }
    return f_;
  }

 private:
  int n_;
  const float *x1_, *y1_, *z1_, *x2_, *y2_, *z2_;
  float cut_;
  bool have_ = false;
  pair_figures f_;
};

// Superposes the subset s2 onto s1 (sm receives the moved subset), then
// moves all n pairs of set 2 with that superposition into `moved` and
// fills the candidate's figures over all pairs.
void fit_and_score(bool fit, const xyz& s1, const xyz& s2, xyz& sm, int n, const float* x1, const float* y1,
                   const float* z1, const float* x2, const float* y2, const float* z2, float pos_cutoff,
                   figures_cache& figs, xyz& moved, fit_result& cand) {
  // These two receive the RMS values over the subset and are dropped. The figures kept in cand
  // cover all n pairs, which makes candidates from different subsets comparable.
  float rb, ra;
  fitr(fit, s1.x.data(), s1.y.data(), s1.z.data(), s2.x.data(), s2.y.data(), s2.z.data(), sm.x.data(), sm.y.data(),
       sm.z.data(), s1.size(), rb, ra, cand.r, cand.t, cand.c1, cand.c2);
  // The move starts from the original set 2, not from an earlier moved copy, so cand.r and cand.t
  // are complete transformations and rounding does not pile up over refits. moved must already
  // hold n elements.
  trnsf3(x2, y2, z2, moved.x.data(), moved.y.data(), moved.z.data(), n, cand.r, cand.t);
  const pair_figures& f = figs.get();
  cand.drms = f.drms;
  cand.cut_drms = f.cut_drms;
  cand.ncut_dist = f.ncut_dist;
  cand.rms = rmsq3(x1, y1, z1, moved.x.data(), moved.y.data(), moved.z.data(), n);
  cand.cut_rms = rmsq4(x1, y1, z1, moved.x.data(), moved.y.data(), moved.z.data(), n, pos_cutoff, cand.ncut);
}

void maximize_core(int n, const float* x1, const float* y1, const float* z1, const float* x2, const float* y2,
                   const float* z2, float pos_cutoff, fit_result& best, figures_cache& figs) {
  // sm is sized for all n pairs because the subset changes from round to round but can never
  // exceed n.
  xyz moved(count_of(n)), s1, s2, sm(count_of(n));
  s1.reserve(count_of(n));
  s2.reserve(count_of(n));
  // Each round selects pairs with the best superposition so far, refits on them and keeps the
  // outcome only if it gains pairs. On entry best must therefore hold a valid r, t and ncut.
  for (int iter = 0; iter < 20; ++iter) {
    trnsf3(x2, y2, z2, moved.x.data(), moved.y.data(), moved.z.data(), n, best.r, best.t);
    s1.clear();
    s2.clear();
    for (int i = 0; i < n; ++i) {
      if (dist1(x1[i], y1[i], z1[i], moved.x[i], moved.y[i], moved.z[i]) <= pos_cutoff) {
        s1.push(x1[i], y1[i], z1[i]);
        // The unmoved coordinates are stored, although the test used the moved ones. The refit
        // then gives the whole transformation from set 2 to set 1, not a correction to the
        // previous one.
        s2.push(x2[i], y2[i], z2[i]);
      }
    }
    fit_result cand;
    fit_and_score(true, s1, s2, sm, n, x1, y1, z1, x2, y2, z2, pos_cutoff, figs, moved, cand);
    // Equal counts stop the search too, so an accepted round raises ncut by at least 1. Starting
    // from 40, refits giving 46 and then 46 end in the second round with the first refit kept.
    if (cand.ncut <= best.ncut) return;
    best = cand;
  }
}

// Returns true when a segment was used; best.ncut is always written.
bool refine_core(bool fit, int n, const float* x1, const float* y1, const float* z1, const float* x2,
                 const float* y2, const float* z2, float pos_cutoff, fit_result& best, figures_cache& figs) {
  // Five pairs on either side of the centre make windows of 11 pairs.
  constexpr int w = 5;
  constexpr float conserved = 1.2f;
  int nw = 0;
  // There are n - 10 windows when n is at least 11 and none below that, so n slots are always
  // enough.
  std::vector<float> values(count_of(n));
  std::vector<int> centres(count_of(n));
  get_drms_profile(n, x1, y1, z1, x2, y2, z2, w, 2 * w + 1, nw, values.data(), centres.data());

  // Maximal runs of conserved windows.
  std::vector<int> seg_first, seg_last, seg_len;
  // i is the window under test. When a run breaks at window j, i is set to j - 1 so that the
  // increment at the bottom resumes at j. With windows 1 to 3 passing and 4 failing, i becomes 3,
  // then 4, which fails again and is stepped over.
  int i = 1;
  while (i <= nw) {
    if (values[i - 1] <= conserved) {
      seg_first.push_back(centres[i - 1]);
      seg_last.push_back(centres[i - 1]);
      seg_len.push_back(1);
      for (int j = i + 1; j <= nw; ++j) {
        // Written as a negated comparison so that a NaN value also ends the run.
        if (!(values[j - 1] <= conserved)) {
          i = j - 1;
          break;
        }
        ++seg_len.back();
        seg_last.back() = centres[j - 1];
        // The run reached the last window, so the outer loop has to end; otherwise it would start
        // again inside the same run.
        if (j == nw) i = nw;
      }
    }
    ++i;
  }

  // Reset here so that the caller gets 0 when no segment qualifies, whatever best held before.
  best.ncut = 0;
  bool improved = false;
  xyz moved(count_of(n)), p1, p2, pm;
  for (std::size_t s = 0; s < seg_len.size(); ++s) {
    if (seg_len[s] <= 30) continue;
    // A segment spans the window centres, not the full windows. Centres 6..36 come from 31 windows
    // and give 31 pairs, while pairs 1..5 and 37..41, which the outer windows also touch, stay out
    // of the fit.
    int a = seg_first[s], b = seg_last[s], p = b - a + 1;
    p1 = xyz();
    p2 = xyz();
    p1.reserve(count_of(p));
    p2.reserve(count_of(p));
    for (int k = a; k <= b; ++k) {
      p1.push(x1[k - 1], y1[k - 1], z1[k - 1]);
      p2.push(x2[k - 1], y2[k - 1], z2[k - 1]);
    }
    pm = xyz(count_of(p));
    fit_result cand;
    fit_and_score(fit, p1, p2, pm, n, x1, y1, z1, x2, y2, z2, pos_cutoff, figs, moved, cand);
    // Segments are ranked by how many of all n pairs they bring within the cut-off, not by their
    // own length or RMS. On a tie the earlier segment stays.
    if (cand.ncut > best.ncut) {
      best = cand;
      improved = true;
    }
  }
  if (improved) maximize_core(n, x1, y1, z1, x2, y2, z2, pos_cutoff, best, figs);
  return improved;
}

void copy_result(const fit_result& f, float* r, float* c1, float* c2, float* t) {
  std::copy(f.r, f.r + 9, r);
  std::copy(f.c1, f.c1 + 3, c1);
  std::copy(f.c2, f.c2 + 3, c2);
  std::copy(f.t, f.t + 3, t);
}

}  // namespace

// ---- Least-squares superposition ---------------------------------------

void getrot(const float* x1, const float* y1, const float* z1, const float* x2, const float* y2, const float* z2,
            int n, float* r) {
  // Two points leave the turn about the line that joins them undetermined, so no unique rotation
  // exists below three.
  if (n < 3) {
    set_identity(r);
    return;
  }
  // Sums of products of a set 1 coordinate (first letter) with a set 2 coordinate (second letter).
  // Both sets must already be centred, otherwise the offset between them would leak into the
  // rotation.
  float sxx = 0.0f, sxy = 0.0f, sxz = 0.0f, syx = 0.0f, syy = 0.0f, syz = 0.0f, szx = 0.0f, szy = 0.0f, szz = 0.0f;
  for (int i = 0; i < n; ++i) {
    sxx += x1[i] * x2[i];
    sxy += x1[i] * y2[i];
    sxz += x1[i] * z2[i];
    syx += y1[i] * x2[i];
    syy += y1[i] * y2[i];
    syz += y1[i] * z2[i];
    szx += z1[i] * x2[i];
    szy += z1[i] * y2[i];
    szz += z1[i] * z2[i];
  }
  float m[16];
  // One-based access to column-by-column storage: mm(2, 3) is m[1 + 4 * 2] = m[9].
  auto mm = [&m](int i, int j) -> float& { return m[(i - 1) + 4 * (j - 1)]; };
  // For a unit quaternion q, the product q'Mq equals the sum of p1 . (R p2) over all pairs. Making
  // it as large as possible makes the squared deviations as small as possible, so the wanted q is
  // the eigenvector of the largest eigenvalue. The signs here and in the rr entries below belong
  // together and must change together.
  mm(1, 1) = (-sxx + syy) - szz;
  mm(2, 2) = (sxx - syy) - szz;
  mm(3, 3) = (-sxx - syy) + szz;
  mm(4, 4) = (sxx + syy) + szz;
  mm(1, 2) = mm(2, 1) = -(sxy + syx);
  mm(1, 3) = mm(3, 1) = -(syz + szy);
  mm(1, 4) = mm(4, 1) = sxz - szx;
  mm(2, 3) = mm(3, 2) = sxz + szx;
  mm(2, 4) = mm(4, 2) = syz - szy;
  mm(3, 4) = mm(4, 3) = sxy - syx;
  float d[4], v[16];
  meigns(m, d, v, 4, 4);
  // Looks up the position of the largest eigenvalue. The code below reads the first column of v
  // without using l, so the assertion guards the order in which meigns delivers its results. If
  // every value were NaN, l would stay 0 and the assertion would fail as well.
  float best = -1.0e30f;
  int l = 0;
  for (int k = 1; k <= 4; ++k)
    if (d[k - 1] > best) {
      best = d[k - 1];
      l = k;
    }
  KOR_ASSERT(l == 1);
  // q4 is the scalar part: q = (0, 0, 0, 1) gives the identity. The overall sign of q has no
  // effect, because every entry of r is built from products of two components.
  const float q1 = v[0], q2 = v[1], q3 = v[2], q4 = v[3];
  const float a11 = q1 * q1, a22 = q2 * q2, a33 = q3 * q3, a44 = q4 * q4;
  const float b12 = 2.0f * q1 * q2, b13 = 2.0f * q1 * q3, b14 = 2.0f * q1 * q4;
  const float b23 = 2.0f * q2 * q3, b24 = 2.0f * q2 * q4, b34 = 2.0f * q3 * q4;
  auto rr = [r](int i, int j) -> float& { return r[(i - 1) + 3 * (j - 1)]; };
  rr(1, 1) = ((-a11 + a22) - a33) + a44;
  rr(1, 2) = b34 - b12;
  rr(1, 3) = b14 + b23;
  rr(2, 1) = -b12 - b34;
  rr(2, 2) = ((a11 - a22) - a33) + a44;
  rr(2, 3) = b24 - b13;
  rr(3, 1) = b23 - b14;
  rr(3, 2) = -b13 - b24;
  rr(3, 3) = ((-a11 - a22) + a33) + a44;
}

namespace {
// The centred copies of lsqfit: six arrays of one block kept per thread and
// grown when a call needs more, never cleared (centr4 writes every element).
struct centred_scratch {
  // Growing replaces the block, so pointers from an earlier get() on this thread become invalid.
  // Callers must fetch the block once per use and not hold on to it.
  std::unique_ptr<float[]> block;
  std::size_t capacity = 0;
  float* get(std::size_t n) {
    if (n > capacity) {
      block.reset(new float[6 * n]);
      capacity = n;
    }
    return block.get();
  }
};
// One block per thread lets lsqfit run on several threads at once without locking.
thread_local centred_scratch g_centred;
}  // namespace

void lsqfit(int n, const float* x1, const float* y1, const float* z1, const float* x2, const float* y2,
            const float* z2, float* xm, float* ym, float* zm, float* r, float* t) {
  const std::size_t m = count_of(n);
  // Asking for at least one element makes get() allocate even when n is 0, so the pointers below
  // are never derived from a null block.
  float* a = g_centred.get(std::max<std::size_t>(m, 1));
  // The arrays are spaced by the size of this call, not by the capacity. With n = 100, ax takes
  // 0..99, ay 100..199 and bz 500..599.
  float *ax = a, *ay = a + m, *az = a + 2 * m, *bx = a + 3 * m, *by = a + 4 * m, *bz = a + 5 * m;
  float c1[3], c2[3];
  centr4(x1, y1, z1, ax, ay, az, n, c1);
  centr4(x2, y2, z2, bx, by, bz, n, c2);
  getrot(ax, ay, az, bx, by, bz, n, r);
  // t starts as the negated centroid of set 2; trnsf2 then rotates it and adds c1. This needs the
  // finished r from getrot. With an identity r, c1 = (5, 0, 0) and c2 = (2, 0, 0), t becomes (3,
  // 0, 0).
  t[0] = -c2[0];
  t[1] = -c2[1];
  t[2] = -c2[2];
  trnsf2(t, 1, r, c1);
  // The original points are moved, not the centred copies, because t already contains both
  // centroids.
  trnsf3(x2, y2, z2, xm, ym, zm, n, r, t);
}

void fitr(bool fit, const float* x1, const float* y1, const float* z1, const float* x2, const float* y2,
          const float* z2, float* xm, float* ym, float* zm, int n, float& rms_before, float& rms_after, float* r,
          float* t, float* c1, float* c2) {
  rms_before = rmsq3(x1, y1, z1, x2, y2, z2, n);
  // The centroids are computed in both modes, so c1 and c2 are filled even without a fit. c2
  // belongs to set 2 before the move.
  aver3(x1, y1, z1, n, c1);
  aver3(x2, y2, z2, n, c2);
  if (fit) {
    lsqfit(n, x1, y1, z1, x2, y2, z2, xm, ym, zm, r, t);
  } else {
    set_identity(r);
    t[0] = t[1] = t[2] = 0.0f;
    for (int i = 0; i < n; ++i) {
      xm[i] = x2[i];
      ym[i] = y2[i];
      zm[i] = z2[i];
    }
  }
  rms_after = rmsq3(x1, y1, z1, xm, ym, zm, n);
}

void fit2xyz(bool fit, const float* x1, const float* y1, const float* z1, float* x2, float* y2, float* z2,
             const int* map1, const int* map2, int natm1, int natm2, int nres1, int nres2, float& rms_before,
             float& rms_after, float* r, float* t, float* c1, float* c2, float& drms, const int* pos1,
             const int* pos2, int npos, float& cut_rms, float& cut_drms, int& ncut, int& ncut_dist, float cutoff,
             int& ierr) {
  ierr = 0;
  xyz s1, s2;
  s1.reserve(count_of(std::min(nres1, nres2)));
  s2.reserve(count_of(std::min(nres1, nres2)));
  for (int k = 1; k <= npos; ++k) {
    int r1 = pos1[k - 1], r2 = pos2[k - 1];
    // Position entries below 1 mark an alignment position with no residue on that side; the atom
    // maps use the same rule for residues without a representative atom.
    if (r1 < 1 || r2 < 1) continue;
    KOR_ASSERT(r1 <= nres1 && r2 <= nres2);
    int a1 = map1[r1 - 1], a2 = map2[r2 - 1];
    if (a1 < 1 || a2 < 1) continue;
    KOR_ASSERT(a1 <= natm1 && a2 <= natm2);
    // Undefined coordinates are skipped quietly, whereas the finite-value test below rejects the
    // whole call. The order matters, as the marker has to be recognised first.
    if (!defined_r(x1[a1 - 1]) || !defined_r(x2[a2 - 1])) continue;
    const float v[6] = {x1[a1 - 1], y1[a1 - 1], z1[a1 - 1], x2[a2 - 1], y2[a2 - 1], z2[a2 - 1]};
    for (float c : v)
      if (!std::isfinite(c)) {
        io_routines::wrtmsg(206, "fit2xyz", {.I = {k}});
        ierr = 1;
        return;
      }
    s1.push(v[0], v[1], v[2]);
    s2.push(v[3], v[4], v[5]);
  }
  const int n = s1.size();
  // This also secures the n >= 2 that pair_distance_figures asserts. Until here the only output
  // written is ierr.
  if (n < 3) {
    io_routines::wrtmsg(296, "fit2xyz", {.I = {n}});
    ierr = 1;
    return;
  }
  xyz sm(count_of(n));
  fitr(fit, s1.x.data(), s1.y.data(), s1.z.data(), s2.x.data(), s2.y.data(), s2.z.data(), sm.x.data(), sm.y.data(),
       sm.z.data(), n, rms_before, rms_after, r, t, c1, c2);
  cut_rms = rmsq4(s1.x.data(), s1.y.data(), s1.z.data(), sm.x.data(), sm.y.data(), sm.z.data(), n, cutoff, ncut);
  // The one cutoff serves twice: as a limit on positions in rmsq4 above and as a limit on distance
  // differences here. The unmoved s2 can be used because its internal distances equal those of sm.
  pair_figures f =
      pair_distance_figures(n, s1.x.data(), s1.y.data(), s1.z.data(), s2.x.data(), s2.y.data(), s2.z.data(), cutoff);
  drms = f.drms;
  cut_drms = f.cut_drms;
  ncut_dist = f.ncut_dist;
  if (fit) trnsf1_undf(x2, y2, z2, natm2, r, t);
}

// ---- Line fit and principal axes ---------------------------------------

void inertia(const float* x, const float* y, const float* z, int n, float* tensor) {
  for (int k = 0; k < 9; ++k) tensor[k] = 0.0f;
  auto tt = [tensor](int i, int j) -> float& { return tensor[(i - 1) + 3 * (j - 1)]; };
  for (int i = 0; i < n; ++i) {
    tt(1, 1) += y[i] * y[i] + z[i] * z[i];
    tt(2, 2) += x[i] * x[i] + z[i] * z[i];
    tt(3, 3) += x[i] * x[i] + y[i] * y[i];
    // The products of inertia are accumulated above the diagonal and mirrored after the loop. A
    // single point (1, 2, 0) gives the diagonal 4, 1, 5 and -2 at (1, 2) and (2, 1).
    tt(1, 2) -= x[i] * y[i];
    tt(1, 3) -= x[i] * z[i];
    tt(2, 3) -= y[i] * z[i];
  }
  tt(2, 1) = tt(1, 2);
  tt(3, 1) = tt(1, 3);
  tt(3, 2) = tt(2, 3);
}

void lsqlin(float* x, float* y, float* z, int n, float* direction, float* ends, float* centroid) {
  // Centring comes first because inertia works about the origin and the projections below are
  // measured from the centroid.
  centr3(x, y, z, n, centroid);
  float tensor[9], d[3], v[9];
  inertia(x, y, z, n, tensor);
  meigns(tensor, d, v, 3, 3);
  // The third eigenvector is taken. With the largest eigenvalue first, as getrot asserts for
  // meigns, it belongs to the smallest moment, which is the axis along which the points are spread
  // most.
  const float e[3] = {v[6], v[7], v[8]};
  float s1 = 0.0f, sn = 0.0f;
  if (n >= 1) {
    // The points are centred by now, so the dot product is the signed distance from the centroid
    // along e. For n = 0 both distances stay 0 and both ends fall on the centroid.
    s1 = (e[0] * x[0] + e[1] * y[0]) + e[2] * z[0];
    sn = (e[0] * x[n - 1] + e[1] * y[n - 1]) + e[2] * z[n - 1];
  }
  for (int k = 0; k < 3; ++k) {
    ends[k] = centroid[k] + s1 * e[k];
    ends[3 + k] = centroid[k] + sn * e[k];
  }
  float dx = ends[3] - ends[0], dy = ends[4] - ends[1], dz = ends[5] - ends[2];
  // An eigenvector may come out with either sign, so the direction is taken from the two ends:
  // distances -4 and 6 keep e, while 4 and -6 reverse it. Below the threshold there is no length
  // to normalise by and e is used as it stands.
  if (std::fabs(std::sqrt((dx * dx + dy * dy) + dz * dz)) >= 1.0e-8f) {
    norml1(dx, dy, dz);
    direction[0] = dx;
    direction[1] = dy;
    direction[2] = dz;
  } else {
    direction[0] = e[0];
    direction[1] = e[1];
    direction[2] = e[2];
  }
}

// ---- Superposition through an alignment --------------------------------

bool good_position(bool direct, const float* x1, const float* y1, const float* z1, int natm1, const float* x2,
                   const float* y2, const float* z2, int natm2, float cutoff, int a, int b,
                   const char* atmnam1, const char* atmnam2, const int* iatmr1_1, int r1,
                   const int* iatmr1_2, int r2, std::string_view check_atom, int nres1, int nres2,
                   float check_cutoff) {
  // a and b matter only in the direct mode; the other mode looks at the residues r1 and r2. fitxyz
  // applies the same two tests inside its own loop, so a change to the rule belongs in both
  // places.
  if (direct) return dist1(x1[a - 1], y1[a - 1], z1[a - 1], x2[b - 1], y2[b - 1], z2[b - 1]) <= cutoff;
  return check_atoms_close(x1, y1, z1, x2, y2, z2, atmnam1, atmnam2, iatmr1_1, r1, iatmr1_2, r2, check_atom, nres1,
                           nres2, natm1, natm2, check_cutoff);
}

void fitxyz(bool fit, const float* x1, const float* y1, const float* z1, float* x2, float* y2, float* z2,
            const char* atmnam1, int natm1, const char* atmnam2, int natm2, int nres1, int nres2,
            float& rms_before, float& rms_after, float* r, float* t, float* c1, float* c2, float& drms,
            const int* pos1, const int* pos2, int npos, const int* iatmr1_1, const int* iatmr1_2,
            float* dist_profile, float* drms_profile, int& npairs, float pos_cutoff, float dist_cutoff,
            float neighbour_limit, float& cut_rms, float& cut_drms, int& ncut, int& ncut_dist,
            const int* select1, bool direct, std::string_view check_atom, float check_cutoff, bool refine,
            int& ierr) {
  ierr = 0;
  // Equivalent atom pairs and the aligned residue pairs that hold them.
  xyz p1, p2;
  p1.reserve(count_of(std::min(natm1, natm2)));
  p2.reserve(count_of(std::min(natm1, natm2)));
  std::vector<int> rp_pos, rp_first, rp_last;
  rp_pos.reserve(count_of(std::min(nres1, nres2)));
  rp_first.reserve(rp_pos.capacity());
  rp_last.reserve(rp_pos.capacity());
  npairs = 0;
  for (int i = 1; i <= npos; ++i) {
    int r1 = pos1[i - 1], r2 = pos2[i - 1];
    if (!select(r1, r2)) continue;
    KOR_ASSERT(r1 <= nres1 && r2 <= nres2);
    rp_pos.push_back(i);
    // A group is opened for every aligned residue pair, even one that ends up without atoms. With
    // 7 pairs so far, three matches give 8..10 and no match gives 8..7, which counts as empty.
    rp_first.push_back(npairs + 1);
    const int a0 = iatmr1_1[r1 - 1], a9 = iatmr2(iatmr1_1, nres1, natm1, r1);
    const int b0 = iatmr1_2[r2 - 1], b9 = iatmr2(iatmr1_2, nres2, natm2, r2);
    KOR_ASSERT(a0 >= 1 && a9 <= natm1 && b0 >= 1 && b9 <= natm2);
    // In the named mode the test depends on the residue pair alone.
    const bool residues_ok =
        direct || check_atoms_close(x1, y1, z1, x2, y2, z2, atmnam1, atmnam2, iatmr1_1, r1, iatmr1_2, r2,
                                    check_atom, nres1, nres2, natm1, natm2, check_cutoff);
    for (int a = a0; residues_ok && a <= a9; ++a) {
      if (select1[a - 1] == 0) continue;
      for (int b = b0; b <= b9; ++b) {
        if (string_routines::indexw(name_of(atmnam1, a), name_of(atmnam2, b)) <= 0) continue;
        // The negated comparison also passes over a pair whose distance is NaN, so such a pair
        // does not reach the finite-value test below in direct mode.
        if (direct && !(dist1(x1[a - 1], y1[a - 1], z1[a - 1], x2[b - 1], y2[b - 1], z2[b - 1]) <= pos_cutoff))
          continue;
        const float v[6] = {x1[a - 1], y1[a - 1], z1[a - 1], x2[b - 1], y2[b - 1], z2[b - 1]};
        for (float c : v)
          if (!std::isfinite(c)) {
            io_routines::wrtmsg(206, "fitxyz", {.I = {i}});
            npairs = 0;
            ierr = 1;
            return;
          }
        ++npairs;
        p1.push(x1[a - 1], y1[a - 1], z1[a - 1]);
        p2.push(x2[b - 1], y2[b - 1], z2[b - 1]);
        // The first matching atom b is taken, so an atom of structure 1 enters at most one pair.
        break;
      }
    }
    // Reached for refused residue pairs too, which keeps rp_pos, rp_first and rp_last equally
    // long.
    rp_last.push_back(npairs);
  }
  const int n = npairs;
  const int nrp = static_cast<int>(rp_pos.size());

  // Superposition on all pairs.
  xyz pm(count_of(n));
  fitr(fit, p1.x.data(), p1.y.data(), p1.z.data(), p2.x.data(), p2.y.data(), p2.z.data(), pm.x.data(), pm.y.data(),
       pm.z.data(), n, rms_before, rms_after, r, t, c1, c2);

  // Distance figures and the sums of the distance RMS profile, in one pass
  // over the internal distances, which the superposition does not change.
  std::vector<float> rp_sum(count_of(nrp), 0.0f);
  std::vector<int> rp_count(count_of(nrp), 0);
  // The cache points into p1 and p2, so nothing may be added to them from here on; a reallocation
  // would leave it with dangling pointers.
  figures_cache figs(n, p1.x.data(), p1.y.data(), p1.z.data(), p2.x.data(), p2.y.data(), p2.z.data(), dist_cutoff);
  pair_figures f;
  if (n >= 2) {
    group_profile prof{nrp, rp_first.data(), rp_last.data(), neighbour_limit, rp_sum.data(), rp_count.data()};
    f = pair_distance_figures(n, p1.x.data(), p1.y.data(), p1.z.data(), p2.x.data(), p2.y.data(), p2.z.data(),
                              dist_cutoff, &prof);
    figs.preset(f);
  } else {
    f = figs.get();  // the warnings of drmsq1 and drmsq3
  }
  drms = f.drms;
  cut_drms = f.cut_drms;
  if (n >= 2) ncut_dist = f.ncut_dist;
  cut_rms = rmsq4(p1.x.data(), p1.y.data(), p1.z.data(), pm.x.data(), pm.y.data(), pm.z.data(), n, pos_cutoff, ncut);

  // Local refinement, taken over only when it puts more pairs within the
  // position cut-off.
  if (fit && refine) {
    fit_result best;
    refine_core(fit, n, p1.x.data(), p1.y.data(), p1.z.data(), p2.x.data(), p2.y.data(), p2.z.data(), pos_cutoff,
                best, figs);
    // refine_core leaves best.ncut at 0 when no segment qualifies, so that case fails this test
    // and the superposition on all pairs stands.
    if (best.ncut > ncut) {
      rms_after = best.rms;
      cut_rms = best.cut_rms;
      cut_drms = best.cut_drms;
      ncut = best.ncut;
      ncut_dist = best.ncut_dist;
      drms = best.drms;
      copy_result(best, r, c1, c2, t);
    }
  }

  // Profiles along the alignment.
  for (int i = 0; i < npos; ++i) {
    drms_profile[i] = undefined_real;
    dist_profile[i] = undefined_real;
  }
  for (int k = 0; k < nrp; ++k) {
    float s = 0.0f;
    for (int p = rp_first[k]; p <= rp_last[k]; ++p)
      s += dist1(p1.x[p - 1], p1.y[p - 1], p1.z[p - 1], pm.x[p - 1], pm.y[p - 1], pm.z[p - 1]);
    // The guard avoids dividing by zero for an empty group, whose last is first - 1.
    if (rp_last[k] >= rp_first[k]) dist_profile[rp_pos[k] - 1] = s / static_cast<float>(rp_last[k] - rp_first[k] + 1);
  }
  for (int k = 0; k < nrp; ++k)
    if (rp_count[k] > 0) drms_profile[rp_pos[k] - 1] = std::sqrt(rp_sum[k] / static_cast<float>(rp_count[k]));

  // Move structure 2; atoms without coordinates keep their markers.
  trnsf1_undf(x2, y2, z2, natm2, r, t);
}

// ---- Local fit refinement ----------------------------------------------

void get_drms_profile(int n, const float* x1, const float* y1, const float* z1, const float* x2, const float* y2,
                      const float* z2, int w, int /*m*/, int& nwindows, float* values, int* centres) {
  nwindows = 0;
  const int len = 2 * w + 1;
  // No window exists when n is below 2w + 1. For w = 5 and n = 41 the centres run from 6 to 36,
  // giving 31 windows, the smallest number that refine_core accepts as a segment.
  for (int i = w + 1; i <= n - w; ++i) {
    // Zero-based start of the window: centre 6 with w = 5 gives 0, so the window covers pairs
    // 1..11.
    const int o = i - w - 1;
    values[nwindows] = drmsq1(x1 + o, y1 + o, z1 + o, x2 + o, y2 + o, z2 + o, len);
    centres[nwindows] = i;
    ++nwindows;
  }
}

void refine_local_fit(bool fit, int n, const float* x1, const float* y1, const float* z1, const float* x2,
                      const float* y2, const float* z2, float pos_cutoff, float dist_cutoff, float& rms,
                      float& cut_rms, float& cut_drms, int& ncut, int& ncut_dist, float& drms, float* r, float* c1,
                      float* c2, float* t) {
  figures_cache figs(n, x1, y1, z1, x2, y2, z2, dist_cutoff);
  fit_result best;
  bool used = refine_core(fit, n, x1, y1, z1, x2, y2, z2, pos_cutoff, best, figs);
  // Written ahead of the early return, so the caller can tell from a 0 that the other outputs were
  // left alone.
  ncut = best.ncut;
  if (!used) return;
  rms = best.rms;
  cut_rms = best.cut_rms;
  cut_drms = best.cut_drms;
  ncut_dist = best.ncut_dist;
  drms = best.drms;
  copy_result(best, r, c1, c2, t);
}

void maximize_eqvpos(int n, const float* x1, const float* y1, const float* z1, const float* x2, const float* y2,
                     const float* z2, float pos_cutoff, float dist_cutoff, float* r, float* c1, float* c2, float* t,
                     float& rms, float& cut_rms, float& cut_drms, float& drms, int& ncut, int& ncut_dist) {
  figures_cache figs(n, x1, y1, z1, x2, y2, z2, dist_cutoff);
  fit_result best;
  std::copy(r, r + 9, best.r);
  std::copy(t, t + 3, best.t);
  // The caller's ncut is the count to beat, so it has to belong to the r and t passed in and to
  // the same pos_cutoff. c1 and c2 are not read on entry.
  best.ncut = ncut;
  maximize_core(n, x1, y1, z1, x2, y2, z2, pos_cutoff, best, figs);
  // maximize_core accepts nothing but higher counts, so an equal count proves that best was never
  // replaced.
  if (best.ncut == ncut) return;  // no refit improved
  rms = best.rms;
  cut_rms = best.cut_rms;
  cut_drms = best.cut_drms;
  drms = best.drms;
  ncut = best.ncut;
  ncut_dist = best.ncut_dist;
  copy_result(best, r, c1, c2, t);
}

// ---- Distance-matrix work ----------------------------------------------

namespace {

// Distances from point i to the points j = i+1..n-1 of one set, as dist1
// computes them (the same single-precision operations, four at a time
// where the processor has them).
void distance_row(const float* x, const float* y, const float* z, int i, int n, float* d) {
  // Writes d[i + 1] to d[n - 1] and leaves the elements before them as they were, so a row buffer
  // that is reused holds stale values up to index i.
  const float xi = x[i], yi = y[i], zi = z[i];
  int j = i + 1;
#if defined(__SSE2__)
  const __m128 vx = _mm_set1_ps(xi), vy = _mm_set1_ps(yi), vz = _mm_set1_ps(zi);
  // Takes full blocks of four and leaves the rest to the loop below. For n = 10 and i = 0 the
  // blocks are 1..4 and 5..8, and element 9 is done singly. The loads are unaligned because j
  // starts at any index.
  for (; j + 4 <= n; j += 4) {
    __m128 dx = _mm_sub_ps(_mm_loadu_ps(x + j), vx);
    __m128 dy = _mm_sub_ps(_mm_loadu_ps(y + j), vy);
    __m128 dz = _mm_sub_ps(_mm_loadu_ps(z + j), vz);
    __m128 s = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
    _mm_storeu_ps(d + j, _mm_sqrt_ps(s));
  }
#endif
  for (; j < n; ++j) d[j] = dist1(xi, yi, zi, x[j], y[j], z[j]);
}

}  // namespace

pair_figures pair_distance_figures(int n, const float* x1, const float* y1, const float* z1, const float* x2,
                                   const float* y2, const float* z2, float dist_cutoff,
                                   const group_profile* profile) {
  // With a single pair the number of combinations is 0 and the final division would fail.
  KOR_ASSERT(n >= 2);
  pair_figures f;
  float sum = 0.0f, sum_cut = 0.0f;
  int count = 0;
  std::vector<float> d1(count_of(n)), d2(count_of(n));

  // Group of each pair (-1 outside every group), the end of the run of
  // equal groups from each pair on, and per-group accumulators of the
  // combinations of the current group with the later ones.
  const int ng = profile ? profile->nrp : 0;
  std::vector<int> group(count_of(n), -1), run_end(count_of(n));
  std::vector<float> acc(count_of(ng), 0.0f);
  std::vector<int> accn(count_of(ng), 0);
  for (int k = 0; k < ng; ++k)
    for (int p = profile->first[k]; p <= profile->last[k]; ++p) group[p - 1] = k;
  // Filled from the back, as each entry copies its right neighbour's end while the group stays the
  // same. Groups 0 0 0 1 1 give the ends 2 2 2 4 4.
  for (int j = n - 1; j >= 0; --j) run_end[j] = (j + 1 < n && group[j + 1] == group[j]) ? run_end[j + 1] : j;
  const float c2 = dist_cutoff * dist_cutoff;
  const float nb = profile ? profile->neighbour_limit : 0.0f;

  // Every sum runs over j ascending for each i ascending, as in drmsq1 and
  // drmsq3; the conditional terms are added as 0.0 when they do not count,
  // which leaves a sum of squares unchanged.
  for (int i = 0; i < n - 1; ++i) {
    distance_row(x1, y1, z1, i, n, d1.data());
    distance_row(x2, y2, z2, i, n, d2.data());
    const int gi = group[i];
    int j = i + 1;
    while (j < n) {
      const int g = group[j], end = run_end[j];
      // Only combinations with a later group enter the profile. Pairs within one group and pairs
      // outside all groups go to the other branch, which keeps the same overall sums.
      if (gi >= 0 && g > gi) {
        float a = acc[g];
        int an = accn[g];
        for (; j <= end; ++j) {
          const float e = d1[j] - d2[j], e2 = e * e;
          const bool in = std::fabs(e) <= dist_cutoff;
          sum += e2;
          sum_cut += in ? e2 : 0.0f;
          count += in;
          const bool near = static_cast<int>(d1[j] <= nb) | static_cast<int>(d2[j] <= nb);
          // Counts when either distance is within the neighbour limit and the squared difference
          // is within the squared cut-off. With limits 10 and 2, distances 9 and 10.5 give a
          // difference of -1.5, so 2.25 and one count are added.
          const bool counted = near & (e2 <= c2);
          a += counted ? e2 : 0.0f;
          an += counted;
        }
        acc[g] = a;
        accn[g] = an;
      } else {
        for (; j <= end; ++j) {
          const float e = d1[j] - d2[j], e2 = e * e;
          const bool in = std::fabs(e) <= dist_cutoff;
          sum += e2;
          sum_cut += in ? e2 : 0.0f;
          count += in;
        }
      }
    }
    // After the last pair of a group, hand its combinations with every later
    // group to both sides, the later groups in ascending order.
    if (gi >= 0 && i + 1 == profile->last[gi]) {
      for (int l = gi + 1; l < ng; ++l) {
        profile->rp_sum[gi] += acc[l];
        profile->rp_count[gi] += accn[l];
        profile->rp_sum[l] += acc[l];
        profile->rp_count[l] += accn[l];
        acc[l] = 0.0f;
        accn[l] = 0;
      }
    }
  }
  // The product is formed in 64 bits: n = 50000 gives 2499950000, beyond the range of a 32-bit
  // int.
  f.drms = std::sqrt(sum / static_cast<float>((static_cast<long long>(n) - 1) * n / 2));
  f.ncut_dist = count;
  // With no difference inside the cut-off the result is 0 and not 0/0, so a cut_drms of 0 has to
  // be read together with ncut_dist.
  f.cut_drms = count == 0 ? 0.0f : std::sqrt(sum_cut / static_cast<float>(count));
  return f;
}

}  // namespace fit_routines
