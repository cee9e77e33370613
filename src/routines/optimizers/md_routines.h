// Molecular dynamics of the moved part of a model, with the objective
// function as the potential energy: the driver (md), the four integration
// steps (plain leapfrog, Langevin, self-guided, self-guided Langevin) and the
// velocity and temperature routines they share.
//
// Units: A, fs, kcal/mol, K; every atom weighs 0.012011 kg/mol (the
// constants are those of rigid_body_routines). Velocities live at half
// steps: a step adds f_v g (f_v = -dt 4.1868e-7 / 0.012011) to each free
// atom's velocity, caps each component at vcap (the largest atomic shift of
// a step divided by dt) and moves the atom by v dt; the moved rigid bodies
// take their own leapfrog step (rigid_body_routines). The kinetic
// temperature is 2 K / (n_f 0.00198586), n_f = the optimize selection's
// nvar. Arrays are plain pointers to element 1 (atom a at [a - 1]); inds are
// the optimize selection's free atoms (1-based numbers).
#pragma once

#include <cstdint>
#include <string_view>

#include "exported/ranlib_routines.h"
#include "korvanel.h"

namespace memory_model {
struct model;
}
namespace memory_restraints {
struct restraints;
}
namespace memory_state_optimizer {
struct energy_selection;
struct optimize_selection;
}
namespace memory_libraries {
struct libraries;
}
namespace memory_group_restraints {
struct group_restraints;
}
namespace memory_md_optimizer {
struct md_optimizer;
}

