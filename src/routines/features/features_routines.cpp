/*
 * Computes the geometric features of a restraint and their derivatives by the atoms' coordinates.
 * feature_all walks the features named in the header and writes one value for each; featder_all
 * walks the same header and atom list with those values and writes the derivatives, one slot per
 * position in the atom list. Both must therefore see the same coordinates. restraint_damping
 * separately gives a factor that fades out dihedrals whose bond angles are nearly straight, with
 * its own derivatives. The small functions at the end give differences from a target value and
 * lend work buffers.
 */
#include "routines/features/features_routines.h"

#include <algorithm>
#include <cmath>

#include "exported/user_feature_registry.h"
#include "memory/memory_model.h"
#include "common/restr_common.h"
#include "memory/include/scratch.h"
#include "routines/numerics/algebra_routines.h"
#include "routines/records/check_routines.h"
#include "routines/records/restraint_codes.h"
#include "routines/residues/dihedral_routines.h"
#include "routines/features/feature_support_routines.h"
#include "common/io_routines.h"

namespace features_routines {

using algebra_routines::divide2;
using algebra_routines::divide3;
using restraint_codes::builtin_feature;
using restraint_codes::is_builtin_feature;

namespace {

// The code and atom count of feature k of a restraint with nf features.
inline void feature_of(const int32_t* header, int nheader, int k, int nf, int natm, int& code, int& n) {
  // The first feature's code sits apart from the others: k 1 reads header[2], k 2 reads header[8]
  // and k 3 reads header[11].
  code = k == 1 ? header[2] : header[3 * k + 2];
  // A single feature owns all atoms of the restraint; only with several must the header tell how
  // they are shared out.
  n = nf == 1 ? natm : check_routines::get_multi_restraint_natm(header, nheader, k, nf, natm);
}

inline float dist_of(const float* x, const float* y, const float* z, int a, int b) {
  return algebra_routines::dist1(x[a - 1], y[a - 1], z[a - 1], x[b - 1], y[b - 1], z[b - 1]);
}

// Position (1-based, pair start) of the closest pair: a later pair replaces
// the current one only when strictly closer.
inline int closest_pair(const float* x, const float* y, const float* z, const int* atoms, int n, float& dmin) {
  // Pair i takes the 0-based places 2i-2 and 2i-1 of the list. With 6 atoms and the second pair
  // closest the result is 3, and ddistpair then reads atoms[2] and atoms[3]. The first pair is
  // read unconditionally, so n must be at least 2.
  int best = 1;
  dmin = dist_of(x, y, z, atoms[0], atoms[1]);
  for (int i = 2; i <= n / 2; ++i) {
    float d = dist_of(x, y, z, atoms[2 * i - 2], atoms[2 * i - 1]);
    if (d < dmin) {
      dmin = d;
      best = 2 * i - 1;
    }
  }
  return best;
}

// Rule of the distance derivative at two positions of the derivative arrays.
inline void ddist_pair(const float* x, const float* y, const float* z, int a, int b, float d, float* dx, float* dy,
                       float* dz, int pa, int pb) {
  float gx = 0.0f, gy = 0.0f, gz = 0.0f;
  // Atoms that coincide have no direction between them, so the derivatives stay 0 instead of
  // dividing by a vanishing distance. d must be the distance at these same coordinates.
  if (std::fabs(d) >= algebra_routines::division_threshold) {
    gx = (x[a - 1] - x[b - 1]) / d;
    gy = (y[a - 1] - y[b - 1]) / d;
    gz = (z[a - 1] - z[b - 1]) / d;
  }
  dx[pa] = gx;
  dy[pa] = gy;
  dz[pa] = gz;
  // Moving both atoms together leaves the distance unchanged, so the two derivatives cancel.
  dx[pb] = -gx;
  dy[pb] = -gy;
  dz[pb] = -gz;
}

}  // namespace

float distance(const float* x, const float* y, const float* z, int /*natm_mdl*/, const int* atoms, int /*n*/) {
  return dist_of(x, y, z, atoms[0], atoms[1]);
}

float distpair(const float* x, const float* y, const float* z, int /*natm_mdl*/, const int* atoms, int n) {
  float dmin;
  closest_pair(x, y, z, atoms, n, dmin);
  return dmin;
}

float coordinate(const float* c, int /*natm_mdl*/, const int* atoms, int /*n*/) { return c[atoms[0] - 1]; }

float diffdih(const float* x, const float* y, const float* z, int /*natm_mdl*/, const int* atoms, int /*n*/) {
  // The difference is not wrapped: dihedrals of 3.0 and -3.0 give 6.0. atoms must hold eight
  // entries, four for each dihedral.
  return dihedral_routines::dihedral(x, y, z, 4, atoms, 4) - dihedral_routines::dihedral(x, y, z, 4, atoms + 4, 4);
}

int trevacc(const int* atoms, const int32_t* values) { return values[atoms[0] - 1]; }

// A code outside the built-in features gives 0, since their traits table knows nothing of it.
int feature_atom_count(int code) {
  return is_builtin_feature(code) ? traits(static_cast<builtin_feature>(code)).atoms : 0;
}

// The atoms of the features lie end to end in the list, so p moves on by each feature's count: a
// distance followed by an angle starts at 0 and 2, and the next feature at 5. The first error ends
// the walk and leaves the later values unwritten.
void feature_all(const float* x, const float* y, const float* z, int natm_mdl, memory_model::model& mdl,
                 const int* atoms, int natm, float* values, const int32_t* header, int nheader, int& ierr) {
  ierr = 0;
  int nf = header[6];
  int p = 0;  // 0-based position of the feature's first atom in the list
  for (int k = 1; k <= nf; ++k) {
    int code, n;
    feature_of(header, nheader, k, nf, natm, code, n);
    const int* a = atoms + p;
    float& v = values[k - 1];
    // This test must precede the switch: a user code has no enumerator, and its registered
    // function does the work.
    if (!is_builtin_feature(code)) {
      ierr = user_feature_eval(code, &mdl, a, n, v);
      if (ierr != 0) return;
      p += n;
      continue;
    }
    switch (static_cast<builtin_feature>(code)) {
      case builtin_feature::distance:
        v = dist_of(x, y, z, a[0], a[1]);
        break;
      case builtin_feature::angle:
        v = feature_support_routines::angle(x, y, z, natm_mdl, a, n);
        break;
      case builtin_feature::dihedral:
      case builtin_feature::binormal_dihedral:
        v = dihedral_routines::dihedral(x, y, z, natm_mdl, a, n);
        break;
      case builtin_feature::none:
        io_routines::wrtmsg(202, "feature");
        ierr = 1;
        break;
      case builtin_feature::closest_pair_distance:
        v = distpair(x, y, z, natm_mdl, a, n);
        break;
      case builtin_feature::accessibility:
        // Accessibility and the contact count are looked up per atom in the model, not computed
        // from x, y and z, so they are as current as the model's arrays.
        v = mdl.cd.atmacc.data()[a[0] - 1];
        break;
      case builtin_feature::contact_count:
        v = static_cast<float>(trevacc(a, mdl.natngh.data()));
        break;
      case builtin_feature::x_coordinate:
        v = coordinate(x, natm_mdl, a, n);
        break;
      case builtin_feature::y_coordinate:
        v = coordinate(y, natm_mdl, a, n);
        break;
      case builtin_feature::z_coordinate:
        v = coordinate(z, natm_mdl, a, n);
        break;
      case builtin_feature::dihedral_difference:
        v = diffdih(x, y, z, natm_mdl, a, n);
        break;
    }
    if (ierr != 0) return;
    p += n;
  }
}

void ddistance(const float* x, const float* y, const float* z, int /*natm_mdl*/, const int* atoms, int /*n*/,
               float value, float* dx, float* dy, float* dz) {
  ddist_pair(x, y, z, atoms[0], atoms[1], value, dx, dy, dz, 0, 1);
}

// Stands in for the usual formula when the bonds are almost in line. With u (1, 0, 0) and v (-1,
// 0.0001, 0) the perpendicular part of v along y and the cross product are both 0.0001, so atom 1
// gets -1 along y: a finite derivative, although the sine is tiny.
void dangle_lined_up(const float* u, const float* v, float* dx, float* dy, float* dz) {
  // The part of each bond perpendicular to the other; |u x v| is exact
  // where the cosine has rounded to +-1.
  const double uu = static_cast<double>(u[0]) * u[0] + static_cast<double>(u[1]) * u[1] +
                    static_cast<double>(u[2]) * u[2];
  const double vv = static_cast<double>(v[0]) * v[0] + static_cast<double>(v[1]) * v[1] +
                    static_cast<double>(v[2]) * v[2];
  const double uv = static_cast<double>(u[0]) * v[0] + static_cast<double>(u[1]) * v[1] +
                    static_cast<double>(u[2]) * v[2];
  const double cx = static_cast<double>(u[1]) * v[2] - static_cast<double>(u[2]) * v[1];
  const double cy = static_cast<double>(u[2]) * v[0] - static_cast<double>(u[0]) * v[2];
  const double cz = static_cast<double>(u[0]) * v[1] - static_cast<double>(u[1]) * v[0];
  const double cross = std::sqrt(cx * cx + cy * cy + cz * cz);
  float* d[3] = {dx, dy, dz};
  // For exactly collinear or coincident atoms no bending direction exists, so all derivatives are
  // 0. Written as negated comparisons, the tests also catch NaN.
  if (!(uu > 0.0) || !(vv > 0.0) || !(cross > 0.0)) {
    for (float* e : d) e[0] = e[1] = e[2] = 0.0f;
    return;
  }
  // |perpendicular of v| = |u x v| / |u|, and of u likewise: the angle's
  // derivative at atom 1 is -v_perp / (|v_perp| |u|) = -v_perp / |u x v|.
  for (int i = 0; i < 3; ++i) {
    const double vp = static_cast<double>(v[i]) - uv / uu * u[i], up = static_cast<double>(u[i]) - uv / vv * v[i];
    const double g1 = -vp / cross, g3 = -up / cross;
    d[i][0] = static_cast<float>(g1);
    d[i][2] = static_cast<float>(g3);
    d[i][1] = static_cast<float>(-g1 - g3);
  }
}

void dangle(const float* x, const float* y, const float* z, int /*natm_mdl*/, const int* atoms, int /*n*/,
            float value, float* dx, float* dy, float* dz) {
  int a = atoms[0] - 1, b = atoms[1] - 1, c = atoms[2] - 1;
  float u[3] = {x[a] - x[b], y[a] - y[b], z[a] - z[b]};
  float v[3] = {x[c] - x[b], y[c] - y[b], z[c] - z[b]};
  float l1 = divide3(algebra_routines::vsize2(u));
  float l2 = divide3(algebra_routines::vsize2(v));
  float cs = std::cos(value);
  // The float nearest to pi lies slightly above it and has a small negative sine; the absolute
  // value keeps that from flipping the derivatives.
  float sn = std::fabs(std::sin(value));
  // The formula below divides by the sine, and close to 0 or pi both its numerator and its
  // denominator vanish in float precision.
  if (sn < kLinedUpAngleSin) {
    dangle_lined_up(u, v, dx, dy, dz);
    return;
  }
  float d1 = divide3(sn * l1);
  float d2 = divide3(sn * l2);
  for (int i = 0; i < 3; ++i) {
    float eu = u[i] / l1, ev = v[i] / l2;
    // The derivative of the angle at an end atom is perpendicular to that atom's bond and shrinks
    // with its length. For a right angle with u (1, 0, 0) and v (0, 1, 0) it is (0, -1, 0): moving
    // atom 1 towards atom 3 closes the angle.
    float g1 = (cs * eu - ev) / d1;
    float g3 = (cs * ev - eu) / d2;
    float* d = i == 0 ? dx : (i == 1 ? dy : dz);
    d[0] = g1;
    d[2] = g3;
    // The middle atom takes the opposite of the other two, so that shifting all three together
    // changes nothing.
    d[1] = -g1 - g3;
  }
}

// The end atoms move the dihedral along the normals of their planes, a for atom 1 and b for atom
// 4; the two middle atoms then get mixtures of those results. When the middle bond is too short,
// ierr is 1 and only slots 0 and 3 have been written.
void ddihedral(const float* x, const float* y, const float* z, int /*natm_mdl*/, const int* atoms, int /*n*/,
               float* dx, float* dy, float* dz, int& ierr) {
  ierr = 0;
  int i1 = atoms[0] - 1, i2 = atoms[1] - 1, i3 = atoms[2] - 1, i4 = atoms[3] - 1;
  float f[3] = {x[i1] - x[i2], y[i1] - y[i2], z[i1] - z[i2]};
  float g[3] = {x[i3] - x[i2], y[i3] - y[i2], z[i3] - z[i2]};
  float h[3] = {x[i3] - x[i4], y[i3] - y[i4], z[i3] - z[i4]};
  float a[3], b[3];
  algebra_routines::vectr2(f, g, a);
  algebra_routines::vectr2(g, h, b);
  float g2 = algebra_routines::scalr2(g, g);
  float gl = std::sqrt(g2);
  float a2 = algebra_routines::scalr2(a, a);
  float b2 = algebra_routines::scalr2(b, b);
  float c1 = divide2(gl, a2);
  float c4 = divide2(-gl, b2);
  dx[0] = c1 * a[0];
  dy[0] = c1 * a[1];
  dz[0] = c1 * a[2];
  dx[3] = c4 * b[0];
  dy[3] = c4 * b[1];
  dz[3] = c4 * b[2];
  if (std::fabs(g2) < algebra_routines::division_threshold) {
    io_routines::wrtmsg(262, "ddihedral", {.I = {atoms[1], atoms[2]}, .R = {gl}});
    ierr = 1;
    return;
  }
  // t1 and t2 are projections onto the middle bond in units of its length. If both are 0, atom 2
  // gets just minus the derivative of atom 1 and atom 3 minus that of atom 4. For other values the
  // shares shift between them, but the four still add up to 0.
  float t1 = divide2(algebra_routines::scalr2(f, g), g2);
  float t2 = divide2(algebra_routines::scalr2(g, h), g2);
  float* d[3] = {dx, dy, dz};
  for (int i = 0; i < 3; ++i) {
    float g1 = d[i][0], g4 = d[i][3];
    d[i][1] = (t1 - 1.0f) * g1 - t2 * g4;
    d[i][2] = (t2 - 1.0f) * g4 - t1 * g1;
  }
}

void ddistpair(const float* x, const float* y, const float* z, int /*natm_mdl*/, const int* atoms, int n,
               float value, float* dx, float* dy, float* dz) {
  // Only the closest pair determines the value, so the slots of all other atoms must be 0.
  // closest_pair is the search distpair uses, which keeps value and derivative on the same pair
  // even in a tie.
  for (int i = 0; i < n; ++i) dx[i] = dy[i] = dz[i] = 0.0f;
  float dmin;
  int p = closest_pair(x, y, z, atoms, n, dmin);
  ddist_pair(x, y, z, atoms[p - 1], atoms[p], value, dx, dy, dz, p - 1, p);
}

// The caller picks the axis by argument order: the first reference gets 1, the other two 0. One
// atom is concerned, so each array has one slot written.
void dcoordinate(float& own, float& other1, float& other2) {
  own = 1.0f;
  other1 = 0.0f;
  other2 = 0.0f;
}

void ddiffdih(const float* x, const float* y, const float* z, int natm_mdl, const int* atoms, int n, float* dx,
              float* dy, float* dz, int& ierr) {
  ierr = 0;
  ddihedral(x, y, z, natm_mdl, atoms, n, dx, dy, dz, ierr);
  if (ierr != 0) return;
  ddihedral(x, y, z, natm_mdl, atoms + 4, n, dx + 4, dy + 4, dz + 4, ierr);
  if (ierr != 0) return;
  // The value is the first dihedral minus the second, hence the sign change for atoms 5 to 8.
  for (int i = 4; i < 8; ++i) {
    dx[i] = -dx[i];
    dy[i] = -dy[i];
    dz[i] = -dz[i];
  }
}

namespace {

// The factor of one bond angle (atoms p, q, r, 0-based, q at the vertex)
// and its derivatives dp, dq, dr (x, y, z each); false where the angle is
// not near straight (f = 1, nothing written).
bool straight_angle_factor(const float* x, const float* y, const float* z, int p, int q, int r, double& f,
                           double (&d)[3][3]) {
  const double u[3] = {static_cast<double>(x[p]) - x[q], static_cast<double>(y[p]) - y[q],
                       static_cast<double>(z[p]) - z[q]};
  const double v[3] = {static_cast<double>(x[r]) - x[q], static_cast<double>(y[r]) - y[q],
                       static_cast<double>(z[r]) - z[q]};
  const double uu = u[0] * u[0] + u[1] * u[1] + u[2] * u[2], vv = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  const double uv = u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
  f = 1.0;
  // sin^2 = 1 - cos^2 = (uu vv - uv^2) / (uu vv); atoms together are left
  // to the dihedral's own guards.
  const double uuvv = uu * vv, sin2uuvv = uuvv - uv * uv;
  // The limit is on the squared sine, so angles near 0 and near pi are both caught. The comparison
  // is multiplied out to avoid dividing before uuvv is known to be positive.
  if (!(uuvv > 0.0) || !(sin2uuvv < kStraightAngleSin2 * uuvv)) return false;
  const double co = uv / std::sqrt(uuvv);
  // q2 runs from 0 at a straight angle to 1 at the limit; rounding could make it slightly
  // negative, hence the max. The factor rises smoothly with it: 0.1 gives 0.028, 0.5 gives 0.5 and
  // 1 gives 1, with zero slope at both ends, so damping sets in without a jump.
  const double q2 = std::max(sin2uuvv / uuvv, 0.0) / kStraightAngleSin2;
  f = q2 * q2 * (3.0 - 2.0 * q2);
  // d f / d cos(theta), then the derivatives of the cosine.
  const double dfc = 6.0 * q2 * (1.0 - q2) / kStraightAngleSin2 * (-2.0 * co);
  const double lu = std::sqrt(uu), lv = std::sqrt(vv);
  for (int k = 0; k < 3; ++k) {
    const double gp = (v[k] / lv - co * u[k] / lu) / lu, gr = (u[k] / lu - co * v[k] / lv) / lv;
    d[0][k] = dfc * gp;
    d[2][k] = dfc * gr;
    d[1][k] = -dfc * (gp + gr);
  }
  return true;
}

}  // namespace

// The factor is the product of those of the two bond angles, atoms 1-2-3 and 2-3-4. If neither is
// near straight the result is false, s is 1 and the derivative arrays are left unwritten, so a
// caller must not read them.
bool dihedral_damping(const float* x, const float* y, const float* z, const int* atoms, float& s, float* dx,
                      float* dy, float* dz) {
  s = 1.0f;
  const int i[4] = {atoms[0] - 1, atoms[1] - 1, atoms[2] - 1, atoms[3] - 1};
  double f[2], d[2][3][3];
  const bool first = straight_angle_factor(x, y, z, i[0], i[1], i[2], f[0], d[0]);
  const bool second = straight_angle_factor(x, y, z, i[1], i[2], i[3], f[1], d[1]);
  if (!first && !second) return false;
  double g[4][3] = {};
  for (int t = 0; t < 2; ++t) {
    // An angle that is not near straight has written no derivatives; its entries in d must not be
    // read.
    if (!(t == 0 ? first : second)) continue;
    // Product rule: each angle's derivatives are scaled by the other angle's factor. The shift by
    // t puts the second angle on atoms 2 to 4, so atoms 2 and 3 collect from both.
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) g[t + j][k] += f[1 - t] * d[t][j][k];
  }
  s = static_cast<float>(f[0] * f[1]);
  for (int m = 0; m < 4; ++m) {
    dx[m] = static_cast<float>(g[m][0]);
    dy[m] = static_cast<float>(g[m][1]);
    dz[m] = static_cast<float>(g[m][2]);
  }
  return true;
}

