// How far one stored restraint is violated at given feature values: the
// violation (in the feature's unit), the relative violation (in units of the
// restraint's width) and the preferred feature value (restraint value), each
// against the nearest mode (vmin, rvmin, rsrmin) or the heaviest mode
// (vheavy, rvheavy, rsrheavy) of the restraint's form; the threshold test
// violrsr; the relative deviation from one mode of a multiple Gaussian.
//
// Every measure takes the restraint's header (pointer to word 1, its length),
// the feature values (radians or angstrom; at least the restraint's feature
// count, and maxresf entries for the restraint values), the parameters and
// their count, and the energy data (passed on to the spline form); ierr is
// cleared first and set on failure, when the result has no meaning.
//
// Per form (n the modality, x the first feature value, d a difference taken
// as the objective function takes it: periodic for angular features):
//   1, 2 bounds: violation min(0, d) / max(0, d) of d = x - p1, relative
//     violation / p2, value p1;
//   3 Gaussian: d, d / p2, p1;
//   4 multiple Gaussian: against the mode nearest to x (first of equal
//     distances) or of the largest weight (first of equal weights);
//   5 Lennard-Jones: against the distance of the minimum 2^(1/6) p1^2/p2,
//     relative violation 0;
//   6 Coulomb, 8 factor: 0 for every measure;
//   7 cosine: against the nearest minimum of |k| - k cos(n x + p1), the
//     positions (2 pi m - p1) / n, shifted by pi / n when k < 0; relative
//     violation the form value of weight 1;
//   9 multiple binormal: the distance to the nearest or heaviest mode in the
//     plane of the two (wrapped) features, the correlated relative distance,
//     the mode's two means;
//   10 cubic spline: against the lowest point of a sampled one-feature spline
//     (0 for splines of several features);
//   any other code: the front end's callbacks of that user form.
// A multi-modal restraint of modality 0 has no mode: every measure is 0 and
// the restraint value is the feature value.
#pragma once

#include <cstdint>

#include "korvanel.h"

namespace violations_routines {

float vmin(const int32_t* header, int nheader, const float* feat, const float* p, int np, const energy_data& edat,
           int& ierr);
float vheavy(const int32_t* header, int nheader, const float* feat, const float* p, int np,
             const energy_data& edat, int& ierr);
float rvmin(const int32_t* header, int nheader, const float* feat, const float* p, int np,
            const energy_data& edat, int& ierr);
float rvheavy(const int32_t* header, int nheader, const float* feat, const float* p, int np,
              const energy_data& edat, int& ierr);
// The restraint values, one per feature, into out (out has room for maxresf
// values; the binormal writes two, the others one, a spline of several
// features maxresf zeros).
void rsrmin(const int32_t* header, int nheader, const float* feat, const float* p, int np,
            const energy_data& edat, float* out, int& ierr);
void rsrheavy(const int32_t* header, int nheader, const float* feat, const float* p, int np,
              const energy_data& edat, float* out, int& ierr);

// True when the magnitude of rvheavy is strictly greater than the threshold
// (false for a NaN), so that a restraint violated below its mean or bound
// counts as one violated above it. ierr as rvheavy leaves it; the callers
// test it.
bool violrsr(float threshold, const int32_t* header, int nheader, const float* feat, const float* p, int np,
             const energy_data& edat, int& ierr);

// The deviation of x from the mean of mode i (1-based) of a multiple
// Gaussian, in its standard deviations; ierr from the angular test.
float rvmin_multigauss_i(int i, const int32_t* header, const float* feat, const float* p, int& ierr);

// The lowest point x0 of a one-feature spline restraint sampled on its knots
// and around the best knot, the value there and the width s of the well.
void rsr_spline(const int32_t* header, const float* p, int np, const energy_data& edat, float& x0, float& e0,
                float& s, int& ierr);

}  // namespace violations_routines
