/*
 * Maps between a model's coordinates and the flat vector that a minimizer steps on, and evaluates
 * the objective function at such a vector. An evaluation unpacks the state into the model,
 * computes energy and atom gradients there, then packs the gradients in the same layout. Which
 * atoms are free is held in the optimize selection, but which bodies move, and their poses, is
 * held on the model's own body list, so the selection and the model must be used together. The
 * selection is therefore built first, because it flags the bodies and sets up the frames that the
 * conversions read. The state optimizer wraps these steps for a caller that runs its own
 * minimization and passes one state at a time.
 */
#include "routines/optimizers/state_routines.h"

#include "routines/numerics/finite_checks.h"

#include <algorithm>
#include <string>

#include "exported/format_routines.h"
#include "exported/user_feature_registry.h"
#include "memory/include/scratch.h"
#include "memory/memory_array.h"
#include "memory/memory_model.h"
#include "memory/memory_rigid_body.h"
#include "memory/memory_state_optimizer.h"
#include "routines/numerics/algebra_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "common/io_routines.h"
#include "routines/objective/objective_function_routines.h"
#include "routines/optimizers/rigid_body_routines.h"
#include "routines/records/selection_routines.h"

namespace state_routines {

// The free atoms are read from x, y and z, but a body's six entries come from the pose stored in
// the body, since the body call gets no coordinates. That pose must be current, from
// setup_rigid_body or the last state_to_xyz.
void xyz_to_state(const float* x, const float* y, const float* z, float* state, const optimize_selection& osel,
                  int /*n*/, memory_model::model& mdl) {
  const int na = osel.natm;
  const int32_t* inds = osel.inds.data();
  // The x, y and z values lie in three runs of na. With free atoms 4, 7 and 9, atom 7 has j = 1
  // and fills state[1], state[4] and state[7].
  for (int j = 0; j < na; ++j) {
    const int a = inds[j] - 1;
    state[j] = x[a];
    state[na + j] = y[a];
    state[2 * na + j] = z[a];
  }
  if (osel.nrigid > 0) rigid_body_routines::rigid_bodies_pos_to_state(mdl.rigid, state, 3 * na, osel.nvar);
}

void state_to_xyz(const float* state, float* x, float* y, float* z, const optimize_selection& osel, int n,
                  memory_model::model& mdl) {
  const int na = osel.natm;
  const int32_t* inds = osel.inds.data();
  for (int j = 0; j < na; ++j) {
    const int a = inds[j] - 1;
    x[a] = state[j];
    y[a] = state[na + j];
    z[a] = state[2 * na + j];
  }
  // A moved body is placed whole, so its atoms that were not listed in the selection move too. The
  // call also stores the pose that dxyz_to_state needs later.
  if (osel.nrigid > 0) rigid_body_routines::rigid_bodies_state_to_pos(mdl.rigid, state, 3 * na, osel.nvar, x, y, z, n);
}

// Must follow a state_to_xyz for the same state: a body's rotation entries are derivatives at the
// pose stored there, and another pose in between would give a gradient that does not belong to the
// state.
void dxyz_to_state(const float* dx, const float* dy, const float* dz, float* grad, const optimize_selection& osel,
                   int n, memory_model::model& mdl) {
  const int na = osel.natm;
  const int32_t* inds = osel.inds.data();
  for (int j = 0; j < na; ++j) {
    const int a = inds[j] - 1;
    grad[j] = dx[a];
    grad[na + j] = dy[a];
    grad[2 * na + j] = dz[a];
  }
  if (osel.nrigid > 0)
    rigid_body_routines::rigid_bodies_grad_to_state(mdl.rigid, grad, 3 * na, osel.nvar, dx, dy, dz, n);
}

float state_objfunc(bool deriv, bool want_groups, float* group_energies, int nphycns, float* x, float* y, float* z,
                    const energy_selection& esel, float* dvx, float* dvy, float* dvz,
                    memory_restraints::restraints& rsr, memory_group_restraints::group_restraints* gprsr,
                    energy_data& edat, int pairs_routine, memory_model::model& mdl, const float* schedule_scale, int n,
                    const optimize_selection& osel, const float* state, float* grad,
                    memory_libraries::libraries& libs, int& ierr, objective_function_routines::moving_atoms* moving) {
  state_to_xyz(state, x, y, z, osel, n, mdl);
  const float f = objective_function_routines::objfunc(deriv, want_groups, group_energies, nphycns, x, y, z, esel,
                                                       dvx, dvy, dvz, rsr, gprsr, edat, pairs_routine, mdl,
                                                       schedule_scale, libs, ierr, moving);
  if (ierr != 0) return f;
  // A value or gradient that is not a finite number ends the evaluation as
  // an error: no minimizer may step on it.
  finite_checks::check_value(f, "state_objfunc", ierr);
  if (ierr == 0 && deriv) {
    // The entries are checked only after packing, so when this check fails grad has already been
    // overwritten.
    dxyz_to_state(dvx, dvy, dvz, grad, osel, n, mdl);
    finite_checks::check_state_gradient(grad, osel.nvar, "state_objfunc", ierr);
  }
  return f;
}

void moving_atoms_of(const optimize_selection& osel, const energy_selection& esel, const memory_model::model& mdl,
                     objective_function_routines::moving_atoms& moving) {
  // Clearing the flags and the pairs keeps anything learned in an earlier run with another set of
  // atoms from being reused.
  moving.all_finite = false;
  moving.tables_current = false;
  moving.pairs.reset();
  std::vector<int32_t>& atoms = moving.atoms;
  // inds is allocated for all atoms of the model, so the copy stops at natm, the number of entries
  // in use.
  atoms.assign(osel.inds.data(), osel.inds.data() + std::max(osel.natm, 0));
  for (const memory_rigid_body::rigid_body* b = mdl.rigid; b; b = b->next)
    if (b->selected)
      for (int k = 1; k <= b->natmbody; ++k) atoms.push_back(b->indatm(k));
  // Numbers above natm are pseudo atoms. The optimize selection holds real atoms only, so they are
  // taken from the energy selection and cannot repeat an atom added above.
  for (int k = 1; k <= esel.nsel; ++k)
    if (esel.inds(k) > mdl.cd.natm) atoms.push_back(esel.inds(k));
}

objective_function_routines::moving_atoms* run_moving_atoms(bool has_actions, const energy_data& edat,
                                                            const optimize_selection& osel,
                                                            const energy_selection& esel,
                                                            const memory_model::model& mdl,
                                                            objective_function_routines::moving_atoms& store) {
  int first_feature = 0, last_feature = 0;
  user_feature_range(first_feature, last_feature);
  // The feature range is inclusive, so last_feature >= first_feature means that at least one
  // feature is registered. The returned pointer is to the caller's store, which must outlive the
  // run.
  if (has_actions || edat.user_terms || last_feature >= first_feature) return nullptr;
  moving_atoms_of(osel, esel, mdl, store);
  return &store;
}

void movsiz(const float* state1, const float* state2, const optimize_selection& osel,
            memory_rigid_body::rigid_body* first, float& max_shift, float& mean_shift, float& accumulated) {
  max_shift = 0.0f;
  mean_shift = 0.0f;
  const int na = osel.natm;
  float sum = 0.0f;
  for (int j = 0; j < na; ++j) {
    const float d = algebra_routines::dist1(state1[j], state1[na + j], state1[2 * na + j], state2[j], state2[na + j],
                                            state2[2 * na + j]);
    sum += d;
    if (d > max_shift) max_shift = d;
  }
  // count starts with the free atoms, and the body call adds its own atoms to the same sum,
  // maximum and count, so the mean weighs each atom equally.
  int count = na;
  if (osel.nrigid > 0)
    rigid_body_routines::rigid_bodies_movsiz(first, state1, state2, 3 * na, osel.nvar, sum, max_shift, count);
  // The lower bound of 1 turns an empty selection into 0 / 1 = 0 instead of a division by zero.
  mean_shift = sum / static_cast<float>(std::max(count, 1));
  accumulated = accumulated + max_shift;
}

void atom_index_to_state_indices(int atom, int32_t pos[6], const int32_t* free_mask, const int32_t* body_table,
                                 int mask_length, int table_length, const optimize_selection& osel) {
  std::fill(pos, pos + 6, 0);
  const int na = osel.natm;
  // The body table is tried first, so an atom of a moved body gets the body's six positions
  // whatever free_mask says. The two tables have separate lengths, and an atom beyond one is
  // treated as having no entry there.
  if (atom >= 1 && atom <= table_length && body_table[atom - 1] != 0) {
    const int k = body_table[atom - 1];
    // k counts from 1 and so do the positions. With na = 10 and k = 2 the first is 30 + 12 - 5 =
    // 37 and the last 42, which is nvar when there are two bodies.
    for (int i = 0; i < 6; ++i) pos[i] = 3 * na + 6 * k - 5 + i;
    return;
  }
  if (atom >= 1 && atom <= mask_length && free_mask[atom - 1] != 0) {
    // A linear search for the atom's place in inds; if the mask marks an atom that inds does not
    // hold, pos stays all 0.
    for (int j = 1; j <= na; ++j) {
      if (osel.inds(j) != atom) continue;
      pos[0] = j;
      pos[1] = na + j;
      pos[2] = 2 * na + j;
      return;
    }
  }
}

void describe_state_index(int i, const optimize_selection& osel, kor::ftext text) {
  static const char* const kBody[6] = {"x COM coordinate of body ", "y COM coordinate of body ",
                                       "z COM coordinate of body ", "z rotation of body ",
                                       "y rotation of body ",       "x rotation of body "};
  const int na = osel.natm;
  std::string s;
  if (i > 3 * na) {
    // m counts from 0 within the body block. With na = 10, i = 40 gives m = 9: remainder 3 is the
    // z rotation and 9 / 6 + 1 = 2 is the body. The order of kBody must match the order of the six
    // state entries.
    const int m = i - 3 * na - 1;
    s = kBody[m % 6];
    s.resize(s.size() + 3);
    format_routines::put_i(s.data() + s.size() - 3, 3, m / 6 + 1);
  } else {
    const char* axis = i > 2 * na ? "z" : i > na ? "y" : "x";
    // Strict comparisons keep the last atom of each run on its own axis: with na = 10, i = 20 is y
    // of the 10th free atom and i = 21 is x-run index 1 of the z block.
    const int j = i > 2 * na ? i - 2 * na : i > na ? i - na : i;
    s = std::string(axis) + " coordinate of atom ";
    s.resize(s.size() + 6);
    format_routines::put_i(s.data() + s.size() - 6, 6, osel.inds(j));
  }
  text.assign(s);
}

// ---- The state optimizer -----------------------------------------------------------------

void state_optimizer_start(memory_state_optimizer::state_optimizer& opt, memory_model::model& mdl,
                           memory_libraries::libraries& libs, energy_data& edat, const int* atoms, int n,
                           const float* scale, int nphycns, int& ierr) {
  ierr = 0;
  // Cleared first and set again only on the last line, so every early return leaves the optimizer
  // marked as not started, even when it was running before.
  opt.model = nullptr;
  opt.nscale = nphycns;
  memory_array::alloc1real(opt.scaln, 1, std::max(nphycns, 1), false, "state_optimizer_start", "scaln");
  for (int g = 1; g <= nphycns; ++g) opt.scaln(g) = scale[g - 1];
  atom_residue_routines::require_model(mdl, "state_optimizer_start", ierr);
  if (ierr != 0) return;
  selection_routines::free_energy_selection(opt.energy_sel);
  selection_routines::new_energy_selection(mdl, atoms, n, opt.energy_sel, ierr);
  if (ierr != 0) return;
  free_optimize_selection(opt.opt_sel);
  new_optimize_selection(mdl, atoms, n, opt.opt_sel, ierr);
  if (ierr != 0) return;
  objective_function_routines::preppdf(mdl, opt.energy_sel, mdl.rsr, edat, opt.prep_word, libs, opt.scaln.data(),
                                       nphycns, ierr);
  if (ierr != 0) return;
  if (opt.opt_sel.nvar < 1) {
    io_routines::wrtmsg(951, "state_optimizer_start");
    ierr = 1;
    return;
  }
  memory_array::alloc1real(opt.state, 1, opt.opt_sel.nvar, false, "state_optimizer_start", "state");
  // Reads the body poses that new_optimize_selection has just set up, so it cannot come before
  // that call.
  xyz_to_state(mdl.cd.x.data(), mdl.cd.y.data(), mdl.cd.z.data(), opt.state.data(), opt.opt_sel, mdl.cd.natmall,
               mdl);
  opt.step = 0;
  opt.nevals = 0;
  opt.initial_energy = 0.0f;
  opt.current_energy = 0.0f;
  opt.run_value = 0.0f;
  opt.final_shift = 0.0f;
  // Only the address is kept, so the model must stay alive and in place while the optimizer is
  // used.
  opt.model = &mdl;
}

void get_state_optimizer_state(memory_state_optimizer::state_optimizer& opt, float* state) {
  memory_model::model& mdl = *opt.model;
  xyz_to_state(mdl.cd.x.data(), mdl.cd.y.data(), mdl.cd.z.data(), state, opt.opt_sel, mdl.cd.natmall, mdl);
}

// Needs a started optimizer, as opt.model is dereferenced without a test; state must hold nvar
// values.
void set_state_optimizer_state(memory_state_optimizer::state_optimizer& opt, energy_data& edat, const float* state) {
  memory_model::model& mdl = *opt.model;
  state_to_xyz(state, mdl.cd.x.data(), mdl.cd.y.data(), mdl.cd.z.data(), opt.opt_sel, mdl.cd.natmall, mdl);
  // Runs before the copy below, because opt.state must still hold the previous state; after the
  // copy each shift would be 0.
  movsiz(opt.state.data(), state, opt.opt_sel, mdl.rigid, opt.final_shift, opt.run_value, edat.max_shift);
  std::copy(state, state + opt.opt_sel.nvar, opt.state.data());
}

void state_optimizer_energy(memory_state_optimizer::state_optimizer& opt, energy_data& edat, const float* state,
                            float& value, memory_libraries::libraries& libs, int& ierr, float* grad) {
  const bool deriv = grad != nullptr;
  ierr = 0;
  set_state_optimizer_state(opt, edat, state);
  memory_model::model& mdl = *opt.model;
  static kor::scratch<float> groups;
  const float f = objective_function_routines::objfunc(
      deriv, true, groups.get(std::max(opt.nscale, 1)), opt.nscale, mdl.cd.x.data(), mdl.cd.y.data(),
      mdl.cd.z.data(), opt.energy_sel, mdl.dvx.data(), mdl.dvy.data(), mdl.dvz.data(), mdl.rsr, mdl.gprsr, edat,
      opt.prep_word, mdl, opt.scaln.data(), libs, ierr);
  // The value and the evaluation count are stored before the error test, so a failed evaluation is
  // counted and its value still reaches the caller.
  value = f;
  opt.nevals += 1;
  edat.counters[0] = opt.step;
  edat.counters[1] = opt.nevals;
  if (ierr != 0) return;
  finite_checks::check_value(f, "state_optimizer_energy", ierr);
  if (ierr != 0) return;
  if (deriv) {
    dxyz_to_state(mdl.dvx.data(), mdl.dvy.data(), mdl.dvz.data(), grad, opt.opt_sel, mdl.cd.natmall, mdl);
    finite_checks::check_state_gradient(grad, opt.opt_sel.nvar, "state_optimizer_energy", ierr);
    if (ierr != 0) return;
  }
  opt.current_energy = f;
  // Each successful evaluation while step is 0 replaces initial_energy, so it ends as the last one
  // made before the step count leaves 0.
  if (opt.step == 0) opt.initial_energy = f;
}

void check_state_nvar(int n, const memory_state_optimizer::state_optimizer& opt, std::string_view routine,
                      int& ierr) {
  if (n == opt.opt_sel.nvar) {
    ierr = 0;
    return;
  }
  io_routines::wrtmsg(699, routine, {.I = {opt.opt_sel.nvar, n}});
  ierr = 1;
}

void new_optimize_selection(memory_model::model& mdl, const int* atoms, int n,
                            memory_state_optimizer::optimize_selection& osel, int& ierr) {
  ierr = 0;
  const int nall = mdl.cd.natmall;
  // Sized for every atom, since the number of free atoms is known only after the bodies have been
  // sorted out.
  memory_array::alloc1int(osel.inds, 1, std::max(nall, 1), false, "new_optimize_selection", "inds");
  rigid_body_routines::select_rigid_bodies(atoms, n, mdl.cd.natm, nall, mdl.rigid, osel.inds.data(), osel.natm,
                                           osel.nrigid, ierr);
  if (ierr != 0) {
    osel.inds.release();
    return;
  }
  // Only flagged bodies get a new frame, with angles 0 at the present coordinates, so rotations in
  // the state are measured from here.
  for (auto* b = mdl.rigid; b; b = b->next)
    if (b->selected) rigid_body_routines::setup_rigid_body(*b, mdl.cd.x.data(), mdl.cd.y.data(), mdl.cd.z.data(), nall);
  // For example, 10 free atoms and 2 moved bodies give 30 + 12 = 42 variables.
  osel.nvar = 3 * osel.natm + 6 * osel.nrigid;
}

// The selected flags belong to the model's bodies and are not cleared here; they stay until the
// next selection sets them.
void free_optimize_selection(memory_state_optimizer::optimize_selection& osel) { osel.inds.release(); }

}  // namespace state_routines
