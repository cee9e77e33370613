// The coordinate check of the objective function.
#pragma once

// ierr := 0; at the first of atoms 1..natm whose x, y or z is not finite,
// logs "Atom N has out-of-range coordinates ..." (routine "check_inf_nan",
// error type 9, which fills the error slot) and sets ierr to 1.
void check_inf_nan(const float* x, const float* y, const float* z, int natm, int& ierr);

// Whether every one of v[0..n-1] is finite (neither infinite nor a NaN).
bool all_finite(const float* v, int n);