// Multiplies the factors of all dihedrals it collects, first gathering each one's factor and
// derivatives, then combining them. Returns false, with s 1 and dx, dy, dz untouched, when no
// dihedral is damped.
bool restraint_damping(const float* x, const float* y, const float* z, const int32_t* header, int nheader,
                       const int* atoms, int natm, float& s, float* dx, float* dy, float* dz) {
  s = 1.0f;
  const int nf = header[6];
  // The dihedrals: their first atom positions and their factors.
  constexpr int kMost = 8;
  int first[kMost];
  float f[kMost], d[kMost][3][4];
  int n = 0, damped = 0;
  for (int k = 1, p = 0; k <= nf; ++k) {
    int code, na;
    feature_of(header, nheader, k, nf, natm, code, na);
    // The feature's dihedrals lie end to end in its atoms; a difference of
    // dihedrals on other than its 8 atoms has none to damp.
    int fours = is_builtin_feature(code) ? traits(static_cast<builtin_feature>(code)).dihedrals : 0;
    // A dihedral difference counts two dihedrals and so needs exactly 8 atoms.
    if (fours > 1 && na != 4 * fours) fours = 0;
    for (int q = 0; q < fours && n < kMost; ++q, ++n) {
      first[n] = p + 4 * q;
      if (dihedral_damping(x, y, z, atoms + first[n], f[n], d[n][0], d[n][1], d[n][2])) {
        ++damped;
      } else {
        // dihedral_damping left these entries unset, and the products below read every collected
        // dihedral, so it must act as a constant 1.
        f[n] = 1.0f;
        for (auto& c : d[n])
          for (float& e : c) e = 0.0f;
      }
    }
    p += na;
  }
  if (damped == 0) return false;
  for (int i = 0; i < natm; ++i) dx[i] = dy[i] = dz[i] = 0.0f;
  for (int j = 0; j < n; ++j) {
    // The product of the other factors is built anew rather than by dividing s by f[j], because
    // f[j] can be 0 for a straight bond angle.
    float others = 1.0f;
    for (int k = 0; k < n; ++k)
      if (k != j) others *= f[k];
    for (int m = 0; m < 4; ++m) {
      dx[first[j] + m] += others * d[j][0][m];
      dy[first[j] + m] += others * d[j][1][m];
      dz[first[j] + m] += others * d[j][2][m];
    }
    s *= f[j];
  }
  return true;
}

