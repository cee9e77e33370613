/*
 * Numerical helpers in single precision: angle wrapping, RMS and centroid sums, rigid transforms,
 * small matrix algebra, LU solving and a Jacobi eigen solver. Matrices are column-major with a
 * declared row count that may exceed the rows in use, and atom or matrix indices handed in by
 * callers are 1-based. The inversions and the determinant work on a copy: lu_decompose factors it,
 * its smallest scaled pivot decides whether it is singular, and lubksb then solves one column at a
 * time. The eigen routines stack up as jacobi, meign, which repairs the input matrix, and meigns,
 * which also sorts. Failures are reported through wrtmsg with ierr set to 1, through KOR_ASSERT,
 * or through the finish routines.
 */
#include "routines/numerics/algebra_routines.h"

#include <cfloat>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "exported/finish.h"
#include "exported/assert_routines.h"
#include "common/io_routines.h"
#include "exported/log_routines.h"

namespace algebra_routines {

namespace {

// Element (i,j), 1-based, of a column-major matrix with r declared rows.
inline float& at(float* a, int r, int i, int j) { return a[(i - 1) + static_cast<std::ptrdiff_t>(r) * (j - 1)]; }
inline float at(const float* a, int r, int i, int j) {
  // The column offset is widened before the multiplication so that a large matrix does not
  // overflow int. With r = 3, element (2,3) is a[1 + 3 * 2] = a[7].
  return a[(i - 1) + static_cast<std::ptrdiff_t>(r) * (j - 1)];
}

// Remainder of x by one turn, quotient truncated toward zero.
// fmod returns x itself where |x| < turn: the call is made only beyond.
inline float turn_remainder(float x, float turn) { return std::fabs(x) < turn ? x : std::fmod(x, turn); }

// Shifts by one turn at most, so the argument must already lie within a turn and a half of zero
// for the result to end in -half..half. Both ends are kept as they are: 180 stays 180 and -180
// stays -180.
inline float wrap(float t, float turn, float half) {
  if (t < -half) t += turn;
  if (t > half) t -= turn;
  return t;
}

// A negative n becomes 0 here; cast directly to size_t it would turn into a huge allocation
// request.
inline std::size_t count_of(int n) { return n > 0 ? static_cast<std::size_t>(n) : 0; }

// One rigid transform of a point, each component summed left to right.
inline void apply(const float* t, const float* v, float& x, float& y, float& z) {
  // t is a column-major 3x3 matrix, so t[0], t[3], t[6] form its first row. The new components are
  // all computed before any is stored, which lets the point be transformed in place. With t =
  // {0,1,0, -1,0,0, 0,0,1} and v zero, (1,0,0) becomes (0,1,0).
  float px = x, py = y, pz = z;
  float nx = ((t[0] * px + t[3] * py) + t[6] * pz) + v[0];
  float ny = ((t[1] * px + t[4] * py) + t[7] * pz) + v[1];
  float nz = ((t[2] * px + t[5] * py) + t[8] * pz) + v[2];
  x = nx;
  y = ny;
  z = nz;
}

// Same product as apply without the shift, for directions or for turning about the origin.
inline void rotate(const float* t, float& x, float& y, float& z) {
  float px = x, py = y, pz = z;
  float nx = (t[0] * px + t[3] * py) + t[6] * pz;
  float ny = (t[1] * px + t[4] * py) + t[7] * pz;
  float nz = (t[2] * px + t[5] * py) + t[8] * pz;
  x = nx;
  y = ny;
  z = nz;
}

// Shortest axis length accepted by norml1 and by axis_too_short; the two must agree, or an axis
// passed by the reporting form would still trip the assertion.
constexpr float tenm8 = 1.0e-8f;

// Rodrigues rotation of one point about the unit axis u, with s = sin phi
// and w = 1 - cos phi.
inline void rodrigues(const float* u, float s, float w, float px, float py, float pz, float& ox, float& oy,
                      float& oz) {
  // Evaluates p + s (u x p) + w ((u.p) u - p). The point comes in by value, so the outputs may be
  // the very coordinates it was read from. For u = (0,0,1), a quarter turn (s = 1, w = 1) and p =
  // (1,0,0), the cross product is (0,1,0), the dot product 0, and the result (0,1,0).
  float q1, q2, q3;
  vectr1(u[0], u[1], u[2], px, py, pz, q1, q2, q3);
  float d = (px * u[0] + py * u[1]) + pz * u[2];
  float e1 = d * u[0], e2 = d * u[1], e3 = d * u[2];
  ox = (px + s * q1) + w * (e1 - px);
  oy = (py + s * q2) + w * (e2 - py);
  oz = (pz + s * q3) + w * (e3 - pz);
}

// The length test of norml1 in its reporting form.
bool axis_too_short(float x, float y, float z, std::string_view routine, int& ierr) {
  ierr = 0;
  float size = std::sqrt((x * x + y * y) + z * z);
  // Written as "long enough" so that a NaN length fails the comparison and is reported as too
  // short.
  if (std::fabs(size) >= tenm8) return false;
  io_routines::wrtmsg(208, routine, {.R = {size}});
  ierr = 1;
  return true;
}

// LU decomposition shared by ludcmp and the inversions. min_merit, when
// given, receives the smallest scaled pivot magnitude met (0.0 for a zero
// pivot), the measure by which the inversions recognise a singular matrix.
void lu_decompose(float* a, int n, int np, int* indx, float& d, int& ierr, float* min_merit) {
  constexpr float tiny = 1.0e-20f;
  ierr = 0;
  d = 1.0f;
  // vv holds one over the largest magnitude of each row. Pivots are compared after this scaling,
  // so a row multiplied by a large constant gains no advantage.
  std::vector<float> vv(count_of(n));
  for (int i = 1; i <= n; ++i) {
    float big = 0.0f;
    for (int j = 1; j <= n; ++j) {
      float t = std::fabs(at(a, np, i, j));
      if (t > big) big = t;
    }
    // A row of zeros makes the matrix singular. The scan changes nothing in a, but min_merit is
    // not written on this return, so callers must look at ierr before the merit.
    if (big == 0.0f) {
      io_routines::wrtmsg(253, "ludcmp");
      ierr = 1;
      return;
    }
    vv[i - 1] = 1.0f / big;
  }
  float least = std::numeric_limits<float>::infinity();
  for (int j = 1; j <= n; ++j) {
    // Elements above the diagonal belong to U and need no division; each uses results already
    // stored higher up in this column and further left in its row.
    for (int i = 1; i < j; ++i) {
      float sum = at(a, np, i, j);
      for (int k = 1; k < i; ++k) sum = sum - at(a, np, i, k) * at(a, np, k, j);
      at(a, np, i, j) = sum;
    }
    float big = 0.0f;
    int imax = j;  // also the pivot when no figure of merit compares (NaN)
    // Rows from the diagonal down are reduced next, and the one with the largest scaled magnitude
    // becomes the pivot row. On a tie the lower row wins because of the >= test.
    for (int i = j; i <= n; ++i) {
      float sum = at(a, np, i, j);
      for (int k = 1; k < j; ++k) sum = sum - at(a, np, i, k) * at(a, np, k, j);
      at(a, np, i, j) = sum;
      float dum = vv[i - 1] * std::fabs(sum);
      if (dum >= big) {
        big = dum;
        imax = i;
      }
    }
    // Recorded before a zero pivot is replaced by tiny below, so that the replacement cannot hide
    // a singular matrix from the inversions.
    if (big < least) least = big;
    if (j != imax) {
      // The whole row is exchanged, including the multipliers already stored left of the diagonal,
      // so that L stays consistent with the permutation in indx.
      for (int k = 1; k <= n; ++k) {
        float dum = at(a, np, imax, k);
        at(a, np, imax, k) = at(a, np, j, k);
        at(a, np, j, k) = dum;
      }
      // d keeps the parity of the row exchanges, +1 or -1, which detm needs for the sign.
      d = -d;
      // The former row j now sits at imax and takes its scale along; the scale of the pivot row is
      // not needed again.
      vv[imax - 1] = vv[j - 1];
    }
    indx[j - 1] = imax;
    if (j != n) {
      // Avoids a division by zero when the multipliers are formed. The last column has no
      // multipliers, so its pivot is handled after the loop, for the division in lubksb.
      if (at(a, np, j, j) == 0.0f) at(a, np, j, j) = tiny;
      float dum = 1.0f / at(a, np, j, j);
      for (int i = j + 1; i <= n; ++i) at(a, np, i, j) = at(a, np, i, j) * dum;
    }
  }
  if (n >= 1 && at(a, np, n, n) == 0.0f) at(a, np, n, n) = tiny;
  if (min_merit) *min_merit = least;
}

// A decomposition whose smallest scaled pivot is at most n units of
// rounding is singular to working precision: its inverse would be noise.
bool singular_pivots(float min_merit, int n) { return !(min_merit > static_cast<float>(n) * FLT_EPSILON); }

}  // namespace

// ---- Undefined values, angles, division --------------------------------

float angdeg(float x) {
  // Undefined values pass through the angle helpers unchanged in meaning instead of being wrapped
  // into an ordinary angle. Otherwise the result lies in -180..180: 540 leaves remainder 180, and
  // 350 becomes -10.
  if (undefined_r(x)) return undefined_real;
  return wrap(turn_remainder(x, 360.0f), 360.0f, 180.0f);
}

float angrad(float x) {
  if (undefined_r(x)) return undefined_real;
  return wrap(turn_remainder(x, two_pi_r), two_pi_r, pi_r);
}

// The forms ending in 2 only convert units; degrees and radians also wrap the result, so 3 pi
// gives about 540 here but stays within half a turn there.
float degrees2(float x) { return undefined_r(x) ? undefined_real : x * rad_to_deg; }
float degrees(float x) { return undefined_r(x) ? undefined_real : angdeg(x * rad_to_deg); }
float radians2(float x) { return undefined_r(x) ? undefined_real : x * deg_to_rad; }
float radians(float x) { return undefined_r(x) ? undefined_real : angrad(x * deg_to_rad); }

float diffdeg(float a, float b) {
  if (undefined_r(b) || undefined_r(a)) return undefined_real;
  float tb = turn_remainder(b, 360.0f);
  float ta = turn_remainder(a, 360.0f);
  // The difference is taken the short way round: 170 minus -170 is 340, which wraps to -20.
  return wrap(ta - tb, 360.0f, 180.0f);
}

float diffrad(float a, float b) {
  // Undefined inputs are filtered out before diffrad2 does the arithmetic.
  if (undefined_r(b) || undefined_r(a)) return undefined_real;
  return diffrad2(a, b);
}

float diff(float a, float b) {
  if (undefined_r(a) || undefined_r(b)) return undefined_real;
  return a - b;
}

float joules(float x) { return undefined_r(x) ? undefined_real : x * 4.1868f; }

float divide(float x, int& ierr) {
  ierr = 0;
  // The quotient from divide3 is returned even when x is below the threshold, so ierr is what
  // tells the caller not to rely on it.
  float r = divide3(x);
  if (std::fabs(x) < division_threshold) {
    io_routines::wrtmsg(213, "divide");
    ierr = 1;
  }
  return r;
}

// ---- Distances, RMS deviations, centroids ------------------------------

float rmsq1(const float* x, const float* y, int n) {
  if (n < 1) return 0.0f;
  float sum = 0.0f;
  for (int i = 0; i < n; ++i) {
    // Plain differences of two number series, with no wrapping; an empty series gives 0.
    float d = y[i] - x[i];
    sum += d * d;
  }
  return std::sqrt(sum / static_cast<float>(n));
}

float rmsq2(const float* a, const float* b, int n) {
  if (n < 1) return 0.0f;
  float sum = 0.0f;
  // Points are packed as x, y, z triplets, so point i starts at 3 * i.
  for (int i = 0; i < n; ++i) sum += dist2sq(a + 3 * i, b + 3 * i);
  return std::sqrt(sum / static_cast<float>(n));
}

float rmsq3(const float* x1, const float* y1, const float* z1, const float* x2, const float* y2, const float* z2,
            int n) {
  if (n < 1) return 0.0f;
  float sum = 0.0f;
  for (int i = 0; i < n; ++i) sum += dist1sq(x1[i], y1[i], z1[i], x2[i], y2[i], z2[i]);
  return std::sqrt(sum / static_cast<float>(n));
}

float rmsq4(const float* x1, const float* y1, const float* z1, const float* x2, const float* y2, const float* z2,
            int n, float c, int& count) {
  float sum = 0.0f;
  count = 0;
  // Squared distances are compared with the squared cutoff, which spares a root per point. Pairs
  // beyond it leave both the sum and the divisor: distances 1, 2 and 5 with c = 3 give count 2 and
  // sqrt(5 / 2), about 1.58.
  float c2 = c * c;
  for (int i = 0; i < n; ++i) {
    float d2 = dist1sq(x1[i], y1[i], z1[i], x2[i], y2[i], z2[i]);
    if (d2 <= c2) {
      ++count;
      sum += d2;
    }
  }
  // A zero result is ambiguous between a perfect fit and no pair within the cutoff; count tells
  // them apart.
  if (count <= 0) return 0.0f;
  return std::sqrt(sum / static_cast<float>(count));
}

float rmsq7(const float* x1, const float* y1, const float* z1, const float* x2, const float* y2, const float* z2,
            int m, const int* k, int nk, float c, int& count) {
  float sum = 0.0f;
  count = 0;
  float c2 = c * c;
  // k lists 1-based positions in arrays of m points. A position listed twice is counted twice.
  for (int i = 0; i < nk; ++i) {
    int a = k[i];
    KOR_ASSERT(a >= 1 && a <= m);
    float d2 = dist1sq(x1[a - 1], y1[a - 1], z1[a - 1], x2[a - 1], y2[a - 1], z2[a - 1]);
    if (d2 <= c2) {
      ++count;
      sum += d2;
    }
  }
  if (count <= 0) return 0.0f;
  return std::sqrt(sum / static_cast<float>(count));
}

float rmsq6(const float* x1, const float* y1, const float* z1, const float* x2, const float* y2, const float* z2,
            int n) {
  // Returns the largest single distance, not a mean; the root is taken once at the end.
  float big = 0.0f;
  for (int i = 0; i < n; ++i) {
    float d2 = dist1sq(x1[i], y1[i], z1[i], x2[i], y2[i], z2[i]);
    if (d2 > big) big = d2;
  }
  return std::sqrt(big);
}

float rmsq5(const float* x, int n) {
  // Spread about the mean with divisor n, not n - 1. For n < 1 the mean and the sum are 0 and the
  // divisor is held at 1, so the result is 0.
  float mean = aver1(x, n);
  float sum = 0.0f;
  for (int i = 0; i < n; ++i) {
    float d = x[i] - mean;
    sum += d * d;
  }
  return std::sqrt(sum / static_cast<float>(n > 1 ? n : 1));
}

float aver1(const float* x, int n) {
  if (n < 1) return 0.0f;
  float sum = 0.0f;
  for (int i = 0; i < n; ++i) sum += x[i];
  return sum / static_cast<float>(n);
}

void aver2(const float* a, int n, float* c) {
  for (int k = 0; k < 3; ++k) {
    // The test sits inside the component loop so that c is filled with zeros for an empty set.
    if (n < 1) {
      c[k] = 0.0f;
      continue;
    }
    float sum = 0.0f;
    for (int i = 0; i < n; ++i) sum += a[3 * i + k];
    c[k] = sum / static_cast<float>(n);
  }
}

void aver3(const float* x, const float* y, const float* z, int n, float* c) {
  c[0] = aver1(x, n);
  c[1] = aver1(y, n);
  c[2] = aver1(z, n);
}

void aver4(const float* x, const float* y, const float* z, int m, const int* k, int nk, float& cx, float& cy,
           float& cz) {
  float sx = 0.0f, sy = 0.0f, sz = 0.0f;
  for (int i = 0; i < nk; ++i) {
    int a = k[i];
    KOR_ASSERT(a >= 1 && a <= m);
    sx += x[a - 1];
    sy += y[a - 1];
    sz += z[a - 1];
  }
  // An empty selection yields the origin, avoiding a division by zero.
  if (nk < 1) {
    cx = cy = cz = 0.0f;
    return;
  }
  float fn = static_cast<float>(nk);
  cx = sx / fn;
  cy = sy / fn;
  cz = sz / fn;
}

void centr1(float* x, int n, float& c) {
  // The mean is complete before the first element is changed; c returns it so that the caller can
  // undo the shift.
  c = aver1(x, n);
  for (int i = 0; i < n; ++i) x[i] = x[i] - c;
}

void centr2(float* a, int n, float* c) {
  // The centroid is taken once from the unshifted points and then subtracted, so adding c to each
  // point restores the set up to rounding.
  aver2(a, n, c);
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k) a[3 * i + k] = a[3 * i + k] - c[k];
}

