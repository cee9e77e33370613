// Rigid-body dynamics: the principal-axes frame, forces and torques, a free
// rotor against scipy's solve_ivp (references from tools/rigid_rotor_refs.py),
// the conservation of its kinetic energy and angular momentum, the energy
// of a body moving under restraints, bodies on a line, and the velocity
// routines of the bodies.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "md_support.h"
#include "memory/memory_rigid_body.h"
#include "routines/numerics/quaternion_routines.h"
#include "routines/optimizers/rigid_body_routines.h"

namespace {

using kortest::DynRun;
using kortest::MdSettings;
using kortest::StepHook;
using memory_rigid_body::rigid_body;
using V3 = std::array<double, 3>;

constexpr double kMass = 0.012011;
constexpr double kConv = 4.1868e-7;

// The model's atoms at the positions; body 1 of the model holds the listed
// atoms and is selected and set up, its frame turned to its principal axes.
rigid_body& make_body(DynRun& r, const std::vector<std::array<float, 3>>& pos, const std::vector<int>& body,
                      memory_state_optimizer::optimize_selection& osel, std::vector<int> selected = {}) {
  r.m.set_atoms(pos);
  kor_model_nrigid_set_f(r.m.mdl, 1);
  kor_rigid_body_set_f(r.m.mdl, 0, body.data(), static_cast<int>(body.size()), 1.0f);
  if (selected.empty()) selected = body;
  int ierr = 0;
  state_routines::new_optimize_selection(r.mdl(), selected.data(), static_cast<int>(selected.size()), osel,
                                             ierr);
  EXPECT_EQ(ierr, 0);
  rigid_body_routines::rigid_bodies_principal_frame(r.mdl().rigid);
  return *r.mdl().rigid;
}

// Placement matrix P = M(q)^T (body frame to model frame), row-major.
std::array<V3, 3> placement(const rigid_body& b) {
  float p[9];
  quaternion_routines::quat_to_invrotmatrix(b.quat, p);
  std::array<V3, 3> m;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = p[i + 3 * j];
  return m;
}

// The body's angular momentum in the model frame, P (I omega).
V3 angular_momentum(const rigid_body& b) {
  float w[3];
  rigid_body_routines::rigid_body_get_ang_vel(b, w);
  const auto p = placement(b);
  V3 l{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) l[i] += p[i][j] * b.inertia[j] * w[j];
  return l;
}

double norm(const V3& a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

struct RotorRefs {
  std::vector<std::array<float, 3>> atoms;
  V3 omega{};
  double dt = 0;
  int nsteps = 0;
  std::vector<std::vector<double>> frames;  // t, then x y z of each atom
};

RotorRefs read_refs() {
  RotorRefs r;
  std::ifstream in(kortest::data_dir() + "/rigid_rotor_refs.txt");
  EXPECT_TRUE(in.good());
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ss(line);
    std::string tag;
    ss >> tag;
    if (tag == "A") {
      double x, y, z;
      ss >> x >> y >> z;
      r.atoms.push_back({static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)});
    } else if (tag == "W") {
      ss >> r.omega[0] >> r.omega[1] >> r.omega[2];
    } else if (tag == "S") {
      ss >> r.dt >> r.nsteps;
    } else if (tag == "T") {
      std::vector<double> v;
      double d;
      while (ss >> d) v.push_back(d);
      r.frames.push_back(v);
    }
  }
  return r;
}

TEST(RigidDynamics, PrincipalFrameKeepsTheAtomsAndDiagonalizesTheInertia) {
  DynRun r;
  memory_state_optimizer::optimize_selection osel;
  const RotorRefs refs = read_refs();
  rigid_body& b = make_body(r, refs.atoms, {1, 2, 3, 4, 5}, osel);
  // The tensor about the centre in the model frame, in double.
  double t[3][3] = {};
  V3 c{};
  for (auto& p : refs.atoms)
    for (int i = 0; i < 3; ++i) c[i] += p[i] / 5.0;
  for (auto& p : refs.atoms) {
    V3 d{p[0] - c[0], p[1] - c[1], p[2] - c[2]};
    const double r2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) t[i][j] += kMass * ((i == j ? r2 : 0.0) - d[i] * d[j]);
  }
  // P diag(I) P^T is the model-frame tensor: the frame's axes are principal.
  const auto p = placement(b);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double s = 0.0;
      for (int k = 0; k < 3; ++k) s += p[i][k] * b.inertia[k] * p[j][k];
      EXPECT_NEAR(s, t[i][j], 1e-6) << i << j;
    }
  const float qn = b.quat[0] * b.quat[0] + b.quat[1] * b.quat[1] + b.quat[2] * b.quat[2] + b.quat[3] * b.quat[3];
  EXPECT_NEAR(qn, 1.0f, 1e-6f);
  EXPECT_NE(b.inertia[0], b.inertia[1]);
  // Placing the atoms from the new frame leaves them where they were.
  auto& m = r.mdl();
  rigid_body_routines::rigid_body_set_pos(b, m.cd.x.data(), m.cd.y.data(), m.cd.z.data(), m.cd.natmall);
  for (int a = 1; a <= 5; ++a) {
    EXPECT_NEAR(m.cd.x(a), refs.atoms[a - 1][0], 1e-5f);
    EXPECT_NEAR(m.cd.y(a), refs.atoms[a - 1][1], 1e-5f);
    EXPECT_NEAR(m.cd.z(a), refs.atoms[a - 1][2], 1e-5f);
  }
  state_routines::free_optimize_selection(osel);
}

