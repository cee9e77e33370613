// The features of restraints (distances, angles, dihedrals, ...) computed
// from the coordinates of their atoms, their derivatives with respect to
// those coordinates, and the (periodic) differences of feature values.
//
// Feature codes (restraint_codes::builtin_feature): 1 distance (2 atoms), 2
// angle at atom 2 (3 atoms, 0..pi), 3 and 4 dihedral angle (4 atoms,
// -pi..pi; -999.0 when degenerate), 5 none (not evaluable: message 202), 6
// the shortest distance of the atom pairs (1,2), (3,4), ..., 7 the stored
// accessibility of atom 1, 8 the atom's count of non-bonded pairs, 9..11 its
// x, y or z coordinate, 12 the difference of the dihedrals of atoms 1-4 and
// 5-8 (not wrapped); any other code is a user feature (registered codes from
// 50 on). Codes 2, 3, 4 and the user features that say so are angular.
//
// A restraint's atom list holds its features' atoms end to end (header
// layout in restraint_routines.h). Coordinates x, y, z are the model's
// arrays of all atoms, real and pseudo, indexed by 1-based atom numbers
// (element i-1); feature values are radians or angstrom. Angles enter as
// they are: an undefined coordinate (-999.0) is not recognised.
#pragma once

#include <cmath>
#include <cstdint>

#include "routines/numerics/algebra_routines.h"
#include "routines/records/restraint_codes.h"

namespace memory_model {
struct model;
}

