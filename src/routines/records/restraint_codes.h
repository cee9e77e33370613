// The codes that restraint headers and restraint files hold: the built-in
// restraint forms (header word 1) and the built-in features (word 3, and
// word 3k + 3 of feature k >= 2), each an enumeration under its codes with
// the row every member fills in. Every other code is a user form or a user
// feature, registered by the front end from 50 on (a code never registered
// is refused by the registries' routines).
//
// Code that depends on the form or the feature first sends the user codes
// their own way, then switches on the enumeration without a default branch,
// so that the compiler (-Werror=switch in our sources) names every switch a
// new member must join; the lists are in docs/ARCHITECTURE.md. The codes on
// disk never change.
#pragma once

#include <cstdint>

namespace restraint_codes {

// ---- restraint forms -------------------------------------------------------

enum class builtin_form : int32_t {
  lower_bound = 1,     // left harmonic: harmonic below the bound, 0 above
  upper_bound = 2,     // right harmonic: harmonic above the bound, 0 below
  harmonic = 3,        // one Gaussian: mean, standard deviation
  multi_gaussian = 4,  // modality n: n weights, n means, n standard deviations
  lennard_jones = 5,   // A, B of a switched Lennard-Jones pair
  coulomb = 6,         // the two charges of a switched Coulomb pair
  cosine = 7,          // modality = periodicity: phase, force constant
  factor = 8,          // the feature times a factor
  multi_binormal = 9,  // two dihedral features, modality n: 6n parameters
  spline = 10,         // cubic spline over one or more features
};

inline constexpr int first_user_form = 50;

// The code of a built-in form as a header and a file hold it.
constexpr int32_t code(builtin_form f) { return static_cast<int32_t>(f); }

// The row every built-in form fills in: the number of features its header
// carries (0: as many as word 7 says) and whether header word 2 counts
// modes (or the cosine's periodicity), so that a modality below 1 leaves
// the form without a mode.
struct form_traits {
  int features;
  bool modal;
};

constexpr form_traits traits(builtin_form f) {
  switch (f) {
    case builtin_form::lower_bound: return {1, false};
    case builtin_form::upper_bound: return {1, false};
    case builtin_form::harmonic: return {1, false};
    case builtin_form::multi_gaussian: return {1, true};
    case builtin_form::lennard_jones: return {1, false};
    case builtin_form::coulomb: return {1, false};
    case builtin_form::cosine: return {1, true};
    case builtin_form::factor: return {1, false};
    case builtin_form::multi_binormal: return {2, true};
    case builtin_form::spline: return {0, false};
  }
  return {1, false};
}

// Whether code names a built-in form (the switch lists them all, so a new
// member of builtin_form is one here as soon as it is one in the switch).
constexpr bool is_builtin_form(int32_t code) {
  switch (static_cast<builtin_form>(code)) {
    case builtin_form::lower_bound:
    case builtin_form::upper_bound:
    case builtin_form::harmonic:
    case builtin_form::multi_gaussian:
    case builtin_form::lennard_jones:
    case builtin_form::coulomb:
    case builtin_form::cosine:
    case builtin_form::factor:
    case builtin_form::multi_binormal:
    case builtin_form::spline:
      return true;
  }
  return false;
}

// ---- features ---------------------------------------------------------------

// The built-in features of restraints; values in angstrom or radians.
enum class builtin_feature : int32_t {
  distance = 1,               // atoms 1 and 2
  angle = 2,                  // the bond angle at atom 2, 0..pi
  dihedral = 3,               // atoms 1-4, -pi..pi (-999.0 when degenerate)
  binormal_dihedral = 4,      // computed as dihedral: the code of the binormal restraints' two dihedrals
  none = 5,                   // reserved, not evaluable (message 202)
  closest_pair_distance = 6,  // the shortest distance of the atom pairs (1,2), (3,4), ...
  accessibility = 7,          // the accessibility stored for atom 1
  contact_count = 8,          // atom 1's number of non-bonded pairs (the pair list's)
  x_coordinate = 9,
  y_coordinate = 10,
  z_coordinate = 11,
  dihedral_difference = 12,   // the dihedral of atoms 1-4 less that of atoms 5-8 (not wrapped)
};

// The largest code whose angularity the built-in features decide (a code up
// to it that no member names is not angular); from the next code on, the
// registered user feature answers (check_routines::isangle).
inline constexpr int last_reserved_feature = 15;

// The code of a built-in feature as a header and a file hold it.
constexpr int32_t code(builtin_feature f) { return static_cast<int32_t>(f); }

// The row every built-in feature fills in: the atoms it takes (exactly n
// for n > 0, at least -n for n < 0, 0: the evaluation refuses it itself),
// whether its differences are periodic (angular), the dihedrals its value is
// made of (damped near a straight bond angle) and whether it reads the
// non-bonded pair list.
struct feature_traits {
  int atoms;
  bool angular;
  int dihedrals;
  bool reads_pair_list;
};

constexpr feature_traits traits(builtin_feature f) {
  switch (f) {
    case builtin_feature::distance: return {2, false, 0, false};
    case builtin_feature::angle: return {3, true, 0, false};
    case builtin_feature::dihedral: return {4, true, 1, false};
    case builtin_feature::binormal_dihedral: return {4, true, 1, false};
    case builtin_feature::none: return {0, false, 0, false};
    case builtin_feature::closest_pair_distance: return {-2, false, 0, false};
    case builtin_feature::accessibility: return {-1, false, 0, false};
    case builtin_feature::contact_count: return {-1, false, 0, true};
    case builtin_feature::x_coordinate: return {1, false, 0, false};
    case builtin_feature::y_coordinate: return {1, false, 0, false};
    case builtin_feature::z_coordinate: return {1, false, 0, false};
    case builtin_feature::dihedral_difference: return {8, false, 2, false};
  }
  return {0, false, 0, false};
}

// Whether code names a built-in feature (as is_builtin_form for the forms).
constexpr bool is_builtin_feature(int32_t code) {
  switch (static_cast<builtin_feature>(code)) {
    case builtin_feature::distance:
    case builtin_feature::angle:
    case builtin_feature::dihedral:
    case builtin_feature::binormal_dihedral:
    case builtin_feature::none:
    case builtin_feature::closest_pair_distance:
    case builtin_feature::accessibility:
    case builtin_feature::contact_count:
    case builtin_feature::x_coordinate:
    case builtin_feature::y_coordinate:
    case builtin_feature::z_coordinate:
    case builtin_feature::dihedral_difference:
      return true;
  }
  return false;
}

}  // namespace restraint_codes