TEST(RigidDynamics, FreeRotorFollowsTheReferenceAndKeepsItsEnergyAndMomentum) {
  DynRun r;
  memory_state_optimizer::optimize_selection osel;
  const RotorRefs refs = read_refs();
  ASSERT_EQ(refs.atoms.size(), 5u);
  rigid_body& b = make_body(r, refs.atoms, {1, 2, 3, 4, 5}, osel);
  // The initial angular velocity in the body frame: M(q) omega.
  float m9[9];
  quaternion_routines::quat_to_rotmatrix(b.quat, m9);
  float wb[3];
  for (int i = 0; i < 3; ++i)
    wb[i] = static_cast<float>(m9[i] * refs.omega[0] + m9[i + 3] * refs.omega[1] + m9[i + 6] * refs.omega[2]);
  rigid_body_routines::rigid_body_set_ang_vel(b, wb);
  const double e0 = rigid_body_routines::rigid_bodies_ekinetic(&b);
  const V3 l0 = angular_momentum(b);
  EXPECT_GT(e0, 0.0);
  auto& m = r.mdl();
  int count = 0;
  float sum = 0.0f, largest = 0.0f;
  size_t frame = 0;
  double worst_pos = 0.0, worst_e = 0.0, worst_l = 0.0;
  const int every = refs.nsteps / (static_cast<int>(refs.frames.size()) - 1);
  for (int s = 0; s <= refs.nsteps; ++s) {
    if (s % every == 0) {
      const auto& f = refs.frames.at(frame++);
      for (int a = 1; a <= 5; ++a) {
        const double d[3] = {m.cd.x(a) - f[3 * a - 2], m.cd.y(a) - f[3 * a - 1], m.cd.z(a) - f[3 * a]};
        worst_pos = std::max(worst_pos, std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
      }
      worst_e = std::max(worst_e, std::fabs(rigid_body_routines::rigid_bodies_ekinetic(&b) / e0 - 1.0));
      const V3 l = angular_momentum(b);
      worst_l = std::max(worst_l, norm({l[0] - l0[0], l[1] - l0[1], l[2] - l0[2]}) / norm(l0));
    }
    if (s < refs.nsteps)
      rigid_body_routines::rigid_bodies_md_step(m.rigid, m.cd.x.data(), m.cd.y.data(), m.cd.z.data(), m.cd.natmall,
                                                1.0f, static_cast<float>(refs.dt), count, sum, largest);
  }
  EXPECT_EQ(frame, refs.frames.size());
  // About 30 radians of turning: the atoms stay within 0.001 A of the exact
  // motion, the kinetic energy and the angular momentum within 2e-5.
  EXPECT_LT(worst_pos, 1e-3);
  EXPECT_LT(worst_e, 2e-5);
  EXPECT_LT(worst_l, 2e-5);
  EXPECT_EQ(count, 5 * refs.nsteps);
  state_routines::free_optimize_selection(osel);
}

TEST(RigidDynamics, ForceAndTorqueFromTheAtomGradients) {
  DynRun r;
  memory_state_optimizer::optimize_selection osel;
  rigid_body& b = make_body(r, {{1, 0, 0}, {-1, 0, 0}, {0, 2, 0}, {0, -2, 0.5f}}, {1, 2, 3, 4}, osel);
  std::vector<float> gx = {0, 0, 1, 0}, gy = {2, 0, 0, 0}, gz = {0, -1, 0, 3};
  auto& m = r.mdl();
  rigid_body_routines::rigid_bodies_force(m.rigid, m.cd.x.data(), m.cd.y.data(), m.cd.z.data(), gx.data(), gy.data(),
                                          gz.data(), m.cd.natmall);
  EXPECT_FLOAT_EQ(b.force[0], -1.0f);
  EXPECT_FLOAT_EQ(b.force[1], -2.0f);
  EXPECT_FLOAT_EQ(b.force[2], -2.0f);
  // tau = sum (r - centre) x (-g), centre (0, 0, 0.125).
  V3 tau{};
  for (int a = 0; a < 4; ++a) {
    const V3 rr{m.cd.x(a + 1), m.cd.y(a + 1), m.cd.z(a + 1) - 0.125};
    const V3 f{-gx[a], -gy[a], -gz[a]};
    tau[0] += rr[1] * f[2] - rr[2] * f[1];
    tau[1] += rr[2] * f[0] - rr[0] * f[2];
    tau[2] += rr[0] * f[1] - rr[1] * f[0];
  }
  const auto p = placement(b);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(b.torque[i], tau[i], 1e-5);
    double body = 0.0;  // M(q) tau = P^T tau
    for (int k = 0; k < 3; ++k) body += p[k][i] * tau[k];
    EXPECT_NEAR(b.torque_body[i], body, 1e-5);
  }
  state_routines::free_optimize_selection(osel);
}

