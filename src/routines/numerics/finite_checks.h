// Checks of what an evaluation of the objective function gave: a value or a
// gradient that is not a finite number (a restraint of vanishing width, a
// coordinate far out, a scaling factor that is not a number) is an error,
// never a result. The optimizers, the objective of a selection and the state
// optimizer run them after every evaluation; settings the evaluation would
// turn into such values are refused before anything moves.
#pragma once

#include <cstdint>
#include <string_view>

namespace finite_checks {

// ierr := 0; a value that is not finite: message 30 under routine, ierr 1.
void check_value(float value, std::string_view routine, int& ierr);

// ierr := 0; the first of the n entries of a state gradient that is not
// finite: message 31 (its 1-based position), ierr 1.
void check_state_gradient(const float* grad, int n, std::string_view routine, int& ierr);

// ierr := 0; the first of the n atoms inds[0..n-1] (1-based) whose gradient
// dx, dy or dz (indexed by atom - 1) is not finite: message 32 naming the
// atom, ierr 1.
void check_atom_gradient(const float* dx, const float* dy, const float* dz, const int32_t* inds, int n,
                         std::string_view routine, int& ierr);

// ierr := 0; a setting that is not finite (what names it, e.g. "deviation"):
// message 33 under routine, ierr 1.
void check_setting(float value, std::string_view what, std::string_view routine, int& ierr);

// ierr := 0; the first of the n scaling factors of the physical restraint
// groups that is not finite: message 34 (the group, the factor), ierr 1.
void check_scaling_factors(const float* scale, int n, std::string_view routine, int& ierr);

}  // namespace finite_checks