void centr3(float* x, float* y, float* z, int n, float* c) {
  centr1(x, n, c[0]);
  centr1(y, n, c[1]);
  centr1(z, n, c[2]);
}

void centr4(const float* x, const float* y, const float* z, float* xc, float* yc, float* zc, int n, float* c) {
  // The inputs are left alone, unlike in centr3. As the centroid is finished before any output is
  // stored, the output arrays may also be the input arrays.
  aver3(x, y, z, n, c);
  for (int i = 0; i < n; ++i) {
    xc[i] = x[i] - c[0];
    yc[i] = y[i] - c[1];
    zc[i] = z[i] - c[2];
  }
}

void centr5(float* x, float* y, float* z, int n, float& cx, float& cy, float& cz) {
  centr1(x, n, cx);
  centr1(y, n, cy);
  centr1(z, n, cz);
}

namespace {
// Number of pairs i < j of n points, as the divisor of the distance RMS.
inline float pair_count(int n) {
  // The product is formed in 64 bits: for n = 100000 it is 9999900000, beyond a 32-bit int, and
  // halves to 4999950000 pairs.
  std::int64_t m = n;
  return static_cast<float>((m - 1) * m / 2);
}
}  // namespace

float drmsq1(const float* x1, const float* y1, const float* z1, const float* x2, const float* y2, const float* z2,
             int n) {
  if (n < 2) {
    log_routines::logwarning("drmsq1__W> n<2");
    // No pair exists below two points; -1 cannot be a genuine RMS, so it marks the case apart from
    // a perfect match.
    return -1.0f;
  }
  float sum = 0.0f;
  for (int i = 0; i < n - 1; ++i)
    for (int j = i + 1; j < n; ++j) {
      // Compares internal distances of the two sets, so no superposition is needed beforehand. The
      // work grows with the square of n.
      float d1 = dist1(x1[i], y1[i], z1[i], x1[j], y1[j], z1[j]);
      float d2 = dist1(x2[i], y2[i], z2[i], x2[j], y2[j], z2[j]);
      float e = d1 - d2;
      sum += e * e;
    }
  return std::sqrt(sum / pair_count(n));
}