// values must come from feature_all at the same coordinates, since the derivative formulas use
// them instead of computing the features again. A nonzero ierr ends the walk and leaves the slots
// of later features unwritten.
void featder_all(const float* x, const float* y, const float* z, int natm_mdl, memory_model::model& mdl,
                 const int* atoms, int natm, const float* values, float* dx, float* dy, float* dz,
                 const int32_t* header, int nheader, int& ierr) {
  ierr = 0;
  int nf = header[6];
  int p = 0;
  for (int k = 1; k <= nf; ++k) {
    int code, n;
    feature_of(header, nheader, k, nf, natm, code, n);
    const int* a = atoms + p;
    float *gx = dx + p, *gy = dy + p, *gz = dz + p;
    float v = values[k - 1];
    if (!is_builtin_feature(code)) {
      ierr = user_feature_deriv(code, &mdl, a, n, v, gx, gy, gz);
      if (ierr != 0) return;
      p += n;
      continue;
    }
    switch (static_cast<builtin_feature>(code)) {
      case builtin_feature::distance:
        ddistance(x, y, z, natm_mdl, a, n, v, gx, gy, gz);
        break;
      case builtin_feature::angle:
        dangle(x, y, z, natm_mdl, a, n, v, gx, gy, gz);
        break;
      case builtin_feature::dihedral:
      case builtin_feature::binormal_dihedral:
        ddihedral_of_value(x, y, z, a, v, gx, gy, gz, ierr);
        break;
      case builtin_feature::none:
        io_routines::wrtmsg(202, "featder");
        ierr = 1;
        break;
      case builtin_feature::closest_pair_distance:
        ddistpair(x, y, z, natm_mdl, a, n, v, gx, gy, gz);
        break;
      case builtin_feature::accessibility:
      case builtin_feature::contact_count:
        // These values do not follow from x, y and z here, so they exert no pull on the atoms.
        for (int i = 0; i < n; ++i) gx[i] = gy[i] = gz[i] = 0.0f;
        break;
      case builtin_feature::x_coordinate:
        dcoordinate(gx[0], gy[0], gz[0]);
        break;
      case builtin_feature::y_coordinate:
        dcoordinate(gy[0], gx[0], gz[0]);
        break;
      case builtin_feature::z_coordinate:
        dcoordinate(gz[0], gx[0], gy[0]);
        break;
      case builtin_feature::dihedral_difference:
        // A dihedral that cannot be computed is -999.0, but within a difference that marker is no
        // longer recognizable. Each half is therefore computed again, and only the four slots of
        // an undefined one are cleared.
        ddiffdih(x, y, z, natm_mdl, a, n, gx, gy, gz, ierr);
        // The value is a difference: each dihedral's own tells.
        for (int h = 0; h < 8; h += 4)
          if (dihedral_routines::dihedral(x, y, z, natm_mdl, a + h, 4) == algebra_routines::undefined_real)
            for (int m = h; m < h + 4; ++m) gx[m] = gy[m] = gz[m] = 0.0f;
        break;
    }
    if (ierr != 0) return;
    p += n;
  }
}

