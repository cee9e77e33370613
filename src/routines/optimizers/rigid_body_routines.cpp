/*
 * Moves groups of atoms as stiff pieces, kept in a linked list whose nodes hold a centre, an
 * orientation and fixed atom offsets in body axes. Model coordinates are rebuilt from these, so
 * the distances inside a body stay constant up to rounding. Selection decides which bodies later
 * loops visit. Minimization exchanges six numbers per selected body with a state vector and reads
 * the first three orientation numbers as scaled angles, whereas dynamics reads all four as a
 * quaternion. Dynamics needs the set-up first, then the principal frame, then velocities; after
 * that each step computes forces before it moves the body.
 */
#include "routines/optimizers/rigid_body_routines.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "exported/assert_routines.h"
#include "exported/format_routines.h"
#include "memory/include/scratch.h"
#include "memory/memory_array.h"
#include "memory/memory_rigid_body.h"
#include "routines/numerics/algebra_routines.h"
#include "routines/text/cio_routines.h"
#include "common/io_routines.h"
#include "routines/numerics/quaternion_routines.h"
#include "routines/text/token_routines.h"

namespace rigid_body_routines {

// Keeps the scale positive and at least 1e-10, so that its inverse stays finite for a zero input:
// -2 gives scale 2 and inverse 0.5, while 0 gives 1e-10 and about 1e10. The two fields must change
// together, so set the scale through this function.
void rigid_body_set_scale(rigid_body& body, float s) {
  body.scale = std::max(std::fabs(s), 1.0e-10f);
  body.invscale = 1.0f / body.scale;
}

// Parses the scale factor and then atom numbers until the token position turns negative. The list
// is changed only after the whole line has been accepted, so a failed read leaves it as it was.
// Atom numbers are not range-checked here; select_rigid_bodies does that against the model.
void read_rigid_body(const GString* line, rigid_body*& first, int& ierr) {
  ierr = 0;
  auto* body = new rigid_body;
  // Position 2 skips the two-character "B " tag that write_rigid_body puts in front.
  int pos = line->len > 2 ? 2 : -1;
  const float scale = token_routines::dstr_token_float(line, pos, ierr);
  int capacity = 0;
  while (ierr == 0 && pos >= 0) {
    const int a = token_routines::dstr_token_int(line, pos, ierr);
    if (ierr != 0) break;
    body->natmbody += 1;
    if (body->natmbody > capacity) {
      // Room grows by doubling from 16: the 17th atom raises it to 32 and the 33rd to 64. The
      // array is resized while it already holds atoms, so the earlier entries have to survive the
      // call.
      capacity = std::max({body->natmbody, 2 * capacity, 16});
      memory_array::alloc1int(body->indatm, 1, capacity, true, "read_rigid_body", "indatm");
    }
    body->indatm(body->natmbody) = a;
  }
  if (ierr == 0 && body->natmbody == 0) {
    io_routines::wrtmsg(694, "read_rigid_body");
    ierr = 1;
  }
  if (ierr != 0) {
    memory_rigid_body::rigid_body* doomed = body;
    memory_rigid_body::dealloc_rigid_body(doomed);
    return;
  }
  rigid_body_set_scale(*body, scale);
  // Records the allocated room, which can exceed natmbody; bodypos gets the same number of
  // columns, so the two arrays stay matched.
  body->ibodyopt = capacity;
  memory_array::alloc2real(body->bodypos, 1, 3, 1, capacity, true, "read_rigid_body", "bodypos");
  // The new body goes to the head, so a series of reads leaves the list in reverse order of the
  // lines. Both links are kept, and the old head must point back to the new one.
  body->next = first;
  if (first) first->prev = body;
  body->prev = nullptr;
  first = body;
}

// Adds an empty body at the tail, unlike the reader, which adds at the head. It has scale 1 and
// neither atoms nor position storage yet; the caller must supply both before setup_rigid_body can
// fill the offsets.
rigid_body* append_rigid_body(rigid_body*& first) {
  auto* body = new rigid_body;
  rigid_body_set_scale(*body, 1.0f);
  if (!first) {
    first = body;
    return body;
  }
  rigid_body* last = first;
  while (last->next) last = last->next;
  last->next = body;
  body->prev = last;
  return body;
}

void write_rigid_body(kor_file* fh, const rigid_body& body) {
  std::string s = "B ";
  // A scale factor that "%12.5f" would not give back exactly is written in
  // its shortest exact form.
  if (format_routines::fixed_reads_back(body.scale, 5)) format_routines::append_fixed(s, body.scale, 12, 5);
  else format_routines::append_exact(s, body.scale, 12);
  s.push_back(' ');
  for (int k = 1; k <= body.natmbody; ++k) {
    format_routines::append_int(s, body.indatm(k), 6);
    s.push_back(' ');
  }
  s.push_back('\n');
  cio_routines::cwritetext(fh, s);
}

// ---- Selection and set-up --------------------------------------------------------------

void select_rigid_bodies(const int* sel, int nsel, int natm, int natmall, rigid_body* first, int32_t* inds,
                         int& nfree, int& nrigid, int& ierr) {
  static kor::scratch<int8_t> mark_store;
  nfree = 0;
  nrigid = 0;
  ierr = 0;
  // A mark is 0 for an unselected atom, 1 for a selected atom not claimed by a body and 2 for one
  // claimed. With atoms 1, 2, 3 and 5 of five selected and a body of 2 and 3, the marks end as 1 2
  // 2 0 1, giving free atoms 1 and 5 and one rigid body. The store is static, so two calls must
  // not run at the same time.
  int8_t* mark = mark_store.get(natmall);
  std::fill(mark, mark + std::max(natmall, 0), int8_t{0});
  for (int i = 0; i < nsel; ++i) {
    KOR_ASSERT(sel[i] >= 1 && sel[i] <= natmall);
    // An atom listed twice in the selection does no harm, since the mark is set to the same value
    // again.
    mark[sel[i] - 1] = 1;
  }
  for (rigid_body* b = first; b; b = b->next) {
    // One selected atom is enough to select the whole body. The flag is renewed as the loop
    // reaches each body, so after an error return the bodies further down keep their earlier flags
    // and the counts are not usable.
    b->selected = false;
    for (int k = 1; k <= b->natmbody; ++k) {
      const int a = b->indatm(k);
      if (a < 1 || a > natm) {
        io_routines::wrtmsg(693, "select_rigid_bodies", {.I = {a, natm}});
        ierr = 1;
        return;
      }
      if (mark[a - 1] == 1) {
        b->selected = true;
        mark[a - 1] = 2;
      } else if (mark[a - 1] > 1) {
        // A mark of 2 met again means that the atom occurs in two bodies or twice in one. Moving
        // it by two poses would have no single answer, so the selection ends with an error.
        io_routines::wrtmsg(690, "select_rigid_bodies", {.I = {a}});
        ierr = 1;
        return;
      }
    }
    if (b->selected) {
      // Runs after the whole body has been marked; any earlier and its own later atoms would still
      // carry 1 and be reported.
      check_selected_rigid_body(*b, natmall, mark);
      nrigid += 1;
    }
  }
  // What still carries 1 is selected but belongs to no body. The list comes out in ascending
  // order, and selected atoms beyond natm are left out of it.
  for (int a = 1; a <= natm; ++a)
    if (mark[a - 1] == 1) inds[nfree++] = a;
}

// Reports the first atom of a selected body that the selection itself does not contain. This is a
// message without an error code: the body stays selected and that atom moves with it.
void check_selected_rigid_body(const rigid_body& body, int /*natmall*/, const int8_t* mark) {
  for (int k = 1; k <= body.natmbody; ++k) {
    const int a = body.indatm(k);
    if (mark[a - 1] != 2) {
      io_routines::wrtmsg(698, "check_selected_rigid_body", {.I = {a}});
      return;
    }
  }
}

namespace {

// The moments of inertia about the body's axes from its atom positions; the
// body at rest (no velocity, no change of orientation).
void inertia_at_rest(rigid_body& body) {
  // These are the diagonal terms of the inertia tensor alone. They describe the rotation fully
  // only when the body axes are principal axes, which is why rigid_body_principal_frame calls this
  // again after turning the offsets.
  body.inertia[0] = body.inertia[1] = body.inertia[2] = 0.0f;
  for (int k = 1; k <= body.natmbody; ++k) {
    const float b1 = body.bodypos(1, k), b2 = body.bodypos(2, k), b3 = body.bodypos(3, k);
    body.inertia[0] += (b2 * b2 + b3 * b3) * kAtomMass;
    body.inertia[1] += (b1 * b1 + b3 * b3) * kAtomMass;
    body.inertia[2] += (b1 * b1 + b2 * b2) * kAtomMass;
  }
  for (float& v : body.vel) v = 0.0f;
  for (float& v : body.dquat) v = 0.0f;
}

}  // namespace

// Takes the present coordinates as the reference shape: the offsets are measured from the mean
// position along the model's axes. Storage for bodypos must already exist. Mass and inertia use
// the same kAtomMass for each atom, whatever its element.
void setup_rigid_body(rigid_body& body, const float* x, const float* y, const float* z, int natmall) {
  const int na = body.natmbody;
  const int32_t* atoms = na > 0 ? body.indatm.data() : nullptr;
  algebra_routines::aver4(x, y, z, natmall, atoms, na, body.centre[0], body.centre[1], body.centre[2]);
  for (int k = 1; k <= na; ++k) {
    const int a = body.indatm(k);
    body.bodypos(1, k) = x[a - 1] - body.centre[0];
    body.bodypos(2, k) = y[a - 1] - body.centre[1];
    body.bodypos(3, k) = z[a - 1] - body.centre[2];
  }
  // The values 0 0 0 1 mean no turn in both readings of this array, as a unit quaternion and as
  // three zero angles.
  body.quat[0] = body.quat[1] = body.quat[2] = 0.0f;
  body.quat[3] = 1.0f;
  body.mass = static_cast<float>(na) * kAtomMass;
  inertia_at_rest(body);
}

// ---- Poses ------------------------------------------------------------------------------

void rigid_body_rotmat(const float angles[3], float r[9]) {
  const float c1 = std::cos(angles[0]), s1 = std::sin(angles[0]);
  const float c2 = std::cos(angles[1]), s2 = std::sin(angles[1]);
  const float c3 = std::cos(angles[2]), s3 = std::sin(angles[2]);
  // Column 1.
  r[0] = c1 * c2;
  r[1] = -s1 * c2;
  r[2] = -s2;
  // Column 2.
  r[3] = s1 * c3 - c1 * s2 * s3;
  r[4] = c1 * c3 + s1 * s2 * s3;
  r[5] = -c2 * s3;
  // Column 3.
  r[6] = s1 * s3 + c1 * s2 * c3;
  r[7] = c1 * s3 - s1 * s2 * c3;
  r[8] = c2 * c3;
}

// Places the atoms from centre and offsets with the orientation read as a quaternion, so it must
// not follow a state-vector move, which leaves scaled angles there. The shift arguments go
// together: when shift_sum is given, max_shift is dereferenced too. Both are accumulated, never
// reset here.
void rigid_body_set_pos(const rigid_body& body, float* x, float* y, float* z, int n, float* shift_sum,
                        float* max_shift) {
  float p[9];
  quaternion_routines::quat_to_invrotmatrix(body.quat, p);
  for (int k = 1; k <= body.natmbody; ++k) {
    const int a = body.indatm(k);
    KOR_ASSERT(a >= 1 && a <= n);
    const float b1 = body.bodypos(1, k), b2 = body.bodypos(2, k), b3 = body.bodypos(3, k);
    float q[3];
    for (int i = 0; i < 3; ++i) q[i] = ((body.centre[i] + p[i] * b1) + p[i + 3] * b2) + p[i + 6] * b3;
    if (shift_sum) {
      // The distance has to be taken before the old coordinates are overwritten below.
      const float d = algebra_routines::dist1(x[a - 1], y[a - 1], z[a - 1], q[0], q[1], q[2]);
      if (d > *max_shift) *max_shift = d;
      *shift_sum += d;
    }
    x[a - 1] = q[0];
    y[a - 1] = q[1];
    z[a - 1] = q[2];
  }
}

void rigid_bodies_copyxyz(const rigid_body* first, const float* x1, const float* y1, const float* z1, float* x2,
                          float* y2, float* z2, int n) {
  for (const rigid_body* b = first; b; b = b->next) {
    if (!b->selected) continue;
    for (int k = 1; k <= b->natmbody; ++k) {
      const int a = b->indatm(k);
      KOR_ASSERT(a >= 1 && a <= n);
      x2[a - 1] = x1[a - 1];
      y2[a - 1] = y1[a - 1];
      z2[a - 1] = z1[a - 1];
    }
  }
}

// ---- The rigid-body block of a state vector ---------------------------------------------

namespace {
// Position i of the body's atom m from the rotation and the centre.
inline float place(const float r[9], int i, float p1, float p2, float p3, const float c[3]) {
  // The matrix is column-major, so row i is found at i, i + 3 and i + 6.
  return ((r[i] * p1 + r[i + 3] * p2) + r[i + 6] * p3) + c[i];
}
}  // namespace

// Writes six variables per selected body, the centre and then three angle variables, starting at
// the 0-based offset k0. With k0 = 30 the second selected body fills 36 to 41. Unselected bodies
// take no room, so the list order and the selection must stay unchanged between this call and the
// other routines that walk the block.
void rigid_bodies_pos_to_state(rigid_body* first, float* state, int k0, int nvar) {
  int k = k0;
  for (rigid_body* b = first; b; b = b->next) {
    if (!b->selected) continue;
    KOR_ASSERT(k + 6 <= nvar);
    for (int i = 0; i < 3; ++i) state[k + i] = b->centre[i];
    for (int i = 0; i < 3; ++i) state[k + 3 + i] = b->quat[i];
    k += 6;
  }
}

// Stores the state in each selected body and rebuilds its atoms from it. The angles equal the
// stored variable times the scale: with scale 0.1 a value of 5 is a turn of 0.5 radian. The fourth
// orientation number is left untouched.
void rigid_bodies_state_to_pos(rigid_body* first, const float* state, int k0, int nvar, float* x, float* y, float* z,
                               int n) {
  int k = k0;
  for (rigid_body* b = first; b; b = b->next) {
    if (!b->selected) continue;
    KOR_ASSERT(k + 6 <= nvar);
    for (int i = 0; i < 3; ++i) b->centre[i] = state[k + i];
    for (int i = 0; i < 3; ++i) b->quat[i] = state[k + 3 + i];
    k += 6;
    float r[9];
    const float angles[3] = {b->quat[0] * b->scale, b->quat[1] * b->scale, b->quat[2] * b->scale};
    rigid_body_rotmat(angles, r);
    for (int m = 1; m <= b->natmbody; ++m) {
      const int a = b->indatm(m);
      KOR_ASSERT(a >= 1 && a <= n);
      const float p1 = b->bodypos(1, m), p2 = b->bodypos(2, m), p3 = b->bodypos(3, m);
      x[a - 1] = place(r, 0, p1, p2, p3, b->centre);
      y[a - 1] = place(r, 1, p1, p2, p3, b->centre);
      z[a - 1] = place(r, 2, p1, p2, p3, b->centre);
    }
  }
}

// Applies the chain rule to the atomic gradient: the centre gets the sum of the atom gradients,
// and each angle gets the sum of gradient times derivative of the atom position. The angles come
// from the body, not from an argument, so rigid_bodies_state_to_pos must have run for the same
// state. The block in grad is overwritten, not added to.
void rigid_bodies_grad_to_state(rigid_body* first, float* grad, int k0, int nvar, const float* dx, const float* dy,
                                const float* dz, int n) {
  int k = k0;
  for (rigid_body* b = first; b; b = b->next) {
    if (!b->selected) continue;
    KOR_ASSERT(k + 6 <= nvar);
    const float a = b->quat[0] * b->scale, bb = b->quat[1] * b->scale, c = b->quat[2] * b->scale;
    const float c1 = std::cos(a), s1 = std::sin(a);
    const float c2 = std::cos(bb), s2 = std::sin(bb);
    const float c3 = std::cos(c), s3 = std::sin(c);
    float g[3] = {0.0f, 0.0f, 0.0f};
    for (int m = 1; m <= b->natmbody; ++m) {
      const int a = b->indatm(m);
      KOR_ASSERT(a >= 1 && a <= n);
      g[0] += dx[a - 1];
      g[1] += dy[a - 1];
      g[2] += dz[a - 1];
    }
    // dR/da, dR/db, dR/dc, column-major.
    const float da[9] = {-s1 * c2,          -c1 * c2,          0.0f,
                         c1 * c3 + s1 * s2 * s3, -s1 * c3 + c1 * s2 * s3, 0.0f,
                         c1 * s3 - s1 * s2 * c3, -s1 * s3 - c1 * s2 * c3, 0.0f};
    const float db[9] = {-c1 * s2,      s1 * s2,      -c2,
                         -c1 * c2 * s3, s1 * c2 * s3, s2 * s3,
                         c1 * c2 * c3,  -s1 * c2 * c3, -s2 * c3};
    // The third angle turns about the body's own x axis, so offsets along x do not respond and the
    // first column is zero. The second column is minus the rotation matrix's third, and the third
    // column equals its second.
    const float dc[9] = {0.0f,
                         0.0f,
                         0.0f,
                         -s1 * s3 - c1 * s2 * c3,
                         -c1 * s3 + s1 * s2 * c3,
                         -c2 * c3,
                         s1 * c3 - c1 * s2 * s3,
                         c1 * c3 + s1 * s2 * s3,
                         -c2 * s3};
    const float* d[3] = {da, db, dc};
    float ang[3] = {0.0f, 0.0f, 0.0f};
    for (int t = 0; t < 3; ++t) {
      const float* dm = d[t];
      for (int m = 1; m <= b->natmbody; ++m) {
        const int a = b->indatm(m);
        const float p1 = b->bodypos(1, m), p2 = b->bodypos(2, m), p3 = b->bodypos(3, m);
        const float ga[3] = {dx[a - 1], dy[a - 1], dz[a - 1]};
        for (int i = 0; i < 3; ++i) ang[t] += ga[i] * ((dm[i] * p1 + dm[i + 3] * p2) + dm[i + 6] * p3);
      }
    }
    for (int i = 0; i < 3; ++i) grad[k + i] = g[i];
    // The variable is the angle divided by the scale, so its derivative carries the scale: an
    // angle derivative of 20 with scale 0.1 becomes 2.
    for (int i = 0; i < 3; ++i) grad[k + 3 + i] = ang[i] * b->scale;
    k += 6;
  }
}

// Measures how far atoms move between two states by building both poses, because the size of a
// change in the variables mixes lengths with scaled angles. Neither the bodies nor the model
// coordinates change. The sum, the largest shift and the atom count add to what the caller passes
// in, so other atoms can share the same totals.
void rigid_bodies_movsiz(rigid_body* first, const float* state1, const float* state2, int k0, int nvar,
                         float& shift_sum, float& max_shift, int& count) {
  int k = k0;
  for (rigid_body* b = first; b; b = b->next) {
    if (!b->selected) continue;
    KOR_ASSERT(k + 6 <= nvar);
    const float cen1[3] = {state1[k], state1[k + 1], state1[k + 2]};
    const float cen2[3] = {state2[k], state2[k + 1], state2[k + 2]};
    const float a1[3] = {state1[k + 3] * b->scale, state1[k + 4] * b->scale, state1[k + 5] * b->scale};
    const float a2[3] = {state2[k + 3] * b->scale, state2[k + 4] * b->scale, state2[k + 5] * b->scale};
    k += 6;
    float r1[9], r2[9];
    rigid_body_rotmat(a1, r1);
    rigid_body_rotmat(a2, r2);
    count += b->natmbody;
    for (int m = 1; m <= b->natmbody; ++m) {
      const float p1 = b->bodypos(1, m), p2 = b->bodypos(2, m), p3 = b->bodypos(3, m);
      const float q1[3] = {place(r1, 0, p1, p2, p3, cen1), place(r1, 1, p1, p2, p3, cen1),
                           place(r1, 2, p1, p2, p3, cen1)};
      const float q2[3] = {place(r2, 0, p1, p2, p3, cen2), place(r2, 1, p1, p2, p3, cen2),
                           place(r2, 2, p1, p2, p3, cen2)};
      const float d = algebra_routines::dist2(q1, q2);
      shift_sum += d;
      if (d > max_shift) max_shift = d;
    }
  }
}

// ---- Dynamics --------------------------------------------------------------------------

void rigid_bodies_principal_frame(rigid_body* first) {
  for (rigid_body* b = first; b; b = b->next)
    if (b->selected) rigid_body_principal_frame(*b);
}

// Turns the body axes onto the principal axes and adjusts the orientation to match, so the atoms
// keep their places in the model while the inertia becomes three numbers. The orientation must be
// a quaternion on entry. Velocities are cleared at the end, so call this before they are assigned.
void rigid_body_principal_frame(rigid_body& body) {
  const int na = body.natmbody;
  // The inertia tensor about the centre, in the body's present axes.
  float t[9] = {};
  for (int k = 1; k <= na; ++k) {
    const float p[3] = {body.bodypos(1, k), body.bodypos(2, k), body.bodypos(3, k)};
    const float r2 = (p[0] * p[0] + p[1] * p[1]) + p[2] * p[2];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) t[i + 3 * j] += ((i == j ? r2 : 0.0f) - p[i] * p[j]) * kAtomMass;
  }
  // With a tensor that is not finite the diagonalization is skipped and e stays the identity, so
  // the axes are kept as they are.
  bool finite = true;
  for (float v : t) finite = finite && std::isfinite(v);
  float e[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
  if (finite) {
    float d[3];
    int nrot = 0;
    algebra_routines::jacobi(t, 3, 3, d, e, nrot);
    // A right-handed frame: the third axis is the cross product of the first two.
    algebra_routines::vectr2(&e[0], &e[3], &e[6]);
  }
  // Positions in the new frame: p' = E^T p; the placement matrix becomes
  // M(q)^T E.
  for (int k = 1; k <= na; ++k) {
    // The old offset is copied first, since its components are overwritten one by one while still
    // needed.
    const float p[3] = {body.bodypos(1, k), body.bodypos(2, k), body.bodypos(3, k)};
    for (int i = 0; i < 3; ++i)
      body.bodypos(i + 1, k) = (e[3 * i] * p[0] + e[3 * i + 1] * p[1]) + e[3 * i + 2] * p[2];
  }
  float qe[4];
  quaternion_routines::rotmatrix_to_quat(e, qe);
  quaternion_routines::quat_multiply(body.quat, qe, body.quat);
  quaternion_routines::quat_normalize(body.quat);
  // The moments are summed afresh from the turned offsets, so the eigenvalues in d are not needed.
  inertia_at_rest(body);
}

void rigid_bodies_force(rigid_body* first, const float* x, const float* y, const float* z, const float* gx,
                        const float* gy, const float* gz, int n) {
  for (rigid_body* b = first; b; b = b->next)
    if (b->selected) rigid_body_force(*b, x, y, z, gx, gy, gz, n);
}

// Sums the negative gradient into a net force and the cross products r x f into a torque about the
// centre. The coordinates must match the present centre and orientation. Earlier values are
// replaced.
void rigid_body_force(rigid_body& body, const float* x, const float* y, const float* z, const float* gx,
                      const float* gy, const float* gz, int n) {
  float f[3] = {0.0f, 0.0f, 0.0f}, tau[3] = {0.0f, 0.0f, 0.0f};
  for (int k = 1; k <= body.natmbody; ++k) {
    const int a = body.indatm(k);
    KOR_ASSERT(a >= 1 && a <= n);
    const float fa[3] = {-gx[a - 1], -gy[a - 1], -gz[a - 1]};
    const float r[3] = {x[a - 1] - body.centre[0], y[a - 1] - body.centre[1], z[a - 1] - body.centre[2]};
    float c[3];
    algebra_routines::vectr2(r, fa, c);
    for (int i = 0; i < 3; ++i) {
      f[i] += fa[i];
      tau[i] += c[i];
    }
  }
  float m[9];
  quaternion_routines::quat_to_rotmatrix(body.quat, m);
  for (int i = 0; i < 3; ++i) {
    body.force[i] = f[i];
    // The torque is kept in model axes and also in body axes; the step uses the second, because
    // the inertia and the angular velocity are expressed there.
    body.torque[i] = tau[i];
    body.torque_body[i] = (m[i] * tau[0] + m[i + 3] * tau[1]) + m[i + 6] * tau[2];
  }
}

// The products with W(q) are formed in double precision and rounded once:
// a velocity converted back and forth at every step of a long run would
// otherwise drift by the bias of single-precision sums (1e-4 of the energy
// over a few thousand steps).
void rigid_body_get_ang_vel(const rigid_body& body, float omega[3]) {
  float w[16];
  quaternion_routines::quat_to_w_matrix(body.quat, w);
  // W(q) W(q)^T = |q|^2: dividing by it makes this the exact inverse of
  // rigid_body_set_ang_vel for a quaternion that rounding left a little off
  // unit length.
  double q2 = 0.0;
  for (float c : body.quat) q2 += static_cast<double>(c) * c;
  // The factor 2 undoes the one half in rigid_body_set_ang_vel; a zero quaternion falls back to
  // the plain 2 instead of dividing by zero.
  const double f = q2 > 0.0 ? 2.0 / q2 : 2.0;
  for (int i = 0; i < 3; ++i) {
    double s = 0.0;
    for (int j = 0; j < 4; ++j) s += static_cast<double>(w[i + 4 * j]) * body.dquat[j];
    omega[i] = static_cast<float>(f * s);
  }
}

// Stores the body-frame angular velocity as the rate of change of the quaternion, half of W(q)^T
// omega. The result depends on the orientation, so the new quaternion must be in place before this
// is called.
void rigid_body_set_ang_vel(rigid_body& body, const float omega[3]) {
  float v[16];
  quaternion_routines::quat_to_trans_w_matrix(body.quat, v);
  for (int i = 0; i < 4; ++i) {
    double s = 0.0;
    for (int j = 0; j < 3; ++j) s += static_cast<double>(v[i + 4 * j]) * omega[j];
    body.dquat[i] = static_cast<float>(0.5 * s);
  }
}

namespace {

// The free turn works in double precision: in single precision the rounding
// of each turn's cosine and sine would change |L| by the same bias at every
// step, and a long run would drift.
void quat_multiply_d(const double a[4], const double b[4], double c[4]) {
  // The four results are held back until the end, so c may be the same array as a or b; the
  // callers below multiply q in place. The scalar part is element 3.
  const double r0 = ((a[3] * b[0] + b[3] * a[0]) + a[1] * b[2]) - a[2] * b[1];
  const double r1 = ((a[3] * b[1] + b[3] * a[1]) + a[2] * b[0]) - a[0] * b[2];
  const double r2 = ((a[3] * b[2] + b[3] * a[2]) + a[0] * b[1]) - a[1] * b[0];
  const double r3 = a[3] * b[3] - ((a[0] * b[0] + a[1] * b[1]) + a[2] * b[2]);
  c[0] = r0;
  c[1] = r1;
  c[2] = r2;
  c[3] = r3;
}

// Turns the body by the angle phi about its own axis k (0-based): q := q r
// with r the turn about that axis, and the body-frame angular momentum L
// turned the other way, so that the model-frame momentum stays.
void turn_about_axis(double q[4], double l[3], int k, double phi) {
  const double c = std::cos(phi), s = std::sin(phi);
  double r[4] = {0.0, 0.0, 0.0, std::cos(0.5 * phi)};
  r[k] = std::sin(0.5 * phi);
  quat_multiply_d(q, r, q);
  // The component along axis k stays as it is, and the other two rotate with their length kept.
  // For k = 2 and phi = pi/2, L = (1, 0, 0) becomes (0, -1, 0).
  const int i = (k + 1) % 3, j = (k + 2) % 3;
  const double li = l[i], lj = l[j];
  l[i] = c * li + s * lj;
  l[j] = c * lj - s * li;
}

}  // namespace

void rigid_bodies_md_step(rigid_body* first, float* x, float* y, float* z, int n, float vcap, float dt, int& count,
                          float& shift_sum, float& max_shift) {
  for (rigid_body* b = first; b; b = b->next)
    if (b->selected) rigid_body_md_step(*b, x, y, z, n, vcap, dt, count, shift_sum, max_shift);
}

// Advances one body by dt: force and torque change the velocities first, and the new velocities
// then move the centre and the orientation. rigid_body_force must have run for the present pose.
// The atom count and shifts are added to the caller's totals.
void rigid_body_md_step(rigid_body& body, float* x, float* y, float* z, int n, float vcap, float dt, int& count,
                        float& shift_sum, float& max_shift) {
  count += body.natmbody;
  const float h = dt * kForceToAccel;
  // Translation.
  for (int i = 0; i < 3; ++i) {
    // The cap applies to each component separately, so the speed itself can reach sqrt(3) times
    // vcap. Rotation is not capped.
    const float v = body.vel[i] + body.force[i] * h / body.mass;
    // |v| capped at vcap, the sign kept (a NaN becomes vcap).
    body.vel[i] = std::copysign(std::fabs(v) <= vcap ? std::fabs(v) : vcap, v);
    body.centre[i] = body.centre[i] + body.vel[i] * dt;
  }
  // Rotation: the torque's kick, then the free turn.
  const float* inertia = body.inertia;
  // An axis with almost no moment of inertia, such as the line through a row of atoms, gets no
  // rotation; dividing by its moment would blow up the angular velocity.
  const bool turns[3] = {inertia[0] >= kMinInertia, inertia[1] >= kMinInertia, inertia[2] >= kMinInertia};
  float omega[3];
  rigid_body_get_ang_vel(body, omega);
  double l[3], q[4], in[3];
  for (int k = 0; k < 3; ++k) {
    in[k] = inertia[k];
    l[k] = turns[k] ? in[k] * omega[k] + static_cast<double>(body.torque_body[k] * h) : 0.0;
  }
  for (int k = 0; k < 4; ++k) q[k] = body.quat[k];
  if (turns[0] && turns[1] && turns[2]) {
    // The free rotation is split into turns about single axes in the symmetric order 0 1 2 1 0,
    // which makes it time-reversible up to rounding. Each angle must be computed from L as the
    // preceding turn left it, so these calls cannot be reordered or their angles worked out
    // beforehand.
    const double half = 0.5 * dt;
    turn_about_axis(q, l, 0, half * l[0] / in[0]);
    turn_about_axis(q, l, 1, half * l[1] / in[1]);
    turn_about_axis(q, l, 2, dt * l[2] / in[2]);
    turn_about_axis(q, l, 1, half * l[1] / in[1]);
    turn_about_axis(q, l, 0, half * l[0] / in[0]);
  } else {
    // Atoms on a line (or at one point): L lies along omega, which keeps its
    // direction in the body; one turn about it is the exact motion.
    double w[3];
    for (int k = 0; k < 3; ++k) w[k] = turns[k] ? l[k] / in[k] : 0.0;
    const double size = std::sqrt((w[0] * w[0] + w[1] * w[1]) + w[2] * w[2]);
    if (size > 0.0) {
      const double phi = size * dt;
      // Dividing by size makes w a unit axis. For w = (0, 0, 2) and dt = 0.1 the turn is 0.2 and r
      // is (0, 0, sin 0.1, cos 0.1).
      const double sh = std::sin(0.5 * phi) / size;
      const double r[4] = {w[0] * sh, w[1] * sh, w[2] * sh, std::cos(0.5 * phi)};
      quat_multiply_d(q, r, q);
    }
  }
  // Removes the rounding error in length, so that it does not build up from step to step.
  const double qn = std::sqrt(((q[0] * q[0] + q[1] * q[1]) + q[2] * q[2]) + q[3] * q[3]);
  for (int k = 0; k < 4; ++k) body.quat[k] = static_cast<float>(q[k] / qn);
  // L changed direction in body axes during the turns, so the angular velocity is taken from it
  // again, and it is stored after the new orientation because the conversion reads that.
  for (int k = 0; k < 3; ++k) omega[k] = turns[k] ? static_cast<float>(l[k] / in[k]) : 0.0f;
  rigid_body_set_ang_vel(body, omega);
  rigid_body_set_pos(body, x, y, z, n, &shift_sum, &max_shift);
}

// Adds the translational and rotational energies of the selected bodies. The rotational part uses
// three moments without cross terms and so relies on principal axes.
float rigid_bodies_ekinetic(const rigid_body* first) {
  float e = 0.0f;
  for (const rigid_body* b = first; b; b = b->next) {
    if (!b->selected) continue;
    float omega[3];
    rigid_body_get_ang_vel(*b, omega);
    e += 0.5f * b->mass * ((b->vel[0] * b->vel[0] + b->vel[1] * b->vel[1]) + b->vel[2] * b->vel[2]);
    e += 0.5f * ((b->inertia[0] * omega[0] * omega[0] + b->inertia[1] * omega[1] * omega[1]) +
                 b->inertia[2] * omega[2] * omega[2]);
  }
  return e;
}

void rigid_bodies_equil(rigid_body* first, float f) {
  for (rigid_body* b = first; b; b = b->next) {
    if (!b->selected) continue;
    for (float& v : b->vel) v = f * v;
    for (float& v : b->dquat) v = f * v;
  }
}

// Draws fresh velocities with spread sqrt(t R / m) per direction and sqrt(t R / I) per axis, so a
// fourfold t doubles them. Mass, moments and orientation must be set beforehand. Axes without
// inertia use no random number, so the body's shape affects the sequence that later bodies
// receive.
void rigid_bodies_speeda(rigid_body* first, rand_state& state, float t) {
  constexpr float kBound = 8.5e37f;
  for (rigid_body* b = first; b; b = b->next) {
    if (!b->selected) continue;
    const float sd = std::sqrt(t * kGasConstant / b->mass);
    for (float& v : b->vel) v = ranlib_routines::ran22(state, 0.0f, sd, -kBound, kBound);
    float omega[3] = {0.0f, 0.0f, 0.0f};
    for (int k = 0; k < 3; ++k)
      if (b->inertia[k] > kMinInertia)
        omega[k] = ranlib_routines::ran22(state, 0.0f, std::sqrt(t * kGasConstant / b->inertia[k]), -kBound, kBound);
    rigid_body_set_ang_vel(*b, omega);
  }
}

// ---- Random displacement ----------------------------------------------------------------

void rigid_bodies_randomize(rigid_body* first, float* x, float* y, float* z, int n, float d, rand_state& seed) {
  for (rigid_body* b = first; b; b = b->next)
    if (b->selected) rigid_body_randomize(*b, x, y, z, n, d, seed);
}

// Moves the centre at random and leaves the orientation alone. A draw of 0.75 gives t = 0.25, so d
// = 3 adds 1.5 to that coordinate. A negative d drops the old centre and places the body relative
// to the origin: with d = -3 the same draw sets the coordinate to -1.5.
void rigid_body_randomize(rigid_body& body, float* x, float* y, float* z, int n, float d, rand_state& seed) {
  float t[3];
  for (float& v : t) v = ranlib_routines::ran3(seed) - 0.5f;
  for (int i = 0; i < 3; ++i) {
    if (d < 0.0f) body.centre[i] = (d * 2.0f) * t[i];
    else body.centre[i] = body.centre[i] + (d * 2.0f) * t[i];
  }
  rigid_body_set_pos(body, x, y, z, n);
}

}  // namespace rigid_body_routines