// A body of four atoms and a free atom joined to two of the body's atoms by
// harmonic distance restraints, so that the body is pushed and turned; the
// largest deviation of the total energy over 400 fs, with the kinetic
// energies at the full steps (translation from the mean of the half-step
// velocities, rotation from the mean of the half-step model-frame angular
// momenta).
double body_energy_error(float dt, double* first_total = nullptr) {
  DynRun r;
  r.m.set_atoms({{0, 0, 0}, {1.5f, 0, 0}, {0, 1.0f, 0}, {0.3f, 0.2f, 1.2f}, {2.5f, 1.5f, 0.5f}});
  kor_model_nrigid_set_f(r.m.mdl, 1);
  const int body[4] = {1, 2, 3, 4};
  kor_rigid_body_set_f(r.m.mdl, 0, body, 4, 1.0f);
  kortest::add_restraint(r.mdl().rsr, 3, 9, {{1, {2, 5}}}, {1.2f, 0.1f});
  kortest::add_restraint(r.mdl().rsr, 3, 9, {{1, {3, 5}}}, {2.0f, 0.1f});
  MdSettings s;
  s.dt = dt;
  s.steps = static_cast<int>(400.0f / dt);
  struct Rec {
    double e;
    V3 v_free, v_body, l;
    std::array<V3, 3> p;
    V3 inertia;
  };
  std::vector<Rec> rec;
  StepHook hook{[&](int) {
    const auto& m = r.mdl();
    const rigid_body& b = *m.rigid;
    Rec x;
    x.e = r.opt->current_energy;
    x.v_free = {m.vx(5), m.vy(5), m.vz(5)};
    x.v_body = {b.vel[0], b.vel[1], b.vel[2]};
    x.l = angular_momentum(b);
    x.p = placement(b);
    x.inertia = {b.inertia[0], b.inertia[1], b.inertia[2]};
    rec.push_back(x);
    return 0;
  }};
  hook.attach(r.opt);
  int ierr = 0;
  r.run(s, ierr);
  EXPECT_EQ(ierr, 0);
  double first = 0.0, worst = 0.0;
  for (size_t n = 0; n + 1 < rec.size(); ++n) {
    const Rec &a = rec[n], &c = rec[n + 1];
    double k = 0.0;
    for (int i = 0; i < 3; ++i) {
      const double vf = 0.5 * (a.v_free[i] + c.v_free[i]), vb = 0.5 * (a.v_body[i] + c.v_body[i]);
      k += 0.5 * kMass * vf * vf + 0.5 * 4 * kMass * vb * vb;
    }
    // 0.5 L^T I(q_n)^-1 L with I(q_n)^-1 = P diag(1 / I) P^T.
    V3 l{}, lb{};
    for (int i = 0; i < 3; ++i) l[i] = 0.5 * (a.l[i] + c.l[i]);
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) lb[j] += a.p[i][j] * l[i];
    for (int j = 0; j < 3; ++j) k += 0.5 * lb[j] * lb[j] / a.inertia[j];
    const double total = a.e + k / kConv;
    if (n == 0) first = total;
    worst = std::max(worst, std::fabs(total - first));
  }
  if (first_total) *first_total = first;
  // The body stayed rigid.
  const auto& m = r.mdl();
  const double d12 = std::hypot(m.cd.x(1) - m.cd.x(2), m.cd.y(1) - m.cd.y(2), m.cd.z(1) - m.cd.z(2));
  EXPECT_NEAR(d12, 1.5, 1e-4);
  return worst;
}

TEST(RigidDynamics, ABodyUnderRestraintsKeepsTheTotalEnergy) {
  double total = 0.0;
  const double e1 = body_energy_error(1.0f, &total), e2 = body_energy_error(0.5f);
  EXPECT_GT(total, 1.0);
  EXPECT_LT(e1, 0.05 * total);
  EXPECT_NEAR(e1 / e2, 4.0, 1.0);
}