// Gets the derivatives of the dihedral by way of its cosine, from the normals A and B of the two
// planes. phi must be the dihedral of these same atoms, and the formula holds only where its sine
// is not 0.
void dihana(const float* x, const float* y, const float* z, int /*natm_mdl*/, const int* atoms, float phi,
            float* dx, float* dy, float* dz) {
  using algebra_routines::vectr2;
  float r[4][3];
  for (int i = 0; i < 4; ++i) {
    int a = atoms[i] - 1;
    r[i][0] = x[a];
    r[i][1] = y[a];
    r[i][2] = z[a];
  }
  float e12[3], e32[3], e34[3], e13[3], e24[3];
  for (int i = 0; i < 3; ++i) {
    e12[i] = r[0][i] - r[1][i];
    e32[i] = r[2][i] - r[1][i];
    e34[i] = r[2][i] - r[3][i];
    e13[i] = r[0][i] - r[2][i];
    e24[i] = r[1][i] - r[3][i];
  }
  float A[3], B[3];
  vectr2(e12, e32, A);
  vectr2(e32, e34, B);
  float la = algebra_routines::vsize2(A), lb = algebra_routines::vsize2(B);
  float c = std::cos(phi);
  float P[3], Q[3];
  for (int i = 0; i < 3; ++i) {
    float ai = A[i] / la, bi = B[i] / lb;
    // P and Q are the derivatives of the cosine by A and by B; each is perpendicular to its own
    // normal, as stretching a normal does not change the angle.
    P[i] = (bi - c * ai) / la;
    Q[i] = (ai - c * bi) / lb;
  }
  // Turns derivatives of the cosine into derivatives of the angle, since d cos(phi) = -sin(phi) d
  // phi.
  float s = -1.0f / std::sin(phi);
  float t1[3], t2[3], g[4][3];
  vectr2(e32, P, t1);
  for (int i = 0; i < 3; ++i) g[0][i] = s * t1[i];
  vectr2(e13, P, t1);
  vectr2(e34, Q, t2);
  // Atoms 2 and 3 belong to both planes and so get a term from each; atoms 1 and 4 touch only one.
  for (int i = 0; i < 3; ++i) g[1][i] = s * (t1[i] - t2[i]);
  vectr2(e24, Q, t1);
  vectr2(e12, P, t2);
  for (int i = 0; i < 3; ++i) g[2][i] = s * (t1[i] - t2[i]);
  vectr2(e32, Q, t1);
  for (int i = 0; i < 3; ++i) g[3][i] = s * t1[i];
  for (int k = 0; k < 4; ++k) {
    dx[k] = g[k][0];
    dy[k] = g[k][1];
    dz[k] = g[k][2];
  }
}