float drmsq2(const float* a, const float* b, int n) {
  // Here fewer than two points is a broken precondition, where drmsq1 warns and returns -1.
  KOR_ASSERT(n >= 2);
  float sum = 0.0f;
  for (int i = 0; i < n - 1; ++i)
    for (int j = i + 1; j < n; ++j) {
      float d1 = dist2(a + 3 * i, a + 3 * j);
      float d2 = dist2(b + 3 * i, b + 3 * j);
      float e = d1 - d2;
      sum += e * e;
    }
  return std::sqrt(sum / pair_count(n));
}

float drmsq3(const float* x1, const float* y1, const float* z1, const float* x2, const float* y2, const float* z2,
             int n, float c, int& count) {
  if (n < 2) {
    log_routines::logwarning("drmsq3__W> n<2");
    return -1.0f;
  }
  count = 0;
  float sum = 0.0f;
  for (int i = 0; i < n - 1; ++i)
    for (int j = i + 1; j < n; ++j) {
      float d1 = dist1(x1[i], y1[i], z1[i], x1[j], y1[j], z1[j]);
      float d2 = dist1(x2[i], y2[i], z2[i], x2[j], y2[j], z2[j]);
      float e = d1 - d2;
      // The cutoff applies to the difference of the two distances, not to the distances
      // themselves, and the divisor is the number of pairs kept. Distances 5 and 9 with c = 3 are
      // left out.
      if (std::fabs(e) <= c) {
        sum += e * e;
        ++count;
      }
    }
  if (count == 0) return 0.0f;
  return std::sqrt(sum / static_cast<float>(count));
}