namespace md_routines {

using memory_md_optimizer::md_optimizer;
using memory_state_optimizer::optimize_selection;

// ---- Velocities and temperature ---------------------------------------------------------

// Maxwell-Boltzmann velocities at opt.temperature: for each free atom in
// selection order vx, vy, vz drawn (ran22, deviation sqrt(T 8.31441e-10 /
// 0.012011)), then the moved bodies' (rigid_bodies_speeda). Other atoms'
// velocities are left alone.
void assign_velocities(const md_optimizer& opt, const optimize_selection& osel, memory_model::model& mdl, float* vx,
                       float* vy, float* vz, rand_state& state);
// 0.0060055 ((Sx + Sy) + Sz), S the sums of the squared velocity components
// of the natm free atoms, in kg/mol (A/fs)^2.
float ekinetic(const float* vx, const float* vy, const float* vz, int n, int natm, const int32_t* inds);
// K / ((nf 0.5) 0.00198586) for nf >= 1, else 0.0 (K in kcal/mol).
float tmpkin(float k, int nf);
// Scales the free atoms' and moved bodies' velocities by sqrt(T / tk), T =
// opt.temperature; nothing for tk <= 1e-6 (or not a number).
void rescale_velocities(float tk, const md_optimizer& opt, const int32_t* inds, int natm, memory_model::model& mdl,
                        float* vx, float* vy, float* vz, int nrigid);
// Each component's magnitude limited to vcap, its sign kept (a NaN becomes
// vcap).
void cap_velocities(float& vx, float& vy, float& vz, float vcap);
// The free atoms' and the moved bodies' atoms' coordinates from (x1, y1,
// z1) into (x2, y2, z2); nothing else read or written.
void copyxyz(const float* x1, const float* y1, const float* z1, float* x2, float* y2, float* z2,
             const optimize_selection& osel, memory_model::model& mdl);

// ---- Integration steps ------------------------------------------------------------------
// Each writes the step's mean and largest atomic shift (run_value,
// final_shift of the optimizer) over the free atoms and the moved bodies'
// atoms, and adds the largest to edat.max_shift. The rigid bodies always take
// the plain step.

void md_step(md_optimizer& opt, const int32_t* inds, int natm, float* x, float* y, float* z, float* vx, float* vy,
             float* vz, const float* gx, const float* gy, const float* gz, float fv, float dt, energy_data& edat,
             float vcap, int nrigid, memory_model::model& mdl);
// Langevin (friction g, temperature T of opt): v := (v c1 + (g + R) f_v) c2,
// c1 = 1 - g dt / 2, c2 = 1 / (1 + g dt / 2), R a normal random force of
// deviation sqrt(g 2 0.012011 T / dt) 68.870796 per component (three draws
// per free atom in list order, also when g is 0).
void lang_step(md_optimizer& opt, const int32_t* inds, int natm, float* x, float* y, float* z, float* vx,
               float* vy, float* vz, const float* gx, const float* gy, const float* gz, float fv, float dt,
               energy_data& edat, float vcap, int nrigid, memory_model::model& mdl, rand_state& state);
// Self-guided (guide factor l, guide time tg): G := (1 - a) G + a (l G - g),
// a = dt / tg, kept per atom in opt.guide_x/y/z; v += (g - l G) f_v. Guide
// time 0: message 216, ierr 1, nothing moved.
void guided_md_step(md_optimizer& opt, const int32_t* inds, int natm, float* x, float* y, float* z, float* vx,
                    float* vy, float* vz, const float* gx, const float* gy, const float* gz, float fv, float dt,
                    energy_data& edat, float vcap, int nrigid, memory_model::model& mdl, int& ierr);
// Self-guided Langevin: the guide vector is the running average of the
// friction times the momentum; an extra friction xi keeps the guiding force
// from heating the atoms (xi = 0 when every half-step velocity is zero); the
// random forces of the step are kept in opt.randf. Guide time 0: message
// 216, ierr 1, nothing moved.
void guided_lang_step(md_optimizer& opt, const int32_t* inds, int natm, float* x, float* y, float* z, float* vx,
                      float* vy, float* vz, const float* gx, const float* gy, const float* gz, float fv, float dt,
                      energy_data& edat, float vcap, int nrigid, memory_model::model& mdl, rand_state& state,
                      int& ierr);
// Three normal numbers of mean 0 and deviation sigma, x, y, z in turn.
void get_random_force(float r[3], float sigma, rand_state& state);

// ---- The driver -------------------------------------------------------------------------

// A trajectory of max_steps steps of dt fs from the model's coordinates:
// - velocities drawn first when init_velocities is set (else the model's are
//   used); the moved bodies' frames are turned to their principal axes;
// - one evaluation before the loop and one after every step; the step
//   routine from opt.friction and opt.guide_factor (both 0: md_step);
// - after a step whose number is a multiple of equilibrate the velocities
//   are rescaled to opt.temperature (equilibrate 0: never; a negative
//   interval counts as its size);
// - opt's statistics: step, nevals, initial_energy, current_energy,
//   run_value and final_shift of the last step, the extremes with their steps,
//   the mean and standard deviation of all energies, the mean of the steps'
//   mean shifts, the kinetic energy and temperature of the latest
//   evaluation; edat.counters[0], [1] copy step and nevals;
// - the lowest-energy coordinates are kept in opt.xmin/ymin/zmin (allocated
//   by the caller) and put back at the end unless md_return holds the word
//   FINAL;
// - trace lines every trace_interval steps (wrdeb); the optimizer actions at
//   step 0, after every step and once at the end.
// A time step below 1e-4 fs or not a finite number: message 609, ierr 1,
// nothing changed. An evaluation failure, a failed guided step or an
// action's nonzero result (then the error flag) ends the run at once, the
// statistics left as running sums.
void md(int equilibrate, std::string_view md_return, bool init_velocities, float* vx, float* vy, float* vz,
        rand_state& state, float dt, energy_data& edat, md_optimizer& opt, float cap_atom_shift, int max_steps,
        float* group_energies, int nphycns, float* x, float* y, float* z, int natm, int natmall,
        const memory_state_optimizer::energy_selection& esel, const optimize_selection& osel, float* dvx,
        float* dvy, float* dvz, memory_restraints::restraints& rsr,
        memory_group_restraints::group_restraints* gprsr, int pairs_routine, int trace_interval,
        memory_model::model& mdl, const float* schedule_scale, memory_libraries::libraries& libs, int& ierr);

}  // namespace md_routines
