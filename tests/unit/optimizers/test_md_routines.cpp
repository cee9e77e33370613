// Molecular dynamics: the velocity and temperature routines, the
// integration steps, and runs of the driver through the entry routine: the
// energy error of the leapfrog scheme on a harmonic oscillator, velocity
// rescaling and the Langevin thermostat against the set temperature, runs
// that repeat from the same seed, the run statistics, the model returned,
// stopped runs, the work arrays and the refused settings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "md_support.h"
#include "memory/memory_md_optimizer.h"
#include "routines/optimizers/md_routines.h"
#include "routines/optimizers/rigid_body_routines.h"

namespace {

using kortest::DynRun;
using kortest::MdSettings;
using kortest::StepHook;
using memory_md_optimizer::md_optimizer;

// One kcal is 4186.8 J and 1 (A/fs)^2 is 1e10 m^2/s^2, so 1 kcal/mol is 4186.8 / 1e10 = 4.1868e-7
// in these units. Dividing by it turns a mass times a squared velocity into kcal/mol.
constexpr double kConv = 4.1868e-7;  // kg/mol (A/fs)^2 per kcal/mol
constexpr double kMass = 0.012011;

// Kinetic energy (kcal/mol) of velocities v (x, y, z per atom).
double kinetic(const std::vector<double>& v) {
  // Summed in double: the energy error test looks for drifts far smaller than the total, which
  // float rounding could hide.
  double s = 0.0;
  for (double c : v) s += c * c;
  return 0.5 * kMass * s / kConv;
}

// The seed is set after the initialisation, so it is the one the state keeps. Two states made from
// the same seed start the same sequence, which the tests use to replay draws.
rand_state fresh_state(int seed) {
  rand_state s;
  ranlib_routines::init_rand_state(s);
  s.seed = seed;
  return s;
}

// ---- Velocities and temperature ---------------------------------------------------------

TEST(MdVelocities, DrawsRepeatFromTheStateAndConsumeThreePerAtom) {
  DynRun r;
  r.m.set_atoms({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  memory_state_optimizer::optimize_selection osel;
  // Atom numbers count from 1. Atom 2 is left out to show that unselected atoms keep their
  // velocity.
  std::vector<int> atoms = {1, 3};
  int ierr = 0;
  state_routines::new_optimize_selection(r.mdl(), atoms.data(), 2, osel, ierr);
  ASSERT_EQ(ierr, 0);
  auto& m = r.mdl();
  r.opt->temperature = 300.0f;
  rand_state s1 = fresh_state(-7), s2 = fresh_state(-7);
  md_routines::assign_velocities(*r.opt, osel, m, m.vx.data(), m.vy.data(), m.vz.data(), s1);
  // The copy holds x, y, z per atom, so index 3 is the x component of atom 2 and index 0 that of
  // atom 1.
  const std::vector<float> first = r.velocities();
  EXPECT_EQ(first[3], 0.0f);  // atom 2 is not selected
  EXPECT_NE(first[0], 0.0f);
  md_routines::assign_velocities(*r.opt, osel, m, m.vx.data(), m.vy.data(), m.vz.data(), s2);
  EXPECT_EQ(r.velocities(), first);
  // At 0 K every component is 0, and the same six numbers are still drawn.
  r.opt->temperature = 0.0f;
  // s3 goes through the routine while s4 makes the draws by hand. Equal bytes afterwards mean both
  // consumed the same amount: 2 selected atoms times 3 components is 6 draws.
  rand_state s3 = fresh_state(-7), s4 = fresh_state(-7);
  md_routines::assign_velocities(*r.opt, osel, m, m.vx.data(), m.vy.data(), m.vz.data(), s3);
  for (float v : r.velocities()) EXPECT_EQ(v, 0.0f);
  for (int k = 0; k < 6; ++k) ranlib_routines::ran22(s4, 0.0f, 1.0f, -1e30f, 1e30f);
  EXPECT_EQ(std::memcmp(&s3, &s4, sizeof s3), 0);
  // Below 0 K the deviation is not a number.
  r.opt->temperature = -1.0f;
  md_routines::assign_velocities(*r.opt, osel, m, m.vx.data(), m.vy.data(), m.vz.data(), s3);
  EXPECT_TRUE(std::isnan(m.vx(1)));
  state_routines::free_optimize_selection(osel);
}

TEST(MdVelocities, KineticEnergyTemperatureRescalingAndCaps) {
  const float vx[2] = {1.0f, 3.0f}, vy[2] = {0.0f, 0.0f}, vz[2] = {0.0f, 0.0f};
  const int32_t one[1] = {1};
  // Only atom 1 is listed, so the 3 A/fs of atom 2 must not count: 0.5 * 0.012011 * 1^2 =
  // 0.0060055. The result is still in kg/mol (A/fs)^2; the next check converts it to kcal/mol.
  EXPECT_FLOAT_EQ(md_routines::ekinetic(vx, vy, vz, 2, 1, one), 0.0060055f);
  EXPECT_NEAR(md_routines::ekinetic(vx, vy, vz, 2, 1, one) / 4.1868e-7f, 14343.9f, 0.1f);
  EXPECT_EQ(md_routines::ekinetic(vx, vy, vz, 2, 0, one), 0.0f);
  // The temperature is 2E / (f R), with R = 8.314 / 4186.8 = 0.0019858 kcal/(mol K): 2 * 1 / (3 *
  // 0.0019858) = 335.7 K. With zero or negative degrees of freedom the result is 0 instead of a
  // quotient.
  EXPECT_NEAR(md_routines::tmpkin(1.0f, 3), 335.7f, 0.05f);
  EXPECT_EQ(md_routines::tmpkin(1.0f, 0), 0.0f);
  EXPECT_EQ(md_routines::tmpkin(1.0f, -3), 0.0f);

  DynRun r;
  r.m.set_atoms({{0, 0, 0}, {1, 0, 0}});
  auto& m = r.mdl();
  m.vx(1) = 0.02f;
  m.vy(2) = -0.04f;
  const int32_t both[2] = {1, 2};
  r.opt->temperature = 300.0f;
  // The first argument is the current temperature. One this close to zero would give a huge
  // factor, sqrt(300 / 1e-6), so the velocities are left as they are; a NaN temperature is treated
  // the same way.
  md_routines::rescale_velocities(1.0e-6f, *r.opt, both, 2, m, m.vx.data(), m.vy.data(), m.vz.data(), 0);
  EXPECT_EQ(m.vx(1), 0.02f);
  md_routines::rescale_velocities(std::numeric_limits<float>::quiet_NaN(), *r.opt, both, 2, m, m.vx.data(),
                                  m.vy.data(), m.vz.data(), 0);
  EXPECT_EQ(m.vx(1), 0.02f);
  // The factor is sqrt(set / current) = sqrt(300 / 75) = 2, so both components double. With the
  // set temperature at 0 further down, the factor is 0 and everything stops.
  md_routines::rescale_velocities(75.0f, *r.opt, both, 2, m, m.vx.data(), m.vy.data(), m.vz.data(), 0);
  EXPECT_FLOAT_EQ(m.vx(1), 0.04f);
  EXPECT_FLOAT_EQ(m.vy(2), -0.08f);
  r.opt->temperature = 0.0f;
  md_routines::rescale_velocities(75.0f, *r.opt, both, 2, m, m.vx.data(), m.vy.data(), m.vz.data(), 0);
  EXPECT_EQ(m.vx(1), 0.0f);
  EXPECT_EQ(m.vy(2), 0.0f);

  float a = -2.0f, b = 0.3f, c = 0.5f;
  // Each component is clamped on its own to [-0.5, 0.5]: a is cut with its sign kept, b is inside,
  // and c sits exactly on the limit and stays.
  md_routines::cap_velocities(a, b, c, 0.5f);
  EXPECT_EQ(a, -0.5f);
  EXPECT_EQ(b, 0.3f);
  EXPECT_EQ(c, 0.5f);
  a = std::numeric_limits<float>::quiet_NaN();
  md_routines::cap_velocities(a, b, c, 0.5f);
  // A NaN component comes out as the limit itself. The sign is left open, hence the fabs.
  EXPECT_EQ(std::fabs(a), 0.5f);
}

// ---- Integration steps ------------------------------------------------------------------

TEST(MdSteps, LeapfrogMovesByVelocityAndCountsShifts) {
  DynRun r;
  r.m.set_atoms({{0, 0, 0}, {1, 0, 0}, {5, 5, 5}});
  auto& m = r.mdl();
  const int32_t inds[2] = {1, 2};
  m.vx(1) = 0.1f;
  m.vy(2) = -0.3f;  // above the cap of 0.2 A/fs: clamped, sign kept
  std::vector<float> gx(3, 0.0f), gy(3, 0.0f), gz(3, 0.0f);
  // A positive gradient must slow atom 1 down, because fv carries the minus sign that turns a
  // gradient into a velocity change.
  gx[0] = 1000.0f;
  // A nonzero start shows that the step adds its largest shift to this value rather than
  // overwriting it.
  r.ed.ed->max_shift = 0.25f;
  const float dt = 2.0f, fv = -(dt * 4.1868e-7f) / 0.012011f;
  md_routines::md_step(*r.opt, inds, 2, m.cd.x.data(), m.cd.y.data(), m.cd.z.data(), m.vx.data(), m.vy.data(),
                       m.vz.data(), gx.data(), gy.data(), gz.data(), fv, dt, *r.ed.ed, 0.2f, 0, m);
  // fv is -(2 * 4.1868e-7) / 0.012011 = -6.97e-5, so the new velocity is 0.1 - 0.0697 = 0.0303
  // A/fs and the move is 0.0606 A. The velocity is updated first and the new value moves the atom.
  const float v1 = 0.1f + 1000.0f * fv;
  EXPECT_FLOAT_EQ(m.vx(1), v1);
  EXPECT_FLOAT_EQ(m.cd.x(1), v1 * dt);
  EXPECT_EQ(m.vy(2), -0.2f);
  EXPECT_FLOAT_EQ(m.cd.y(2), -0.4f);
  EXPECT_EQ(m.cd.x(3), 5.0f);  // not moved
  // final_shift is the largest move of an atom in the step, here the 0.4 A of atom 2. run_value is
  // the mean over the moved atoms, (0.0606 + 0.4) / 2 = 0.23. The accumulated shift grows by the
  // largest one, 0.25 + 0.4 = 0.65.
  EXPECT_FLOAT_EQ(r.opt->final_shift, 0.4f);
  EXPECT_FLOAT_EQ(r.opt->run_value, (v1 * dt + 0.4f) / 2.0f);
  EXPECT_FLOAT_EQ(r.ed.ed->max_shift, 0.65f);
  // Nothing moved: both shifts 0, the accumulated shift unchanged.
  md_routines::md_step(*r.opt, inds, 0, m.cd.x.data(), m.cd.y.data(), m.cd.z.data(), m.vx.data(), m.vy.data(),
                       m.vz.data(), gx.data(), gy.data(), gz.data(), fv, dt, *r.ed.ed, 0.2f, 0, m);
  EXPECT_EQ(r.opt->final_shift, 0.0f);
  EXPECT_EQ(r.opt->run_value, 0.0f);
  EXPECT_FLOAT_EQ(r.ed.ed->max_shift, 0.65f);
}

// Run a takes the plain step and run b the Langevin step from identical starts. The comparison is
// exact, so at zero friction the random force must add nothing even at 300 K. The generator still
// advances by 2 * 3 = 6 draws, which keeps the sequence independent of the friction.
TEST(MdSteps, LangevinWithoutFrictionIsLeapfrogButDrawsItsNumbers) {
  DynRun a, b;
  for (DynRun* r : {&a, &b}) {
    r->m.set_atoms({{0, 0, 0}, {1, 0, 0}});
    r->mdl().vx(1) = 0.01f;
    r->mdl().vz(2) = -0.02f;
    r->opt->temperature = 300.0f;
  }
  const int32_t inds[2] = {1, 2};
  std::vector<float> g = {3.0f, -2.0f};
  const float dt = 1.0f, fv = -(dt * 4.1868e-7f) / 0.012011f;
  auto& ma = a.mdl();
  auto& mb = b.mdl();
  md_routines::md_step(*a.opt, inds, 2, ma.cd.x.data(), ma.cd.y.data(), ma.cd.z.data(), ma.vx.data(),
                       ma.vy.data(), ma.vz.data(), g.data(), g.data(), g.data(), fv, dt, *a.ed.ed, 1.0f, 0, ma);
  rand_state s = fresh_state(5), t = fresh_state(5);
  md_routines::lang_step(*b.opt, inds, 2, mb.cd.x.data(), mb.cd.y.data(), mb.cd.z.data(), mb.vx.data(),
                         mb.vy.data(), mb.vz.data(), g.data(), g.data(), g.data(), fv, dt, *b.ed.ed, 1.0f, 0, mb, s);
  EXPECT_EQ(a.coords(), b.coords());
  EXPECT_EQ(a.velocities(), b.velocities());
  for (int k = 0; k < 6; ++k) ranlib_routines::ran22(t, 0.0f, 1.0f, -1e30f, 1e30f);
  EXPECT_EQ(std::memcmp(&s, &t, sizeof s), 0);
}

TEST(MdSteps, GuidedStepsRefuseAZeroGuideTimeAndSurviveStillAtoms) {
  DynRun r;
  r.m.set_atoms({{0, 0, 0}, {1, 0, 0}});
  auto& m = r.mdl();
  // The steps are called directly here, so the test allocates the guide arrays and randf (3
  // components by 2 atoms) that a driver run would otherwise set up.
  memory_array::alloc1real(r.opt->guide_x, 1, 2, false, "test", "guide_x");
  memory_array::alloc1real(r.opt->guide_y, 1, 2, false, "test", "guide_y");
  memory_array::alloc1real(r.opt->guide_z, 1, 2, false, "test", "guide_z");
  memory_array::alloc2real(r.opt->randf, 1, 3, 1, 2, false, "test", "randf");
  const int32_t inds[2] = {1, 2};
  std::vector<float> g(2, 0.0f);
  m.vx(1) = 0.01f;
  const std::vector<float> before = r.coords();
  r.opt->guide_factor = 1.0f;
  // A guide factor with a zero guide time is the refused combination. Both routines must report
  // message 216 and return 1 before they touch a coordinate or velocity.
  r.opt->guide_time = 0.0f;
  r.opt->friction = 0.1f;
  int ierr = 0;
  rand_state s = fresh_state(1);
  kortest::LogCapture cap;
  md_routines::guided_md_step(*r.opt, inds, 2, m.cd.x.data(), m.cd.y.data(), m.cd.z.data(), m.vx.data(), m.vy.data(),
                              m.vz.data(), g.data(), g.data(), g.data(), -1e-5f, 1.0f, *r.ed.ed, 1.0f, 0, m, ierr);
  EXPECT_EQ(ierr, 1);
  md_routines::guided_lang_step(*r.opt, inds, 2, m.cd.x.data(), m.cd.y.data(), m.cd.z.data(), m.vx.data(),
                                m.vy.data(), m.vz.data(), g.data(), g.data(), g.data(), -1e-5f, 1.0f, *r.ed.ed, 1.0f, 0,
                                m, s, ierr);
  EXPECT_EQ(ierr, 1);
  // Both routines write under names that begin "guided_".
  EXPECT_EQ((kortest::message_numbers(cap, "guided_md_step")), std::vector<int>({216, 216}));
  EXPECT_EQ(r.coords(), before);
  EXPECT_EQ(m.vx(1), 0.01f);
  // Every half-step velocity zero (no force, no random force at 0 K): no
  // extra friction, nothing moves, nothing becomes NaN.
  m.vx(1) = 0.0f;
  r.opt->guide_time = 5.0f;
  r.opt->temperature = 0.0f;
  md_routines::guided_lang_step(*r.opt, inds, 2, m.cd.x.data(), m.cd.y.data(), m.cd.z.data(), m.vx.data(),
                                m.vy.data(), m.vz.data(), g.data(), g.data(), g.data(), -1e-5f, 1.0f, *r.ed.ed, 1.0f, 0,
                                m, s, ierr);
  // ierr still held 1 from the refused calls, so this also shows that the routine resets it on
  // success.
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(r.coords(), before);
  for (float v : r.velocities()) EXPECT_EQ(v, 0.0f);
}

// ---- The driver -------------------------------------------------------------------------

// Two atoms bound by a harmonic distance restraint (1.0 A, deviation 0.1 A),
// stretched to 1.2 A and at rest.
void harmonic_pair(DynRun& r) {
  // The stretch of 0.2 A is two deviations of the restraint, and the run starts with all its
  // energy as potential energy.
  r.m.set_atoms({{0, 0, 0}, {1.2f, 0, 0}});
  kortest::add_restraint(r.mdl().rsr, 3, 9, {{1, {1, 2}}}, {1.0f, 0.1f});
}

// The largest deviation of the total energy with synchronized velocities,
// E(x_n) + K((v_{n-1/2} + v_{n+1/2}) / 2), from its first value, over a run
// of `time` fs in steps of dt. After step n the model holds x_n and
// v_{n-1/2} (before the first step: x_0 and v_{-1/2}).
double energy_error(float dt, int time) {
  DynRun r;
  harmonic_pair(r);
  MdSettings s;
  s.dt = dt;
  // The cast truncates, so time should be a multiple of dt; 400 fs at 0.25 fs gives exactly 1600
  // steps.
  s.steps = static_cast<int>(time / dt);
  std::vector<double> energies;
  std::vector<std::vector<double>> vel;
  // The hook is called once for step 0 and once after each step, which gives steps + 1 samples. It
  // captures locals by reference, so those must outlive the run, and its return value of 0 lets
  // the run go on.
  StepHook hook{[&](int) {
    energies.push_back(r.opt->current_energy);
    std::vector<double> v;
    for (float c : r.velocities()) v.push_back(c);
    vel.push_back(v);
    return 0;
  }};
  hook.attach(r.opt);
  int ierr = 0;
  r.run(s, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(static_cast<int>(energies.size()), s.steps + 1);
  double first = 0.0, worst = 0.0;
  // The last sample has no following velocity to average with, so the loop ends one short.
  for (size_t n = 0; n + 1 < energies.size(); ++n) {
    std::vector<double> mid(vel[n].size());
    // Velocities lag the coordinates by half a step. Pairing vel[n] alone with energies[n] would
    // add an error of first order in dt and hide the second-order behaviour being measured.
    for (size_t k = 0; k < mid.size(); ++k) mid[k] = 0.5 * (vel[n][k] + vel[n + 1][k]);
    const double total = energies[n] + kinetic(mid);
    if (n == 0) first = total;
    worst = std::max(worst, std::fabs(total - first));
  }
  // Without this check a run with no energy would show no deviation and look perfect.
  EXPECT_GT(first, 1.0);  // the oscillator holds energy
  return worst;
}

TEST(MdDriver, HarmonicEnergyErrorShrinksWithTheSquareOfTheTimeStep) {
  // The same 400 fs are run at three step sizes. An error proportional to dt^2 falls by 4 at each
  // halving, and the tolerance accepts ratios from 3.4 to 4.6.
  const double e1 = energy_error(1.0f, 400), e2 = energy_error(0.5f, 400), e4 = energy_error(0.25f, 400);
  // The largest error must stand well above rounding, or the ratios would compare noise.
  EXPECT_GT(e1, 1e-4);
  EXPECT_NEAR(e1 / e2, 4.0, 0.6);
  EXPECT_NEAR(e2 / e4, 4.0, 0.6);
}

TEST(MdDriver, RescalingGivesTheSetTemperature) {
  // An interval of 1 rescales at every step, and -1 is expected to do the same here. 1000 lies
  // beyond the 5 steps, so that run never rescales and serves as the control.
  for (int equilibrate : {1, -1, 1000}) {
    DynRun r;
    std::vector<std::array<float, 3>> atoms;
    for (int i = 0; i < 20; ++i) atoms.push_back({static_cast<float>(i), 0.0f, 0.0f});
    r.m.set_atoms(atoms);
    MdSettings s;
    s.init_velocities = true;
    s.temperature = 300.0f;
    s.equilibrate = equilibrate;
    s.steps = 5;
    std::vector<float> temps;
    StepHook hook{[&](int) {
      temps.push_back(r.opt->kinetic_temperature);
      return 0;
    }};
    hook.attach(r.opt);
    int ierr = 0;
    r.run(s, ierr);
    ASSERT_EQ(ierr, 0);
    ASSERT_EQ(temps.size(), 6u);
    // With 60 velocity components a drawn temperature scatters by about sqrt(2 / 60), or 18
    // percent. A value within 1 K of the target would suggest that rescaling had already happened,
    // and the later checks would prove nothing.
    EXPECT_GT(std::fabs(temps[1] - 300.0f), 1.0f) << "the drawn velocities are not exactly at 300 K";
    for (size_t k = 2; k < temps.size(); ++k) {
      // Free atoms keep their velocities: after the first rescaling the
      // temperature is the set one, without rescaling the drawn one.
      if (equilibrate == 1000) {
        EXPECT_FLOAT_EQ(temps[k], temps[1]);
      } else {
        EXPECT_NEAR(temps[k], 300.0f, 300.0f * 1e-5f);
      }
    }
    // Rescaling must change the velocities and leave the set temperature alone.
    EXPECT_EQ(r.opt->temperature, 300.0f);
  }
}

TEST(MdDriver, LangevinHoldsTheSetTemperature) {
  DynRun r;
  std::vector<std::array<float, 3>> atoms;
  for (int i = 0; i < 100; ++i) atoms.push_back({static_cast<float>(i % 10), static_cast<float>(i / 10), 0.0f});
  r.m.set_atoms(atoms);
  MdSettings s;
  s.temperature = 300.0f;
  s.friction = 0.05f;
  s.steps = 3000;
  double sum = 0.0;
  int count = 0;
  StepHook hook{[&](int step) {
    // The atoms start without drawn velocities and have to be heated by the thermostat, so the
    // first 500 steps are left out. Steps 501 to 3000 give 2500 samples.
    if (step > 500) {
      sum += r.opt->kinetic_temperature;
      ++count;
    }
    return 0;
  }};
  hook.attach(r.opt);
  int ierr = 0;
  r.run(s, ierr);
  ASSERT_EQ(ierr, 0);
  // One sample of 300 components scatters by about sqrt(2 / 300), roughly 24 K, so only the mean
  // over many steps can be held to 12 K.
  EXPECT_NEAR(sum / count, 300.0, 12.0);
}

TEST(MdDriver, RunsRepeatExactlyFromTheSameSeed) {
  std::vector<float> first_c, first_v, other_c;
  // The first pass stores the reference, the second must reproduce it exactly from the same seed,
  // and the third must differ, which shows that the seed really reaches the run.
  for (int seed : {-1234, -1234, -999}) {
    DynRun r;
    harmonic_pair(r);
    // The driver draws from the state held in libs, so it has to be set before the run.
    r.libs->rand_state = fresh_state(seed);
    MdSettings s;
    s.init_velocities = true;
    // Friction makes the steps draw numbers too, so the test covers the thermostat as well as the
    // initial velocities.
    s.friction = 0.01f;
    s.steps = 50;
    int ierr = 0;
    r.run(s, ierr);
    ASSERT_EQ(ierr, 0);
    if (first_c.empty()) {
      first_c = r.coords();
      first_v = r.velocities();
    } else if (seed == -1234) {
      EXPECT_EQ(r.coords(), first_c);
      EXPECT_EQ(r.velocities(), first_v);
    } else {
      EXPECT_NE(r.coords(), first_c);
    }
  }
}

// A model of two free atoms whose objective is 1, 2, 3, ... at successive
// evaluations (no force); atom 1 drifts at 0.01 A/fs.
struct CountingRun {
  DynRun r;
  kortest::Term t;
  CountingRun() {
    // The value is the number of calls so far, the current one included, so the first evaluation
    // gives 1. The lambda captures this and the energy term is given the address of t, so a
    // CountingRun must stay where it was built and not be copied.
    t.f = [this](const std::vector<double>&, std::vector<double>&) { return static_cast<double>(t.calls); };
    r.m.set_atoms({{0, 0, 0}, {3, 0, 0}});
    r.mdl().vx(1) = 0.01f;
    kor_energy_term_new(r.ed.ed, 0, kortest::term_eval, nullptr, &t, 0.0f, 9);
  }
};

TEST(MdDriver, StatisticsOfTheRun) {
  CountingRun c;
  MdSettings s;
  s.steps = 2;
  int ierr = 0;
  // Two steps need three evaluations, one at the start and one after each step, with values 1, 2
  // and 3. The last one is returned.
  const float result = c.r.run(s, ierr);
  ASSERT_EQ(ierr, 0);
  const md_optimizer& o = *c.r.opt;
  EXPECT_EQ(result, 3.0f);
  EXPECT_EQ(o.initial_energy, 1.0f);
  EXPECT_EQ(o.step, 2);
  EXPECT_EQ(o.nevals, 3);
  EXPECT_FLOAT_EQ(o.energy_average, 2.0f);
  // The variance divides by the number of evaluations, not by one less: ((1-2)^2 + 0 + (3-2)^2) /
  // 3 = 2/3.
  EXPECT_NEAR(o.energy_stdev, std::sqrt(2.0 / 3.0), 1e-6);
  EXPECT_EQ(o.energy_min, 1.0f);
  EXPECT_EQ(o.step_min, 0);
  EXPECT_EQ(o.energy_max, 3.0f);
  EXPECT_EQ(o.step_max, 2);
  EXPECT_FLOAT_EQ(o.shift_average, 0.005f);  // atom 1 moves 0.01 A per step, atom 2 not at all
  // The first counter grows by the steps, the second by the evaluations.
  EXPECT_EQ(c.r.ed.ed->counters[0], 2);
  EXPECT_EQ(c.r.ed.ed->counters[1], 3);
  EXPECT_EQ(c.r.mdl().obj_value, 3.0f);

  // No steps: one evaluation, every statistic that value.
  CountingRun z;
  s.steps = 0;
  s.md_return = "";
  z.r.run(s, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(z.r.opt->step, 0);
  EXPECT_EQ(z.r.opt->energy_average, 1.0f);
  EXPECT_EQ(z.r.opt->energy_stdev, 0.0f);
  // With no steps taken the mean shift is 0, not a division by the step count.
  EXPECT_EQ(z.r.opt->shift_average, 0.0f);
  EXPECT_EQ(z.r.opt->energy_min, 1.0f);
  EXPECT_EQ(z.r.opt->energy_max, 1.0f);
}

TEST(MdDriver, TheReturnModeChoosesFinalOrLowestEnergyCoordinates) {
  struct Case {
    const char* md_return;
    bool final;
  };
  // FINAL is matched as a whole word, in either case and anywhere in the text: KEEP FINAL NOW
  // selects the last coordinates, while FINALLY does not.
  const Case cases[] = {{"FINAL", true},         {"final", true},     {"KEEP FINAL NOW", true},
                        {"", false},             {"LOWEST", false},   {"FINALLY", false}};
  for (const Case& k : cases) {
    CountingRun c;
    MdSettings s;
    s.steps = 4;
    s.md_return = k.md_return;
    int ierr = 0;
    c.r.run(s, ierr);
    ASSERT_EQ(ierr, 0);
    // The lowest energy is the first: the starting coordinates.
    if (k.final) {
      // Four steps of 0.01 A give 0.04 A. In the other mode the objective rises at each
      // evaluation, so its minimum is at step 0 and the atom returns to x = 0.
      EXPECT_FLOAT_EQ(c.r.mdl().cd.x(1), 0.04f) << k.md_return;
    } else {
      EXPECT_EQ(c.r.mdl().cd.x(1), 0.0f) << k.md_return;
    }
    // Only the coordinates go back to the lowest energy; the velocities do not belong to them in
    // that mode.
    EXPECT_EQ(c.r.mdl().vx(1), 0.01f) << "the velocities are those of the last step";
  }
}

TEST(MdDriver, AnActionStopsTheRunWithItsValue) {
  CountingRun c;
  // A nonzero return ends the run and becomes its ierr. At step 3 the fourth evaluation has just
  // been made, so the objective is 4.
  StepHook hook{[](int step) { return step == 3 ? 7 : 0; }};
  hook.attach(c.r.opt);
  MdSettings s;
  s.steps = 10;
  int ierr = 0;
  const float result = c.r.run(s, ierr);
  EXPECT_EQ(ierr, 7);
  EXPECT_EQ(c.r.opt->step, 3);
  // The sum is turned into a mean only at the normal end of a run, so after a stop this field
  // still holds the total, 10 rather than 2.5.
  EXPECT_EQ(c.r.opt->energy_average, 10.0f) << "the running sum 1 + 2 + 3 + 4";
  EXPECT_EQ(result, 4.0f);
  EXPECT_EQ(c.r.mdl().obj_value, 4.0f);
  EXPECT_EQ(c.r.opt->xmin.extent(1), 0) << "the work arrays are released";
}

TEST(MdDriver, WorkArraysFollowTheGuideFactorAndFriction) {
  struct Case {
    float guide, friction;
    bool guide_arrays, randf;
  };
  // randf is needed only when guiding and friction are both on; Langevin steps without guiding
  // work without it.
  for (const Case& k : {Case{0.0f, 0.0f, false, false}, Case{0.0f, 0.05f, false, false},
                        Case{0.5f, 0.0f, true, false}, Case{0.5f, 0.05f, true, true}}) {
    DynRun r;
    harmonic_pair(r);
    MdSettings s;
    s.steps = 3;
    s.guide_factor = k.guide;
    // Set in each case because a guided run with a zero guide time is refused.
    s.guide_time = 20.0f;
    s.friction = k.friction;
    float gx = 0, gy = 0, gz = 0;
    StepHook hook{[&](int step) {
      EXPECT_EQ(r.opt->xmin.extent(1), 2);
      EXPECT_EQ(r.opt->guide_x.extent(1), k.guide_arrays ? 2 : 0);
      EXPECT_EQ(r.opt->randf.extent(2), k.randf ? 2 : 0);
      // The guiding force has to be read from the hook at the last step, since its arrays are gone
      // once the run returns. The same call after the run gives 0.
      if (step == 3) kor_md_optimizer_guide_f_get_f(r.opt, 1, &gx, &gy, &gz);
      return 0;
    }};
    hook.attach(r.opt);
    int ierr = 0;
    r.run(s, ierr);
    ASSERT_EQ(ierr, 0);
    // Guided dynamics builds a guiding force along the bond.
    EXPECT_EQ(gx != 0.0f, k.guide_arrays);
    EXPECT_EQ(r.opt->xmin.extent(1), 0);
    EXPECT_EQ(r.opt->guide_x.extent(1), 0);
    EXPECT_EQ(r.opt->randf.extent(1), 0);
    kor_md_optimizer_guide_f_get_f(r.opt, 1, &gx, &gy, &gz);
    EXPECT_EQ(gx, 0.0f);
  }
}

TEST(MdDriver, SettingsThatCannotRunAreRefusedBeforeAnythingMoves) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    int equilibrate;
    float temperature, dt, guide_factor, guide_time;
    int message;
  };
  // Each row breaks one setting: a zero equilibration interval (945), a negative or NaN
  // temperature (946), a time step that is NaN, below 1e-4 or infinite (609), and a guide factor
  // without a guide time (216).
  const Case cases[] = {{0, 300, 1, 0, 0, 945},   {10, -1, 1, 0, 0, 946},    {10, nan, 1, 0, 0, 946},
                        {10, 300, nan, 0, 0, 609}, {10, 300, 5e-5f, 0, 0, 609}, {10, 300, 1.0f / 0.0f, 0, 0, 609},
                        {10, 300, 1, 0.5f, 0, 216}};
  for (const Case& k : cases) {
    DynRun r;
    harmonic_pair(r);
    const std::vector<float> before = r.coords();
    MdSettings s;
    // Asking for initial velocities makes the later check meaningful: velocities still at 0 show
    // that the refusal came before the draw.
    s.init_velocities = true;
    s.equilibrate = k.equilibrate;
    s.temperature = k.temperature;
    s.dt = k.dt;
    s.guide_factor = k.guide_factor;
    s.guide_time = k.guide_time;
    kortest::LogCapture cap;
    int ierr = 0;
    r.run(s, ierr);
    EXPECT_EQ(ierr, 1);
    // The whole list is compared, so a refused run must report this one message and no other.
    EXPECT_EQ(kortest::message_numbers(cap, "md_optimize"), std::vector<int>({k.message}));
    EXPECT_EQ(r.coords(), before);
    for (float v : r.velocities()) EXPECT_EQ(v, 0.0f);
  }
  // The smallest time step is accepted.
  DynRun r;
  harmonic_pair(r);
  MdSettings s;
  // The lower limit is inclusive: 1e-4 runs while 5e-5 above is refused.
  s.dt = 1.0e-4f;
  int ierr = 0;
  r.run(s, ierr);
  EXPECT_EQ(ierr, 0);
}

TEST(MdDriver, ReportShowsTheDynamicsLines) {
  DynRun r;
  harmonic_pair(r);
  MdSettings s;
  s.output = "REPORT";
  s.steps = 3;
  s.equilibrate = 10;
  kortest::LogCapture cap;
  int ierr = 0;
  r.run(s, ierr);
  ASSERT_EQ(ierr, 0);
  const std::string log = cap.joined();
  // These searches compare the text exactly, column padding included, so a change in the layout of
  // the report has to be repeated here.
  EXPECT_NE(log.find("Optimization method (OPTIMIZATON_METHOD)          :        3"), std::string::npos);
  EXPECT_NE(log.find("EQUILIBRATE                                       :       10"), std::string::npos);
  EXPECT_NE(log.find("INIT_VELOCITIES                                   :        F"), std::string::npos);
  EXPECT_NE(log.find("MODEL returned                                    : FINAL"), std::string::npos);
  EXPECT_NE(log.find("Number of iterations                              :        3"), std::string::npos);
}

}  // namespace