// ---- Transforms, rotations, vector helpers -----------------------------

void trans1(float* x, float* y, float* z, int n, float dx, float dy, float dz) {
  for (int i = 0; i < n; ++i) {
    x[i] += dx;
    y[i] += dy;
    z[i] += dz;
  }
}

void trans3(float* x, float* y, float* z, int natm, float dx, float dy, float dz, const int* idx, int nidx) {
  for (int i = 0; i < nidx; ++i) {
    // Indices are 1-based, and an atom listed twice is shifted twice, so the selection should hold
    // no duplicates.
    int a = idx[i];
    KOR_ASSERT(a >= 1 && a <= natm);
    x[a - 1] += dx;
    y[a - 1] += dy;
    z[a - 1] += dz;
  }
}

void trans2(float* p, int n, const float* d) {
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k) p[3 * i + k] += d[k];
}

void trnsf1(float* x, float* y, float* z, int n, const float* t, const float* v) {
  for (int i = 0; i < n; ++i) apply(t, v, x[i], y[i], z[i]);
}

void trnsf1_undf(float* x, float* y, float* z, int n, const float* t, const float* v) {
  // Only x is tested for being undefined; a point skipped on that account keeps its y and z too.
  for (int i = 0; i < n; ++i)
    if (defined_r(x[i])) apply(t, v, x[i], y[i], z[i]);
}

void trnsf2(float* p, int n, const float* t, const float* v) {
  for (int i = 0; i < n; ++i) apply(t, v, p[3 * i], p[3 * i + 1], p[3 * i + 2]);
}

void trnsf3(const float* x, const float* y, const float* z, float* xo, float* yo, float* zo, int n, const float* t,
            const float* v) {
  for (int i = 0; i < n; ++i) {
    // Working on local copies keeps the input coordinates intact, and also permits output arrays
    // identical to the inputs.
    float px = x[i], py = y[i], pz = z[i];
    apply(t, v, px, py, pz);
    xo[i] = px;
    yo[i] = py;
    zo[i] = pz;
  }
}

void rotat1(float* x, float* y, float* z, int n, const float* t) {
  for (int i = 0; i < n; ++i) rotate(t, x[i], y[i], z[i]);
}

void rotate_selection(float* x, float* y, float* z, int natm, const int* idx, int nidx, const float* t) {
  for (int i = 0; i < nidx; ++i) {
    // As in trans3, a repeated index would turn its atom twice.
    int a = idx[i];
    KOR_ASSERT(a >= 1 && a <= natm);
    rotate(t, x[a - 1], y[a - 1], z[a - 1]);
  }
}

void scr2mat(const float* u, float phi, float* t) {
  // phi is in radians and u must already have unit length, which is not tested here; another
  // length would give a matrix that also distorts. For u = (0,0,1) and a quarter turn the result
  // is {0,1,0, -1,0,0, 0,0,1}, the column-major form that apply and rotate expect.
  float c = std::cos(phi), s = std::sin(phi), w = 1.0f - c;
  float u1 = u[0], u2 = u[1], u3 = u[2];
  t[0] = c + (w * u1) * u1;
  t[1] = (w * u1) * u2 + s * u3;
  t[2] = (w * u1) * u3 - s * u2;
  t[3] = (w * u1) * u2 - s * u3;
  t[4] = c + (w * u2) * u2;
  t[5] = (w * u2) * u3 + s * u1;
  t[6] = (w * u1) * u3 + s * u2;
  t[7] = (w * u2) * u3 - s * u1;
  t[8] = c + (w * u3) * u3;
}

void rotmat(const float* u, float phi, float* t) {
  // Same matrix as scr2mat, but the products are grouped differently, so the last bits can differ.
  // Swapping one routine for the other may therefore change results slightly.
  float c = std::cos(phi), s = std::sin(phi), w = 1.0f - c;
  float u1 = u[0], u2 = u[1], u3 = u[2];
  t[0] = c + (u1 * u1) * w;
  t[1] = (u1 * u2) * w + s * u3;
  t[2] = (u1 * u3) * w - s * u2;
  t[3] = (u1 * u2) * w - s * u3;
  t[4] = c + (u2 * u2) * w;
  t[5] = (u2 * u3) * w + s * u1;
  t[6] = (u1 * u3) * w + s * u2;
  t[7] = (u2 * u3) * w - s * u1;
  t[8] = c + (u3 * u3) * w;
}

void scrot1(float* x, float* y, float* z, int n, float ax, float ay, float az, float phi) {
  // The axis is normalised in a local copy, so the caller's values stay as given. The rotation is
  // about a line through the origin; to turn about another point, shift the coordinates first.
  float u[3] = {ax, ay, az};
  norml1(u[0], u[1], u[2]);
  float s = std::sin(phi), w = 1.0f - std::cos(phi);
  for (int i = 0; i < n; ++i) rodrigues(u, s, w, x[i], y[i], z[i], x[i], y[i], z[i]);
}

