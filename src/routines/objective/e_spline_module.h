// Cubic splines through values at equally spaced knots, open (natural end
// conditions, continued linearly outside the knots with the given end
// slopes) or closed (periodic: the knot after knot n is knot 1), and the
// cubic spline restraint form (form code 10) on one feature or, as a
// tensor-product spline on a regular grid, on several.
//
// A spline's parts travel as separate arguments: the closed flag (negative:
// closed), n knots (at least 2), xlow (knot 1; knot i at xlow + (i-1) dx),
// xup (upper end; for a closed spline xup - xlow is the period n dx), the
// spacing dx > 0, the values y(1..n), their second derivatives y2(1..n) and
// the end slopes slope_lo, slope_hi of an open spline.
//
// Parameters of a one-feature spline restraint of n knots (2n + 6 reals):
// closed flag, lower end, upper end, spacing, lower slope, upper slope, the
// n values, the n second derivatives. With ndim >= 2 features (n_d knots
// along dimension d, N = n_1 ... n_ndim, dimension 1 fastest): six such
// header values per dimension, the N grid values, then one block of N second
// derivatives per dimension (those along that dimension's grid lines);
// 6 ndim + (ndim + 1) N reals. Only the blocks of dimensions 1 and 2 are
// read. Single precision except where stated.
#pragma once

#include <cstdint>

namespace memory_model {
struct model;
}

namespace e_spline_module {

inline bool spline_is_closed(float flag) { return flag < 0.0f; }
// x moved by one period into [xlow, xup]; asserts a positive range and the
// result within it.
float spline_range_coerce(float x, float xlow, float xup);
// The value and the first derivative of the spline at x.
float splint(float closed, const float* y, const float* y2, int n, float x, float xlow, float xup, float dx,
             float slope_lo, float slope_hi);
float dsplint(float closed, const float* y, const float* y2, int n, float x, float xlow, float xup, float dx,
              float slope_lo, float slope_hi);
// The second derivatives y2 of the spline through y: periodic when the flag
// marks a closed spline, natural otherwise.
void mkspline(float closed, float dx, const float* y, int n, float* y2);
void mkspline_open(float dx, const float* y, int n, float* y2);
void mkspline_closed(float dx, const float* y, int n, float* y2);
// A value wrapped by one period, a difference into half a period, for a
// closed spline; unchanged for an open one.
float wrap_spline(float x, float closed, float xlow, float xup);
float wrap_splinediff(float d, float closed, float xlow, float xup);
// The cubic spline form: w times the spline at the feature values.
float spline(float w, const float* feat, int ndim, const float* p, int np, const int32_t* specs, int nspec);
float spline2(bool deriv, float w, const int* atoms, int natm, const float* p, int np, const float* x,
              const float* y, const float* z, int nat, memory_model::model& mdl, float* dvx, float* dvy, float* dvz,
              const int32_t* specs, int nspec, int& ierr);
void dspline(float w, const float* feat, const int32_t* specs, int nspec, const int* atoms, int natm, const float* p,
             int np, const float* x, const float* y, const float* z, int nat, memory_model::model& mdl, float* dvx,
             float* dvy, float* dvz, int& ierr);

// The tensor-product spline at feat(1..ndim), without the scale; with deriv
// also adds w dS/df_d df_d/dr to the gradient of the atoms of every feature
// d (the model arguments are not used without deriv).
float splint_nd(const float* feat, int ndim, const int32_t* specs, int nspec, const int* atoms, int natm,
                const float* p, int np, bool deriv, const float* x, const float* y, const float* z, int nat,
                float* dvx, float* dvy, float* dvz, float w, int& ierr, memory_model::model* mdl);
// Collapses dimension j of the working copy param: every grid line along j
// through the knots of the dimensions still open gets, at its knot-1
// position, the value of its spline at feat(j). ispl(d) = 0 marks collapsed
// dimensions; pnts and der2 (nmax reals) are line buffers; with have_der2
// the lines' second derivatives are read from the table's block j.
void spline_xsection(float* param, int np, int ndim, int j, int ntot, const float* feat, const int* npnts, int* ispl,
                     const int* istep, float* pnts, float* der2, int nmax, bool have_der2);

}  // namespace e_spline_module
