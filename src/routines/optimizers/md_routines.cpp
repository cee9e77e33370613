/*
 * Integrates Newton's equations for the free atoms and moved rigid bodies, using the objective
 * function's gradient as the force. The driver evaluates once, then loops: back up the
 * coordinates, take one of four integration steps, evaluate again, update statistics. A step
 * consumes the gradient left by the preceding evaluation, so the two must alternate. The step
 * routines share their shape: zero run_value and final_shift, update and cap velocities, move
 * atoms, then let finish_step move the bodies and turn the shift sum into a mean. Failures travel
 * through ierr and end the run early.
 */
#include "routines/optimizers/md_routines.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "memory/memory_md_optimizer.h"
#include "memory/memory_model.h"
#include "memory/memory_state_optimizer.h"
#include "routines/optimizers/cg_routines.h"
#include "routines/optimizers/state_routines.h"
#include "common/io_routines.h"
#include "routines/numerics/finite_checks.h"
#include "routines/objective/objective_function_routines.h"
#include "memory/optimizer_actions.h"
#include "routines/optimizers/rigid_body_routines.h"
#include "routines/text/string_routines.h"

namespace md_routines {

namespace {

using rigid_body_routines::kAtomMass;
using rigid_body_routines::kForceToAccel;
using rigid_body_routines::kGasConstant;

constexpr float kBound = 8.5e37f;         // bounds handed to the normal draws (never reached)
constexpr float kHalfMass = 0.0060055f;   // m / 2
constexpr float kBoltzmann = 0.00198586f;  // kcal/(mol K)
// At or below this temperature the velocities are practically zero, and the factor sqrt(T / tk)
// would blow up or divide by zero.
constexpr float kMinKineticTemperature = 1.0e-6f;
constexpr float kMinTimeStep = 1.0e-4f;
// sqrt of kcal/mol per (kg/mol A^2/fs^2): the random force's deviation in
// gradient units from sqrt(friction 2 m T / dt) in kg/mol A/fs^2.
constexpr float kRandomForceUnits = 68.870796f;

inline float cap(float v, float vcap) { return std::copysign(std::fabs(v) <= vcap ? std::fabs(v) : vcap, v); }

// The atom's move by its velocity: position += v dt, the shift counted.
inline void move_atom(int a, float* x, float* y, float* z, const float* vx, const float* vy, const float* vz, float dt,
                      float& sum, float& largest) {
  // The velocity must already be updated and capped, since the move uses it as it stands. The sum
  // and the largest shift accumulate over the loop, so the caller zeroes them first.
  const float dx = vx[a] * dt, dy = vy[a] * dt, dz = vz[a] * dt;
  x[a] += dx;
  y[a] += dy;
  z[a] += dz;
  const float s = std::sqrt((dx * dx + dy * dy) + dz * dz);
  if (s > largest) largest = s;
  sum += s;
}

// After the atoms: the bodies' step, the accumulated shift, the mean.
void finish_step(md_optimizer& opt, int natm, float* x, float* y, float* z, float dt, energy_data& edat, float vcap,
                 int nrigid, memory_model::model& mdl) {
  // The divisor of the mean starts at the free atoms and is handed to the bodies' step together
  // with the running sum and the largest shift. With nothing moved it stays 0 and the division
  // below is skipped.
  int n = natm;
  if (nrigid > 0)
    rigid_body_routines::rigid_bodies_md_step(mdl.rigid, x, y, z, mdl.cd.natmall, vcap, dt, n, opt.run_value,
                                              opt.final_shift);
  // This is a running total of the steps' largest shifts, not a maximum: steps of 0.1 and 0.3 A
  // add 0.4. It has to follow the bodies' step, which also receives final_shift.
  edat.max_shift = edat.max_shift + opt.final_shift;
  if (n > 0) opt.run_value = opt.run_value / static_cast<float>(n);
}

}  // namespace

// ---- Velocities and temperature ---------------------------------------------------------

void assign_velocities(const md_optimizer& opt, const optimize_selection& osel, memory_model::model& mdl, float* vx,
                       float* vy, float* vz, rand_state& state) {
  // At 300 K the deviation is sqrt(300 * 8.31441e-10 / 0.012011), about 0.00456 A/fs per
  // component.
  const float sd = std::sqrt((opt.temperature * kGasConstant) / kAtomMass);
  const int32_t* inds = osel.natm > 0 ? osel.inds.data() : nullptr;
  for (int i = 0; i < osel.natm; ++i) {
    const int a = inds[i] - 1;
    // Three draws per atom in selection order, then the bodies' draws, all from one generator
    // state. Changing this order changes the trajectory a given seed produces.
    vx[a] = ranlib_routines::ran22(state, 0.0f, sd, -kBound, kBound);
    vy[a] = ranlib_routines::ran22(state, 0.0f, sd, -kBound, kBound);
    vz[a] = ranlib_routines::ran22(state, 0.0f, sd, -kBound, kBound);
  }
  if (osel.nrigid > 0) rigid_body_routines::rigid_bodies_speeda(mdl.rigid, state, opt.temperature);
}

// The result is in mass times velocity squared. The driver divides it by kForceToAccel to get
// kcal/mol before tmpkin may use it.
float ekinetic(const float* vx, const float* vy, const float* vz, int /*n*/, int natm, const int32_t* inds) {
  float sx = 0.0f, sy = 0.0f, sz = 0.0f;
  for (int i = 0; i < natm; ++i) {
    const int a = inds[i] - 1;
    sx += vx[a] * vx[a];
    sy += vy[a] * vy[a];
    sz += vz[a] * vz[a];
  }
  return kHalfMass * ((sx + sy) + sz);
}

// With 300 degrees of freedom and K = 89.36 kcal/mol the divisor is 150 * 0.00198586 = 0.29788,
// giving about 300 K. The guard avoids dividing by zero when nothing is free.
float tmpkin(float k, int nf) {
  if (nf < 1) return 0.0f;
  return k / ((static_cast<float>(nf) * 0.5f) * kBoltzmann);
}

void rescale_velocities(float tk, const md_optimizer& opt, const int32_t* inds, int natm, memory_model::model& mdl,
                        float* vx, float* vy, float* vz, int nrigid) {
  if (!(tk > kMinKineticTemperature)) return;
  // Kinetic energy goes with the square of velocity, hence the root: at tk = 600 and a target of
  // 300 the factor is 0.7071, which halves the kinetic energy. Atoms and bodies share the factor,
  // because tk was measured over both.
  const float f = std::sqrt(opt.temperature / tk);
  for (int i = 0; i < natm; ++i) vx[inds[i] - 1] = f * vx[inds[i] - 1];
  for (int i = 0; i < natm; ++i) vy[inds[i] - 1] = f * vy[inds[i] - 1];
  for (int i = 0; i < natm; ++i) vz[inds[i] - 1] = f * vz[inds[i] - 1];
  if (nrigid > 0) rigid_body_routines::rigid_bodies_equil(mdl.rigid, f);
}

void cap_velocities(float& vx, float& vy, float& vz, float vcap) {
  vx = cap(vx, vcap);
  vy = cap(vy, vcap);
  vz = cap(vz, vcap);
}

// The arrays are indexed by atom number, not by position in the selection, so source and target
// must both span the whole model. The driver uses this for the per-step backup, the best structure
// and both restores.
void copyxyz(const float* x1, const float* y1, const float* z1, float* x2, float* y2, float* z2,
             const optimize_selection& osel, memory_model::model& mdl) {
  const int32_t* inds = osel.natm > 0 ? osel.inds.data() : nullptr;
  for (int i = 0; i < osel.natm; ++i) {
    const int a = inds[i] - 1;
    x2[a] = x1[a];
    y2[a] = y1[a];
    z2[a] = z1[a];
  }
  if (osel.nrigid > 0) rigid_body_routines::rigid_bodies_copyxyz(mdl.rigid, x1, y1, z1, x2, y2, z2, mdl.cd.natmall);
}

// ---- Integration steps ------------------------------------------------------------------

void get_random_force(float r[3], float sigma, rand_state& state) {
  // The draws are made even when sigma is 0, so the generator advances by the same count whatever
  // the friction.
  for (int k = 0; k < 3; ++k) r[k] = ranlib_routines::ran22(state, 0.0f, sigma, -kBound, kBound);
}

void md_step(md_optimizer& opt, const int32_t* inds, int natm, float* x, float* y, float* z, float* vx, float* vy,
             float* vz, const float* gx, const float* gy, const float* gz, float fv, float dt, energy_data& edat,
             float vcap, int nrigid, memory_model::model& mdl) {
  opt.run_value = 0.0f;
  opt.final_shift = 0.0f;
  for (int i = 0; i < natm; ++i) {
    const int a = inds[i] - 1;
    // The gradient points uphill and fv is negative, so adding their product accelerates the atom
    // downhill. The new velocity is used for the move right away, which is what makes this a
    // leapfrog step.
    vx[a] = cap(vx[a] + gx[a] * fv, vcap);
    vy[a] = cap(vy[a] + gy[a] * fv, vcap);
    vz[a] = cap(vz[a] + gz[a] * fv, vcap);
    move_atom(a, x, y, z, vx, vy, vz, dt, opt.run_value, opt.final_shift);
  }
  finish_step(opt, natm, x, y, z, dt, edat, vcap, nrigid, mdl);
}

void lang_step(md_optimizer& opt, const int32_t* inds, int natm, float* x, float* y, float* z, float* vx,
               float* vy, float* vz, const float* gx, const float* gy, const float* gz, float fv, float dt,
               energy_data& edat, float vcap, int nrigid, memory_model::model& mdl, rand_state& state) {
  opt.run_value = 0.0f;
  opt.final_shift = 0.0f;
  const float gamma = opt.friction;
  const float h = dt * 0.5f;
  // Half of the friction acts on the old velocity and half on the new one, solved for the new one.
  // With gamma 0.05 per fs and dt 4 fs, h gamma is 0.1, so c1 = 0.9, c2 = 0.909 and a force-free
  // atom keeps 0.818 of its velocity.
  const float c1 = 1.0f - h * gamma;
  const float c2 = 1.0f / (h * gamma + 1.0f);
  // The force is held constant over a step, so its variance goes as 1 / dt: a step four times
  // shorter doubles the deviation. The unit factor puts it on the gradient's scale, so the two can
  // be added before multiplying by fv.
  const float sigma = std::sqrt(((gamma * 2.0f) * kAtomMass) * opt.temperature / dt) * kRandomForceUnits;
  for (int i = 0; i < natm; ++i) {
    const int a = inds[i] - 1;
    float r[3];
    get_random_force(r, sigma, state);
    // The random force is added to the gradient rather than to the force. Its distribution is
    // symmetric about 0, so the sign does not matter.
    vx[a] = (vx[a] * c1 + (gx[a] + r[0]) * fv) * c2;
    vy[a] = (vy[a] * c1 + (gy[a] + r[1]) * fv) * c2;
    vz[a] = (vz[a] * c1 + (gz[a] + r[2]) * fv) * c2;
    cap_velocities(vx[a], vy[a], vz[a], vcap);
    move_atom(a, x, y, z, vx, vy, vz, dt, opt.run_value, opt.final_shift);
  }
  finish_step(opt, natm, x, y, z, dt, edat, vcap, nrigid, mdl);
}

void guided_md_step(md_optimizer& opt, const int32_t* inds, int natm, float* x, float* y, float* z, float* vx,
                    float* vy, float* vz, const float* gx, const float* gy, const float* gz, float fv, float dt,
                    energy_data& edat, float vcap, int nrigid, memory_model::model& mdl, int& ierr) {
  ierr = 0;
  opt.run_value = 0.0f;
  opt.final_shift = 0.0f;
  // The test comes before any atom is touched, since the guide time divides dt below.
  if (opt.guide_time == 0.0f) {
    io_routines::wrtmsg(216, "guided_md_step");
    ierr = 1;
    return;
  }
  const float lambda = opt.guide_factor;
  // The share of the newest value in the running average: dt 4 fs and a guide time of 200 fs give
  // 0.02, a memory of roughly 50 steps.
  const float alpha = dt / opt.guide_time;
  float* g[3] = {opt.guide_x.data(), opt.guide_y.data(), opt.guide_z.data()};
  const float* grad[3] = {gx, gy, gz};
  float* v[3] = {vx, vy, vz};
  for (int i = 0; i < natm; ++i) {
    const int a = inds[i] - 1;
    for (int k = 0; k < 3; ++k) {
      // The guide vector averages the force, which is minus the gradient, plus its own guiding
      // part. From G = 0 with alpha 0.02, lambda 1 and gradient 5, gk is -0.1 and the effective
      // gradient becomes 5.1, a slightly stronger push the same way. The average carries over
      // between steps, and md does not clear it, so its starting value is the caller's.
      const float gk = (1.0f - alpha) * g[k][a] + alpha * (lambda * g[k][a] - grad[k][a]);
      g[k][a] = gk;
      v[k][a] = v[k][a] + (grad[k][a] - lambda * gk) * fv;
    }
    cap_velocities(vx[a], vy[a], vz[a], vcap);
    move_atom(a, x, y, z, vx, vy, vz, dt, opt.run_value, opt.final_shift);
  }
  finish_step(opt, natm, x, y, z, dt, edat, vcap, nrigid, mdl);
}

void guided_lang_step(md_optimizer& opt, const int32_t* inds, int natm, float* x, float* y, float* z, float* vx,
                      float* vy, float* vz, const float* gx, const float* gy, const float* gz, float fv, float dt,
                      energy_data& edat, float vcap, int nrigid, memory_model::model& mdl, rand_state& state,
                      int& ierr) {
  ierr = 0;
  opt.run_value = 0.0f;
  opt.final_shift = 0.0f;
  const float gamma = opt.friction;
  const float lambda = opt.guide_factor;
  // Equals 1 + gamma dt / 2, the same friction term that lang_step inverts into c2. It enters the
  // extra friction xi below.
  const float xfac = dt * 0.5f * gamma + 1.0f;
  const float sigma = std::sqrt(((gamma * 2.0f) * kAtomMass) * opt.temperature / dt) * kRandomForceUnits;
  // A zero guide time is refused whatever the guide factor: it is the
  // divisor of the running average.
  if (opt.guide_time == 0.0f) {
    io_routines::wrtmsg(216, "guided_lang_step");
    ierr = 1;
    return;
  }
  const float alpha = dt / opt.guide_time;
  float* g[3] = {opt.guide_x.data(), opt.guide_y.data(), opt.guide_z.data()};
  const float* grad[3] = {gx, gy, gz};
  float* v[3] = {vx, vy, vz};
  // Sums over all free atoms: guide vector times velocity, and velocity squared. They yield one xi
  // shared by every atom, which is why the work is split into two loops.
  float s1 = 0.0f, s2 = 0.0f;
  for (int i = 0; i < natm; ++i) {
    const int a = inds[i] - 1;
    float r[3];
    // Drawn once per atom and stored in randf, because the second loop must apply the very same
    // forces that went into the sums.
    get_random_force(r, sigma, state);
    for (int k = 0; k < 3; ++k) {
      opt.randf(k + 1, a + 1) = r[k];
      // Friction times mass times velocity is divided by kForceToAccel to bring it to the
      // gradient's units. The old velocity is used here, so v must not change before the second
      // loop.
      const float gk = (1.0f - alpha) * g[k][a] + alpha * gamma * kAtomMass * v[k][a] / kForceToAccel;
      g[k][a] = gk;
      // A trial velocity advanced by half of the step's impulse, without friction. It feeds the
      // sums and is not stored.
      const float w = v[k][a] + (grad[k][a] + r[k] - lambda * gk) * fv * 0.5f;
      s1 += gk * w;
      s2 += w * w;
    }
  }
  // Every half-step velocity zero: no extra friction.
  const float xi = s2 > 0.0f ? xfac * kForceToAccel * s1 * lambda / (s2 * kAtomMass) : 0.0f;
  // With xi = 0 this is c2 of lang_step, and 2c - 1 equals its c1 c2: gamma 0.05 and dt 4 give
  // 0.909 and 0.818. A positive xi lowers both, taking out the energy the guiding force puts in.
  const float c = 1.0f / ((gamma + xi) * dt / 2.0f + 1.0f);
  for (int i = 0; i < natm; ++i) {
    const int a = inds[i] - 1;
    for (int k = 0; k < 3; ++k)
      v[k][a] = (2.0f * c - 1.0f) * v[k][a] + c * (grad[k][a] + opt.randf(k + 1, a + 1) - lambda * g[k][a]) * fv;
    cap_velocities(vx[a], vy[a], vz[a], vcap);
    move_atom(a, x, y, z, vx, vy, vz, dt, opt.run_value, opt.final_shift);
  }
  finish_step(opt, natm, x, y, z, dt, edat, vcap, nrigid, mdl);
}

// ---- The driver -------------------------------------------------------------------------

void md(int equilibrate, std::string_view md_return, bool init_velocities, float* vx, float* vy, float* vz,
        rand_state& state, float dt, energy_data& edat, md_optimizer& opt, float cap_atom_shift, int max_steps,
        float* group_energies, int nphycns, float* x, float* y, float* z, int /*natm*/, int natmall,
        const memory_state_optimizer::energy_selection& esel, const optimize_selection& osel, float* dvx,
        float* dvy, float* dvz, memory_restraints::restraints& rsr,
        memory_group_restraints::group_restraints* gprsr, int pairs_routine, int trace_interval,
        memory_model::model& mdl, const float* schedule_scale, memory_libraries::libraries& libs, int& ierr) {
  ierr = 0;
  opt.run_value = 0.0f;
  opt.final_shift = 0.0f;
  opt.nevals = 0;
  // Written as a negated comparison so that a NaN is refused too; the finite test catches
  // infinity. The step is a divisor further down, for vcap and the random force.
  if (!(dt >= kMinTimeStep) || !std::isfinite(dt)) {
    io_routines::wrtmsg(609, "md", {.R = {dt}});
    ierr = 1;
    return;
  }
  const int nf = osel.nvar;
  const int natm_free = osel.natm;
  const int nrigid = osel.nrigid;
  const int32_t* inds = natm_free > 0 ? osel.inds.data() : nullptr;
  if (nrigid > 0) rigid_body_routines::rigid_bodies_principal_frame(mdl.rigid);
  if (init_velocities) assign_velocities(opt, osel, mdl, vx, vy, vz, state);
  // Turns a gradient into a velocity change, minus sign included. For dt = 4 fs it is about
  // -1.394e-4, so a gradient of 10 kcal/mol/A changes the velocity by -0.0014 A/fs.
  const float fv = -((dt * kForceToAccel) / kAtomMass);

  // The evaluations check the coordinates of the atoms the run moves where
  // nothing else moves any (state_routines::run_moving_atoms).
  static objective_function_routines::moving_atoms moving_store;
  objective_function_routines::moving_atoms* moving =
      state_routines::run_moving_atoms(opt.actions != nullptr, edat, osel, esel, mdl, moving_store);
  // Refreshes dvx, dvy and dvz for the next step and sets ierr through the capture. Callers must
  // test ierr before using the result.
  auto evaluate = [&]() {
    const float f = objective_function_routines::objfunc(true, false, group_energies, nphycns, x, y, z, esel, dvx,
                                                         dvy, dvz, rsr, gprsr, edat, pairs_routine, mdl,
                                                         schedule_scale, libs, ierr, moving);
    // A value or force that is not finite ends the run: no step is taken on it.
    if (ierr == 0) finite_checks::check_value(f, "md", ierr);
    // The gradient check covers the first nsel - npsdsel selected atoms and is skipped when that
    // leaves none.
    if (ierr == 0 && esel.nsel - esel.npsdsel > 0)
      finite_checks::check_atom_gradient(dvx, dvy, dvz, esel.inds.data(), esel.nsel - esel.npsdsel, "md", ierr);
    return f;
  };
  // The coordinates before the current step: where a step whose evaluation
  // failed leaves the atoms.
  std::vector<float> xprev(static_cast<size_t>(std::max(natmall, 1))), yprev(xprev.size()), zprev(xprev.size());
  // Must follow the step and precede trace, the actions and the rescaling, which read the stored
  // values. The velocities belong to half a step before the coordinates, so K + E mixes two
  // slightly different times.
  auto kinetic = [&]() {
    float k = ekinetic(vx, vy, vz, natmall, natm_free, inds) / kForceToAccel;
    if (nrigid > 0) k = k + rigid_body_routines::rigid_bodies_ekinetic(mdl.rigid) / kForceToAccel;
    opt.kinetic_energy = k;
    opt.kinetic_temperature = tmpkin(k, nf);
  };
  auto trace = [&](int final, int step, float e) {
    const float k = opt.kinetic_energy;
    cg_routines::wrdeb(mdl, final, step, step, e, 0.0f, k, opt.kinetic_temperature, k + e, opt.run_value,
                       opt.final_shift, trace_interval);
  };

  // The first step needs a gradient, so the starting structure is evaluated and counts as step 0
  // in the statistics.
  float e = evaluate();
  opt.initial_energy = e;
  opt.current_energy = e;
  if (ierr != 0) return;
  opt.nevals += 1;
  edat.counters[1] = opt.nevals;
  // Body forces are built from the atoms' gradient, so this follows each successful evaluation and
  // comes before the bodies' next step.
  if (nrigid > 0) rigid_body_routines::rigid_bodies_force(mdl.rigid, x, y, z, dvx, dvy, dvz, natmall);
  copyxyz(x, y, z, opt.xmin.data(), opt.ymin.data(), opt.zmin.data(), osel, mdl);
  opt.energy_min = e;
  opt.energy_max = e;
  opt.step_min = 0;
  opt.step_max = 0;
  opt.energy_average = e;
  // Holds the sum of squared energies during the run; it becomes a standard deviation after the
  // loop.
  opt.energy_stdev = e * e;
  opt.shift_average = 0.0f;
  // The limit acts on each component: with 0.2 A and dt 4 fs it is 0.05 A/fs, so an atom moving
  // diagonally can still travel up to 0.346 A.
  const float vcap = cap_atom_shift / dt;
  kinetic();
  opt.step = 0;
  trace(0, 0, e);
  if (opt.actions) {
    ierr = do_optimizer_actions(opt.actions, opt, opt.step, 0);
    if (ierr != 0) return;
  }

  for (int s = 1; s <= max_steps; ++s) {
    opt.step = s;
    edat.counters[0] = s;
    copyxyz(x, y, z, xprev.data(), yprev.data(), zprev.data(), osel, mdl);
    // The zero tests are exact: any nonzero friction, however small, selects a Langevin step and
    // uses up random numbers.
    if (opt.friction != 0.0f) {
      if (opt.guide_factor != 0.0f)
        guided_lang_step(opt, inds, natm_free, x, y, z, vx, vy, vz, dvx, dvy, dvz, fv, dt, edat, vcap, nrigid, mdl,
                         state, ierr);
      else
        lang_step(opt, inds, natm_free, x, y, z, vx, vy, vz, dvx, dvy, dvz, fv, dt, edat, vcap, nrigid, mdl, state);
    } else if (opt.guide_factor != 0.0f) {
      guided_md_step(opt, inds, natm_free, x, y, z, vx, vy, vz, dvx, dvy, dvz, fv, dt, edat, vcap, nrigid, mdl, ierr);
    } else {
      md_step(opt, inds, natm_free, x, y, z, vx, vy, vz, dvx, dvy, dvz, fv, dt, edat, vcap, nrigid, mdl);
    }
    if (ierr != 0) return;
    e = evaluate();
    opt.current_energy = e;
    if (ierr != 0) {
      // Puts back the coordinates alone; the atoms' velocities keep the values of the failed step.
      copyxyz(xprev.data(), yprev.data(), zprev.data(), x, y, z, osel, mdl);
      return;
    }
    opt.nevals += 1;
    edat.counters[1] = opt.nevals;
    if (nrigid > 0) rigid_body_routines::rigid_bodies_force(mdl.rigid, x, y, z, dvx, dvy, dvz, natmall);
    kinetic();
    // Strict comparisons keep the earliest step when energies tie. One energy cannot be both a new
    // minimum and a new maximum, so the else is enough.
    if (e < opt.energy_min) {
      opt.energy_min = e;
      opt.step_min = s;
      copyxyz(x, y, z, opt.xmin.data(), opt.ymin.data(), opt.zmin.data(), osel, mdl);
    } else if (e > opt.energy_max) {
      opt.energy_max = e;
      opt.step_max = s;
    }
    opt.energy_average += e;
    opt.energy_stdev += e * e;
    opt.shift_average += opt.run_value;
    trace(0, s, e);
    if (opt.actions) {
      ierr = do_optimizer_actions(opt.actions, opt, opt.step, 0);
      if (ierr != 0) return;
    }
    // Comes after the trace and the actions, so these report the temperature before rescaling. An
    // interval of 20 rescales after steps 20, 40 and so on; the zero test also guards the
    // remainder.
    if (equilibrate != 0 && s % equilibrate == 0)
      rescale_velocities(opt.kinetic_temperature, opt, inds, natm_free, mdl, vx, vy, vz, nrigid);
  }

  // Step 0 contributed an energy, so there is one more energy than steps. Energies 10, 12 and 14
  // give a mean of 12, a variance of 440 / 3 - 144 = 2.667 and a deviation of 1.633.
  const float ne = static_cast<float>(opt.step + 1);
  opt.energy_average = opt.energy_average / ne;
  const float var = opt.energy_stdev / ne - opt.energy_average * opt.energy_average;
  // Rounding can push the difference of two large, nearly equal numbers below zero, which would
  // turn the root into a NaN.
  opt.energy_stdev = var > 0.0f ? std::sqrt(var) : 0.0f;
  // Step 0 moves nothing, so shifts are averaged over the steps alone. With no steps the value
  // stays 0.
  if (opt.step > 0) opt.shift_average = opt.shift_average / static_cast<float>(opt.step);
  if (!string_routines::strgin(md_return, "FINAL"))
    copyxyz(opt.xmin.data(), opt.ymin.data(), opt.zmin.data(), x, y, z, osel, mdl);
  // Reports the energy of the last step, even when the lowest-energy coordinates were just put
  // back.
  trace(1, opt.step, e);
  if (opt.actions) ierr = do_optimizer_actions(opt.actions, opt, opt.step, 1);
}

}  // namespace md_routines
