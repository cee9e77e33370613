// The state vector of the conjugate-gradient and quasi-Newton optimizers:
// one flat array of nvar = 3 natm + 6 nrigid reals fixed by an optimize
// selection, holding
//   [0, natm)             x of free atom j (model atom osel.inds(j + 1)),
//   [natm, 2 natm)        y of the free atoms,
//   [2 natm, 3 natm)      z of the free atoms,
//   [3 natm + 6 (k - 1), + 6)  the k-th moved rigid body in list order: the
//                         x, y, z of its centre and its rotations about z, y
//                         and x, each divided by the body's scale factor.
// The state gradient has the same layout. Atoms neither free nor in a moved
// body never enter the state. Arrays are plain pointers to element 1;
// coordinate arrays have the extent n the caller passes.
#pragma once

#include <cstdint>
#include <string_view>

#include "exported/include/ftext.h"
#include "korvanel.h"

namespace objective_function_routines {
struct moving_atoms;
}
namespace memory_model {
struct model;
}
namespace memory_restraints {
struct restraints;
}
namespace memory_state_optimizer {
struct energy_selection;
struct optimize_selection;
struct state_optimizer;
}
namespace memory_libraries {
struct libraries;
}
namespace memory_group_restraints {
struct group_restraints;
}
namespace memory_rigid_body {
struct rigid_body;
}

namespace state_routines {

using memory_state_optimizer::energy_selection;
using memory_state_optimizer::optimize_selection;

// The free atoms' coordinates and the moved bodies' poses into the state.
void xyz_to_state(const float* x, const float* y, const float* z, float* state, const optimize_selection& osel, int n,
                  memory_model::model& mdl);
// The free atoms' coordinates from the state; every atom of every moved
// body placed from its pose in the state.
void state_to_xyz(const float* state, float* x, float* y, float* z, const optimize_selection& osel, int n,
                  memory_model::model& mdl);
// The atom gradients of the free atoms and of the moved bodies' atoms into
// the state gradient (at the body angles last placed by state_to_xyz).
void dxyz_to_state(const float* dx, const float* dy, const float* dz, float* grad, const optimize_selection& osel,
                   int n, memory_model::model& mdl);

// The objective function at a state: state_to_xyz, the objective function
// (the first 17 arguments and moving are those of
// objective_function_routines::objfunc), and with deriv and success the
// state gradient (left alone otherwise).
float state_objfunc(bool deriv, bool want_groups, float* group_energies, int nphycns, float* x, float* y, float* z,
                    const energy_selection& esel, float* dvx, float* dvy, float* dvz,
                    memory_restraints::restraints& rsr, memory_group_restraints::group_restraints* gprsr,
                    energy_data& edat, int pairs_routine, memory_model::model& mdl, const float* schedule_scale, int n,
                    const optimize_selection& osel, const float* state, float* grad,
                    memory_libraries::libraries& libs, int& ierr,
                    objective_function_routines::moving_atoms* moving = nullptr);
// The atoms that the evaluations of a run on the selections may move
// between them, into moving (its check to come anew): the free atoms, the
// atoms of the moved rigid bodies and the selected pseudo atoms (which
// every evaluation places again).
void moving_atoms_of(const optimize_selection& osel, const energy_selection& esel, const memory_model::model& mdl,
                     objective_function_routines::moving_atoms& moving);
// For the evaluations of a run: without optimizer actions (has_actions),
// registered energy terms and registered features (whose callbacks are
// given the model) nothing but the run moves atoms or edits the restraints
// until it ends, and store is filled by moving_atoms_of and returned; null
// otherwise.
objective_function_routines::moving_atoms* run_moving_atoms(bool has_actions, const energy_data& edat,
                                                            const optimize_selection& osel,
                                                            const energy_selection& esel,
                                                            const memory_model::model& mdl,
                                                            objective_function_routines::moving_atoms& store);

// How far the atoms move from state1 to state2: the largest and the mean
// shift over the free atoms and the moved bodies' atoms (mean 0.0 when
// there is none); the largest is added to accumulated.
void movsiz(const float* state1, const float* state2, const optimize_selection& osel,
            memory_rigid_body::rigid_body* first, float& max_shift, float& mean_shift, float& accumulated);

// The state positions (1-based; 0 for none) of an atom: the six of its
// rigid body when body_table[atom - 1] = k > 0 (the k-th moved body), else
// the three of a free atom (free_mask[atom - 1] nonzero) at its place in
// osel.inds, else none.
void atom_index_to_state_indices(int atom, int32_t pos[6], const int32_t* free_mask, const int32_t* body_table,
                                 int mask_length, int table_length, const optimize_selection& osel);
// What state position i (1..nvar) stands for, e.g. "x coordinate of atom
// " and the atom number in 6 columns, or "z rotation of body " and the body
// number in 3 columns; the rest of the text blank.
void describe_state_index(int i, const optimize_selection& osel, kor::ftext text);

// ---- The optimize selection --------------------------------------------------------------

// Builds the optimize selection of the listed atoms (checked by the energy
// selection built from the same list first): marks the model's rigid bodies
// that hold a listed atom as moved (rigid_body_routines::select_rigid_bodies)
// and sets up their frames from the current coordinates; the free atoms
// (listed real atoms outside every moved body) go to inds(1..natm) in
// ascending order; nvar = 3 natm + 6 nrigid. A rigid-body error (messages
// 690, 693) releases inds and sets ierr.
void new_optimize_selection(memory_model::model& mdl, const int* atoms, int n, optimize_selection& osel, int& ierr);
// Releases inds; the counts stay.
void free_optimize_selection(optimize_selection& osel);

// ---- The state optimizer -----------------------------------------------------------------
// The front end's own minimizer works through these: the library keeps the
// selections, the state vector last set, the scaling factors, the counters
// and the actions. The state layout is that of xyz_to_state.

// Starts (or restarts) opt on the listed atoms of the model: the scaling
// factors (nphycns) copied, both selections built anew, the evaluation
// prepared, the state sized to nvar and set from the model's coordinates
// (so that the first move is measured from where the atoms stand), the
// counters and values 0. A model without atoms (582), a selection without
// state variables (951) or a failure of the selections or the preparation
// set ierr and leave opt not started (model null).
void state_optimizer_start(memory_state_optimizer::state_optimizer& opt, memory_model::model& mdl,
                           memory_libraries::libraries& libs, energy_data& edat, const int* atoms, int n,
                           const float* scale, int nphycns, int& ierr);
// The model's current coordinates as a state (nvar values).
void get_state_optimizer_state(memory_state_optimizer::state_optimizer& opt, float* state);
// The model moved to the state; the move from the state last set measured
// (run_value mean, final_shift largest, the largest added to
// edat.max_shift); the state kept.
void set_state_optimizer_state(memory_state_optimizer::state_optimizer& opt, energy_data& edat, const float* state);
// Sets the state, evaluates the objective function (its gradient with grad)
// and counts the evaluation; value is the objective function's result, also
// on failure. On success current_energy (and at step 0 initial_energy) take
// it and grad the state gradient.
void state_optimizer_energy(memory_state_optimizer::state_optimizer& opt, energy_data& edat, const float* state,
                            float& value, memory_libraries::libraries& libs, int& ierr, float* grad = nullptr);
// ierr 0 when n is the optimizer's nvar; else message 699 (nvar, n) under
// the routine's name and ierr 1.
void check_state_nvar(int n, const memory_state_optimizer::state_optimizer& opt, std::string_view routine,
                      int& ierr);

}  // namespace state_routines
