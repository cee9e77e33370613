// Cubic-spline restraints (form 10): converting restraints to splines
// sampled from them (by command, or in place right after a generator has
// appended one), the plot files of a conversion, the completion of a spline
// restraint that arrives as its values, and the precalculated second
// derivatives of splines over several features.
//
// Parameters of a spline of F features with n(d) points along feature d
// (N = n(1) ... n(F), feature 1 fastest): per feature the closed flag
// (negative: periodic), lower bound, upper bound, spacing and the two end
// slopes; the N values; then, per feature, the N second derivatives along
// that feature's grid lines (one block for F = 1). 6 F + N + F N reals for
// F >= 2, 2 n + 6 for F = 1.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "korvanel.h"

namespace memory_model {
struct model;
}
namespace memory_restraints {
struct restraints;
}
namespace memory_libraries {
struct libraries;
}

namespace spline_restraints_module {

// A spline made from a restraint: its parameters, its header (form 10,
// the point counts, the replaced restraint's features, group and atoms) and,
// per feature, its points and range.
struct spline_made {
  std::vector<float> params;
  std::vector<int32_t> header;
  std::vector<int> n;
  std::vector<float> lo, hi;
};

// Replaces every picked restraint of the selector's form, feature and group
// (selector[0..2]) by a spline sampled from it: the replaced restraint stays
// in the set, unpicked; the spline is appended and picked. OUTPUT "SPLINE"
// writes the plot files of each conversion. The spacing must be positive and
// the width factor not negative (message 862). Message 463 gives the number
// converted. The picked list is compacted on every way out.
void spline_restraints(memory_model::model& mdl, memory_restraints::restraints& rsr, energy_data& edat,
                       const memory_libraries::libraries& libs, int& pairs_kind, std::string_view output,
                       float spacing, float width, const int32_t* selector, int minpts, int nphycns, int maxresf,
                       int& ierr);

// Samples restraint irsr over its range into a spline (one feature: n points
// from the lower bound at the spacing, at least minpts; several features:
// a grid of such points per feature).
void crspline(int irsr, spline_made& out, const memory_restraints::restraints& rsr, const energy_data& edat,
              float width, int minpts, float spacing, int maxresf, int& ierr);

// The sampling range of feature ifeat (1-based) of restraint irsr: the full
// circle for angular features, the standard deviations (times the width
// factor) of a Gaussian or of the outermost modes of a multiple Gaussian
// (not below 0 for distances), a spline's own bounds; other forms have none
// (messages 202 and 235).
void rsrrng(int irsr, int ifeat, float& lo, float& hi, float width, const memory_restraints::restraints& rsr,
            int& ierr);

// Replaces the last restraint of the set by its spline, in place.
void splinelast(memory_restraints::restraints& rsr, const energy_data& edat, float width, int minpts, float spacing,
                int maxresf, int& ierr);

// Fills the derived values of a spline restraint given as its leading
// values and grid values (params holds room for npar reals), and sets
// header word 6 to npar.
void tospl(float* params, int npar, int32_t* header, int nheader);

// The second derivatives along every grid line of every feature of a spline
// of nd >= 2 features, into the derivative blocks of params.
void precalc_ndspline(int nd, float* params, int npar, const int32_t* header, int nheader);

// Appends a restraint through addone after copying the atoms, which may lie
// in the set's own arrays.
void my_addone(memory_restraints::restraints& rsr, const int32_t* atoms, int natm, const float* params, int npar,
               const int32_t* header, int nheader);

// The two plot files of a one-feature conversion: spl.S<counter>0001 (the
// replaced restraint at the spline points) and spl.I<counter>0001 (it and
// the new spline, the last restraint of the set, on 200 points). An existing
// symbolic link under either name is replaced, not followed.
void write_spline_plot(const memory_model::model& mdl, const memory_restraints::restraints& rsr, int& counter,
                       float lo, float hi, float spacing, int irsr, int h1, int h2,
                       const memory_libraries::libraries& libs, const energy_data& edat, int n, int& ierr);

// The number of plot-file pairs written in this run.
int& plot_counter();

// Every feature of a spline restraint whose layout chk_rsr_type accepted
// must have at least two points and a positive spacing, so that its spline
// is a curve: otherwise message 856 (irsr, the feature, its points, its
// spacing) and ierr 1. Headers without the spline form pass.
void chk_spline_grid(const int32_t* header, const float* params, int irsr, std::string_view routine, int& ierr);

}  // namespace spline_restraints_module