void scrot1(float* x, float* y, float* z, int n, float ax, float ay, float az, float phi, int& ierr) {
  // Tests the length first, so a degenerate axis returns with ierr 1 and the coordinates untouched
  // instead of reaching the assertion in norml1.
  if (axis_too_short(ax, ay, az, "scrot1", ierr)) return;
  scrot1(x, y, z, n, ax, ay, az, phi);
}

void scrot2(const float* p, float* q, int n, const float* u, float phi) {
  // u is used as it stands and must be a unit vector; scrot1 and scrot3 normalise theirs.
  float s = std::sin(phi), w = 1.0f - std::cos(phi);
  for (int i = 0; i < n; ++i)
    rodrigues(u, s, w, p[3 * i], p[3 * i + 1], p[3 * i + 2], q[3 * i], q[3 * i + 1], q[3 * i + 2]);
}

void scrot3(float* x, float* y, float* z, int natm, float& ax, float& ay, float& az, float phi, const int* idx,
            int nidx) {
  // The normalised axis is handed back through ax, ay, az, so a caller sees its axis rescaled to
  // length 1.
  norml1(ax, ay, az);
  float u[3] = {ax, ay, az};
  float s = std::sin(phi), w = 1.0f - std::cos(phi);
  for (int i = 0; i < nidx; ++i) {
    int a = idx[i];
    KOR_ASSERT(a >= 1 && a <= natm);
    rodrigues(u, s, w, x[a - 1], y[a - 1], z[a - 1], x[a - 1], y[a - 1], z[a - 1]);
  }
}

void scrot3(float* x, float* y, float* z, int natm, float& ax, float& ay, float& az, float phi, const int* idx,
            int nidx, int& ierr) {
  if (axis_too_short(ax, ay, az, "scrot3", ierr)) return;
  scrot3(x, y, z, natm, ax, ay, az, phi, idx, nidx);
}

void rotphi(const float* t, float* ang) {
  const float t11 = t[0], t21 = t[1], t31 = t[2], t12 = t[3], t22 = t[4], t32 = t[5], t33 = t[8];
  // Near t31 = +1 or -1 the middle angle is a quarter turn and the other two describe the same
  // motion, so they cannot be separated. The first is set to 0 and the last takes the whole turn
  // from t12 and t22, because t11, t21, t32 and t33 are all close to zero there.
  float e = 1.0f - std::fabs(t31);
  if (e < 1.0e-5f) {
    ang[0] = 0.0f;
    ang[1] = std::copysign(90.0f, -t31);
    ang[2] = std::atan2(-t12, t22) * rad_to_deg;
  } else {
    // Angles are in degrees, for successive turns about x, then y, then z. The middle one lies in
    // -90..90.
    ang[1] = std::asin(-t31) * rad_to_deg;
    ang[2] = std::atan2(t21, t11) * rad_to_deg;
    ang[0] = std::atan2(t32, t33) * rad_to_deg;
  }
}

void vectr1(float a1, float a2, float a3, float b1, float b2, float b3, float& c1, float& c2, float& c3) {
  // Inputs are passed by value, so the result may overwrite one of the operands.
  c1 = a2 * b3 - a3 * b2;
  c2 = a3 * b1 - a1 * b3;
  c3 = a1 * b2 - a2 * b1;
}

void norml1(float& x, float& y, float& z) {
  float size = std::sqrt((x * x + y * y) + z * z);
  KOR_ASSERT(std::fabs(size) >= tenm8);
  x = x / size;
  y = y / size;
  z = z / size;
}

void norml1(float& x, float& y, float& z, int& ierr) {
  if (axis_too_short(x, y, z, "norml1", ierr)) return;
  norml1(x, y, z);
}

float angle2(const float* a, const float* b) {
  float c = divide2(scalr2(a, b), vsize2(a) * vsize2(b));
  // Rounding can push the cosine of parallel vectors slightly past 1, and acos would then return
  // NaN. The angle is in radians.
  if (c > 1.0f) c = 1.0f;
  if (c < -1.0f) c = -1.0f;
  return std::acos(c);
}

float rmsvec(const float* a, const float* b, int n, diff_function f) {
  if (n < 1) return 0.0f;
  float sum = 0.0f;
  for (int i = 0; i < n; ++i) {
    // f decides how two values are subtracted; passing diffdeg makes 179 and -179 differ by 2
    // degrees instead of 358.
    float d = f(b[i], a[i]);
    sum += d * d;
  }
  return std::sqrt(sum / static_cast<float>(n));
}

namespace {
inline float rms_of(float sum, int count) { return count > 0 ? std::sqrt(sum / static_cast<float>(count)) : 0.0f; }
}  // namespace

float rms2vec(const float* a, const float* b, int na, int nb, const int* ia, const int* ib, int n, int& count,
              diff_function f, float cutoff) {
  float sum = 0.0f;
  count = 0;
  for (int i = 0; i < n; ++i) {
    int i1 = ia[i], i2 = ib[i];
    // Refused pairs are dropped before either array is indexed. Of the rest, pairs with an
    // undefined value or a difference beyond the cutoff do not count, so n is only the number of
    // candidates and count the divisor.
    if (!select(i1, i2)) continue;
    KOR_ASSERT(i1 <= na && i2 <= nb);
    float va = a[i1 - 1], vb = b[i2 - 1];
    if (!defined_r(va) || !defined_r(vb)) continue;
    float d = f(vb, va);
    if (std::fabs(d) <= cutoff) {
      ++count;
      sum += d * d;
    }
  }
  return rms_of(sum, count);
}

float rms3vec(const float* a, const float* b, int n, int& count, float cutoff) {
  float sum = 0.0f;
  count = 0;
  for (int i = 0; i < n; ++i) {
    if (!defined_r(a[i]) || !defined_r(b[i])) continue;
    // Subtracts directly without a difference function, so periodic angles belong in rms2vec.
    float d = b[i] - a[i];
    if (std::fabs(d) <= cutoff) {
      ++count;
      sum += d * d;
    }
  }
  return rms_of(sum, count);
}

float rms4vec(const float* a, int n, int& count, float cutoff) {
  float sum = 0.0f;
  count = 0;
  for (int i = 0; i < n; ++i) {
    // The values are taken as differences already formed; the RMS is about zero, not about their
    // mean.
    float d = a[i];
    if (!defined_r(d)) continue;
    if (std::fabs(d) <= cutoff) {
      ++count;
      sum += d * d;
    }
  }
  return rms_of(sum, count);
}

// ---- Small matrix algebra ----------------------------------------------

