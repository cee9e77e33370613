// Rigid bodies: groups of a model's atoms that the optimizers move as one
// solid piece, held in a doubly linked list whose first body the model
// names; the list order is the order of bodies everywhere (state vector,
// random numbers, "B" lines written).
//
// - Restraint files hold one "B" line per body: "B ", the scale factor, then
//   the body's atom numbers.
// - An optimization moves the bodies that hold a selected atom (their
//   `selected` flag); each run takes a moved body's shape afresh from the
//   coordinates (setup_rigid_body): centre = mean position, body frame = the
//   model frame moved to the centre.
// - In the state vector of the conjugate-gradient and quasi-Newton
//   optimizers a moved body is 6 numbers: its centre and three rotation
//   angles about z, y and x (each divided by the body's scale factor),
//   measured from the frame of the set-up; an atom with body-frame position
//   p stands at centre + R(a, b, c) p (rigid_body_rotmat). During such a run
//   quat[0..2] keeps the three state entries themselves (angle / scale
//   factor), so that a state placed and read back is the same state bit for
//   bit; molecular dynamics keeps a unit quaternion there instead.
// - `ibodyopt` is the capacity of indatm and of the columns of bodypos.
#pragma once

#include <glib.h>

#include <cstdint>

#include "exported/kor_file.h"
#include "exported/ranlib_routines.h"

namespace memory_rigid_body {
struct rigid_body;
}