TEST(RigidDynamics, ABodyOnALineTurnsOnlyAboutItsCrossAxes) {
  DynRun r;
  memory_state_optimizer::optimize_selection osel;
  rigid_body& b = make_body(r, {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 3, 0}}, {1, 2, 3, 4}, osel);
  int small = 0;
  for (float i : b.inertia) small += i < rigid_body_routines::kMinInertia ? 1 : 0;
  EXPECT_EQ(small, 1);
  // Random velocities: three numbers for the centre and one for each of the
  // two axes across the line.
  rand_state s1, s2;
  ranlib_routines::init_rand_state(s1);
  s2 = s1;
  rigid_body_routines::rigid_bodies_speeda(r.mdl().rigid, s1, 300.0f);
  for (int k = 0; k < 5; ++k) ranlib_routines::ran22(s2, 0.0f, 1.0f, -1e30f, 1e30f);
  EXPECT_EQ(std::memcmp(&s1, &s2, sizeof s1), 0);
  float w[3];
  rigid_body_routines::rigid_body_get_ang_vel(b, w);
  for (int k = 0; k < 3; ++k)
    if (b.inertia[k] < rigid_body_routines::kMinInertia) {
      EXPECT_NEAR(w[k], 0.0f, 1e-9f);
    }
  // Spinning about the z axis (across the line) at 0.01 rad/fs, the body
  // turns by exactly 0.01 rad per fs.
  for (float& v : b.vel) v = 0.0f;
  float m9[9];
  quaternion_routines::quat_to_rotmatrix(b.quat, m9);
  const float wz[3] = {m9[6] * 0.01f, m9[7] * 0.01f, m9[8] * 0.01f};
  rigid_body_routines::rigid_body_set_ang_vel(b, wz);
  auto& m = r.mdl();
  int count = 0;
  float sum = 0.0f, largest = 0.0f;
  for (int s = 0; s < 100; ++s)
    rigid_body_routines::rigid_bodies_md_step(m.rigid, m.cd.x.data(), m.cd.y.data(), m.cd.z.data(), m.cd.natmall,
                                              1.0f, 1.0f, count, sum, largest);
  const double angle = std::atan2(m.cd.y(4) - m.cd.y(1), m.cd.x(4) - m.cd.x(1));
  EXPECT_NEAR(angle, 0.25 * 3.14159265358979 + 1.0, 1e-4);
  EXPECT_NEAR(m.cd.z(4), 0.0, 1e-5);
  state_routines::free_optimize_selection(osel);
}

TEST(RigidDynamics, VelocityRoutinesAndBodiesThatDoNotMove) {
  DynRun r;
  memory_state_optimizer::optimize_selection osel;
  rigid_body& b = make_body(r, {{1, 0, 0}, {-1, 0, 0}, {0, 2, 0}, {0, 0, 1}}, {1, 2, 3, 4}, osel);
  rand_state s;
  ranlib_routines::init_rand_state(s);
  rigid_body_routines::rigid_bodies_speeda(r.mdl().rigid, s, 300.0f);
  EXPECT_GT(rigid_body_routines::rigid_bodies_ekinetic(r.mdl().rigid), 0.0f);
  // Factor 0 stops translation and rotation.
  rigid_body_routines::rigid_bodies_equil(r.mdl().rigid, 0.0f);
  EXPECT_EQ(rigid_body_routines::rigid_bodies_ekinetic(r.mdl().rigid), 0.0f);
  // A body at rest under no torque keeps its orientation.
  const std::vector<float> q0(b.quat, b.quat + 4);
  auto& m = r.mdl();
  int count = 0;
  float sum = 0.0f, largest = 0.0f;
  rigid_body_routines::rigid_bodies_md_step(m.rigid, m.cd.x.data(), m.cd.y.data(), m.cd.z.data(), m.cd.natmall, 1.0f,
                                            1.0f, count, sum, largest);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(b.quat[k], q0[k], 2.5e-7f);
  for (float v : b.dquat) EXPECT_EQ(v, 0.0f);
  // No moved body: nothing changes.
  b.selected = false;
  rigid_body_routines::rigid_bodies_speeda(r.mdl().rigid, s, 300.0f);
  EXPECT_EQ(rigid_body_routines::rigid_bodies_ekinetic(r.mdl().rigid), 0.0f);
  const std::vector<float> before = r.coords();
  count = 0;
  sum = largest = 0.0f;
  b.force[0] = 100.0f;
  rigid_body_routines::rigid_bodies_md_step(m.rigid, m.cd.x.data(), m.cd.y.data(), m.cd.z.data(), m.cd.natmall, 1.0f,
                                            1.0f, count, sum, largest);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(sum, 0.0f);
  EXPECT_EQ(r.coords(), before);
  state_routines::free_optimize_selection(osel);
}

}  // namespace