void sadd(float s, const float* a, float* b, int m, int n, int ar, int, int br, int) {
  // The unnamed integers are declared column counts: column-major addressing needs only the row
  // count. Only the m x n block is written, so padding rows of b survive. This holds for the
  // element-wise routines that follow.
  for (int i = 1; i <= m; ++i)
    for (int j = 1; j <= n; ++j) at(b, br, i, j) = s + at(a, ar, i, j);
}

void ssub(float s, const float* a, float* b, int m, int n, int ar, int, int br, int) {
  // The matrix is subtracted from the scalar, s - a, not the other way round.
  for (int i = 1; i <= m; ++i)
    for (int j = 1; j <= n; ++j) at(b, br, i, j) = s - at(a, ar, i, j);
}

void smult(float s, const float* a, float* b, int m, int n, int ar, int, int br, int) {
  for (int i = 1; i <= m; ++i)
    for (int j = 1; j <= n; ++j) at(b, br, i, j) = s * at(a, ar, i, j);
}

void sadd2(float s, float* a, int m, int n, int ar, int) {
  for (int i = 1; i <= m; ++i)
    for (int j = 1; j <= n; ++j) at(a, ar, i, j) = s + at(a, ar, i, j);
}

void ssub2(float s, float* a, int m, int n, int ar, int) {
  for (int i = 1; i <= m; ++i)
    for (int j = 1; j <= n; ++j) at(a, ar, i, j) = s - at(a, ar, i, j);
}

void smult2(float s, float* a, int m, int n, int ar, int) {
  for (int i = 1; i <= m; ++i)
    for (int j = 1; j <= n; ++j) at(a, ar, i, j) = s * at(a, ar, i, j);
}

void madd(const float* a, const float* b, float* c, int m, int n, int ar, int, int br, int, int cr, int) {
  for (int i = 1; i <= m; ++i)
    for (int j = 1; j <= n; ++j) at(c, cr, i, j) = at(a, ar, i, j) + at(b, br, i, j);
}

void msub(const float* a, const float* b, float* c, int m, int n, int ar, int, int br, int, int cr, int) {
  for (int i = 1; i <= m; ++i)
    for (int j = 1; j <= n; ++j) at(c, cr, i, j) = at(a, ar, i, j) - at(b, br, i, j);
}

void madd2(float* a, const float* b, int m, int n, int ar, int, int br, int) {
  for (int i = 1; i <= m; ++i)
    for (int j = 1; j <= n; ++j) at(a, ar, i, j) = at(a, ar, i, j) + at(b, br, i, j);
}

void msub2(float* a, const float* b, int m, int n, int ar, int, int br, int) {
  for (int i = 1; i <= m; ++i)
    for (int j = 1; j <= n; ++j) at(a, ar, i, j) = at(a, ar, i, j) - at(b, br, i, j);
}

namespace {
void product(const float* a, int ar, const float* b, int br, float* c, int cr, int l, int m, int n) {
  // Multiplies l x m by m x n. c must not overlap a or b, since its elements are stored while
  // later ones still need the operands.
  for (int i = 1; i <= l; ++i)
    for (int j = 1; j <= n; ++j) {
      float s = 0.0f;
      for (int k = 1; k <= m; ++k) s = s + at(a, ar, i, k) * at(b, br, k, j);
      at(c, cr, i, j) = s;
    }
}
}  // namespace

void mmult(const float* a, const float* b, float* c, int l, int m, int m2, int n, int ar, int, int br, int,
           int cr, int, int& ierr) {
  ierr = 0;
  // m is the column count of a and m2 the row count of b. On a mismatch c is left as it was.
  if (m != m2) {
    io_routines::wrtmsg(254, "mmult", {.I = {m, m2}});
    ierr = 1;
    return;
  }
  product(a, ar, b, br, c, cr, l, m, n);
}

void mmult2(float* a, const float* b, int l, int m, int m2, int n, int ar, int ac, int br, int, int& ierr) {
  std::vector<float> work(count_of(l) * count_of(m));
  ierr = 0;
  if (m != m2) {
    io_routines::wrtmsg(254, "mmult2", {.I = {m, m2}});
    ierr = 1;
    return;
  }
  // a serves as operand and result, so the product reads from a packed copy. The result is l x n,
  // and a must have room for n columns.
  mcopy(a, work.data(), l, m, ar, ac, l, m);
  product(work.data(), l, b, br, a, ar, l, m, n);
}

void m3mult(const float* a, const float* b, float* c, int m, int n, int brows, int bcols, int ar, int ac, int br,
            int bc, int cr, int cc, int& ierr) {
  ierr = 0;
  // Forms a b a^T through t1 = a^T and t2 = b t1. For a of 2 x 3 and b of 3 x 3, t1 and t2 are 3 x
  // 2 and c is 2 x 2. The two mmult calls check the shapes: the first needs bcols == n, the second
  // brows == n, and c is written only if both hold.
  std::vector<float> t1(count_of(n) * count_of(m));
  std::vector<float> t2(count_of(brows) * count_of(m));
  mtrans(a, t1.data(), m, n, ar, ac, n, m);
  mmult(b, t1.data(), t2.data(), brows, bcols, n, m, br, bc, n, m, brows, m, ierr);
  if (ierr == 0) mmult(a, t2.data(), c, m, n, brows, m, ar, ac, brows, m, cr, cc, ierr);
}

void mtrans(const float* a, float* b, int m, int n, int ar, int, int br, int) {
  // b receives n rows and m columns and must be separate storage; mtrans2 works in place.
  for (int i = 1; i <= m; ++i)
    for (int j = 1; j <= n; ++j) at(b, br, j, i) = at(a, ar, i, j);
}

void mtrans2(float* a, int m, int n, int ar, int) {
  // Visits only the elements above the diagonal, since exchanging from both sides would put each
  // pair back.
  for (int i = 1; i <= m - 1; ++i)
    for (int j = i + 1; j <= n; ++j) swap_r(at(a, ar, i, j), at(a, ar, j, i));
}

void mid(float* a, int n, int ar) {
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) at(a, ar, i, j) = 0.0f;
    at(a, ar, i, i) = 1.0f;
  }
}

void mzero(float* a, int m, int n, int ar, int) {
  for (int i = 1; i <= m; ++i)
    for (int j = 1; j <= n; ++j) at(a, ar, i, j) = 0.0f;
}