namespace rigid_body_routines {

using memory_rigid_body::rigid_body;

// The units of dynamics: every atom weighs carbon's 0.012011 kg/mol; a force
// in kcal/mol/A per kg/mol (and a torque in kcal/mol per kg/mol A^2) times
// kForceToAccel is an acceleration in A/fs^2 (1/fs^2); a temperature in K
// per kg/mol times kGasConstant is a squared velocity in (A/fs)^2.
inline constexpr float kAtomMass = 0.012011f;
inline constexpr float kForceToAccel = 4.1868e-7f;
inline constexpr float kGasConstant = 8.31441e-10f;
// Moments of inertia below this (kg/mol A^2) turn no body about their axis.
inline constexpr float kMinInertia = 1.0e-10f;

// Reads a "B" line (from its third character: the scale factor, then at
// least one atom number) into a new body put at the head of the list. A
// line that fails (a bad token: the token reader's message; no atom:
// message 694) leaves the list as it was, with ierr 1.
void read_rigid_body(const GString* line, rigid_body*& first, int& ierr);
// A new empty body (scale factor 1.0) appended at the end of the list.
rigid_body* append_rigid_body(rigid_body*& first);
// Writes the body's "B" line: "B ", the scale factor as "%12.5f " (or, when
// that would not read back as the scale factor, its shortest exact text in
// 12 columns and a blank), each atom number as "%6d ".
void write_rigid_body(kor_file* fh, const rigid_body& body);
// Scale factor := max(|s|, 1e-10); inverse := 1 / scale factor.
void rigid_body_set_scale(rigid_body& body, float s);

// ---- Selection and set-up --------------------------------------------------------------

// The bodies an optimization of the atoms sel[0..nsel) moves: for each body
// in list order, selected := it holds a listed atom; nrigid counts them; the
// free atoms (listed real atoms that no moved body holds) go to
// inds[0..nfree) in ascending order. The listed atoms must lie in
// 1..natmall. A body atom outside 1..natm: message 693 (the atom, natm),
// ierr 1; an atom held twice by bodies that are touched (or twice by one):
// message 690, ierr 1; both return at once, the later bodies keeping their
// flags. A moved body with unlisted atoms: message 698 (a warning).
void select_rigid_bodies(const int* sel, int nsel, int natm, int natmall, rigid_body* first, int32_t* inds,
                         int& nfree, int& nrigid, int& ierr);
// Message 698 for the first atom of a moved body whose mark is not 2.
void check_selected_rigid_body(const rigid_body& body, int natmall, const int8_t* mark);
// The body's frame from the current coordinates: centre := mean position,
// bodypos := position - centre, orientation identity (angles 0), mass
// 0.012011 per atom, the diagonal moments of inertia, velocities 0.
void setup_rigid_body(rigid_body& body, const float* x, const float* y, const float* z, int natmall);

// ---- Poses ------------------------------------------------------------------------------

// R = Rz(-a) Ry(b) Rx(-c) of the angles (a, b, c) (column-major).
void rigid_body_rotmat(const float angles[3], float r[9]);
// Places the body's atoms at centre + M(q)^T bodypos, q = the quaternion in
// quat. With shift_sum given (and max_shift with it) each atom's move is
// added to it and raises max_shift.
void rigid_body_set_pos(const rigid_body& body, float* x, float* y, float* z, int n, float* shift_sum = nullptr,
                        float* max_shift = nullptr);
// The moved bodies' atoms: (x2, y2, z2) := (x1, y1, z1).
void rigid_bodies_copyxyz(const rigid_body* first, const float* x1, const float* y1, const float* z1, float* x2,
                          float* y2, float* z2, int n);

// ---- The rigid-body block of a state vector (state[k0 ..] 0-based) ---------------------

// Each moved body's centre and its rotation entries (angles / scale factor).
void rigid_bodies_pos_to_state(rigid_body* first, float* state, int k0, int nvar);
// Each moved body's centre and rotation entries from the state; its atoms
// placed at centre + R(entries x scale factor) bodypos.
void rigid_bodies_state_to_pos(rigid_body* first, const float* state, int k0, int nvar, float* x, float* y, float* z,
                               int n);
// The six gradient entries of each moved body from its atoms' gradients, at
// the pose stored by the last rigid_bodies_state_to_pos.
void rigid_bodies_grad_to_state(rigid_body* first, float* grad, int k0, int nvar, const float* dx, const float* dy,
                                const float* dz, int n);
// Adds every moved body atom's shift between the two states to shift_sum,
// raises max_shift and adds the body's atoms to count.
void rigid_bodies_movsiz(rigid_body* first, const float* state1, const float* state2, int k0, int nvar,
                         float& shift_sum, float& max_shift, int& count);

// ---- Dynamics --------------------------------------------------------------------------
// During molecular dynamics a moved body's frame is the principal-axes frame
// of its atoms (rigid_bodies_principal_frame), quat is a unit quaternion
// (placement M(q)^T, quaternion_routines), vel the velocity of the centre
// and dquat = 0.5 W(q)^T (omega, 0), omega the angular velocity in the body
// frame. Velocities, like the free atoms', live at half steps.

// Turns each moved body's frame to the principal axes of its inertia tensor
// about the centre, right-handed: bodypos rotated into that frame, quat (a
// unit quaternion, the identity after setup_rigid_body) turned with it so
// that the atoms stay where they stand, inertia the principal moments; the
// body is put at rest. A body whose positions are not finite numbers keeps
// its frame.
void rigid_bodies_principal_frame(rigid_body* first);
void rigid_body_principal_frame(rigid_body& body);
// Each moved body's force F = -sum of its atoms' gradients, torque about the
// centre tau = sum r x f (model frame) and tau_body = M(q) tau.
void rigid_bodies_force(rigid_body* first, const float* x, const float* y, const float* z, const float* gx,
                        const float* gy, const float* gz, int n);
void rigid_body_force(rigid_body& body, const float* x, const float* y, const float* z, const float* gx,
                      const float* gy, const float* gz, int n);
// One leapfrog step of each moved body: the centre's velocity gains
// F dt kForceToAccel / M (each component capped at vcap), the centre moves by
// vel dt; the body-frame angular momentum L = I omega gains tau_body dt
// kForceToAccel (the conversion only on the torque), then the body turns
// freely for dt by the symmetric splitting about its principal axes 1, 2, 3,
// 2, 1 (half, half, whole, half, half steps; exact turns, so |L| and the
// model-frame angular momentum are kept exactly); a body with a moment below
// kMinInertia (atoms on a line, or one point) turns about omega instead,
// which is exact for it. The rotation is not capped. Its atoms are placed
// again: count += atoms, each atom's move added to shift_sum, max_shift
// raised.
void rigid_bodies_md_step(rigid_body* first, float* x, float* y, float* z, int n, float vcap, float dt, int& count,
                          float& shift_sum, float& max_shift);
void rigid_body_md_step(rigid_body& body, float* x, float* y, float* z, int n, float vcap, float dt, int& count,
                        float& shift_sum, float& max_shift);
// omega = 2 W(q) dquat / |q|^2 (rows 1 to 3), in the body frame.
void rigid_body_get_ang_vel(const rigid_body& body, float omega[3]);
// dquat = 0.5 W(q)^T (omega, 0).
void rigid_body_set_ang_vel(rigid_body& body, const float omega[3]);
// Kinetic energy of the moved bodies, 0.5 M v^2 + 0.5 sum I_k omega_k^2,
// in kg/mol (A/fs)^2.
float rigid_bodies_ekinetic(const rigid_body* first);
// vel := f vel, dquat := f dquat for each moved body.
void rigid_bodies_equil(rigid_body* first, float f);
// Random velocities at temperature t (K) for each moved body in list order:
// three normal numbers of deviation sqrt(t kGasConstant / M) for the centre,
// then one of deviation sqrt(t kGasConstant / I_k) for each axis whose
// moment exceeds kMinInertia (no number drawn for the others, omega_k 0).
void rigid_bodies_speeda(rigid_body* first, rand_state& state, float t);

// ---- Random displacement ----------------------------------------------------------------

// rigid_body_randomize for every moved body, in list order.
void rigid_bodies_randomize(rigid_body* first, float* x, float* y, float* z, int n, float d, rand_state& seed);
// Three uniform numbers t (x, y, z) in [-0.5, 0.5): the centre moves by 2 d t
// (d >= 0) or is put at 2 d t (d < 0); the body keeps its orientation and its
// atoms are placed again.
void rigid_body_randomize(rigid_body& body, float* x, float* y, float* z, int n, float d, rand_state& seed);

}  // namespace rigid_body_routines