// Central differences: every coordinate of every listed atom is moved down and up by delta in the
// caller's own arrays and then moved back, up to rounding. That costs 6 n calls of f, and x, y and
// z must not be in use elsewhere meanwhile.
void numder(value_fn f, diff_fn diff, float delta, float* x, float* y, float* z, int natm_mdl, const int* atoms,
            int n, float* dx, float* dy, float* dz) {
  float* c[3] = {x, y, z};
  float* d[3] = {dx, dy, dz};
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < 3; ++k) {
      float& v = c[k][atoms[i] - 1];
      v -= delta;
      float f1 = f(x, y, z, natm_mdl, atoms, n);
      v += 2.0f * delta;
      float f2 = f(x, y, z, natm_mdl, atoms, n);
      v -= delta;
      // For a square at 3 with delta 0.1 this gives (9.61 - 8.41) / 0.2 = 6. The subtraction is
      // left to diff so that a periodic feature can be handled across its seam.
      d[k][i] = diff(f2, f1) / (2.0f * delta);
    }
  }
}

// The buffer is static and shared by all callers, so a pointer from an earlier call should not be
// relied on after the next one.
float* value_buffer(int n) {
  static kor::scratch<float> buf;
  return buf.get(std::max(n, restr_common.maxresf));
}

// One shared block is cut into three runs of natm values, so the three pointers stay valid or
// expire together. For natm 0 it still asks for 3 values, and the pointers coincide.
void deriv_buffers(int natm, float*& dx, float*& dy, float*& dz) {
  static kor::scratch<float> buf;
  dx = buf.get(3 * static_cast<size_t>(natm > 0 ? natm : 1));
  dy = dx + natm;
  dz = dy + natm;
}

// Angles need a periodic difference: 3.1 and -3.1 differ by 6.2 when subtracted but lie only about
// 0.083 apart on the circle. The feature code decides which rule applies; when isangle fails, d is
// left unset.
void deltaf(float x, float x0, int code, float& d, int& ierr) {
  bool angular = check_routines::isangle(code, ierr);
  if (ierr != 0) return;
  d = angular ? algebra_routines::diffrad2(x, x0) : x - x0;
}

// The deviation in units of sd, which must not be 0; on an error d is not scaled.
void deltafn(float x, float x0, float sd, int code, float& d, int& ierr) {
  deltaf(x, x0, code, d, ierr);
  if (ierr == 0) d = d / sd;
}

// Takes no feature code: both components are treated as angles.
void deltaf2(const float* x, const float* x0, float* d) {
  d[0] = algebra_routines::diffrad2(x[0], x0[0]);
  d[1] = algebra_routines::diffrad2(x[1], x0[1]);
}

void deltafn2(const float* x, const float* x0, const float* sd, float* d) {
  d[0] = algebra_routines::diffrad(x[0], x0[0]) / sd[0];
  d[1] = algebra_routines::diffrad(x[1], x0[1]) / sd[1];
}

}  // namespace features_routines