void mcopy(const float* a, float* b, int m, int n, int ar, int, int br, int) {
  for (int i = 1; i <= m; ++i)
    for (int j = 1; j <= n; ++j) at(b, br, i, j) = at(a, ar, i, j);
}

void vcopy(const float* a, float* b, int n) {
  for (int i = 0; i < n; ++i) b[i] = a[i];
}

void ivcopy(const int* a, int* b, int n) {
  for (int i = 0; i < n; ++i) b[i] = a[i];
}

void swap_i(int& x, int& y) {
  int t = x;
  x = y;
  y = t;
}

void swap_r(float& x, float& y) {
  float t = x;
  x = y;
  y = t;
}

void swap_l(bool& x, bool& y) {
  bool t = x;
  x = y;
  y = t;
}

void swap_c(kor::ftext x, kor::ftext y) {
  // The old text of x is copied first because assigning y to x overwrites it.
  std::string old(x.view());
  x.assign(y.view());
  y.assign(old);
}

void minv(const float* a, float* y, int n, int na, int ny, int& ierr) {
  std::vector<float> lu(count_of(n) * count_of(n));
  std::vector<int> indx(count_of(n));
  mcopy(a, lu.data(), n, n, na, na, n, n);
  // y starts as the identity, and each of its columns is then solved in place into a column of the
  // inverse. After a failure y still holds the identity, so ierr must be checked before y is used.
  mid(y, n, ny);
  float d, merit = 0.0f;
  lu_decompose(lu.data(), n, n, indx.data(), d, ierr, &merit);
  if (ierr != 0) return;
  // lu_decompose accepts a matrix that is singular without having a row of zeros; only the merit
  // reveals it. Equal rows, for instance, leave a pivot at or near zero.
  if (singular_pivots(merit, n)) {
    io_routines::wrtmsg(253, "minv");
    ierr = 1;
    return;
  }
  for (int j = 1; j <= n; ++j) lubksb(lu.data(), n, n, indx.data(), &at(y, ny, 1, j));
}

void minv2(float* a, int n, int na, int& ierr) {
  std::vector<float> lu(count_of(n) * count_of(n));
  std::vector<float> work(count_of(n) * count_of(n));
  std::vector<int> indx(count_of(n));
  ierr = 0;
  mid(work.data(), n, n);
  // Decomposed in a copy, so that a singular matrix is left as it came.
  mcopy(a, lu.data(), n, n, na, na, n, n);
  float d, merit = 0.0f;
  lu_decompose(lu.data(), n, n, indx.data(), d, ierr, &merit);
  if (ierr != 0) return;
  if (singular_pivots(merit, n)) {
    io_routines::wrtmsg(253, "minv2");
    ierr = 1;
    return;
  }
  // The same factors serve every right-hand side, because lubksb does not change them.
  for (int j = 1; j <= n; ++j) lubksb(lu.data(), n, n, indx.data(), &at(work.data(), n, 1, j));
  mcopy(work.data(), a, n, n, n, n, na, na);
}

float detm(const float* a, int n, int na, int& ierr) {
  ierr = 0;
  std::vector<float> lu(count_of(n) * count_of(n));
  std::vector<int> indx(count_of(n));
  mcopy(a, lu.data(), n, n, na, na, n, n);
  float d, merit = 0.0f;
  lu_decompose(lu.data(), n, n, indx.data(), d, ierr, &merit);
  if (ierr != 0) return 0.0f;
  if (singular_pivots(merit, n)) {
    io_routines::wrtmsg(253, "detm");
    ierr = 1;
    return 0.0f;
  }
  // The product of the pivots times the exchange sign. For rows (0,2) and (3,4) the rows are
  // exchanged, the pivots are 3 and 2 and d is -1, giving -6.
  float det = d;
  for (int j = 1; j <= n; ++j) det = det * at(lu.data(), n, j, j);
  return det;
}

float tracem(const float* a, int n, int ar) {
  float t = 0.0f;
  for (int i = 1; i <= n; ++i) t = t + at(a, ar, i, i);
  return t;
}

// ---- LU and eigen decomposition ----------------------------------------

void ludcmp(float* a, int n, int np, int* indx, float& d, int& ierr) { lu_decompose(a, n, np, indx, d, ierr, nullptr); }

void lubksb(const float* a, int n, int np, const int* indx, float* b) {
  // a and indx must come from ludcmp or lu_decompose; b is replaced by the solution. ii marks the
  // first nonzero element met, so leading zeros cost no inner loop, which pays off for the
  // identity columns of an inversion.
  int ii = 0;
  for (int i = 1; i <= n; ++i) {
    int ip = indx[i - 1];
    // The row exchanges are replayed on b as the forward pass advances. No division is needed here
    // because L has a unit diagonal.
    float sum = b[ip - 1];
    b[ip - 1] = b[i - 1];
    if (ii != 0) {
      for (int j = ii; j <= i - 1; ++j) sum = sum - at(a, np, i, j) * b[j - 1];
    } else if (sum != 0.0f) {
      ii = i;
    }
    b[i - 1] = sum;
  }
  // Back substitution runs upward from the last row, as each unknown needs those below it.
  for (int i = n; i >= 1; --i) {
    float sum = b[i - 1];
    for (int j = i + 1; j <= n; ++j) sum = sum - at(a, np, i, j) * b[j - 1];
    b[i - 1] = sum / at(a, np, i, i);
  }
}

namespace {
// One Jacobi rotation of the pair (x, y).
inline void jrotate(float& x, float& y, float s, float tau) {
  // Equals c*g - s*h and s*g + c*h, since s * tau = 1 - c. Written as corrections to the old
  // values it loses less to rounding. Both old values are saved first because each result needs
  // both.
  float g = x, h = y;
  x = g - s * (h + g * tau);
  y = h + s * (g - h * tau);
}
}  // namespace

