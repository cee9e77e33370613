// Cubic-spline restraints (form 10): the checks of their grids.
#pragma once

#include <cstdint>
#include <string_view>

namespace spline_restraints_module {

// Every feature of a spline restraint whose layout chk_rsr_type accepted
// must have at least two points and a positive spacing, so that its spline
// is a curve: otherwise message 856 (irsr, the feature, its points, its
// spacing) and ierr 1. Headers without the spline form pass.
void chk_spline_grid(const int32_t* header, const float* params, int irsr, std::string_view routine, int& ierr);

}  // namespace spline_restraints_module
