// Scalar, vector and matrix arithmetic on coordinates: undefined markers,
// angle arithmetic and guarded division; distances, RMS deviations,
// centroids and distance-matrix RMS; translations, rigid transforms and
// rotations; small dense matrix algebra; LU decomposition and the eigen
// decomposition of symmetric matrices.
//
// Conventions (see docs/ARCHITECTURE.md, "Geometry conventions"):
//  - Everything is single precision (float) except sinc. Sums run in the
//    order of the loops stated with each routine; the build never contracts
//    a*b+c, so results are reproducible bit for bit.
//  - Arrays are passed as pointers; index i (1-based, as in index lists and
//    atom maps) is element i-1. A coordinate set is either split (x, y, z
//    arrays) or packed (3 x n, point i at elements 3i-3..3i-1).
//  - Matrices are stored column by column with a declared row count r as
//    the stride: element (i,j) is a[(i-1) + r*(j-1)]. A 3x3 transform T and
//    a translation v map p to T*p + v (matrix first).
//  - Undefined values are -999 (integers) and -999.0, 9999.9, 9999.0
//    (reals, exact equality); only -999.0 is ever produced.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "exported/include/ftext.h"

namespace algebra_routines {

// ---- Undefined values, zero tests, angles, guarded division ------------

inline constexpr int undefined_int = -999;
inline constexpr float undefined_real = -999.0f;
// 1.19999993e-6: one unit in the last place below the float nearest 1.2e-6.
inline constexpr float zero_threshold = std::bit_cast<float>(std::uint32_t{0x35A10FAFu});
inline constexpr float division_threshold = 1.0e-15f;
inline constexpr float rad_to_deg = 57.29578f;
inline constexpr float deg_to_rad = 0.017453292f;
inline constexpr float pi_r = 3.1415927f;
inline constexpr float two_pi_r = 6.2831855f;

inline bool equal(float a, float b) { return a == b; }
inline bool undefined_i(int i) { return i == undefined_int; }
inline bool defined_i(int i) { return !undefined_i(i); }
inline bool undefined_r(float x) { return equal(x, -999.0f) || equal(x, 9999.9f) || equal(x, 9999.0f); }
inline bool defined_r(float x) { return !undefined_r(x); }
// A point has coordinates when none of x, y and z is undefined.
inline bool defined_xyz(float x, float y, float z) { return defined_r(x) && defined_r(y) && defined_r(z); }
// Both false for a value that is not a number.
inline bool zero_r(float x) { return std::fabs(x) < zero_threshold; }
inline bool not_zero_r(float x) { return std::fabs(x) >= zero_threshold; }
inline bool zero_i(int i) { return i == 0; }
inline bool not_zero_i(int i) { return i != 0; }

float degrees2(float x);  // radians to degrees, not wrapped
float degrees(float x);   // radians to degrees in [-180, 180]
float radians2(float x);  // degrees to radians, not wrapped
float radians(float x);   // degrees to radians in [-pi, pi]
float angdeg(float x);    // wrapped into [-180, 180], both ends included
float angrad(float x);    // wrapped into [-pi, pi], both ends included
float diffdeg(float a, float b);   // wrapped a - b in degrees
float diffrad(float a, float b);   // wrapped a - b in radians
// As diffrad, without the undefined test (inline: the restraint forms take
// it per mode): each angle's remainder of a turn where it lies a turn or
// more from 0, their difference wrapped into -pi..pi.
inline float diffrad2(float a, float b) {
  const float tb = std::fabs(b) < two_pi_r ? b : std::fmod(b, two_pi_r);
  const float ta = std::fabs(a) < two_pi_r ? a : std::fmod(a, two_pi_r);
  float t = ta - tb;
  if (t < -pi_r) t += two_pi_r;
  if (t > pi_r) t -= two_pi_r;
  return t;
}
float diff(float a, float b);      // a - b, not wrapped
float joules(float x);             // calories to joules
// The divisor x raised to magnitude 1.0e-15 when smaller (sign kept, 0.0
// gives +1.0e-15); writes message 213 and sets ierr to 1 when it had to.
float divide(float x, int& ierr);
// a / b, or 0.0 when |b| < 1.0e-15.
inline float divide2(float a, float b) {
  if (std::fabs(b) < division_threshold) return 0.0f;
  return a / b;
}
// The guarded divisor, silently: x, or 1.0e-15 with the sign of x where x
// is smaller in magnitude.
inline float divide3(float x) {
  float m = std::fabs(x);
  if (m < division_threshold) m = division_threshold;
  return std::copysign(m, x);
}

// ---- Distances, RMS deviations, centroids ------------------------------

inline float dist1sq(float x1, float y1, float z1, float x2, float y2, float z2) {
  float dx = x2 - x1, dy = y2 - y1, dz = z2 - z1;
  return (dx * dx + dy * dy) + dz * dz;
}
inline float dist1(float x1, float y1, float z1, float x2, float y2, float z2) {
  return std::sqrt(dist1sq(x1, y1, z1, x2, y2, z2));
}
inline float dist2sq(const float* a, const float* b) {
  float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return (dx * dx + dy * dy) + dz * dz;
}
inline float dist2(const float* a, const float* b) { return std::sqrt(dist2sq(a, b)); }

float rmsq1(const float* x, const float* y, int n);
float rmsq2(const float* a, const float* b, int n);
float rmsq3(const float* x1, const float* y1, const float* z1, const float* x2, const float* y2, const float* z2,
            int n);
float rmsq4(const float* x1, const float* y1, const float* z1, const float* x2, const float* y2, const float* z2,
            int n, float c, int& count);
float rmsq7(const float* x1, const float* y1, const float* z1, const float* x2, const float* y2, const float* z2,
            int m, const int* k, int nk, float c, int& count);
float rmsq6(const float* x1, const float* y1, const float* z1, const float* x2, const float* y2, const float* z2,
            int n);
float rmsq5(const float* x, int n);

float aver1(const float* x, int n);
void aver2(const float* a, int n, float* c);
void aver3(const float* x, const float* y, const float* z, int n, float* c);
// Mean of the listed atoms; an empty list gives (0, 0, 0).
void aver4(const float* x, const float* y, const float* z, int m, const int* k, int nk, float& cx, float& cy,
           float& cz);
void centr1(float* x, int n, float& c);
void centr2(float* a, int n, float* c);
void centr3(float* x, float* y, float* z, int n, float* c);
void centr4(const float* x, const float* y, const float* z, float* xc, float* yc, float* zc, int n, float* c);
void centr5(float* x, float* y, float* z, int n, float& cx, float& cy, float& cz);

// Distance-matrix RMS over the pairs i < j. drmsq1 and drmsq3 warn and
// return -1.0 for n < 2 (drmsq3 then leaves count alone); drmsq2 asserts.
float drmsq1(const float* x1, const float* y1, const float* z1, const float* x2, const float* y2, const float* z2,
             int n);
float drmsq2(const float* a, const float* b, int n);
float drmsq3(const float* x1, const float* y1, const float* z1, const float* x2, const float* y2, const float* z2,
             int n, float c, int& count);

// ---- Transforms, rotations, vector helpers -----------------------------

void trans1(float* x, float* y, float* z, int n, float dx, float dy, float dz);
void trans3(float* x, float* y, float* z, int natm, float dx, float dy, float dz, const int* idx, int nidx);
void trans2(float* p, int n, const float* d);
void trnsf1(float* x, float* y, float* z, int n, const float* t, const float* v);
// As trnsf1; an atom whose x is undefined stays where it is.
void trnsf1_undf(float* x, float* y, float* z, int n, const float* t, const float* v);
void trnsf2(float* p, int n, const float* t, const float* v);
void trnsf3(const float* x, const float* y, const float* z, float* xo, float* yo, float* zo, int n, const float* t,
            const float* v);
void rotat1(float* x, float* y, float* z, int n, const float* t);
void rotate_selection(float* x, float* y, float* z, int natm, const int* idx, int nidx, const float* t);

// R(u, phi) for a unit axis u; positive phi turns by the right-hand rule.
void scr2mat(const float* u, float phi, float* t);
void rotmat(const float* u, float phi, float* t);
// Rotations of atoms about an axis through the origin. scrot1 normalises a
// copy of the axis, scrot3 the caller's axis in place, scrot2 none. An axis
// shorter than 1.0e-8 ends the run as an internal error; the forms with
// ierr report it instead (message 208, ierr 1, nothing moved).
void scrot1(float* x, float* y, float* z, int n, float ax, float ay, float az, float phi);
void scrot1(float* x, float* y, float* z, int n, float ax, float ay, float az, float phi, int& ierr);
void scrot2(const float* p, float* q, int n, const float* u, float phi);
void scrot3(float* x, float* y, float* z, int natm, float& ax, float& ay, float& az, float phi, const int* idx,
            int nidx);
void scrot3(float* x, float* y, float* z, int natm, float& ax, float& ay, float& az, float phi, const int* idx,
            int nidx, int& ierr);

// Angles in degrees with T = Rz(ang(3)) Ry(ang(2)) Rx(ang(1)).
void rotphi(const float* t, float* ang);

inline float vsize2(const float* a) { return std::sqrt((a[0] * a[0] + a[1] * a[1]) + a[2] * a[2]); }
inline float scalr2(const float* a, const float* b) { return (a[0] * b[0] + a[1] * b[1]) + a[2] * b[2]; }
inline void vectr2(const float* a, const float* b, float* c) {
  float c1 = a[1] * b[2] - a[2] * b[1];
  float c2 = a[2] * b[0] - a[0] * b[2];
  float c3 = a[0] * b[1] - a[1] * b[0];
  c[0] = c1;
  c[1] = c2;
  c[2] = c3;
}
void vectr1(float a1, float a2, float a3, float b1, float b2, float b3, float& c1, float& c2, float& c3);
// Divides the vector by its length, which must be at least 1.0e-8: a shorter
// one ends the run as an internal error; the form with ierr reports it
// (message 208, ierr 1) and leaves the vector unchanged.
void norml1(float& x, float& y, float& z);
void norml1(float& x, float& y, float& z, int& ierr);
// Angle between a and b in radians; the cosine is clamped to [-1, 1] and a
// zero-length vector gives pi/2.
float angle2(const float* a, const float* b);

using diff_function = float (*)(float, float);
float rmsvec(const float* a, const float* b, int n, diff_function f);
float rms2vec(const float* a, const float* b, int na, int nb, const int* ia, const int* ib, int n, int& count,
              diff_function f, float cutoff);
float rms3vec(const float* a, const float* b, int n, int& count, float cutoff);
float rms4vec(const float* a, int n, int& count, float cutoff);
inline bool select(int i, int j) { return i > 0 && j > 0; }

// ---- Small matrix algebra (column-major, declared shapes) --------------

void sadd(float s, const float* a, float* b, int m, int n, int ar, int ac, int br, int bc);
void ssub(float s, const float* a, float* b, int m, int n, int ar, int ac, int br, int bc);
void smult(float s, const float* a, float* b, int m, int n, int ar, int ac, int br, int bc);
void sadd2(float s, float* a, int m, int n, int ar, int ac);
void ssub2(float s, float* a, int m, int n, int ar, int ac);
void smult2(float s, float* a, int m, int n, int ar, int ac);
void madd(const float* a, const float* b, float* c, int m, int n, int ar, int ac, int br, int bc, int cr, int cc);
void msub(const float* a, const float* b, float* c, int m, int n, int ar, int ac, int br, int bc, int cr, int cc);
void madd2(float* a, const float* b, int m, int n, int ar, int ac, int br, int bc);
void msub2(float* a, const float* b, int m, int n, int ar, int ac, int br, int bc);
// c (l x n) = a (l x m) * b (m2 x n); m != m2 writes message 254, ierr 1.
void mmult(const float* a, const float* b, float* c, int l, int m, int m2, int n, int ar, int ac, int br, int bc,
           int cr, int cc, int& ierr);
void mmult2(float* a, const float* b, int l, int m, int m2, int n, int ar, int ac, int br, int bc, int& ierr);
// c (m x m) = a (m x n) * b (brows x bcols) * a^T.
void m3mult(const float* a, const float* b, float* c, int m, int n, int brows, int bcols, int ar, int ac, int br,
            int bc, int cr, int cc, int& ierr);
void mtrans(const float* a, float* b, int m, int n, int ar, int ac, int br, int bc);
void mtrans2(float* a, int m, int n, int ar, int ac);
void mid(float* a, int n, int ar);
void mzero(float* a, int m, int n, int ar, int ac);
void mcopy(const float* a, float* b, int m, int n, int ar, int ac, int br, int bc);
void vcopy(const float* a, float* b, int n);
void ivcopy(const int* a, int* b, int n);
void swap_i(int& x, int& y);
void swap_r(float& x, float& y);
void swap_l(bool& x, bool& y);
void swap_c(kor::ftext x, kor::ftext y);
// Inverse and determinant of the leading n x n part. A matrix that is
// singular to working precision is reported (message 253, ierr 1): minv
// leaves y the identity, minv2 leaves a unchanged, detm returns 0.0.
void minv(const float* a, float* y, int n, int na, int ny, int& ierr);
void minv2(float* a, int n, int na, int& ierr);
float detm(const float* a, int n, int na, int& ierr);
float tracem(const float* a, int n, int ar);

// ---- LU and eigen decomposition, sinc, angle of three points -----------

// Crout's method with implicit pivoting; indx gets the pivot rows, d the
// parity. Fails (message 253, ierr 1, a unchanged) only on a zero row; a
// zero pivot is replaced by 1.0e-20.
void ludcmp(float* a, int n, int np, int* indx, float& d, int& ierr);
void lubksb(const float* a, int n, int np, const int* indx, float* b);
// Cyclic Jacobi rotations of the symmetric matrix a (its upper triangle is
// destroyed; the diagonal and lower triangle are kept). Eigenvalues in d,
// unit eigenvectors in the columns of v. A matrix holding a value that is
// not a finite number, or no convergence in 100 sweeps, ends the run.
void jacobi(float* a, int n, int np, float* d, float* v, int& nrot);
void meign(float* a, float* d, float* v, int n, int np);
void meigns(float* a, float* d, float* v, int n, int np);  // decreasing order
void eigsrt(float* d, float* v, int n, int np);
double sinc(double x);
// Angle in degrees at atom idx[1] between the directions to idx[0], idx[2].
float angle_3pts(const float* x, const float* y, const float* z, int natm, const int* idx, int nidx);

}  // namespace algebra_routines