void jacobi(float* a, int n, int np, float* d, float* v, int& nrot) {
  // Only the diagonal and upper triangle are read, so only they are tested. A NaN or infinity
  // would keep the off-diagonal sum from ever reaching zero.
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= j; ++i)
      if (!std::isfinite(at(a, np, i, j))) {
        io_routines::wrtmsg(207, "jacobi", {.I = {i, j}});
        finish_invalid_input("");
      }
  mid(v, n, np);
  // b holds the diagonal at the start of a sweep and z the changes collected during it; d is the
  // running value used by the rotations. The diagonal of a itself is not updated.
  std::vector<float> b(count_of(n)), z(count_of(n));
  for (int ip = 1; ip <= n; ++ip) {
    b[ip - 1] = d[ip - 1] = at(a, np, ip, ip);
    z[ip - 1] = 0.0f;
  }
  nrot = 0;
  for (int sweep = 1; sweep <= 100; ++sweep) {
    float sm = 0.0f;
    for (int ip = 1; ip <= n - 1; ++ip)
      for (int iq = ip + 1; iq <= n; ++iq) sm += std::fabs(at(a, np, ip, iq));
    // The normal exit: all off-diagonal elements have become exactly zero. A matrix of order 1 or
    // less leaves here at once with no rotations.
    if (sm == 0.0f) return;
    // The first three sweeps rotate only the larger elements; later ones take any nonzero element.
    // For n = 3 and sm = 0.9 the limit is 0.18 / 9 = 0.02.
    float tresh = sweep < 4 ? (0.2f * sm) / static_cast<float>(n * n) : 0.0f;
    for (int ip = 1; ip <= n - 1; ++ip) {
      for (int iq = ip + 1; iq <= n; ++iq) {
        float& apq = at(a, np, ip, iq);
        float g = 100.0f * std::fabs(apq);
        float& dp = d[ip - 1];
        float& dq = d[iq - 1];
        // After four sweeps an element is simply cleared if a hundred times its size no longer
        // changes either diagonal value in float.
        if (sweep > 4 && std::fabs(dp) + g == std::fabs(dp) && std::fabs(dq) + g == std::fabs(dq)) {
          apq = 0.0f;
        } else if (std::fabs(apq) > tresh) {
          float h = dq - dp;
          float t;
          // When the element is negligible beside h, the tangent reduces to apq / h, which also
          // avoids squaring a huge theta.
          if (std::fabs(h) + g == std::fabs(h)) {
            t = apq / h;
          } else {
            float theta = (0.5f * h) / apq;
            // Takes the smaller root for the tangent, keeping the rotation within 45 degrees. For
            // diagonal 2, 2 and off-diagonal 1, h and theta are 0, t is 1, and the diagonal
            // becomes 1 and 3.
            t = 1.0f / (std::fabs(theta) + std::sqrt(1.0f + theta * theta));
            if (theta < 0.0f) t = -t;
          }
          float c = 1.0f / std::sqrt(1.0f + t * t);
          float s = t * c;
          float tau = s / (1.0f + c);
          h = t * apq;
          z[ip - 1] -= h;
          z[iq - 1] += h;
          dp -= h;
          dq += h;
          apq = 0.0f;
          // Three ranges are needed to stay in the upper triangle while covering the rest of rows
          // and columns ip and iq. The lower triangle is never written, which meign relies on.
          for (int j = 1; j <= ip - 1; ++j) jrotate(at(a, np, j, ip), at(a, np, j, iq), s, tau);
          for (int j = ip + 1; j <= iq - 1; ++j) jrotate(at(a, np, ip, j), at(a, np, j, iq), s, tau);
          for (int j = iq + 1; j <= n; ++j) jrotate(at(a, np, ip, j), at(a, np, iq, j), s, tau);
          // Applies the same rotation to v, whose columns end up as the eigenvectors belonging to
          // d.
          for (int j = 1; j <= n; ++j) jrotate(at(v, np, j, ip), at(v, np, j, iq), s, tau);
          ++nrot;
        }
      }
    }
    // Rebuilds d from the sweep's starting value plus the summed changes, which limits the
    // rounding error gathered over many small updates.
    for (int ip = 1; ip <= n; ++ip) {
      b[ip - 1] += z[ip - 1];
      d[ip - 1] = b[ip - 1];
      z[ip - 1] = 0.0f;
    }
  }
  io_routines::wrtmsg(212, "jacobi", {.I = {100}});
  finish_abort("");
}

void meign(float* a, float* d, float* v, int n, int np) {
  int nrot = 0;
  jacobi(a, n, np, d, v, nrot);
  // jacobi destroys the upper triangle but leaves the diagonal and lower triangle, so copying
  // across the diagonal restores a, provided it was symmetric on entry.
  for (int i = 1; i <= n; ++i)
    for (int j = i + 1; j <= n; ++j) at(a, np, i, j) = at(a, np, j, i);
}

void meigns(float* a, float* d, float* v, int n, int np) {
  meign(a, d, v, n, np);
  // Sorting comes last because eigsrt must move the finished eigenvectors together with their
  // values.
  eigsrt(d, v, n, np);
}

void eigsrt(float* d, float* v, int n, int np) {
  for (int i = 1; i <= n - 1; ++i) {
    int k = i;
    float p = d[i - 1];
    for (int j = i + 1; j <= n; ++j)
      if (d[j - 1] >= p) {
        k = j;
        p = d[j - 1];
      }
    if (k != i) {
      d[k - 1] = d[i - 1];
      d[i - 1] = p;
      // The eigenvector columns follow their values: d = {1, 3} becomes {3, 1} with columns 1 and
      // 2 of v exchanged.
      for (int j = 1; j <= n; ++j) swap_r(at(v, np, j, i), at(v, np, j, k));
    }
  }
}

double sinc(double x) {
  // Returns the limit value at zero, where the quotient would be 0 / 0. x is in radians.
  if (std::fabs(x) < static_cast<double>(1.0e-15f)) return 1.0;
  return std::sin(x) / x;
}

float angle_3pts(const float* x, const float* y, const float* z, int natm, const int* idx, int nidx) {
  KOR_ASSERT(nidx >= 3);
  int i1 = idx[0], i2 = idx[1], i3 = idx[2];
  KOR_ASSERT(i1 >= 1 && i1 <= natm && i2 >= 1 && i2 <= natm && i3 >= 1 && i3 <= natm);
  // Both vectors start at the second listed atom, so the angle is the one at that atom. Points
  // (1,0,0), (0,0,0) and (0,1,0) in this order give 90 degrees. Entries of idx after the third are
  // ignored.
  float u[3] = {x[i1 - 1] - x[i2 - 1], y[i1 - 1] - y[i2 - 1], z[i1 - 1] - z[i2 - 1]};
  float w[3] = {x[i3 - 1] - x[i2 - 1], y[i3 - 1] - y[i2 - 1], z[i3 - 1] - z[i2 - 1]};
  float c = divide2(scalr2(u, w), vsize2(u) * vsize2(w));
  if (c > 1.0f) c = 1.0f;
  if (c < -1.0f) c = -1.0f;
  return degrees(std::acos(c));
}

}  // namespace algebra_routines
