// Model densities, filters, rigid moves, scores, geometry helpers, the
// density restraint and the map writers of the density-map fitting.
#include "routines/density/em_routines.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "common/em_common.h"
#include "exported/format_routines.h"
#include "exported/kor_log.h"
#include "exported/log_routines.h"
#include "memory/include/scratch.h"
#include "memory/memory_density.h"
#include "memory/memory_libraries.h"
#include "memory/memory_model.h"
#include "routines/density/mrc_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/text/file_routines.h"
#include "common/io_routines.h"
#include "routines/text/optvar_routines.h"

namespace em_routines {

using format_routines::fformat;

namespace {

constexpr float kSigmaOfFwhm = 0.42466089f;  // 1 / (2 sqrt(2 ln 2))
constexpr float kSqrt2Pi = 2.5066283f;
constexpr float kFourPi = 12.566371f;
constexpr float kThreePi = 9.424778f;
constexpr float kPi = 3.1415927f;

// Notes of the evaluations are composed only when the note level is on:
// the density term runs at every evaluation of the objective function.
inline bool notes_on() { return kor_log_get(1) != 0; }

// ---- Grid access ----------------------------------------------------------------

struct dims {
  // Extents in the x, y, z order of grid_dim. The storage order is the reverse, with z running
  // fastest, so the two must not be mixed when a grid is indexed.
  int nx, ny, nz;
};
inline dims dims_of(const density& m) { return {m.grid_dim[0], m.grid_dim[1], m.grid_dim[2]}; }

// Offset of grid point (k, j, i) = (z, y, x), 1-based, in a (z, y, x) grid.
inline int64_t at(const dims& d, int k, int j, int i) {
  // With nz = 4 and ny = 3 the point (k, j, i) = (2, 1, 2) gives 1 + 4 * (0 + 3 * 1) = 13. The
  // casts make the products 64-bit, so a large grid does not wrap an int.
  return (k - 1) + int64_t(d.nz) * ((j - 1) + int64_t(d.ny) * (i - 1));
}

// ---- Kernels --------------------------------------------------------------------

// The map's kernel constants of one call.
struct kernel_params {
  int type = 0;
  float R = 0, v = 0;
  double sigma2 = 0;  // sigma^2 (single-precision square, widened)
  double g = 0;       // 1 / (sqrt(2 pi) sigma)
  double vh = 0;      // V_h of the hybrid kernel
  int h = 0;          // reach in grid steps
};

// Derives the constants once per call from the map's kernel type, resolution and voxel size. The
// voxel size is a divisor here and in window_of, so it has to be positive; allocate_em checks that
// for the restraint.
kernel_params kernel_of(const density& map) {
  kernel_params k;
  k.type = map.density_type;
  k.R = map.resolution;
  k.v = map.voxel_size;
  // The resolution is taken as the full width at half maximum of the Gaussian: R = 8 gives sigma
  // of about 3.4.
  float sig = kSigmaOfFwhm * k.R;
  float sig2 = sig * sig;
  k.sigma2 = sig2;
  k.g = 1.0 / (double(kSqrt2Pi) * double(sig));
  float f = kSqrt2Pi * k.R / 2.0f;
  k.vh = double(f * f * f);
  // The reach depends on the kernel type. Type 1 reaches 2 length units whatever the resolution,
  // type 5 touches just the nearest grid point, and the others reach twice the resolution: R = 8
  // and v = 2 give h = 8, a window of 17 points per axis.
  if (k.type == 1)
    k.h = nint(2.0f / k.v);
  else if (k.type == 5)
    k.h = 0;
  else
    k.h = nint(2.0f * k.R / k.v);
  if (k.h < 0) k.h = 0;
  return k;
}

// One atom's kernel: a_in within the radius (when sphere), c x exp(-d^2 /
// 2 sigma^2) outside it.
struct atom_kernel {
  double a_in = 0, c = 0, r2 = 0;
  bool sphere = false;
};

// Turns mass and radius into amplitudes. A zero c tells the callers to skip the Gaussian part, and
// sphere tells them to treat the points within the radius separately; an unlisted type keeps both
// off and so contributes nothing.
atom_kernel atom_kernel_of(const kernel_params& kp, double m, double r) {
  atom_kernel a;
  switch (kp.type) {
    case 1:
      a.a_in = double(float(m));
      a.sphere = true;
      break;
    case 2:
      a.c = m * kp.g;
      break;
    case 3:
      a.a_in = m;
      a.c = m / kp.vh;
      a.sphere = true;
      break;
    case 4: {
      // The denominator combines the volume of the flat sphere with that of the Gaussian tail
      // around it, so the amplitude scales the kernel to the atom's mass. With r = 0 it is still
      // positive as long as the resolution is, because the sigma2 term remains.
      double vn = double(kFourPi) * r * r * r +
                  double(kThreePi * kp.R) * (2.0 * r * kp.R + double(kSqrt2Pi) * (r * r + kp.sigma2));
      a.a_in = a.c = 3.0 / vn * m;
      a.sphere = true;
      break;
    }
    default:
      break;
  }
  a.r2 = r * r;
  return a;
}

// The window of an atom: grid indices within the reach h of its nearest
// grid point, clipped to the map.
struct window {
  int ix, iy, iz;
  int i0, i1, j0, j1, k0, k1;
  // True when the atom lies more than h grid steps outside the map along at least one axis.
  // Callers test this before they size tables or form offsets from the window.
  bool empty() const { return i0 > i1 || j0 > j1 || k0 > k1; }
};

// Grid point i stands at coordinate i * v, so the nearest index is nint(x / v). For x = 10.4, v =
// 2 and h = 2 the centre is 5 and the range 3 to 7, cut to 3 to 6 on an axis of 6 points. The
// centre itself may lie off the map while the window is not empty.
window window_of(double x, double y, double z, float v, int h, const dims& d) {
  window w;
  const double inv = 1.0 / double(v);
  w.ix = nint(x * inv);
  w.iy = nint(y * inv);
  w.iz = nint(z * inv);
  auto clip = [h](int c, int n, int& lo, int& hi) {
    // The sums are formed in 64 bits so that a centre far from the map does not wrap before it is
    // clipped.
    long long l = (long long)c - h, u = (long long)c + h;
    lo = int(std::max<long long>(l, 1));
    hi = int(std::min<long long>(u, n));
  };
  clip(w.ix, d.nx, w.i0, w.i1);
  clip(w.iy, d.ny, w.j0, w.j1);
  clip(w.iz, d.nz, w.k0, w.k1);
  return w;
}

// Per-axis offsets (grid position minus coordinate) and Gaussian factors
// of a window: off[t] and e[t] for index lo + t.
void axis_factors(int lo, int hi, double c, float v, double sigma2, double* off, double* e) {
  for (int t = 0, i = lo; i <= hi; ++i, ++t) {
    off[t] = double(float(i) * v) - c;
    // The Gaussian of a squared distance is the product of its three axis factors, so a window of
    // n points per axis needs 3n exponentials instead of n cubed.
    e[t] = std::exp(-(0.5 * off[t] * off[t]) / sigma2);
  }
}

// Work space of one atom's window: the axis tables.
struct axis_tables {
  // The seven pointers all point into buf and are set by fill, so the tables describe one atom at
  // a time and are replaced by the next call.
  kor::scratch<double> buf;
  double *dx, *ex, *dy, *ey, *dz, *ez, *ezd;
  void fill(const window& w, double x, double y, double z, float v, double sigma2) {
    int nxw = w.i1 - w.i0 + 1, nyw = w.j1 - w.j0 + 1, nzw = w.k1 - w.k0 + 1;
    // Two tables of x length, two of y length and three of z length share one block, laid out in
    // the order of the pointer assignments below. The window must not be empty, or the lengths
    // would be wrong.
    double* p = buf.get(static_cast<size_t>(2 * nxw + 2 * nyw + 3 * nzw));
    dx = p;
    ex = dx + nxw;
    dy = ex + nxw;
    ey = dy + nyw;
    dz = ey + nyw;
    ez = dz + nzw;
    ezd = ez + nzw;
    axis_factors(w.i0, w.i1, x, v, sigma2, dx, ex);
    axis_factors(w.j0, w.j1, y, v, sigma2, dy, ey);
    axis_factors(w.k0, w.k1, z, v, sigma2, dz, ez);
    // Offset times factor is formed here once, so that the innermost loop of gauss_sums needs one
    // multiplication per point for the z gradient.
    for (int t = 0; t < nzw; ++t) ezd[t] = ez[t] * dz[t];
  }
};

// Sum over the window of field x exp(-d^2 / 2 sigma^2) and, with GRAD, of
// field x exp(..) x (grid position - coordinate) per axis, z innermost.
template <class F, bool GRAD>
void gauss_sums(const F* field, const dims& d, const window& w, const axis_tables& t, double& s, double& gx,
                double& gy, double& gz) {
  // Sums from the inside out: a z column gives r, the columns of a plane give A, and the planes
  // give S. The x and y factors are applied once per plane or column instead of once per point.
  const int nzw = w.k1 - w.k0 + 1;
  double S = 0, Gx = 0, Gy = 0, Gz = 0;
  for (int i = w.i0, ti = 0; i <= w.i1; ++i, ++ti) {
    double A = 0, By = 0, Bz = 0;
    for (int j = w.j0, tj = 0; j <= w.j1; ++j, ++tj) {
      // z runs fastest in storage, so a column of the window is contiguous and is read with a
      // plain index.
      const F* col = field + at(d, w.k0, j, i);
      double r = 0, rz = 0;
      for (int k = 0; k < nzw; ++k) {
        double q = double(col[k]);
        r += q * t.ez[k];
        if constexpr (GRAD) rz += q * t.ezd[k];
      }
      A += t.ey[tj] * r;
      if constexpr (GRAD) {
        // The y offset is constant along a column and the x offset along a plane, so both
        // gradients reuse sums already formed; the z offset varies inside the column and needs rz.
        By += t.ey[tj] * t.dy[tj] * r;
        Bz += t.ey[tj] * rz;
      }
    }
    S += t.ex[ti] * A;
    if constexpr (GRAD) {
      Gx += t.ex[ti] * t.dx[ti] * A;
      Gy += t.ex[ti] * By;
      Gz += t.ex[ti] * Bz;
    }
  }
  s = S;
  // Without GRAD the three gradient outputs are left as the caller set them.
  if constexpr (GRAD) {
    gx = Gx;
    gy = Gy;
    gz = Gz;
  }
}

// Calls fn(offset of the point, ti, tj, tk, d^2) for every window point
// within the radius (d^2 <= r2).
template <class Fn>
void each_inside(const dims& d, const window& w, const axis_tables& t, double r2, Fn fn) {
  for (int i = w.i0, ti = 0; i <= w.i1; ++i, ++ti) {
    // The squared distance grows axis by axis, so a plane or column that already exceeds r2 is
    // skipped without looking at its points.
    double a = t.dx[ti] * t.dx[ti];
    if (a > r2) continue;
    for (int j = w.j0, tj = 0; j <= w.j1; ++j, ++tj) {
      double b = a + t.dy[tj] * t.dy[tj];
      if (b > r2) continue;
      int64_t base = at(d, w.k0, j, i);
      for (int k = w.k0, tk = 0; k <= w.k1; ++k, ++tk) {
        double d2 = b + t.dz[tk] * t.dz[tk];
        if (d2 <= r2) fn(base + tk, ti, tj, tk, d2);
      }
    }
  }
}

// The overlap of one atom's kernel with a field over its window, and with
// grad its gradient with respect to the atom's coordinates (kernels of
// types 1 to 5, no filter).
template <class F>
void atom_overlap(const F* field, const dims& d, const kernel_params& kp, const em_atom& a, bool grad,
                  axis_tables& t, double& s, double g[3]) {
  // Score and gradient are cleared first, so the early returns for an empty window or an unknown
  // type mean no contribution.
  s = 0;
  g[0] = g[1] = g[2] = 0;
  // The whole mass sits on the nearest grid point, so the overlap is mass times the map value
  // there. It does not change for small moves of the atom, and the gradient stays zero.
  if (kp.type == 5) {
    window w = window_of(a.x, a.y, a.z, kp.v, 0, d);
    if (!w.empty()) s = double(float(a.mass)) * double(field[at(d, w.iz, w.iy, w.ix)]);
    return;
  }
  if (kp.type < 1 || kp.type > 5) return;
  window w = window_of(a.x, a.y, a.z, kp.v, kp.h, d);
  if (w.empty()) return;
  atom_kernel ak = atom_kernel_of(kp, a.mass, a.radius);
  t.fill(w, a.x, a.y, a.z, kp.v, kp.sigma2);
  if (ak.c != 0) {
    double gx = 0, gy = 0, gz = 0, e = 0;
    if (grad)
      gauss_sums<F, true>(field, d, w, t, e, gx, gy, gz);
    else
      gauss_sums<F, false>(field, d, w, t, e, gx, gy, gz);
    s = ak.c * e;
    if (grad) {
      // The derivative of exp(-(p - x)^2 / 2 sigma^2) with respect to the atom coordinate x is (p
      // - x) / sigma^2 times the exponential. gauss_sums has already weighted by the offset p - x,
      // which leaves the factor c / sigma^2.
      double f = ak.c / kp.sigma2;
      g[0] = f * gx;
      g[1] = f * gy;
      g[2] = f * gz;
    }
  }
  if (ak.sphere) {
    // Points within the radius take the inside value in place of the
    // Gaussian part (which has no gradient there).
    double ds = 0, dg[3] = {0, 0, 0};
    double f = ak.c / kp.sigma2;
    each_inside(d, w, t, ak.r2, [&](int64_t p, int ti, int tj, int tk, double) {
      double q = double(field[p]);
      double e = t.ex[ti] * t.ey[tj] * t.ez[tk];
      // The Gaussian was summed over the whole window above, so this adds the difference between
      // the two values. Where the Gaussian is 5 and the inside value 12, it adds 7 and the point
      // counts as 12.
      ds += (ak.a_in - ak.c * e) * q;
      if (grad) {
        dg[0] += q * e * t.dx[ti];
        dg[1] += q * e * t.dy[tj];
        dg[2] += q * e * t.dz[tk];
      }
    });
    s += ds;
    // Takes the inside points' Gaussian share out of the gradient again. For type 1, c is zero,
    // hence f is zero and the gradient stays zero.
    if (grad)
      for (int c = 0; c < 3; ++c) g[c] -= f * dg[c];
  }
}

// ---- The LAPLACIAN of a block ------------------------------------------------------

// out := the sum of a over the 3 x 3 x 3 cube around each point of the
// ranges z0..z1, y0..y1, x0..x1 (0-based positions of a block of Z x Y x X
// values, z fastest; the ranges lie inside 1..Z-2 and so on).
void box27(const double* a, double* out, int Z, int Y, int X, int z0, int z1, int y0, int y1, int x0, int x1) {
  // The cube sum is split into three passes along z, y and x, six additions per point instead of
  // 26. The work arrays are static and shared between calls, so two calls must not run at the same
  // time.
  static kor::scratch<double> sz, szy;
  const int64_t sy = Z, sx = int64_t(Z) * Y, n = sx * X;
  double* bz = sz.get(static_cast<size_t>(n));
  double* byz = szy.get(static_cast<size_t>(n));
  // The z pass covers one extra row on both sides in x and y, because the two later passes read
  // those neighbours. Dropping the margin would make them read values left from an earlier call.
  for (int x = x0 - 1; x <= x1 + 1; ++x)
    for (int y = y0 - 1; y <= y1 + 1; ++y) {
      const double* c = a + y * sy + x * sx;
      double* o = bz + y * sy + x * sx;
      for (int z = z0; z <= z1; ++z) o[z] = c[z - 1] + c[z] + c[z + 1];
    }
  // y is now down to its final range, while x keeps its margin for the last pass.
  for (int x = x0 - 1; x <= x1 + 1; ++x)
    for (int y = y0; y <= y1; ++y) {
      double* o = byz + y * sy + x * sx;
      const double* c = bz + y * sy + x * sx;
      for (int z = z0; z <= z1; ++z) o[z] = c[z - sy] + c[z] + c[z + sy];
    }
  for (int x = x0; x <= x1; ++x)
    for (int y = y0; y <= y1; ++y) {
      double* o = out + y * sy + x * sx;
      const double* c = byz + y * sy + x * sx;
      for (int z = z0; z <= z1; ++z) o[z] = c[z - sx] + c[z] + c[z + sx];
    }
}

// The overlap of one atom's LAPLACIAN-filtered kernel window with the map,
// and with grad its gradient. The filter's counted points are the inner
// points of the window (within h - 1 of its centre) strictly inside the map;
// they and their neighbours lie in the window clipped to the map, which is
// all that is held.
void atom_overlap_filtered(const float* q, const dims& d, const kernel_params& kp, const em_atom& a, bool grad,
                           axis_tables& t, double& s, double g[3]) {
  s = 0;
  g[0] = g[1] = g[2] = 0;
  if (kp.type < 1 || kp.type > 5) return;
  const int h = kp.h;
  window w = window_of(a.x, a.y, a.z, kp.v, h, d);
  if (w.empty()) return;
  const int X = w.i1 - w.i0 + 1, Y = w.j1 - w.j0 + 1, Z = w.k1 - w.k0 + 1;
  const int64_t sy = Z, sx = int64_t(Z) * Y, n = sx * X;
  // Counted positions along each axis (position p is grid index lo + p).
  auto counted = [h](int c, int lo, int npts, int len, int& p0, int& p1) {
    // The range is the innermost of three limits: the inner window, the inside of the map and the
    // held block. For c = 10, h = 4 and 12 map points the window starts at 6, the counted grid
    // indices are 7 to 11, and the positions 1 to 5. The result leaves a held neighbour on both
    // sides, as box27 requires.
    long long g0 = std::max<long long>({2LL, (long long)c - h + 1, lo}),
              g1 = std::min<long long>({(long long)npts - 1, (long long)c + h - 1, (long long)lo + len - 1});
    p0 = int(g0 - lo);
    p1 = int(g1 - lo);
  };
  int z0, z1, y0, y1, x0, x1;
  counted(w.iz, w.k0, d.nz, Z, z0, z1);
  counted(w.iy, w.j0, d.ny, Y, y0, y1);
  counted(w.ix, w.i0, d.nx, X, x0, x1);
  if (z0 > z1 || y0 > y1 || x0 > x1) return;
  // Static work arrays are reused from atom to atom; like those of box27 they rule out concurrent
  // calls.
  static kor::scratch<double> sk, sd, sb, sbd;
  double* K = sk.get(static_cast<size_t>(n));
  double* D = grad ? sd.get(static_cast<size_t>(3 * n)) : nullptr;
  double* B = sb.get(static_cast<size_t>(n));
  double* BD = grad ? sbd.get(static_cast<size_t>(n)) : nullptr;
  // The fill loop below writes no value at points outside the sphere when the kernel has no
  // Gaussian part, so the block has to start at zero.
  std::fill(K, K + n, 0.0);
  if (grad) std::fill(D, D + 3 * n, 0.0);
  atom_kernel ak = atom_kernel_of(kp, a.mass, a.radius);
  if (kp.type == 5) {
    K[(w.iz - w.k0) + sy * (w.iy - w.j0) + sx * (w.ix - w.i0)] = double(float(a.mass));
  } else {
    t.fill(w, a.x, a.y, a.z, kp.v, kp.sigma2);
    for (int i = 0; i < X; ++i)
      for (int j = 0; j < Y; ++j)
        for (int k = 0; k < Z; ++k) {
          double dd = t.dx[i] * t.dx[i] + t.dy[j] * t.dy[j] + t.dz[k] * t.dz[k];
          int64_t p = k + sy * j + sx * i;
          if (ak.sphere && dd <= ak.r2) {
            // The inside value is constant, so D keeps its zeros here and the point adds nothing
            // to the gradient.
            K[p] = ak.a_in;
          } else if (ak.c != 0) {
            double e = ak.c * t.ex[i] * t.ey[j] * t.ez[k];
            K[p] = e;
            if (grad) {
              // D holds three blocks of n values, the derivatives of the kernel value with respect
              // to the atom's x, y and z.
              D[p] = e * t.dx[i] / kp.sigma2;
              D[n + p] = e * t.dy[j] / kp.sigma2;
              D[2 * n + p] = e * t.dz[k] / kp.sigma2;
            }
          }
        }
  }
  box27(K, B, Z, Y, X, z0, z1, y0, y1, x0, x1);
  double S = 0;
  for (int x = x0; x <= x1; ++x)
    for (int y = y0; y <= y1; ++y) {
      const float* col = q + at(d, w.k0, w.j0 + y, w.i0 + x);
      for (int z = z0; z <= z1; ++z) {
        int64_t p = z + sy * y + sx * x;
        // The cube sum includes the point itself, so this is 26 times the value minus its 26
        // neighbours. A lone 1 among zeros gives 27 - 1 = 26, and the points next to it give 0 - 1
        // = -1, which is cut to 0.
        double L = 27.0 * K[p] - B[p];
        if (L < 0) L = 0;
        B[p] = L;  // kept for the gradient's gate
        S += double(col[z]) * L;
      }
    }
  s = S;
  if (!grad) return;
  for (int c = 0; c < 3; ++c) {
    const double* Dc = D + c * n;
    // The filter is linear before the cut at zero, so the derivative of a filtered value is the
    // same filter applied to the derivative block.
    box27(Dc, BD, Z, Y, X, z0, z1, y0, y1, x0, x1);
    double G = 0;
    for (int x = x0; x <= x1; ++x)
      for (int y = y0; y <= y1; ++y) {
        const float* col = q + at(d, w.k0, w.j0 + y, w.i0 + x);
        for (int z = z0; z <= z1; ++z) {
          int64_t p = z + sy * y + sx * x;
          // A point that was cut to zero has no slope, and B still holds the cut values from the
          // score loop. Leaving out this test would give a gradient that does not belong to the
          // score.
          if (B[p] > 0) G += double(col[z]) * (27.0 * Dc[p] - BD[p]);
        }
      }
    g[c] = G;
  }
}

// The kernel overlap of the selected atoms of structure s with the map
// (mode 2 of ccf_pdb2map); with grad, fx, fy, fz of each selected atom are
// the score's gradient.
double overlap_score(const density& map, int s, bool grad) {
  const dims d = dims_of(map);
  const kernel_params kp = kernel_of(map);
  const float* q = map.grid.data();
  static axis_tables t;
  // Filter type 4 is the one filter that changes the score here; under the other filter types the
  // plain kernel is used.
  const bool laplacian = map.filter_type == 4;
  double total = 0;
  // Without a selection table there are no selected atoms and the score is 0.
  const int ns = em_common.nsatom.allocated() ? em_common.nsatom(s) : 0;
  for (int k = 1; k <= ns; ++k) {
    em_atom& a = em_common.prot(s, em_common.insatom(k, s));
    double sc = 0, g[3];
    if (laplacian)
      atom_overlap_filtered(q, d, kp, a, grad, t, sc, g);
    else
      atom_overlap<float>(q, d, kp, a, grad, t, sc, g);
    total += sc;
    if (grad) {
      // Atoms outside the selection keep whatever gradient they had, so readers of fx, fy and fz
      // must go through insatom as density_forces does.
      a.fx = g[0];
      a.fy = g[1];
      a.fz = g[2];
    }
  }
  return total;
}

// ---- Model density --------------------------------------------------------------

// Adds one atom's kernel (types 1 to 4) to a double grid.
void spread_atom(double* grid, const dims& d, const kernel_params& kp, const em_atom& a, axis_tables& t) {
  // Uses the same two steps as atom_overlap, so that the model density and its gradient describe
  // one kernel: the Gaussian over the whole window, then a correction of the points within the
  // radius.
  window w = window_of(a.x, a.y, a.z, kp.v, kp.h, d);
  if (w.empty()) return;
  atom_kernel ak = atom_kernel_of(kp, a.mass, a.radius);
  t.fill(w, a.x, a.y, a.z, kp.v, kp.sigma2);
  const int nzw = w.k1 - w.k0 + 1;
  if (ak.c != 0) {
    for (int i = w.i0, ti = 0; i <= w.i1; ++i, ++ti)
      for (int j = w.j0, tj = 0; j <= w.j1; ++j, ++tj) {
        double f = ak.c * t.ex[ti] * t.ey[tj];
        double* col = grid + at(d, w.k0, j, i);
        for (int k = 0; k < nzw; ++k) col[k] += f * t.ez[k];
      }
  }
  if (ak.sphere)
    each_inside(d, w, t, ak.r2, [&](int64_t p, int ti, int tj, int tk, double) {
      // Replaces the Gaussian value just added at this point by the inside value; for a kernel
      // without a Gaussian part c is zero and the inside value is added alone.
      grid[p] += ak.a_in - ak.c * t.ex[ti] * t.ey[tj] * t.ez[tk];
    });
}

// The gradient of sum(field x model density) with respect to one atom's
// coordinates through its own kernel.
void spread_gradient(const double* field, const dims& d, const kernel_params& kp, em_atom& a, axis_tables& t) {
  // An atom adds its kernel to the grid, so the derivative of sum(field x density) with respect to
  // its position is that of its own overlap with the field. The score part is computed along the
  // way and dropped.
  double s, g[3];
  atom_overlap<double>(field, d, kp, a, true, t, s, g);
  a.fx = g[0];
  a.fy = g[1];
  a.fz = g[2];
}

// ---- Local correlation --------------------------------------------------------------

// The local correlation of structure s (see lccf_pdb2map); with grad, fx,
// fy, fz of each selected atom are its gradient.
double local_correlation(const density& map, int s, bool grad) {
  // Correlates model and map over the points the model covers. It overwrites gridprot,
  // gridprot_avg and gridprot_sqr_sum, and leaves the mask points of gridprot shifted and scaled.
  const dims d = dims_of(map);
  auto& gp = em_common.gridprot;
  const int64_t n = int64_t(d.nx) * d.ny * d.nz;
  double* p = gp.data();
  // atom2dens adds to the grid, so the density of the previous evaluation has to be cleared first.
  // It spreads all atoms of the structure, while the gradient at the end is formed for the
  // selected ones.
  std::fill(p, p + n, 0.0);
  atom2dens(map, s);
  const float* q = map.grid.data();
  // The mask: points of positive model density, kept as a list.
  static kor::scratch<int64_t> smask;
  int64_t* mask = smask.get(static_cast<size_t>(n));
  int64_t nm = 0;
  double sp = 0, sp2 = 0, sq = 0;
  for (int64_t i = 0; i < n; ++i) {
    if (p[i] > 0.0) {
      mask[nm++] = i;
      sp += p[i];
      sp2 += p[i] * p[i];
      sq += double(q[i]);
    }
  }
  em_common.gridprot_sqr_sum = sp2;
  double pbar = nm > 0 ? sp / double(nm) : 0.0;
  double qbar = nm > 0 ? sq / double(nm) : 0.0;
  em_common.gridprot_avg = pbar;
  double P = 0, Q = 0;
  // The means are needed before the deviations, hence a second pass, over the mask points alone.
  for (int64_t m = 0; m < nm; ++m) {
    double a = p[mask[m]] - pbar, b = double(q[mask[m]]) - qbar;
    P += a * a;
    Q += b * b;
  }
  // A spread needs at least two points and both fields must vary on the mask. Otherwise the score
  // and the gradients are 0, and the divisions below are not reached.
  const bool defined = nm >= 2 && P > 0 && Q > 0;
  double sdp = defined ? std::sqrt(P / double(nm - 1)) : 0.0;
  double sdq = defined ? std::sqrt(Q / double(nm - 1)) : 0.0;
  if (notes_on()) {
    log_routines::lognote(fformat("('LCCF    > grid_sqr_avg=',f12.2,'  grid_sd=',f12.2)", {qbar, sdq}));
    log_routines::lognote(fformat("('LCCF    > probe_sqr_avg=',f12.2,'  probe_sd=',f12.2)", {pbar, sdp}));
  }
  double score = 0;
  for (int64_t m = 0; m < nm; ++m) {
    double& v = p[mask[m]];
    v = defined ? (v - pbar) / sdp : v - pbar;
    // The shifted model values sum to zero over the mask, so the map's mean cancels and q can be
    // used as it is.
    score += double(q[mask[m]]) * v;
  }
  // The spreads use n - 1 but this divides by n, so the highest value is (n - 1) / n. If model and
  // map are both 1, 2, 3, the spreads are 1, the sum is -1 + 0 + 3 = 2 and the score is 2 / 3.
  score = defined ? score / (double(nm) * sdq) : 0.0;
  if (notes_on()) log_routines::lognote(fformat("('LCCF    > improved score=',f15.4)", {score}));
  if (!grad) return score;
  // d score / d p_j = (q_j - qbar) / (n sdq sdp) - score (p_j - pbar) / P on
  // the mask, 0 elsewhere; chained through each selected atom's kernel.
  static kor::scratch<double> sw;
  double* w = sw.get(static_cast<size_t>(n));
  std::fill(w, w + n, 0.0);
  if (defined) {
    double f1 = 1.0 / (double(nm) * sdq * sdp);
    for (int64_t m = 0; m < nm; ++m) {
      int64_t i = mask[m];
      // The loop above replaced the density by its scaled deviation, so multiplying by sdp
      // restores the plain one.
      double pc = p[i] * sdp;  // p_j - pbar
      // The first term is the change of the covariance, the second the change of the model's own
      // spread. The mask is treated as fixed, so points entering or leaving it do not appear in
      // the gradient.
      w[i] = (double(q[i]) - qbar) * f1 - score * pc / P;
    }
  }
  const kernel_params kp = kernel_of(map);
  static axis_tables t;
  const int ns = em_common.nsatom(s);
  for (int k = 1; k <= ns; ++k) {
    em_atom& a = em_common.prot(s, em_common.insatom(k, s));
    if (defined)
      spread_gradient(w, d, kp, a, t);
    else
      a.fx = a.fy = a.fz = 0;
  }
  return score;
}

// ---- Filters ---------------------------------------------------------------------

// The two filter limits.
inline double limit1() { return em_common.val1; }
inline double limit2() { return em_common.val2; }

// ---- Map writers ---------------------------------------------------------------------

void write_grid(const density& map, const float* grid, std::string_view format, std::string_view root,
                int& ierr) {
  // em_option gives the position of the format in the list, so the order of the two words decides
  // which branch runs: 1 is XPLOR.
  int word = em_option("XPLOR MRC", format, "EM_FILE_FORMAT", ierr);
  if (ierr != 0) return;
  const std::string name = map_file_name(root, format);
  // Both writers receive a single edge length, the x dimension, so the grid has to be a cube.
  const int n = map.grid_dim[0];
  if (word == 1) {
    file_routines::output_file fh;
    file_routines::openf_replace(fh, name, ierr);
    if (ierr != 0) return;
    write_density_xplor(fh, name, grid, n);
    file_routines::closef_replace(fh, name, ierr);
  } else {
    mrc_routines::write_mrc_c(grid, name.c_str(), n, map.voxel_size, map.origin, ierr);
  }
}

// Besides being allocated, the grid must hold exactly nx * ny * nz values, because offsets from
// at() are not checked against the array when points are read.
bool map_ready(const density& map) {
  dims d = dims_of(map);
  return map.grid.allocated() && d.nx >= 1 && d.ny >= 1 && d.nz >= 1 &&
         map.grid.size() == int64_t(d.nx) * d.ny * d.nz;
}

}  // namespace

// ---- Map frame, elements, model density ---------------------------------------------

void assign_coordinates(const float* x, const float* y, const float* z, int natm, const density& map, int s) {
  // Shifts model coordinates into the map frame, where grid index 1 stands at one voxel size. With
  // origin -10 and v = 2, x = -4 becomes 8, which is grid index 4, and point 4 of the map does lie
  // at -10 + 3 * 2 = -4. The orig_ coordinates are not touched.
  const float ox = map.origin[0], oy = map.origin[1], oz = map.origin[2], v = map.voxel_size;
  for (int i = 1; i <= natm; ++i) {
    em_atom& a = em_common.prot(s, i);
    a.x = double(x[i - 1] - ox + v);
    a.y = double(y[i - 1] - oy + v);
    a.z = double(z[i - 1] - oz + v);
  }
}

// Finds mass, atomic number and radius from the atom name alone. The element is read from the
// second character, with longer names tested before the single letter where they would clash.
void zandmass(int s, int i) {
  em_atom& a = em_common.prot(s, i);
  const char* n = a.atmnam.s;  // n[0..4]: PDB columns 13-16 and a blank
  auto set = [&](float mass, int z, float radius) {
    a.mass = double(mass);
    a.atomic_number = z;
    a.radius = double(radius);
  };
  auto is = [&](const char* t) { return std::strncmp(n + 1, t, std::strlen(t)) == 0; };
  // A name such as HG11 fills all four columns, so its second character is G and the switch below
  // would not see the hydrogen.
  if (n[0] == 'H' && std::isalpha(static_cast<unsigned char>(n[1])) && n[3] != ' ') {
    set(1.008f, 1, 1.2f);  // a four-character hydrogen name from column 13
    return;
  }
  switch (n[1]) {
    case 'H':
      set(1.008f, 1, 1.2f);
      break;
    case 'C':
      // The alpha carbon is CA followed by a blank, so it does not match CAL and falls through to
      // carbon.
      if (is("CAL"))
        set(40.08f, 20, 1.367f);
      else if (is("CES"))
        set(132.9f, 55, 2.1f);
      else if (is("CLA"))
        set(35.45f, 17, 2.27f);
      else
        set(12.011f, 6, 2.0f);
      break;
    case 'N':
      set(14.007f, 7, 1.85f);
      break;
    case 'O':
      set(15.999f, 8, 1.77f);
      break;
    case 'M':
      set(24.305f, 12, 1.185f);
      break;
    case 'P':
      if (is("POT"))
        set(39.102f, 19, 1.76375f);
      else
        set(30.974f, 15, 2.15f);
      break;
    case 'S':
      if (is("SOD"))
        set(22.98977f, 11, 1.36375f);
      else
        set(32.06f, 16, 2.0f);
      break;
    case 'Z':
      set(65.37f, 30, 1.09f);
      break;
    case 'F':
      // Iron has to be tested before the plain F, which means fluorine.
      if (is("FE"))
        set(55.847f, 26, 0.65f);
      else
        set(18.9984f, 9, 1.7f);
      break;
    default:
      // Unknown names leave mass, number and radius as they were, which is why allocate_em zeroes
      // them before the call.
      break;
  }
}

// Adds the atoms 1..natm, selected or not, to gridprot without clearing it; convert2map and
// local_correlation zero the grid beforehand. No filter is applied.
void atom2dens(const density& map, int s) {
  const dims d = dims_of(map);
  const kernel_params kp = kernel_of(map);
  double* grid = em_common.gridprot.data();
  const int natm = em_common.pdb(s).natm;
  static axis_tables t;
  for (int i = 1; i <= natm; ++i) {
    const em_atom& a = em_common.prot(s, i);
    if (kp.type == 5) {
      window w = window_of(a.x, a.y, a.z, kp.v, 0, d);
      if (!w.empty()) grid[at(d, w.iz, w.iy, w.ix)] += double(float(a.mass));
    } else if (kp.type >= 1 && kp.type <= 4) {
      spread_atom(grid, d, kp, a, t);
    }
  }
}

void convert2map(const density& map, int s, int flag) {
  auto& gp = em_common.gridprot;
  const int64_t n = gp.size();
  double* g = gp.data();
  std::fill(g, g + n, 0.0);
  atom2dens(map, s);
  // The sum of squares is taken before any scaling. allocate_em relies on that when it builds the
  // correlation norm from it.
  double sum = 0;
  for (int64_t i = 0; i < n; ++i) sum += g[i] * g[i];
  em_common.gridprot_sqr_sum = sum;
  log_routines::lognote(fformat("('C2MAP  > probe_grid_sqr_sum=',f15.4)", {sum}));
  // Flag 1 goes on to shift the density to mean 0 and scale it to unit spread; other flags leave
  // it raw. An empty grid stops here as well, before the division by n.
  if (flag != 1 || n < 1) return;
  float m = 0;
  // The running sum is rounded to single precision after each addition, so the result depends on
  // the order of the points.
  for (int64_t i = 0; i < n; ++i) m = float(double(m) + g[i]);
  em_common.gridprot_avg = double(float(m / float(n)));
  const double avg = em_common.gridprot_avg;
  float v = 0;
  for (int64_t i = 0; i < n; ++i) v = float(double(v) + (g[i] - avg) * (g[i] - avg));
  float sd = n > 1 ? std::sqrt(v / float(n - 1)) : 0.0f;
  // A constant density has no spread; the mean is then removed without a division by zero.
  for (int64_t i = 0; i < n; ++i) g[i] = sd > 0 ? (g[i] - avg) / double(sd) : g[i] - avg;
}

// ---- Filters ---------------------------------------------------------------------

void rho_filter(const density& map, int cx, int cy, int cz, int hz, int hy, int hx, double* block, int mode) {
  // Filters a block of (2h + 1) points per axis centred on a grid point, in place. The result is
  // built in a separate array because the type 4 filter reads neighbours that must still hold
  // their unfiltered values.
  const int Z = 2 * hz + 1, Y = 2 * hy + 1, X = 2 * hx + 1;
  if (Z < 1 || Y < 1 || X < 1) return;
  const int64_t sy = Z, sx = int64_t(Z) * Y, n = sx * X;
  static kor::scratch<double> swork;
  double* work = swork.get(static_cast<size_t>(n));
  std::fill(work, work + n, 0.0);
  const dims d = dims_of(map);
  // Admitted grid-index range of an axis of n points, in block coordinates
  // (grid index of position t: centre - h + t).
  auto admitted = [&](int len, int c, int h, int npts, int& lo, int& hi) {
    lo = 0;
    hi = len - 1;
    long long first = (long long)c - h;
    if (mode == 0) {
      // Mode 0 admits the grid indices 1 to npts. With c = 2 and h = 3 the block starts at index
      // -1, so lo becomes 2, the position of grid index 1.
      lo = int(std::max<long long>(lo, 1 - first));
      hi = int(std::min<long long>(hi, npts - first));
    } else if (mode == 1) {
      // Mode 1 counts the indices around zero: 10 points admit -5 to 4. In modes other than 0 and
      // 1 the whole block is admitted.
      lo = int(std::max<long long>(lo, -(npts / 2) - first));
      hi = int(std::min<long long>(hi, npts / 2 - 1 - first));
    }
  };
  int z0, z1, y0, y1, x0, x1;
  admitted(Z, cz, hz, d.nz, z0, z1);
  admitted(Y, cy, hy, d.ny, y0, y1);
  admitted(X, cx, hx, d.nx, x0, x1);
  const double t1 = limit1(), t2 = limit2();
  switch (map.filter_type) {
    case 1:
    case 2:
    case 3:
      // With limits 1 and 5, types 1 and 2 turn 0.5 into 0 and keep 3; a 7 stays 7 under type 1
      // and becomes 5 under type 2. Type 3 squares the value and uses no limit.
      for (int x = x0; x <= x1; ++x)
        for (int y = y0; y <= y1; ++y)
          for (int z = z0; z <= z1; ++z) {
            int64_t p = z + sy * y + sx * x;
            double a = block[p];
            if (map.filter_type == 3)
              work[p] = a * a;
            else if (a < t1)
              work[p] = 0.0;
            else if (map.filter_type == 2 && a >= t2)
              work[p] = t2;
            else
              work[p] = a;
          }
      break;
    case 4: {
      // Inner points of the block strictly inside the admitted range.
      int lz0 = std::max(1, z0 + (mode == 0 || mode == 1 ? 1 : 0)), lz1 = std::min(Z - 2, z1 - (mode == 0 || mode == 1 ? 1 : 0));
      // One point is taken off at each end of the admitted range in modes 0 and 1, so that the
      // neighbours are admitted too. The limits 1 and Y - 2 keep them inside the block in the
      // other modes.
      int ly0 = std::max(1, y0 + (mode == 0 || mode == 1 ? 1 : 0)), ly1 = std::min(Y - 2, y1 - (mode == 0 || mode == 1 ? 1 : 0));
      int lx0 = std::max(1, x0 + (mode == 0 || mode == 1 ? 1 : 0)), lx1 = std::min(X - 2, x1 - (mode == 0 || mode == 1 ? 1 : 0));
      if (lz0 > lz1 || ly0 > ly1 || lx0 > lx1) break;
      static kor::scratch<double> sbox;
      double* box = sbox.get(static_cast<size_t>(n));
      box27(block, box, Z, Y, X, lz0, lz1, ly0, ly1, lx0, lx1);
      for (int x = lx0; x <= lx1; ++x)
        for (int y = ly0; y <= ly1; ++y)
          for (int z = lz0; z <= lz1; ++z) {
            int64_t p = z + sy * y + sx * x;
            double r = 27.0 * block[p] - box[p];
            if (r < 0) r = 0.0;
            work[p] = r;
          }
      break;
    }
    default:
      break;
  }
  // The copy replaces the whole block, so points outside the admitted range come back as zero.
  std::copy(work, work + n, block);
}

// ---- Rigid moves --------------------------------------------------------------------

void euler_matrix(double phi, double theta, double psi, double a[9]) {
  // Fills the rotation matrix row by row from angles in radians, as turns about z, then x, then z
  // again. For phi = 90 degrees and the others 0 the point (1, 0, 0) goes to (0, -1, 0).
  const double cf = std::cos(phi), sf = std::sin(phi), ct = std::cos(theta), st = std::sin(theta),
               cp = std::cos(psi), sp = std::sin(psi);
  a[0] = cp * cf - ct * sf * sp;
  a[1] = cp * sf + ct * cf * sp;
  a[2] = sp * st;
  a[3] = -sp * cf - ct * sf * cp;
  a[4] = -sp * sf + ct * cf * cp;
  a[5] = cp * st;
  a[6] = st * sf;
  a[7] = -st * cf;
  a[8] = ct;
}

// Turns the structure about its centre of mass. The rotation starts from the orig_ coordinates
// each time, so rounding does not build up over many poses, and dx, dy, dz return the shift that
// was taken off.
void rotateandtranslatepdb(int s, double phi, double theta, double psi, double& dx, double& dy, double& dz) {
  double a[9];
  euler_matrix(phi, theta, psi, a);
  em_structure& st = em_common.pdb(s);
  const int natm = st.natm;
  double sx = 0, sy = 0, sz = 0;
  for (int i = 1; i <= natm; ++i) {
    em_atom& t = em_common.prot(s, i);
    t.x = a[0] * t.orig_x + a[1] * t.orig_y + a[2] * t.orig_z;
    t.y = a[3] * t.orig_x + a[4] * t.orig_y + a[5] * t.orig_z;
    t.z = a[6] * t.orig_x + a[7] * t.orig_y + a[8] * t.orig_z;
    sx += t.mass * t.x;
    sy += t.mass * t.y;
    sz += t.mass * t.z;
  }
  if (st.mass != 0) {
    // A rotation about the coordinate origin also moves the centre. Subtracting the difference
    // puts it back at com_x, com_y, com_z, which therefore must hold the wanted centre before the
    // call.
    dx = sx / st.mass - st.com_x;
    dy = sy / st.mass - st.com_y;
    dz = sz / st.mass - st.com_z;
  } else {
    dx = dy = dz = 0;
  }
  for (int i = 1; i <= natm; ++i) {
    em_atom& t = em_common.prot(s, i);
    t.x -= dx;
    t.y -= dy;
    t.z -= dz;
  }
}

void rotateandtranslatemap(const density& map, double phi, double theta, double psi, double dx, double dy,
                           double dz) {
  const double deg = 180.0 / double(kPi);
  log_routines::lognote(fformat("('RotTrans> rotation angles (phi, theta, psi)=',3f10.1)",
                                {phi * deg, theta * deg, psi * deg}));
  log_routines::lognote(fformat("('RotTrans> translation vector (dx, dy, dz)=',3f10.2)", {dx, dy, dz}));
  const dims d = dims_of(map);
  const int64_t n = int64_t(d.nx) * d.ny * d.nz;
  auto& src = em_common.gridprot;
  auto& dst = em_common.newgridprot;
  // The grids must match the map in size, or the offsets below would be wrong; on a mismatch
  // newgridprot is left as it was.
  if (n < 1 || src.size() != n || dst.size() != n) return;
  double a[9];
  euler_matrix(phi, theta, psi, a);
  float* out = dst.data();
  const double* in = src.data();
  std::fill(out, out + n, 0.0f);
  // The rotated position is built by adding one matrix column per grid step, so at (i, j, k) it
  // equals the matrix times the index vector. The rotation is about index 0, and no product is
  // needed per point.
  double uk = 0, vk = 0, wk = 0;
  for (int k = 1; k <= d.nz; ++k) {
    uk += a[2];
    vk += a[5];
    wk += a[8];
    double uj = uk, vj = vk, wj = wk;
    for (int j = 1; j <= d.ny; ++j) {
      uj += a[1];
      vj += a[4];
      wj += a[7];
      double u = uj, v = vj, w = wj;
      for (int i = 1; i <= d.nx; ++i) {
        u += a[0];
        v += a[3];
        w += a[6];
        // The shift is subtracted from an index, so dx, dy and dz are in grid steps here, unlike
        // the coordinate shifts of rotateandtranslatepdb.
        int ti = nint(u - dx), tj = nint(v - dy), tk = nint(w - dz);
        // Values that land outside the map are dropped. Target points that receive none keep the
        // zero from the fill above, and if two land on one point the later one stays.
        if (ti >= 1 && ti <= d.nx && tj >= 1 && tj <= d.ny && tk >= 1 && tk <= d.nz)
          out[at(d, tk, tj, ti)] = float(in[at(d, k, j, i)]);
      }
    }
  }
}

// ---- Scores and the best-pose list --------------------------------------------------

void ccf_pdb2map(const density& map, int s, double& score, int mode) {
  // The score stays 0 for modes other than 1 and 2. Mode 1 weights the map value nearest to each
  // selected atom by its mass, whatever the kernel type; mode 2 uses the full kernel.
  score = 0.0;
  if (mode == 1) {
    const dims d = dims_of(map);
    const double inv = 1.0 / double(map.voxel_size);
    const float* q = map.grid.data();
    const int ns = em_common.nsatom(s);
    for (int k = 1; k <= ns; ++k) {
      const em_atom& a = em_common.prot(s, em_common.insatom(k, s));
      int ix = nint(a.x * inv), iy = nint(a.y * inv), iz = nint(a.z * inv);
      // An atom whose nearest grid point is off the map adds nothing, which also keeps the offset
      // valid.
      if (ix < 1 || ix > d.nx || iy < 1 || iy > d.ny || iz < 1 || iz > d.nz) continue;
      score += double(float(a.mass) * q[at(d, iz, iy, ix)]);
    }
  } else if (mode == 2) {
    score = overlap_score(map, s, false);
    if (notes_on()) log_routines::lognote(fformat("('CCF    > improved score=',f15.4)", {score}));
  }
}

void lccf_pdb2map(const density& map, int s, double& score) { score = local_correlation(map, s, false); }

kor::garray<double, 4>* set_newgriddock(int nk, int nz, int ny, int nx, int& ierr) {
  ierr = 0;
  // The old work grid goes first, also when the new sizes are refused, so results kept in it are
  // lost. The pointer returned refers to em_common's array, which keeps ownership.
  em_common.newgriddock.release();
  if (nk < 1 || nz < 1 || ny < 1 || nx < 1) {
    io_routines::wrtmsg(121, "set_newgriddock", {.I = {nk, nz, ny, nx}});
    ierr = 1;
    return nullptr;
  }
  int status = 0;
  em_common.newgriddock.resize({1, 1, 1, 1}, {nk, nz, ny, nx}, false, "set_newgriddock", "newgriddock", &status);
  if (status != 0) {
    ierr = 1;
    return nullptr;
  }
  return &em_common.newgriddock;
}

void ccf_map2map(const density& map, int k, int xr, int yr, int zr, double& score, int& ierr) {
  constexpr const char* routine = "ccf_map2map";
  score = 0.0;
  // Set to failure up front so that each refusal below can simply return, with the score at 0.
  ierr = 1;  // until every index is known to lie in both grids
  const auto& w = em_common.newgriddock;
  if (!map_ready(map)) {
    io_routines::wrtmsg(109, routine);
    return;
  }
  if (!w.allocated()) {
    io_routines::wrtmsg(118, routine);
    return;
  }
  if (k < 1 || k > w.ub(1)) {
    io_routines::wrtmsg(119, routine, {.I = {k, w.ub(1)}});
    return;
  }
  const dims d = dims_of(map);
  // The work grid is stored as (k, z, y, x), so its upper bounds 2, 3 and 4 belong to z, y and x.
  // Both grids are checked per axis, since a range may fit one and not the other.
  const struct {
    const char* axis;
    int range, work, grid;
  } axes[] = {{"z", zr, w.ub(2), d.nz}, {"y", yr, w.ub(3), d.ny}, {"x", xr, w.ub(4), d.nx}};
  for (const auto& a : axes) {
    if (a.range > a.work) {
      io_routines::wrtmsg(120, routine, {.I = {a.range, a.work}, .S = {a.axis, "the work grid newgriddock"}});
      return;
    }
    if (a.range > a.grid) {
      io_routines::wrtmsg(120, routine, {.I = {a.range, a.grid}, .S = {a.axis, "the density map"}});
      return;
    }
  }
  ierr = 0;
  const float* q = map.grid.data();
  // A range of 0 or less passes the checks, runs no iteration and gives a score of 0 without an
  // error.
  for (int z = 1; z <= zr; ++z)
    for (int y = 1; y <= yr; ++y)
      for (int x = 1; x <= xr; ++x) score += double(float(w(k, z, y, x)) * q[at(d, z, y, x)]);
  log_routines::lognote(fformat("('CCF    > score=',f10.4)", {score}));
}

void ccf_map2mapnew(const density& map, int xlo, int ylo, int zlo, int xhi, int yhi, int zhi, double& score,
                    int s) {
  score = 0.0;
  const dims d = dims_of(map);
  const auto& ng = em_common.newgridprot;
  // If any of these conditions fails the score stays 0 and is logged all the same; there is no
  // error argument.
  if (map_ready(map) && ng.size() == map.grid.size() && em_common.pdb.allocated() && s >= 1 &&
      s <= em_common.pdb.ub(1)) {
    const em_structure& st = em_common.pdb(s);
    // The casts cut the shifts toward zero, so 2.9 becomes 2 grid steps.
    const long long sx = (long long)st.grid_shift_x, sy = (long long)st.grid_shift_y,
                    sz = (long long)st.grid_shift_z;
    auto inside = [](long long c, int n) { return c >= 1 && c <= n; };
    for (int k = zlo; k <= zhi; ++k)
      for (int j = ylo; j <= yhi; ++j)
        for (int i = xlo; i <= xhi; ++i) {
          // With a shift of 3 the map point 10 is paired with probe point 7. Both must lie on the
          // grid, so pairs that reach over an edge are left out instead of being wrapped round.
          if (!inside(k, d.nz) || !inside(j, d.ny) || !inside(i, d.nx) || !inside(k - sz, d.nz) ||
              !inside(j - sy, d.ny) || !inside(i - sx, d.nx))
            continue;
          score += double(map.grid.data()[at(d, k, j, i)] *
                          ng.data()[at(d, int(k - sz), int(j - sy), int(i - sx))]);
        }
  }
  log_routines::lognote(fformat("('CCF    > score=',f10.2)", {score}));
}

void keep_bestccf(int s, double score, int position, int& first) {
  // The counter lives across calls and is not kept per structure, so the calls for one list must
  // be finished before the next list is begun with first = 1.
  static int slots = 0;
  if (first == 1) {
    // Slot 1 counts as filled when a list starts, so the first call stores its pose in slot 2.
    slots = 1;
    first = 0;
  }
  const int nm = em_common.models_num;
  const int c = ++slots;
  // Runs from the bottom up so that no score is overwritten before it has moved, and the last one
  // drops out. With 5 models and position 3, the score at 4 moves to 5 and that at 3 to 4.
  for (int r = nm; r >= position + 1; --r) em_common.best_ccf(s, r) = em_common.best_ccf(s, r - 1);
  em_common.best_ccf(s, position) = score;
  int slot = 0;
  // Coordinates stay in the slot they were written to, and rank(s, slot) says which place the slot
  // holds. An insertion therefore changes ranks and writes one model instead of moving all of
  // them.
  if (c <= nm) {
    slot = c;
    em_common.rank(s, c) = position;
    for (int j = 1; j <= c - 1; ++j)
      if (em_common.rank(s, j) >= position) ++em_common.rank(s, j);
  } else {
    for (int j = 1; j <= nm; ++j) {
      int& r = em_common.rank(s, j);
      // Once the slots are full, the one with the last rank is reused. With 3 models ranked 2, 1,
      // 3 and a new pose at position 1, the ranks become 3, 2, 1 and the pose is stored in slot 3.
      if (r == nm && slot == 0) {
        r = position;
        slot = j;
      } else if (r >= position) {
        ++r;
      }
    }
  }
  if (slot == 0) return;
  const int natm = em_common.pdb(s).natm;
  for (int i = 1; i <= natm; ++i) {
    const em_atom& a = em_common.prot(s, i);
    em_common.best_model_x(s, slot, i) = float(a.x);
    em_common.best_model_y(s, slot, i) = float(a.y);
    em_common.best_model_z(s, slot, i) = float(a.z);
  }
}

// ---- Grid geometry ------------------------------------------------------------------

namespace {

template <class Get>
void centre_of(int k, Get get) {
  em_structure& st = em_common.pdb(k);
  // A structure without mass has no centre, and the old values are kept.
  if (st.mass == 0) return;
  double sx = 0, sy = 0, sz = 0;
  for (int a = 1; a <= st.natm; ++a) {
    const em_atom& t = em_common.prot(k, a);
    double c[3];
    get(t, c);
    sx += t.mass * c[0];
    sy += t.mass * c[1];
    sz += t.mass * c[2];
  }
  st.com_x = sx / st.mass;
  st.com_y = sy / st.mass;
  st.com_z = sz / st.mass;
}

template <class Get>
void box_of(int k, Get get) {
  em_structure& st = em_common.pdb(k);
  if (st.natm < 1) return;
  double c[3];
  get(em_common.prot(k, 1), c);
  // Both ends start at the first atom, so a later coordinate can pass at most one of them and the
  // else below loses nothing.
  st.min_x = st.max_x = c[0];
  st.min_y = st.max_y = c[1];
  st.min_z = st.max_z = c[2];
  for (int a = 2; a <= st.natm; ++a) {
    get(em_common.prot(k, a), c);
    double* lo[3] = {&st.min_x, &st.min_y, &st.min_z};
    double* hi[3] = {&st.max_x, &st.max_y, &st.max_z};
    for (int e = 0; e < 3; ++e) {
      if (c[e] < *lo[e])
        *lo[e] = c[e];
      else if (c[e] > *hi[e])
        *hi[e] = c[e];
    }
  }
}

inline void orig_of(const em_atom& t, double c[3]) {
  c[0] = t.orig_x;
  c[1] = t.orig_y;
  c[2] = t.orig_z;
}
inline void work_of(const em_atom& t, double c[3]) {
  c[0] = t.x;
  c[1] = t.y;
  c[2] = t.z;
}

}  // namespace

void com(int k) { centre_of(k, orig_of); }
// Writes the same com_ fields as com, so whichever ran last decides the centre that
// rotateandtranslatepdb returns to. minmax and minmaxnew share their min_ and max_ fields in the
// same way.
void comnew(int k) { centre_of(k, work_of); }
void minmax(int k) { box_of(k, orig_of); }
void minmaxnew(int k) { box_of(k, work_of); }

// Limits a shift that is to be subtracted from the structure so that its box stays on the map.
// With lo = 5 and t = 6 the box would start at -1, so t becomes 4 and it starts at 1.
void backtogrid(const density& map, int k, double& dx, double& dy, double& dz) {
  const em_structure& st = em_common.pdb(k);
  auto clamp = [&](double lo, double hi, int n, double& t) {
    double top = double(float(n) * map.voxel_size);
    if (lo - t < 1.0) t = lo - 1.0;
    // With 50 points of size 2 the top is 100; hi = 98 and t = -5 would reach 103, so t becomes
    // -2. This test comes second, so the upper edge wins when the box is larger than the map.
    if (hi - t > top) t = hi - top;
  };
  clamp(st.min_x, st.max_x, map.grid_dim[0], dx);
  clamp(st.min_y, st.max_y, map.grid_dim[1], dy);
  clamp(st.min_z, st.max_z, map.grid_dim[2], dz);
}

double em_random() {
  double r = double(ranlib_routines::ran3(em_common.rng));
  // Keeps the result below 1. The replacement is the single-precision number next below 1, so it
  // stays below 1 when ran_vec narrows it to float.
  return r < 1.0 ? r : 0.99999994;
}

void em_random_restart() { ranlib_routines::init_rand_state(em_common.rng); }

void ran_vec(float v[3]) {
  // The restart acts on the one generator state in em_common, so it also affects later draws made
  // through em_random.
  em_random_restart();
  float u1 = float(em_random()), u2 = float(em_random()), u3 = float(em_random());
  float a1 = 2.0f * kPi * u1, a2 = 2.0f * kPi * u2;
  v[0] = std::cos(a2);
  v[1] = std::sin(a2);
  v[2] = u3 * std::sin(a1) * std::cos(a1);
}

// ---- The density restraint ---------------------------------------------------------

void allocate_em(density& map, const memory_model::model& mdl, int nsel, const int* isel,
                 const memory_libraries::libraries& libs, int& ierr) {
  ierr = 0;
  // Cleared before any check, so that after a failure setup_current is false and density_forces
  // refuses to run on partial tables.
  em_common.setup_map = nullptr;
  if (!map_ready(map)) {
    io_routines::wrtmsg(109, "allocate_em");
    ierr = 1;
    return;
  }
  // Written as a negated comparison so that a NaN is refused along with zero and negative values.
  if (!(map.voxel_size > 0) || !(map.resolution > 0)) {
    io_routines::wrtmsg(117, "allocate_em", {.R = {map.voxel_size, map.resolution}});
    ierr = 1;
    return;
  }
  // The restraint needs forces, and atom_overlap gives a zero gradient for types 1 and 5, so just
  // types 2 to 4 are accepted.
  if (map.density_type < 2 || map.density_type > 4 || (map.ccf_func_type != 1 && map.ccf_func_type != 2)) {
    static const char* names[] = {"", "SPHERE", "GAUSS", "HYBRID", "GAUSS_NORM", "TRACE"};
    int t = map.density_type;
    io_routines::wrtmsg(110, "allocate_em", {.S = {t >= 1 && t <= 5 ? names[t] : "?"}});
    ierr = 1;
    return;
  }
  const int natm = mdl.cd.natm;
  if (natm < 1) {
    io_routines::wrtmsg(582, "allocate_em");
    ierr = 1;
    return;
  }
  em_common.release_tables();
  const dims d = dims_of(map);
  // The status is tested before each further allocation, so the first failure skips the rest and
  // the tables are released together below.
  int status = 0;
  em_common.pdb.resize({1}, {1}, false, "allocate_em", "pdb", &status);
  if (status == 0) em_common.prot.resize({1, 1}, {1, natm}, false, "allocate_em", "prot", &status);
  if (status == 0) em_common.nsatom.resize({1}, {1}, false, "allocate_em", "nsatom", &status);
  // Selected indices outside 1..natm are left out here and again when insatom is filled; the two
  // tests must agree, because this count sizes the table.
  int nreal = 0;
  for (int k = 0; k < nsel; ++k)
    if (isel[k] >= 1 && isel[k] <= natm) ++nreal;
  if (status == 0)
    em_common.insatom.resize({1, 1}, {nreal, 1}, false, "allocate_em", "insatom", &status, true);
  if (status == 0)
    em_common.gridprot.resize({1, 1, 1}, {d.nz, d.ny, d.nx}, false, "allocate_em", "gridprot", &status);
  if (status == 0)
    em_common.newgridprot.resize({1, 1, 1}, {d.nz, d.ny, d.nx}, false, "allocate_em", "newgridprot", &status);
  if (status != 0) {
    em_common.release_tables();
    ierr = 1;
    return;
  }
  em_structure& st = em_common.pdb(1);
  st.natm = natm;
  const auto& seq = mdl.seq;
  for (int i = 1; i <= natm; ++i) {
    em_atom& a = em_common.prot(1, i);
    int r = mdl.cd.iresatm(i);
    std::string_view nm = mdl.cd.atmnam(i);
    // zandmass expects the name from PDB column 13 on. That column stays blank and up to three
    // characters follow, so CA becomes blank, C, A and HG11 becomes blank, H, G, 1, where the
    // second position holds the element.
    char buf[5] = {' ', ' ', ' ', ' ', ' '};
    for (int c = 0; c < 3 && c < int(nm.size()); ++c) buf[1 + c] = nm[size_t(c)];
    a.atmnam = std::string_view(buf, 5);
    bool res_ok = r >= 1 && r <= seq.nres;
    std::string rn(res_ok ? atom_residue_routines::int2crm(seq.irestyp(r), libs) : std::string_view("BLK "));
    a.resnam = std::string_view(rn).substr(0, 4);
    int c = res_ok ? atom_residue_routines::chain_for_residue(seq, r) : 0;
    a.segid = c >= 1 ? seq.segid(c).substr(0, 5) : std::string_view("");
    a.resnum = res_ok ? mdl.cd.resnum(r) : std::string_view("");
  }
  log_routines::lognote(fformat("(i12)", {natm}));
  st.mass = 0;
  for (int i = 1; i <= natm; ++i) {
    em_atom& a = em_common.prot(1, i);
    a.mass = a.radius = 0;
    a.atomic_number = 0;
    zandmass(1, i);
    st.mass += a.mass;
  }
  em_common.nsatom(1) = nreal;
  for (int k = 0, m = 0; k < nsel; ++k)
    if (isel[k] >= 1 && isel[k] <= natm) em_common.insatom(++m, 1) = isel[k];
  std::fill(em_common.newgridprot.data(), em_common.newgridprot.data() + em_common.newgridprot.size(), 0.0f);
  // The working coordinates must be set before the next steps, since minmaxnew, convert2map and
  // comnew all read them.
  assign_coordinates(mdl.cd.x.data(), mdl.cd.y.data(), mdl.cd.z.data(), natm, map, 1);
  minmaxnew(1);
  st.size = std::max({st.max_x - st.min_x, st.max_y - st.min_y, st.max_z - st.min_z});
  convert2map(map, 1, 0);
  // Dividing the overlap by the root of both sums of squares makes it a normalised correlation.
  // The norm comes from the starting coordinates and density_forces does not renew it, so it acts
  // as a constant in the gradient.
  map.ccf_norm = std::sqrt(em_common.gridprot_sqr_sum * double(map.grid_sqr_sum));
  comnew(1);
  if (map.ccf_func_type == 1 && !(map.ccf_norm > 0)) {
    io_routines::wrtmsg(112, "allocate_em");
    ierr = 1;
    return;
  }
  // Recorded last, once everything is in place. Map and model are recognised later by their
  // addresses, so both must stay where they are while the restraint is used.
  em_common.setup_map = &map;
  em_common.setup_model = &mdl;
  em_common.setup_natm = natm;
}

bool setup_current(const density& map, const void* model, int natm) {
  // Compares addresses and sizes without reading the model, and confirms that the tables still fit
  // the atoms and the map.
  return em_common.setup_map == &map && em_common.setup_model == model && em_common.setup_natm == natm &&
         em_common.prot.allocated() && em_common.prot.ub(2) == natm && map_ready(map) &&
         em_common.gridprot.size() == map.grid.size();
}

void density_forces(density& map, const void* model, bool deriv, const float* x, const float* y, const float* z,
                    float* dvx, float* dvy, float* dvz, float weight, int natm, int& ierr) {
  ierr = 0;
  // Reset first, so a zero weight or a failed check does not leave the score of an earlier
  // evaluation behind.
  map.weighted_score = 0.0f;
  if (weight == 0.0f) return;
  if (!setup_current(map, model, natm)) {
    io_routines::wrtmsg(111, "density_forces");
    ierr = 1;
    return;
  }
  assign_coordinates(x, y, z, natm, map, 1);
  double score = 0;
  const bool ccf = map.ccf_func_type == 1;
  if (ccf)
    score = overlap_score(map, 1, deriv) / map.ccf_norm;
  else
    score = local_correlation(map, 1, deriv);
  if (notes_on()) log_routines::lognote(fformat("('CCF    > Kor-EM normalized score is:',e14.3)", {score}));
  map.weighted_score = float(score * double(weight));
  if (!deriv) return;
  // The term's energy is -weight x score.
  const double f = ccf ? double(weight) / map.ccf_norm : double(weight);
  const int ns = em_common.nsatom(1);
  for (int k = 1; k <= ns; ++k) {
    int a = em_common.insatom(k, 1);
    const em_atom& t = em_common.prot(1, a);
    // Adds to the derivative arrays, which already carry the other terms, and does so for the
    // selected atoms alone.
    dvx[a - 1] = float(double(dvx[a - 1]) - f * t.fx);
    dvy[a - 1] = float(double(dvy[a - 1]) - f * t.fy);
    dvz[a - 1] = float(double(dvz[a - 1]) - f * t.fz);
  }
}

// ---- Map writers ---------------------------------------------------------------------

std::string map_file_name(std::string_view root, std::string_view format) {
  // Joins the two with a dot after trimming, so "run1 " and " mrc" give run1.mrc. The format's
  // letter case is kept in the name.
  return std::string(kor::trim_right(root)) + "." + std::string(kor::trim_both(format));
}

void write_density_em(const density& map, std::string_view format, std::string_view root, int& ierr) {
  ierr = 0;
  // The format is checked before the map, so a bad word is reported before anything is logged or
  // opened; write_grid evaluates it again to choose the writer.
  em_option("XPLOR MRC", format, "EM_FILE_FORMAT", ierr);
  if (ierr != 0) return;
  log_routines::lognote("MAP   > Writing EM density map.\\nMAP   > ==============================================");
  if (!map_ready(map)) {
    io_routines::wrtmsg(109, "write_density_em");
    ierr = 1;
    return;
  }
  write_grid(map, map.grid.data(), format, root, ierr);
}

void write_density(const density& map, int s, std::string_view format, std::string_view root, int& ierr) {
  ierr = 0;
  em_option("XPLOR MRC", format, "EM_FILE_FORMAT", ierr);
  if (ierr != 0) return;
  // The table, the index and the name pointer are tested in turn, so a missing structure or name
  // is logged as an empty text.
  const char* fn = em_common.pdb.allocated() && s >= 1 && s <= em_common.pdb.ub(1) && em_common.pdb(s).filename
                       ? em_common.pdb(s).filename
                       : "";
  log_routines::lognote(fformat("('MAP   > Writing density map.',i3,': ',a50,'\\nMAP   > ',68('='))",
                                {s, std::string_view(fn, std::min<size_t>(std::strlen(fn), 50))}));
  // newgridprot is what gets written, so besides the map being ready its size must match the
  // map's.
  if (!map_ready(map) || em_common.newgridprot.size() != map.grid.size()) {
    io_routines::wrtmsg(109, "write_density");
    ierr = 1;
    return;
  }
  write_grid(map, em_common.newgridprot.data(), format, root, ierr);
}

void write_density_xplor(kor_file* fh, std::string_view title, const float* grid, int n) {
  std::string line;
  line.reserve(100);
  file_routines::writelinef(fh, "");
  file_routines::writelinef(fh, "       1");
  file_routines::writelinef(fh, std::string(kor::trim_right(title)) + " written by Kor-EM");
  // Per axis the number of grid points, then the first and last index, counted from 0.
  file_routines::writelinef(fh, fformat("(9i8)", {n, 0, n - 1, n, 0, n - 1, n, 0, n - 1}));
  line.clear();
  for (double c : {double(n), double(n), double(n), 90.0, 90.0, 90.0})
    line += format_routines::cformat_float("%12.5E", c);
  file_routines::writelinef(fh, line);
  file_routines::writelinef(fh, "ZYX");
  // Formed in 64 bits, as are the offsets below, so that a large n does not wrap.
  const int64_t nn = int64_t(n) * n;
  char field[12];
  for (int k = 1; k <= n; ++k) {
    file_routines::writelinef(fh, fformat("(i8)", {k - 1}));
    line.clear();
    for (int64_t m = 0; m < nn; ++m) {
      // Value m of the section: x fastest, then y.
      int j = int(m / n) + 1, i = int(m % n) + 1;
      // This is the offset of at() for a cube with edge n. Sections run along z, the fastest axis
      // in storage, so neighbouring values of a section lie far apart in memory.
      format_routines::put_e(field, 12, 5, double(grid[(k - 1) + int64_t(n) * ((j - 1) + int64_t(n) * (i - 1))]));
      line.append(field, 12);
      // Six values make a line, and the last line of a section is written even when it is shorter,
      // so that the next section number starts on a new line.
      if (m % 6 == 5 || m == nn - 1) {
        file_routines::writelinef(fh, kor::trim_right(line));
        line.clear();
      }
    }
  }
}

int em_option(std::string_view allowed, std::string_view value, std::string_view name, int& ierr) {
  ierr = 0;
  std::string up(kor::trim_both(value));
  // The cast is needed because toupper is undefined for negative char values.
  for (char& c : up) c = char(std::toupper(static_cast<unsigned char>(c)));
  // Exactly one word is wanted, and ALL names no single one, so it is refused before the option
  // reader sees it.
  if (up == "ALL") {
    io_routines::wrtmsg(105, "em_option", {.S = {name, allowed}});
    ierr = 1;
    return 0;
  }
  optvar_routines::optvar var;
  optvar_routines::read_optvar(allowed, value, var, name, false, false, ierr);
  if (ierr != 0) return 0;
  return optvar_routines::num_optvar(var);
}

}  // namespace em_routines