namespace features_routines {

// The number of atoms a feature code takes: exactly n (n > 0), at least -n
// (n < 0), or any number (0: the user features and the codes that the
// evaluation refuses itself).
int feature_atom_count(int code);

// The values of all features of one restraint into values(1..nfeat). ierr
// := 0; at the first feature that fails (code 5: message 202; an
// unregistered user code; a user callback's status) returns with ierr set,
// the values of the earlier features written.
// feature and featder for every restraint; the inline forms below take the
// one-distance restraints, by far the most frequent, without the general
// walk over the features (same results).
void feature_all(const float* x, const float* y, const float* z, int natm_mdl, memory_model::model& mdl,
                 const int* atoms, int natm, float* values, const int32_t* header, int nheader, int& ierr);

// The derivatives of each feature with respect to x, y, z of each of the
// restraint's atoms, into dx, dy, dz (indexed like the atom list), from the
// values computed for the same coordinates. Entries are written as each
// code's rule says (0 for a dihedral without a value, undefined_real, on
// which its restraint's energy does not depend); failures as for feature (a
// dihedral whose middle bond has |G|^2 < 1.0e-15: message 262).
void featder_all(const float* x, const float* y, const float* z, int natm_mdl, memory_model::model& mdl,
                 const int* atoms, int natm, const float* values, float* dx, float* dy, float* dz,
                 const int32_t* header, int nheader, int& ierr);

// Value routines of the built-in codes, each on the list from its feature's
// first atom on.
float distance(const float* x, const float* y, const float* z, int natm_mdl, const int* atoms, int n);
float distpair(const float* x, const float* y, const float* z, int natm_mdl, const int* atoms, int n);
float coordinate(const float* c, int natm_mdl, const int* atoms, int n);
float diffdih(const float* x, const float* y, const float* z, int natm_mdl, const int* atoms, int n);
int trevacc(const int* atoms, const int32_t* values);

// Derivative routines of the built-in codes; dx, dy, dz from the feature's
// first position on.
void ddistance(const float* x, const float* y, const float* z, int natm_mdl, const int* atoms, int n, float value,
               float* dx, float* dy, float* dz);
void dangle(const float* x, const float* y, const float* z, int natm_mdl, const int* atoms, int n, float value,
            float* dx, float* dy, float* dz);
// An angle whose arc cosine has rounded to 0 or pi (the sine of the value
// below this) while its atoms need not be on a line: the value's sine
// would divide its derivatives by nothing, so they are taken from the bond
// vectors u (atom 1 - atom 2) and v (atom 3 - atom 2) alone, in the layout
// of dangle (zero where the atoms are exactly on a line).
inline constexpr float kLinedUpAngleSin = 1.0e-6f;
void dangle_lined_up(const float* u, const float* v, float* dx, float* dy, float* dz);
void ddihedral(const float* x, const float* y, const float* z, int natm_mdl, const int* atoms, int n, float* dx,
               float* dy, float* dz, int& ierr);
void ddistpair(const float* x, const float* y, const float* z, int natm_mdl, const int* atoms, int n, float value,
               float* dx, float* dy, float* dz);
void dcoordinate(float& own, float& other1, float& other2);
void ddiffdih(const float* x, const float* y, const float* z, int natm_mdl, const int* atoms, int n, float* dx,
              float* dy, float* dz, int& ierr);

// A dihedral is singular where three of its atoms lie on a line: its
// derivatives grow as 1 / (r sin(theta)) as either bond angle theta goes to
// 0 or pi, so that near there the objective's gradient holds only within a
// distance far below the coordinates' precision. The energy of a restraint
// on dihedrals is therefore damped by s = s(theta1) s(theta2) for each of
// them, where s(theta) = 1 while sin^2(theta) >= kStraightAngleSin2 and
// falls smoothly (3 q^2 - 2 q^3 of q = sin^2 / kStraightAngleSin2) to 0 on a
// line; its gradient is that of the damped energy.
inline constexpr double kStraightAngleSin2 = 1.0e-6;  // sin^2 of about 0.057 degrees

// The damping s of the dihedral of atoms[0..3] (atom numbers), and its
// derivatives dx, dy, dz of each of the four atoms; false (s = 1, nothing
// written) where neither bond angle is near straight.
bool dihedral_damping(const float* x, const float* y, const float* z, const int* atoms, float& s, float* dx,
                      float* dy, float* dz);
// The damping of a restraint (header, nheader, its atoms): the product over
// its dihedral features (codes 3 and 4, and both dihedrals of code 12: the
// features' traits say how many), with its derivatives for each of the natm
// atom positions; false where no dihedral of it is damped (s = 1, nothing
// written).
bool restraint_damping(const float* x, const float* y, const float* z, const int32_t* header, int nheader,
                       const int* atoms, int natm, float& s, float* dx, float* dy, float* dz);

// ddihedral of the dihedral of atoms[0..3] whose value is v: 0 where it has
// none (v undefined_real, its normals too short), as the energy of a
// restraint on it does not depend on the coordinates there.
inline void ddihedral_of_value(const float* x, const float* y, const float* z, const int* atoms, float v, float* dx,
                               float* dy, float* dz, int& ierr) {
  ddihedral(x, y, z, 0, atoms, 4, dx, dy, dz, ierr);
  if (v == algebra_routines::undefined_real)
    for (int m = 0; m < 4; ++m) dx[m] = dy[m] = dz[m] = 0.0f;
}

// Derivatives of the dihedral of atoms 1..4 from its value phi (no guard
// against sin phi = 0), into the four positions of dx, dy, dz.
void dihana(const float* x, const float* y, const float* z, int natm_mdl, const int* atoms, float phi, float* dx,
            float* dy, float* dz);

// A value routine of the built-in codes' shape, and a difference of two
// values (as the periodic differences below).
using value_fn = float (*)(const float* x, const float* y, const float* z, int natm_mdl, const int* atoms, int n);
using diff_fn = float (*)(float a, float b);
// Central differences of f with step delta at each of the n atoms' three
// coordinates: derivative = diff(f(c + delta), f(c - delta)) / (2 delta);
// the coordinates are restored.
void numder(value_fn f, diff_fn diff, float delta, float* x, float* y, float* z, int natm_mdl, const int* atoms,
            int n, float* dx, float* dy, float* dz);

// d := x - x0, the periodic difference (-pi..pi) when the code is angular;
// ierr and d as the angular test leaves them (d unwritten on failure).
void deltaf(float x, float x0, int code, float& d, int& ierr);
// deltaf divided by sd.
void deltafn(float x, float x0, float sd, int code, float& d, int& ierr);
// The periodic differences of two pairs of angles.
void deltaf2(const float* x, const float* x0, float* d);
// The same, -999.0 for an undefined input, each divided by its sd.
void deltafn2(const float* x, const float* x0, const float* sd, float* d);

// The distance of atoms atoms[0] and atoms[1], and its derivatives at both
// from the value d (0 where d is below 1.0e-15): the one-distance restraints
// and the flat restraint tables evaluate distances only through these two.
inline float pair_distance(const float* x, const float* y, const float* z, const int* atoms) {
  int a = atoms[0] - 1, b = atoms[1] - 1;
  float dx = x[b] - x[a], dy = y[b] - y[a], dz = z[b] - z[a];
  return std::sqrt((dx * dx + dy * dy) + dz * dz);
}
inline void pair_distance_derivatives(const float* x, const float* y, const float* z, const int* atoms, float d,
                                      float* dx, float* dy, float* dz) {
  int a = atoms[0] - 1, b = atoms[1] - 1;
  float gx = 0.0f, gy = 0.0f, gz = 0.0f;
  if (std::fabs(d) >= 1.0e-15f) {
    gx = (x[a] - x[b]) / d;
    gy = (y[a] - y[b]) / d;
    gz = (z[a] - z[b]) / d;
  }
  dx[0] = gx, dy[0] = gy, dz[0] = gz;
  dx[1] = -gx, dy[1] = -gy, dz[1] = -gz;
}

inline void feature(const float* x, const float* y, const float* z, int natm_mdl, memory_model::model& mdl,
                    const int* atoms, int natm, float* values, const int32_t* header, int nheader, int& ierr) {
  if (header[6] == 1 && header[2] == code(restraint_codes::builtin_feature::distance)) {
    ierr = 0;
    values[0] = pair_distance(x, y, z, atoms);
    return;
  }
  feature_all(x, y, z, natm_mdl, mdl, atoms, natm, values, header, nheader, ierr);
}

inline void featder(const float* x, const float* y, const float* z, int natm_mdl, memory_model::model& mdl,
                    const int* atoms, int natm, const float* values, float* dx, float* dy, float* dz,
                    const int32_t* header, int nheader, int& ierr) {
  if (header[6] == 1 && header[2] == code(restraint_codes::builtin_feature::distance)) {
    ierr = 0;
    pair_distance_derivatives(x, y, z, atoms, values[0], dx, dy, dz);
    return;
  }
  featder_all(x, y, z, natm_mdl, mdl, atoms, natm, values, dx, dy, dz, header, nheader, ierr);
}

// Work storage of the restraint forms, shared by all of them (one form
// evaluation at a time; grow-only, so the per-restraint loop allocates
// nothing): the feature values of one restraint (at least n and maxresf
// reals) and the three derivative arrays of its natm atoms.
float* value_buffer(int n);
void deriv_buffers(int natm, float*& dx, float*& dy, float*& dz);

// The same storage for one form evaluation, on the stack for the usual
// sizes (up to 8 features, 16 atoms) and in the shared buffers beyond.
struct value_work {
  float local[8];
  float* v;
  explicit value_work(int n) : v(n <= 8 ? local : value_buffer(n)) {}
  value_work(const value_work&) = delete;
  value_work& operator=(const value_work&) = delete;
};
struct deriv_work {
  float local[48];
  float *dx, *dy, *dz;
  explicit deriv_work(int natm) {
    if (natm <= 16) {
      dx = local, dy = local + 16, dz = local + 32;
    } else {
      deriv_buffers(natm, dx, dy, dz);
    }
  }
  deriv_work(const deriv_work&) = delete;
  deriv_work& operator=(const deriv_work&) = delete;
};

// Adds f times each listed atom's feature derivatives to the gradient: for
// the x, then the y, then the z component, positions 1..natm in order (an
// atom listed twice receives both contributions).
inline void add_gradient(float f, const int* atoms, int natm, const float* dx, const float* dy, const float* dz,
                         float* dvx, float* dvy, float* dvz) {
  for (int i = 0; i < natm; ++i) dvx[atoms[i] - 1] += f * dx[i];
  for (int i = 0; i < natm; ++i) dvy[atoms[i] - 1] += f * dy[i];
  for (int i = 0; i < natm; ++i) dvz[atoms[i] - 1] += f * dz[i];
}

}  // namespace features_routines
