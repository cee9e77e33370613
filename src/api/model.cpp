/*
 * Exposes the program's model, optimizer, restraint, selection and file routines as plain
 * functions that take opaque void* handles, raw arrays and text with separate lengths. A typical
 * call casts its handles back to their types, checks the places and counts it was given, hands the
 * work to a command or routine module, and returns arrays as new copies. Failure shows as a
 * numbered message with a nonzero ierr, or as an empty result where there is no ierr. State
 * outlives the calls: the restraint range kept in the model, its schedule step, the sizes in
 * restr_common and the static locals. A state optimizer must be started before its state or energy
 * is asked for.
 */
#include "api/model.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "api/entry_args.h"
#include "commands/building/color_aln_model_module.h"
#include "commands/building/iupac_model_module.h"
#include "commands/building/make_region_module.h"
#include "commands/building/build_model_module.h"
#include "commands/assessment/debug_function_module.h"
#include "commands/assessment/energy_module.h"
#include "commands/objective/objfunc_module.h"
#include "commands/building/orient_model_module.h"
#include "commands/building/pick_atoms_module.h"
#include "commands/building/randomize_xyz_module.h"
#include "commands/building/rename_segments_module.h"
#include "commands/building/reorder_atoms_module.h"
#include "commands/building/rotate_dihedrals_module.h"
#include "commands/building/transfer_res_numb_module.h"
#include "commands/building/unbuild_model_module.h"
#include "commands/structure/read_model_module.h"
#include "commands/building/transfer_xyz_module.h"
#include "commands/structure/write_data_module.h"
#include "commands/structure/write_model_module.h"
#include "commands/volume/volume_cavity_module.h"
#include "commands/volume/volume_module.h"
#include "commands/optimizers/optimize_module.h"
#include "commands/assessment/pick_hot_atoms_module.h"
#include "commands/assessment/report_symmetry_module.h"
#include "common/mdt_dat_common.h"
#include "common/restr_common.h"
#include "exported/dstr.h"
#include "exported/kor_filename.h"
#include "main/top_kor_routines.h"
#include "memory/memory_alignment.h"
#include "memory/memory_array.h"
#include "memory/memory_coordinates.h"
#include "memory/memory_group_restraints.h"
#include "memory/memory_libraries.h"
#include "memory/memory_optimizer.h"
#include "memory/memory_sequence.h"
#include "routines/numerics/algebra_routines.h"
#include "memory/alloc_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/records/check_routines.h"
#include "routines/text/cio_routines.h"
#include "routines/residues/dihedral_routines.h"
#include "routines/features/features_routines.h"
#include "routines/text/file_routines.h"
#include "common/io_routines.h"
#include "routines/objective/nonb_pairs_routines.h"
#include "routines/objective/objective_function_routines.h"
#include "routines/text/optvar_routines.h"
#include "routines/topology/pseudo_atoms_routines.h"
#include "routines/restraints/restraint_routines.h"
#include "memory/optimizer_actions.h"
#include "routines/records/selection_routines.h"
#include "routines/text/string_routines.h"
#include "routines/topology/topology_routines.h"
#include "routines/optimizers/rigid_body_routines.h"
#include "routines/optimizers/state_routines.h"
#include "memory/memory_array.h"

namespace {

// A new object that keeps the front end's value.
template <class T>
void* keeping_ref(T* obj, void* value) {
  // The value is stored in the object itself, so a routine that holds only the object can find its
  // way back to the front end's counterpart. The pointer is kept as given; nothing here looks at
  // what it points to.
  obj->frontend_ref = value;
  return obj;
}

}  // namespace

// The result is an opaque handle. The other functions cast it back with static_cast, which checks
// nothing at run time, so a handle made here may go only where a model is expected and ends in
// kor_model_free_f. The optimizers below follow the same rule, each kind with its own pair of new
// and free.
void* kor_model_new_f(void* const& value) { return keeping_ref(memory_model::new_model(), value); }

void kor_model_free_f(void* mdl) { memory_model::free_model(static_cast<memory_model::model*>(mdl)); }

void* kor_md_optimizer_new_f(void* const& value) {
  return keeping_ref(memory_md_optimizer::new_md_optimizer(), value);
}

void kor_md_optimizer_free_f(void* opt) {
  memory_md_optimizer::free_md_optimizer(static_cast<memory_md_optimizer::md_optimizer*>(opt));
}

void* kor_cg_optimizer_new_f(void* const& value) {
  return keeping_ref(memory_cg_optimizer::new_cg_optimizer(), value);
}

void kor_cg_optimizer_free_f(void* opt) {
  memory_cg_optimizer::free_cg_optimizer(static_cast<memory_cg_optimizer::cg_optimizer*>(opt));
}

void* kor_qn_optimizer_new_f(void* const& value) {
  return keeping_ref(memory_qn_optimizer::new_qn_optimizer(), value);
}

void kor_qn_optimizer_free_f(void* opt) {
  memory_qn_optimizer::free_qn_optimizer(static_cast<memory_qn_optimizer::qn_optimizer*>(opt));
}

void* kor_state_optimizer_new_f(void* const& value) {
  return keeping_ref(memory_state_optimizer::new_state_optimizer(), value);
}

// The selections' index arrays go with the object; the model stays.
void kor_state_optimizer_free_f(void* opt) {
  memory_state_optimizer::free_state_optimizer(static_cast<memory_state_optimizer::state_optimizer*>(opt));
}

namespace api_model {

// Finds the scaling factors of the current schedule step as a bare pointer into the model's own
// array, not as a copy. Factors of one step lie side by side because the step is the second index:
// with isch 3 the pointer is at scaln(1, 3) and the next float is scaln(2, 3). It holds only while
// that array stays in place, so a user that outlives the call has to copy the values.
const float* schedule_step_scale(memory_model::model& mdl, std::string_view routine, int& ierr) {
  auto& sch = mdl.sched;
  // Has to come before isch serves as an index in the return below. A refused step gives null
  // together with a nonzero ierr, so callers test ierr before they touch the pointer.
  check_routines::chk_schedule(sch.isch, sch.nsch, routine, ierr);
  if (ierr != 0) return nullptr;
  return &sch.scaln(1, sch.isch);
}

}  // namespace api_model

using api_model::schedule_step_scale;

namespace {

// Runs an optimization on the model's current schedule step:
// run(scale, nphycns, group_energies) gets the step's scaling factors, the
// number of physical restraint groups and a work array for their energies.
template <class Run>
void on_schedule_step(memory_model::model& mdl, std::string_view routine, int& ierr, Run&& run) {
  // The three-step frame shared by the optimizer entries: clear ierr, look up the step, call run.
  // When the step is refused run is not called at all, and the error of run itself comes back
  // through the same ierr, which the lambdas capture by reference.
  ierr = 0;
  const float* scale = schedule_step_scale(mdl, routine, ierr);
  if (ierr != 0) return;
  const int nphycns = restr_common.nphycns;
  // At least one element, so that data() gives a real place even when there are no restraint
  // groups: nphycns 0 still makes a vector of one float. The energies are work space for a single
  // run and vanish when it ends; only the optimizer's current_energy is reported by the callers.
  std::vector<float> group_energies(static_cast<size_t>(std::max(nphycns, 1)));
  run(scale, nphycns, group_energies.data());
}

using entry_args::text_of;

// The caller gave the places of the array handed back and of its length;
// else message 921.
bool array_out_given(const void* out, const int* n_out, std::string_view routine) {
  // The second test runs only when the first passed, so two missing places give one message rather
  // than two. There is no ierr here: callers that have one must set it themselves, as
  // kor_top_pick_atoms_f does.
  return entry_args::given(out, routine, "places for the array handed back") &&
         entry_args::given(n_out, routine, "places for the array handed back");
}

// Presents the restraint group names as n fixed-width texts of 40 characters each. With no groups
// the pointer is null and the count 0, so the name table is not touched in that case. The count is
// the same nphycns that sizes the group energy arrays, which keeps name k and energy k together.
kor::ftext_list group_names() {
  const int n = restr_common.nphycns;
  return {n > 0 ? restr_common.csrnam.data() : nullptr, n, 40};
}

}  // namespace

// Runs conjugate gradients with an optimizer that the front end keeps between calls. Text
// arguments are followed by their lengths at the very end of the parameter list, in the order in
// which the texts appear. The result place gets opt.current_energy whether or not the run
// succeeded, so the caller has to read ierr to know if the number belongs to this run.
void kor_cg_optimize_f(void* opt_, void* mdl_, void* edat_, void* libs_, const int* inds, const int& n_inds,
                       const float& min_atom_shift, const int& max_iterations, const int* residue_span_range,
                       const char* output, float* result, int& ierr, int output_len) {
  auto& opt = *static_cast<memory_cg_optimizer::cg_optimizer*>(opt_);
  auto& mdl = *static_cast<memory_model::model*>(mdl_);
  // Static, so the value survives from call to call and is one variable for all models and
  // optimizers that come through this entry, not one per optimizer. The other entries that need
  // such a variable each declare their own, starting at 0.
  static int pairs_routine = 0;
  if (!entry_args::given(result, "kor_cg_optimize_f", "places for the objective", ierr) ||
      !entry_args::given(inds, n_inds, "kor_cg_optimize_f", "atom indices", ierr) ||
      !entry_args::given(residue_span_range, "kor_cg_optimize_f", "bounds of the residue span range", ierr)) {
    // Reached when one of the three pointer checks fails, and one of them is the check of result
    // itself, hence the test. The energy reported is the one the optimizer held before this call.
    if (result) *result = opt.current_energy;
    return;
  }
  on_schedule_step(mdl, "kor_cg_optimize_f", ierr, [&](const float* scale, int nphycns, float* group_energies) {
    // The literal 0 stands where kor_top_optimize_f passes its trace interval. The optimizer
    // object goes in by reference, and its current_energy is what is read back after the run.
    optimize_module::cg_optimize(mdl, *static_cast<energy_data*>(edat_), max_iterations, group_energies, nphycns,
                                 inds, n_inds, pairs_routine, text_of(output, output_len), 0, min_atom_shift,
                                 residue_span_range, group_names(), *static_cast<memory_libraries::libraries*>(libs_),
                                 scale, opt, ierr);
  });
  *result = opt.current_energy;
}

// Same course as the conjugate gradient entry, with an upper bound on the atom shift besides the
// lower one. Here too result is filled from the optimizer even when the schedule check stops the
// run before it begins.
void kor_qn_optimize_f(void* opt_, void* mdl_, void* edat_, void* libs_, const int* inds, const int& n_inds,
                       const float& min_atom_shift, const float& max_atom_shift, const int& max_iterations,
                       const int* residue_span_range, const char* output, float* result, int& ierr, int output_len) {
  auto& opt = *static_cast<memory_qn_optimizer::qn_optimizer*>(opt_);
  auto& mdl = *static_cast<memory_model::model*>(mdl_);
  static int pairs_routine = 0;
  if (!entry_args::given(result, "kor_qn_optimize_f", "places for the objective", ierr) ||
      !entry_args::given(inds, n_inds, "kor_qn_optimize_f", "atom indices", ierr) ||
      !entry_args::given(residue_span_range, "kor_qn_optimize_f", "bounds of the residue span range", ierr)) {
    if (result) *result = opt.current_energy;
    return;
  }
  on_schedule_step(mdl, "kor_qn_optimize_f", ierr, [&](const float* scale, int nphycns, float* group_energies) {
    optimize_module::qn_optimize(mdl, *static_cast<energy_data*>(edat_), max_iterations, group_energies, nphycns,
                                 inds, n_inds, pairs_routine, text_of(output, output_len), min_atom_shift,
                                 max_atom_shift, residue_span_range, group_names(),
                                 *static_cast<memory_libraries::libraries*>(libs_), scale, opt, ierr);
  });
  *result = opt.current_energy;
}

// Runs molecular dynamics with a kept optimizer. Two texts are passed, so two lengths close the
// list, first that of md_return and then that of output; swapping them would cut or overrun the
// texts without any type error from the compiler.
void kor_md_optimize_f(void* opt_, void* mdl_, void* edat_, void* libs_, const int* inds, const int& n_inds,
                       const int& init_velocities, const float& temperature, const float& md_time_step,
                       const float& cap_atom_shift, const int& equilibrate, const int& max_iterations,
                       const int* residue_span_range, const char* md_return, const float& guide_factor,
                       const float& guide_time, const float& friction, const char* output, float* result, int& ierr,
                       int md_return_len, int output_len) {
  auto& opt = *static_cast<memory_md_optimizer::md_optimizer*>(opt_);
  auto& mdl = *static_cast<memory_model::model*>(mdl_);
  auto& libs = *static_cast<memory_libraries::libraries*>(libs_);
  // These three settings have no parameter of their own in md_optimize and travel inside the
  // optimizer. They are written before the argument checks, so a call refused by those checks
  // still leaves the new values in the optimizer.
  opt.guide_factor = guide_factor;
  opt.guide_time = guide_time;
  opt.friction = friction;
  static int pairs_routine = 0;
  if (!entry_args::given(result, "kor_md_optimize_f", "places for the objective", ierr) ||
      !entry_args::given(inds, n_inds, "kor_md_optimize_f", "atom indices", ierr) ||
      !entry_args::given(residue_span_range, "kor_md_optimize_f", "bounds of the residue span range", ierr)) {
    if (result) *result = opt.current_energy;
    return;
  }
  on_schedule_step(mdl, "kor_md_optimize_f", ierr, [&](const float* scale, int nphycns, float* group_energies) {
    // The flag for fresh velocities arrives as an int and counts as true for any nonzero value.
    // The random state is the one inside libs, the same one that the region and model building
    // entries further down pass on.
    optimize_module::md_optimize(equilibrate, text_of(md_return, md_return_len), init_velocities != 0, mdl,
                                 libs.rand_state, temperature, md_time_step, *static_cast<energy_data*>(edat_),
                                 cap_atom_shift, max_iterations, group_energies, nphycns, inds, n_inds,
                                 pairs_routine, text_of(output, output_len), 0, residue_span_range, group_names(),
                                 libs, scale, opt, ierr);
  });
  *result = opt.current_energy;
}

// Every optimizer record begins with the common part.
int kor_optimizer_status_get_f(void* opt) {
  // A missing optimizer reads as status -1, since the function has no ierr to set.
  if (!entry_args::given(opt, "kor_optimizer_status_get_f", "optimizer")) return -1;
  // Works for all four optimizer kinds only because the common part lies at the very start of each
  // record: a static_cast from void* moves the address by nothing. Putting a field or another base
  // ahead of it would make this read the wrong bytes.
  return static_cast<memory_optimizer::optimizer*>(opt)->status;
}

void kor_md_optimizer_guide_f_get_f(void* opt_, const int& index, float* x, float* y, float* z) {
  const auto& opt = *static_cast<memory_md_optimizer::md_optimizer*>(opt_);
  constexpr std::string_view routine = "kor_md_optimizer_guide_f_get_f";
  // All three places are checked before the first write, so either x, y and z are all set or none
  // is.
  for (const float* p : {x, y, z})
    if (!entry_args::given(p, routine, "places for the force")) return;
  *x = *y = *z = 0.0f;
  const int n = opt.guide_x.extent(1);
  // No guide arrays means zero force, and that is a normal answer: the zeros already stored go
  // back without a message.
  if (n == 0) return;
  // The index counts from 0 while the arrays count from 1. With n equal to 10, index 9 reads
  // element 10, and index 10 gives message 953 with the zeros left in place.
  if (index < 0 || index >= n) {
    io_routines::wrtmsg(953, "kor_md_optimizer_guide_f_get_f", {.I = {index, n}});
    return;
  }
  *x = opt.guide_x(index + 1);
  *y = opt.guide_y(index + 1);
  *z = opt.guide_z(index + 1);
}

// The older script's optimization: conjugate gradients (method 1) or plain
// molecular dynamics (method 3) with a temporary optimizer, the scaling
// factors of the model's current schedule step.
void kor_top_optimize_f(void* mdl_, void* edat_, void* libs_, const int* inds, const int& n_inds, const int& method,
                        const int& init_velocities, const float& temperature, const float& md_time_step,
                        const float& min_atom_shift, const float& cap_atom_shift, const int& trace_interval,
                        const int& equilibrate, const int& max_iterations, const int* residue_span_range,
                        const char* md_return, const char* output, float* value, int& ierr, int md_return_len,
                        int output_len) {
  auto& mdl = *static_cast<memory_model::model*>(mdl_);
  auto& edat = *static_cast<energy_data*>(edat_);
  auto& libs = *static_cast<memory_libraries::libraries*>(libs_);
  ierr = 0;
  // Messages from this entry carry the name optimize_f. The place for the objective is left
  // untouched by each of the early returns, and also when the schedule step is refused, because
  // only the two branches inside the lambda write to it.
  if (!entry_args::given(inds, n_inds, "optimize_f", "atom indices", ierr) ||
      !entry_args::given(residue_span_range, "optimize_f", "bounds of the residue span range", ierr) ||
      !entry_args::given(value, "optimize_f", "places for the objective", ierr))
    return;
  // Tested before any optimizer is made, so that the lambda below can treat everything that is not
  // method 1 as method 3.
  if (method != 1 && method != 3) {
    io_routines::wrtmsg(201, "optimize_f", {.I = {method}});
    ierr = 1;
    return;
  }
  static int pairs_routine = 0;
  on_schedule_step(mdl, "optimize_f", ierr, [&](const float* scale, int nphycns, float* group_energies) {
    if (method == 1) {
      // The temporary optimizer lives for this one run. Nothing carries over to the next call of
      // the entry except the static pairs_routine and what the run changes in mdl, edat and libs.
      memory_cg_optimizer::cg_optimizer* opt = memory_cg_optimizer::new_cg_optimizer();
      optimize_module::cg_optimize(mdl, edat, max_iterations, group_energies, nphycns, inds, n_inds, pairs_routine,
                                   text_of(output, output_len), trace_interval, min_atom_shift, residue_span_range,
                                   group_names(), libs, scale, *opt, ierr);
      *value = opt->current_energy;
      // The energy has to be copied out before this line, since it lives in the object being
      // freed. It is copied even when the run set ierr, so value may be filled on a failed run.
      memory_cg_optimizer::free_cg_optimizer(opt);
    } else {
      memory_md_optimizer::md_optimizer* opt = memory_md_optimizer::new_md_optimizer();
      // The older interface has no parameters for the guiding force or friction. Zeroing all three
      // makes the run independent of whatever a new optimizer starts with.
      opt->guide_factor = opt->guide_time = opt->friction = 0.0f;
      optimize_module::md_optimize(equilibrate, text_of(md_return, md_return_len), init_velocities != 0, mdl,
                                   libs.rand_state, temperature, md_time_step, edat, cap_atom_shift, max_iterations,
                                   group_energies, nphycns, inds, n_inds, pairs_routine, text_of(output, output_len),
                                   trace_interval, residue_span_range, group_names(), libs, scale, *opt, ierr);
      *value = opt->current_energy;
      memory_md_optimizer::free_md_optimizer(opt);
    }
  });
}

// ---- The state optimizer ------------------------------------------------------------------

namespace {

// One place for the cast used by the whole state optimizer section. The handle must come from
// kor_state_optimizer_new_f, since the type is not checked.
memory_state_optimizer::state_optimizer& state_opt(void* opt) {
  return *static_cast<memory_state_optimizer::state_optimizer*>(opt);
}

// False after message 952 when the optimizer was never started successfully.
bool started(const memory_state_optimizer::state_optimizer& opt, std::string_view routine, int& ierr) {
  // The model pointer doubles as the mark of a started optimizer. The functions that read or set
  // the state or compute the energy ask for it first, because they depend on the selection and
  // variable count that the start sets up.
  if (opt.model) return true;
  io_routines::wrtmsg(952, routine);
  ierr = 1;
  return false;
}

}  // namespace

void kor_state_optimizer_start_f(void* opt_, void* mdl_, void* libs_, void* edat_, const int* inds, const int& n,
                                 int& ierr) {
  auto& opt = state_opt(opt_);
  auto& mdl = *static_cast<memory_model::model*>(mdl_);
  ierr = 0;
  // Indices and schedule step are both checked before the optimizer is handed on, so a call
  // refused here leaves an earlier start of the same optimizer as it was.
  if (!entry_args::given(inds, n, "kor_state_optimizer_start_f", "atom indices", ierr)) return;
  const float* scale = schedule_step_scale(mdl, "kor_state_optimizer_start_f", ierr);
  if (ierr != 0) return;
  // The current step's factors are copied: the schedule may change later.
  const int nphycns = restr_common.nphycns;
  // The length comes from restr_common and not from the schedule, so a step must hold at least
  // nphycns factors. A negative count is taken as 0, which gives an empty vector instead of a
  // reversed range.
  std::vector<float> factors(scale, scale + std::max(nphycns, 0));
  state_routines::state_optimizer_start(opt, mdl, *static_cast<memory_libraries::libraries*>(libs_),
                                        *static_cast<energy_data*>(edat_), inds, n, factors.data(), nphycns, ierr);
  // The actions run once for the starting step, but only after a successful start, and their
  // result becomes the error code of the whole call. The last argument is 0 here and in the
  // next-step call, and 1 in kor_state_optimizer_finish_f.
  if (ierr == 0 && opt.actions) ierr = do_optimizer_actions(opt.actions, opt, opt.step, 0);
}

// Hands back a copy of the optimizer's variables, as many as opt.opt_sel.nvar. Both places are set
// to empty before the started test, so an optimizer that was not started yields a null array and a
// count of 0.
void kor_state_optimizer_state_get_f(void* opt_, float** state, int* n) {
  auto& opt = state_opt(opt_);
  if (!entry_args::given(state, "kor_state_optimizer_state_get_f", "places for the state") ||
      !entry_args::given(n, "kor_state_optimizer_state_get_f", "places for the state"))
    return;
  *state = nullptr;
  *n = 0;
  // This function has no error argument, so the code set by started ends here. A front end sees
  // the failure by the null array.
  int ierr = 0;
  if (!started(opt, "kor_state_optimizer_state_get_f", ierr)) return;
  const int nvar = opt.opt_sel.nvar;
  // Work space that goes with this call; the array handed out below is a separate copy, so the
  // front end may keep it while the optimizer moves on.
  std::vector<float> work(static_cast<size_t>(nvar));
  state_routines::get_state_optimizer_state(opt, work.data());
  *state = cio_routines::crealarrdup(work.data(), nvar);
  *n = nvar;
}

void kor_state_optimizer_state_set_f(void* opt_, void* edat_, const float* state, const int& n, int& ierr) {
  auto& opt = state_opt(opt_);
  ierr = 0;
  if (!started(opt, "set_state_optimizer_state_f", ierr)) return;
  // The front end's count has to agree with the optimizer's number of variables before state is
  // read, because set_state_optimizer_state is given only the pointer and no length.
  state_routines::check_state_nvar(n, opt, "set_state_optimizer_state_f", ierr);
  if (ierr != 0 || !entry_args::given(state, n, "set_state_optimizer_state_f", "state values", ierr)) return;
  state_routines::set_state_optimizer_state(opt, *static_cast<energy_data*>(edat_), state);
}

// Computes the objective and its gradient for a state supplied by the caller. The results are
// collected in locals and stored only at the end, so value, gradient and ngrad stay untouched on
// every failure.
void kor_state_optimizer_energy_f(void* opt_, void* edat_, const float* state, const int& n, float* value,
                                  float** gradient, int* ngrad, void* libs_, int& ierr) {
  auto& opt = state_opt(opt_);
  ierr = 0;
  if (!started(opt, "state_optimizer_energy_f", ierr)) return;
  state_routines::check_state_nvar(n, opt, "state_optimizer_energy_f", ierr);
  if (ierr != 0 || !entry_args::given(state, n, "state_optimizer_energy_f", "state values", ierr) ||
      !entry_args::given(value, "state_optimizer_energy_f", "places for the objective", ierr) ||
      !entry_args::given(gradient, "state_optimizer_energy_f", "places for the gradient", ierr) ||
      !entry_args::given(ngrad, "state_optimizer_energy_f", "places for the gradient", ierr))
    return;
  const int nvar = opt.opt_sel.nvar;
  // Sized by the optimizer's own variable count, which check_state_nvar has just matched against
  // n. The gradient handed back therefore has one entry for each state value passed in.
  std::vector<float> grad(static_cast<size_t>(nvar));
  float f = 0.0f;
  state_routines::state_optimizer_energy(opt, *static_cast<energy_data*>(edat_), state, f,
                                         *static_cast<memory_libraries::libraries*>(libs_), ierr, grad.data());
  if (ierr != 0) return;
  *value = f;
  *gradient = cio_routines::crealarrdup(grad.data(), nvar);
  *ngrad = nvar;
}

// The same evaluation as kor_state_optimizer_energy_f but without the gradient argument. The
// refusals before the evaluation return 0.0, which could also be a true energy, so ierr is what
// tells success from failure.
float kor_stateopt_energy_only_f(void* opt_, void* edat_, const float* state, const int& n, void* libs_, int& ierr) {
  auto& opt = state_opt(opt_);
  ierr = 0;
  if (!started(opt, "state_optimizer_energy_only_f", ierr)) return 0.0f;
  state_routines::check_state_nvar(n, opt, "state_optimizer_energy_only_f", ierr);
  if (ierr != 0 || !entry_args::given(state, n, "state_optimizer_energy_only_f", "state values", ierr)) return 0.0f;
  float f = 0.0f;
  state_routines::state_optimizer_energy(opt, *static_cast<energy_data*>(edat_), state, f,
                                         *static_cast<memory_libraries::libraries*>(libs_), ierr);
  return f;
}

void kor_state_optimizer_next_step_f(void* opt_, int& ierr) {
  auto& opt = state_opt(opt_);
  ierr = 0;
  // The count goes up before the actions run, so they see the number of the step just completed:
  // after a start at step 0 the first call here runs them for step 1.
  opt.step += 1;
  if (opt.actions) ierr = do_optimizer_actions(opt.actions, opt, opt.step, 0);
}

void kor_state_optimizer_finish_f(void* opt_, int& ierr) {
  auto& opt = state_opt(opt_);
  ierr = 0;
  // The step number is not raised here; the actions get the last step again, this time with the
  // closing flag 1. An action can thus be called twice for the same step, once in passing and once
  // at the end.
  if (opt.actions) ierr = do_optimizer_actions(opt.actions, opt, opt.step, 1);
}

// ---- Rigid bodies -------------------------------------------------------------------------

namespace {

// The bodies form a linked list with no stored length, so each count walks the whole chain. An
// empty list gives 0.
int count_bodies(const memory_rigid_body::rigid_body* b) {
  int n = 0;
  for (; b; b = b->next) ++n;
  return n;
}

// The body at the 0-based index, or null after message 214.
memory_rigid_body::rigid_body* body_at(memory_model::model& mdl, int index, std::string_view routine) {
  memory_rigid_body::rigid_body* b = mdl.rigid;
  // Stops early when the list ends. With three bodies, index 2 takes two steps and lands on the
  // third, while index 3 runs off the end and leaves b null.
  for (int k = 0; b && k < index; ++k) b = b->next;
  // The test for a negative index is needed on its own, since the loop above takes no step then
  // and b would be the first body. The message gives the permitted range, which for an empty list
  // reads 0 to -1.
  if (index < 0 || !b) {
    io_routines::wrtmsg(214, routine, {.I = {index, 0, count_bodies(mdl.rigid) - 1}});
    return nullptr;
  }
  return b;
}

}  // namespace

// Hands back a copy of the body's atom indices with their count and scale factor. A wrong index
// gives a null array and two zeros, so old values in the caller's places are not taken for an
// answer.
void kor_rigid_body_get_f(void* mdl_, const int& index, int** atoms, int* n, float* scale) {
  auto& mdl = *static_cast<memory_model::model*>(mdl_);
  if (!array_out_given(atoms, n, "kor_rigid_body_get_f") ||
      !entry_args::given(scale, "kor_rigid_body_get_f", "places for the scale factor"))
    return;
  const memory_rigid_body::rigid_body* b = body_at(mdl, index, "kor_rigid_body_get_f");
  // The places were checked above, which is why they can be written here without another test.
  // This is the only sign of failure besides the message, as there is no ierr.
  if (!b) {
    *atoms = nullptr;
    *n = 0;
    *scale = 0.0f;
    return;
  }
  *n = b->natmbody;
  *atoms = cio_routines::cintarrdup(b->natmbody > 0 ? b->indatm.data() : nullptr, b->natmbody);
  *scale = b->scale;
}

// Replaces the atoms and the scale factor of one body. The index and the atom pointer are both
// checked before the first change, so a refused call leaves the body whole.
void kor_rigid_body_set_f(void* mdl_, const int& index, const int* atoms, const int& n_, const float& scale) {
  auto& mdl = *static_cast<memory_model::model*>(mdl_);
  memory_rigid_body::rigid_body* b = body_at(mdl, index, "kor_rigid_body_set_f");
  if (!b) return;
  const int n = std::max(n_, 0);
  int ierr = 0;
  if (!entry_args::given(atoms, n, "kor_rigid_body_set_f", "atoms of the body", ierr)) return;
  // ibodyopt is the room in the arrays and natmbody the number in use. A body with room for 5 that
  // gets 3 atoms keeps its arrays and only lowers natmbody; with 8 atoms both arrays are made
  // again for 8. They must grow together, as bodypos has one column per entry of indatm.
  if (n > b->ibodyopt) {
    b->ibodyopt = n;
    memory_array::alloc1int(b->indatm, 1, n, false, "kor_rigid_body_set_f", "indatm");
    memory_array::alloc2real(b->bodypos, 1, 3, 1, n, false, "kor_rigid_body_set_f", "bodypos");
  }
  b->natmbody = n;
  // The whole used part is rewritten, so nothing of the former list needs to survive the
  // allocation above. The body counts its atoms from 1, the incoming array from 0.
  for (int k = 1; k <= n; ++k) b->indatm(k) = atoms[k - 1];
  rigid_body_routines::rigid_body_set_scale(*b, scale);
}

int kor_model_nrigid_get_f(void* mdl_) { return count_bodies(static_cast<memory_model::model*>(mdl_)->rigid); }

// Sets the number of rigid bodies by cutting or lengthening the list. Bodies that stay keep their
// place and content; those beyond n are freed, and pointers to them must not be used afterwards.
void kor_model_nrigid_set_f(void* mdl_, const int& n) {
  auto& mdl = *static_cast<memory_model::model*>(mdl_);
  if (n < 0) {
    io_routines::wrtmsg(214, "kor_model_nrigid_set_f", {.I = {n, 0, 2147483647}});
    return;
  }
  if (n == 0) {
    memory_rigid_body::dealloc_rigid_body(mdl.rigid);
    return;
  }
  memory_rigid_body::rigid_body* b = mdl.rigid;
  int k = 1;
  // Walks to body number n. For a list of 5 and n equal to 3, b ends on the third body and
  // everything behind it is freed. For a list of 2 and n equal to 4, b becomes null and the loop
  // further down appends the two that are lacking.
  for (; b && k < n; ++k) b = b->next;
  if (b) {
    memory_rigid_body::dealloc_rigid_body(b->next);
    return;
  }
  for (int have = count_bodies(mdl.rigid); have < n; ++have) {
    memory_rigid_body::rigid_body* nb = rigid_body_routines::append_rigid_body(mdl.rigid);
    // A new body starts without atoms and without room for them. The zero in ibodyopt is what
    // makes the first kor_rigid_body_set_f with atoms allocate its arrays.
    nb->natmbody = 0;
    nb->ibodyopt = 0;
  }
}

// ---- Features of a model's atoms ---------------------------------------------

namespace {

// The model's atoms and the count that one feature of the code takes:
// message 596 for an index outside the model, 903 for a count the feature
// cannot take (its computation would read or write past the atoms given).
bool feature_atoms_ok(const memory_model::model& mdl, const int* atoms, int n, int code, const char* routine,
                      int& ierr) {
  ierr = 0;
  if (!entry_args::given(atoms, n, routine, "atoms of the feature", ierr)) return false;
  // The upper limit is natmall and not natm, so pseudo atoms may take part in a feature. The test
  // stops at the first bad index, which is the one named in the message.
  for (int i = 0; i < n; ++i) {
    if (atoms[i] < 1 || atoms[i] > mdl.cd.natmall) {
      io_routines::wrtmsg(596, routine, {.I = {atoms[i], mdl.cd.natmall}});
      ierr = 1;
      return false;
    }
  }
  // The sign of the count carries meaning: a positive number must be met exactly, a negative one
  // is a minimum, and 0 sets no condition beyond n not being negative. With 4 only four atoms
  // pass; with -2 two or more pass and one is refused. The message shows the number without its
  // sign.
  int need = features_routines::feature_atom_count(code);
  if (n < 0 || (need > 0 && n != need) || (need < 0 && n < -need)) {
    io_routines::wrtmsg(903, routine, {.I = {0, 1, code, n, need < 0 ? -need : need}});
    ierr = 1;
    return false;
  }
  return true;
}

// The one-feature restraint header of a feature code (no form, modality 0).
restraint_routines::header_words feature_header(int code) {
  // The feature routines take their settings as packed header words, the form restraints use.
  // Going through make_header keeps that layout in one place when a single feature is evaluated
  // outside any restraint.
  return restraint_routines::make_header({.modality = 0, .feature = code});
}

}  // namespace

float kor_feature_eval_f(void* mdl_, const int* atoms, const int& n_atoms, const int& feature_type, int& ierr) {
  auto& mdl = *static_cast<memory_model::model*>(mdl_);
  if (!feature_atoms_ok(mdl, atoms, n_atoms, feature_type, "kor_feature_eval_f", ierr)) return 0.0f;
  // The routine is given room for maxresf values, and at least one, so that values[0] exists even
  // when maxresf is 0. The answer for a single feature is read from that first place.
  std::vector<float> values(static_cast<size_t>(std::max(restr_common.maxresf, 1)));
  const restraint_routines::header_words h = feature_header(feature_type);
  features_routines::feature(mdl.cd.x.data(), mdl.cd.y.data(), mdl.cd.z.data(), mdl.cd.natmall, mdl, atoms,
                             n_atoms, values.data(), h.w, h.len, ierr);
  // A failure returns 0.0, which is also a possible feature value, so the caller has to look at
  // ierr.
  return ierr == 0 ? values[0] : 0.0f;
}

void kor_feature_deriv_f(void* mdl_, const int* atoms, const int& n_atoms, const int& feature_type,
                         const float& value, float* dx, float* dy, float* dz, int& ierr) {
  auto& mdl = *static_cast<memory_model::model*>(mdl_);
  if (!feature_atoms_ok(mdl, atoms, n_atoms, feature_type, "kor_feature_deriv_f", ierr) ||
      !entry_args::given(dx, "kor_feature_deriv_f", "places for the derivatives", ierr) ||
      !entry_args::given(dy, "kor_feature_deriv_f", "places for the derivatives", ierr) ||
      !entry_args::given(dz, "kor_feature_deriv_f", "places for the derivatives", ierr))
    return;
  std::vector<float> values(static_cast<size_t>(std::max(restr_common.maxresf, 1)));
  // The derivative routine takes the feature's value as an input and does not compute it here. The
  // caller is expected to pass what kor_feature_eval_f gave for the same atoms and coordinates; a
  // value from an older geometry would not match the coordinates used now.
  values[0] = value;
  const restraint_routines::header_words h = feature_header(feature_type);
  features_routines::featder(mdl.cd.x.data(), mdl.cd.y.data(), mdl.cd.z.data(), mdl.cd.natmall, mdl, atoms,
                             n_atoms, values.data(), dx, dy, dz, h.w, h.len, ierr);
}

// Takes the difference through deltaf and not by plain subtraction, since the feature type has a
// say in what the difference is. When ierr is set the result is 0.0 and means nothing.
float kor_feature_delta_f(const float& value1, const float& value2, const int& feature_type, int& ierr) {
  float d = 0.0f;
  features_routines::deltaf(value1, value2, feature_type, d, ierr);
  return ierr == 0 ? d : 0.0f;
}

int kor_feature_isangle_f(const int& feature_type, int& ierr) {
  return check_routines::isangle(feature_type, ierr) ? 1 : 0;
}

// ---- Pseudo atoms ------------------------------------------------------------

void kor_pseudo_atom_update_f(void* mdl_, const int& atom, int& ierr) {
  auto& mdl = *static_cast<memory_model::model*>(mdl_);
  ierr = 0;
  // The argument is an atom number in the whole model, and pseudo atoms come after the real ones.
  // With natm 100 and natmall 103, the numbers 101 to 103 are accepted and a real atom such as 100
  // gives message 214.
  if (atom <= mdl.cd.natm || atom > mdl.cd.natmall) {
    io_routines::wrtmsg(214, "kor_pseudo_atom_update_f", {.I = {atom, mdl.cd.natm + 1, mdl.cd.natmall}});
    ierr = 1;
    return;
  }
  // Here the pseudo atom is counted from 1 among its own kind, so atom 102 with natm 100 becomes
  // 2. The position update below takes the number in the whole model again; mixing the two up
  // would address another atom.
  pseudo_atoms_routines::check_pseudo_atom(mdl.psd, atom - mdl.cd.natm, mdl.cd.natm, "kor_pseudo_atom_update_f",
                                           ierr);
  if (ierr != 0) return;
  mdl.psd.npsdsv = 0;
  pseudo_atoms_routines::update_pseudo_position(mdl.psd, atom, mdl.cd.x.data(), mdl.cd.y.data(), mdl.cd.z.data(),
                                                mdl.cd.natm, mdl.cd.natmall);
}

// Looks up one pseudo atom by a position counted from 0 and returns its type with a copy of its
// defining atoms. The defining atoms of all pseudo atoms sit in the single array indpsd; ipsd(k)
// is where those of number k begin and npsdef(k) how many there are. If the first has 3 and the
// second 2, the second begins at 4, which is offset 3 from data().
void kor_pseudo_atom_get_f(void* mdl_, const int& index, int* type, int** atoms, int* n) {
  auto& psd = static_cast<memory_model::model*>(mdl_)->psd;
  if (!entry_args::given(type, "kor_pseudo_atom_get_f", "places for the type") ||
      !array_out_given(atoms, n, "kor_pseudo_atom_get_f"))
    return;
  int k = index + 1;
  // On a bad position all three places get empty values, for there is no ierr to set.
  if (k < 1 || k > psd.npsd) {
    io_routines::wrtmsg(214, "kor_pseudo_atom_get_f", {.I = {index, 0, psd.npsd - 1}});
    *type = 0;
    *atoms = nullptr;
    *n = 0;
    return;
  }
  *n = psd.npsdef(k);
  *atoms = cio_routines::cintarrdup(psd.indpsd.data() + (psd.ipsd(k) - 1), *n);
  *type = psd.ipstyp(k);
}

// Adds a pseudo atom at the end and returns its atom number in the model, or 0 when the defining
// atoms were not given. Since real atoms are numbered from 1, 0 cannot be mistaken for an atom.
int kor_pseudo_atom_append_f(void* mdl_, const int& type, const int* atoms, const int& n_) {
  auto& mdl = *static_cast<memory_model::model*>(mdl_);
  auto& psd = mdl.psd;
  int n = n_ > 0 ? n_ : 0;
  int ierr = 0;
  // Comes before any counter is raised, so that a refused call does not leave a half-made entry
  // behind.
  if (!entry_args::given(atoms, n, "kor_pseudo_atom_append_f", "defining atoms", ierr)) return 0;
  int k = ++psd.npsd;
  if (k > psd.maxpsd) {
    // Room grows by half or to what is needed, and to no less than 20. From 20, the twenty-first
    // pseudo atom gives room for 30; from 0, the first gives room for 20. Growing in such steps
    // spares an allocation at each append.
    psd.maxpsd = std::max({psd.maxpsd * 3 / 2, k, 20});
    alloc_routines::amaxpseudo_atoms(psd);
  }
  // Pseudo atoms are numbered straight after the real atoms: with 100 real atoms the third one is
  // atom 103. This ties the entry to the present natm, so a change in the number of real atoms
  // calls for new numbers.
  psd.iatpsd(k) = mdl.cd.natm + k;
  psd.ipstyp(k) = type;
  psd.npsdef(k) = n;
  // Must be set before nindpsd is raised in the next statement. With 5 indices in use the new
  // block begins at 6; taken afterwards, the start would point behind the block.
  psd.ipsd(k) = psd.nindpsd + 1;
  psd.nindpsd += n;
  // The list of defining atoms has a capacity of its own, separate from the number of pseudo
  // atoms, and can run out when the other does not. The indices are copied in only after this
  // test, once the room exists.
  if (psd.nindpsd > psd.maxindpsd) {
    psd.maxindpsd = std::max({psd.maxindpsd * 3 / 2, 20, psd.nindpsd});
    alloc_routines::amaxpseudo_atoms(psd);
  }
  for (int i = 0; i < n; ++i) psd.indpsd(psd.ipsd(k) + i) = atoms[i];
  // Runs after the new entry is complete, so that it is covered when the model's pseudo atoms are
  // worked out. The file reader calls the same routine after it has replaced the atoms.
  pseudo_atoms_routines::psdjob(mdl);
  return psd.iatpsd(k);
}

// ---- Excluded atom pairs --------------------------------------------------------
// A list position outside the pairs (or a negative count) is message 214:
// nothing is read or written.

void kor_excluded_pair_get_f(void* mdl_, const int& index, int** pair, int* n) {
  auto& rsr = static_cast<memory_model::model*>(mdl_)->rsr;
  if (!array_out_given(pair, n, "kor_excluded_pair_get_f")) return;
  int k = index + 1;
  // The position counts from 0 and the stored pairs from 1, so with 4 pairs the positions 0 to 3
  // are valid. With no pairs at all the message shows the range 0 to -1.
  if (k < 1 || k > rsr.nexcl) {
    io_routines::wrtmsg(214, "kor_excluded_pair_get_f", {.I = {index, 0, rsr.nexcl - 1}});
    *pair = nullptr;
    *n = 0;
    return;
  }
  *n = 2;
  *pair = cio_routines::cintarrdup(&rsr.iexcl(1, k), 2);
}

void kor_excluded_pair_set_f(void* mdl_, const int& index, const int* pair) {
  auto& rsr = static_cast<memory_model::model*>(mdl_)->rsr;
  int k = index + 1;
  if (k < 1 || k > rsr.nexcl) {
    io_routines::wrtmsg(214, "kor_excluded_pair_set_f", {.I = {index, 0, rsr.nexcl - 1}});
    return;
  }
  if (!entry_args::given(pair, "kor_excluded_pair_set_f", "atoms of the pair")) return;
  int a = pair[0], b = pair[1];
  // Pairs are stored with the smaller atom first: (9, 4) is kept as 4 and 9. Code that compares a
  // pair against the list then needs to look at one order only, and the getter returns this order,
  // not the one given.
  if (a > b) algebra_routines::swap_i(a, b);
  rsr.iexcl(1, k) = a;
  rsr.iexcl(2, k) = b;
}

int kor_model_nexcl_get_f(void* mdl_) { return static_cast<memory_model::model*>(mdl_)->rsr.nexcl; }

// Changes how many excluded pairs count as present. A smaller number only lowers the count and
// keeps the room. A larger one may make room, but the added pairs get their atoms from later calls
// of kor_excluded_pair_set_f.
void kor_model_nexcl_set_f(void* mdl_, const int& n) {
  auto& rsr = static_cast<memory_model::model*>(mdl_)->rsr;
  if (n < 0) {
    io_routines::wrtmsg(214, "kor_model_nexcl_set_f", {.I = {n, 0, INT32_MAX}});
    return;
  }
  rsr.nexcl = n;
  if (n > rsr.maxexcl) {
    // At least half as much again, at least n and at least 20: room for 100 becomes 150 when 120
    // pairs are wanted, and 400 when 400 are wanted.
    rsr.maxexcl = std::max({rsr.maxexcl * 3 / 2, n, 20});
    alloc_routines::amaxrestraints(rsr);
  }
}

// ---- Objective function of a selection ---------------------------------------

void kor_selection_objfunc_f(void* mdl_, void* edat_, void* libs_, const int* inds, const int& n_inds,
                             const int* residue_span_range, float* value, const float* schedule_scale,
                             const int& n_schedule_scale, int& ierr) {
  // Evaluates the objective with scaling factors that the caller supplies, whereas the optimizer
  // entries take theirs from the model's current schedule step.
  auto& mdl = *static_cast<memory_model::model*>(mdl_);
  constexpr std::string_view routine = "kor_selection_objfunc_f";
  ierr = 0;
  if (!entry_args::given(inds, n_inds, routine, "atom indices", ierr) ||
      !entry_args::given(residue_span_range, routine, "bounds of the residue span range", ierr) ||
      !entry_args::given(value, routine, "places for the objective", ierr) ||
      !entry_args::given(schedule_scale, routine, "scaling factors", ierr))
    return;
  // The range is put into the model's restraints and reaches get_objfunc by that way, as it is not
  // among its arguments. It stays there after the call, so each entry that depends on it sets it
  // anew.
  restraint_routines::set_rsr_range(mdl.rsr, residue_span_range);
  // The factors are used as an array of nphycns entries, one per restraint group, so a count that
  // does not fit must be caught before the pointer goes further.
  restraint_routines::check_nphycns(n_schedule_scale, "schedule_scale", "kor_selection_objfunc_f", ierr);
  if (ierr != 0) return;
  objfunc_module::get_objfunc(restr_common.nphycns, mdl, inds, n_inds, *static_cast<energy_data*>(edat_), *value,
                              schedule_scale, *static_cast<memory_libraries::libraries*>(libs_), ierr);
}

// ---- Energy reports, derivative check, hot atoms, symmetry report ------------

void kor_symmetry_report_f(void* mdl_, const float& cutoff) {
  auto& mdl = *static_cast<memory_model::model*>(mdl_);
  report_symmetry_module::report_symmetry(mdl, mdl.sym, cutoff);
}

// Computes the energy report for a selection. Unlike in the other entries, the places for value,
// terms and n_terms may each be null, and only those given are filled. They are filled even when
// the energy routine sets ierr, but stay untouched when a check stops the call before it.
void kor_energy_f(void* mdl_, void* edat_, void* libs_, const int* inds, const int& n_inds, const int& dmin_plot,
                  const int& normalize_by_restraints, const int* residue_span_range, const char* output,
                  const char* file, const int& smoothing_residues, float* value, const float* viol_report_cut,
                  const int& n_viol_report_cut, const float* viol_report_cut2, const int& n_viol_report_cut2,
                  const float* schedule_scale, const int& n_schedule_scale, float** terms, int* n_terms, int& ierr,
                  int output_len, int file_len) {
  auto& mdl = *static_cast<memory_model::model*>(mdl_);
  static int pairs_routine = 0;
  ierr = 0;
  const int nphycns = restr_common.nphycns;
  std::vector<float> group_terms(static_cast<size_t>(std::max(nphycns, 1)), 0.0f);
  if (!entry_args::given(inds, n_inds, "kor_energy_f", "atom indices", ierr) ||
      !entry_args::given(residue_span_range, "kor_energy_f", "bounds of the residue span range", ierr) ||
      !entry_args::given(viol_report_cut, "kor_energy_f", "violation report cut-offs", ierr) ||
      !entry_args::given(viol_report_cut2, "kor_energy_f", "violation report cut-offs", ierr) ||
      !entry_args::given(schedule_scale, "kor_energy_f", "scaling factors", ierr))
    return;
  restraint_routines::set_rsr_range(mdl.rsr, residue_span_range);
  // Three arrays have to match the number of restraint groups. The tests are chained, so the first
  // mismatch is the one reported and its ierr is not overwritten by a later test that passes.
  restraint_routines::check_nphycns(n_viol_report_cut, "viol_report_cut", "kor_energy_f", ierr);
  if (ierr == 0) restraint_routines::check_nphycns(n_viol_report_cut2, "viol_report_cut2", "kor_energy_f", ierr);
  if (ierr == 0) restraint_routines::check_nphycns(n_schedule_scale, "schedule_scale", "kor_energy_f", ierr);
  if (ierr != 0) return;
  // A local takes the sum because value may be null, while the energy routine needs somewhere to
  // write.
  float v = 0.0f;
  energy_module::energy(group_terms.data(), nphycns, mdl, inds, n_inds, mdl.rsr, *static_cast<energy_data*>(edat_),
                        pairs_routine, group_names(), v, viol_report_cut, viol_report_cut2,
                        std::string_view(output ? output : "", static_cast<size_t>(output_len)), dmin_plot != 0,
                        normalize_by_restraints != 0,
                        std::string_view(file ? file : "", static_cast<size_t>(file_len)), smoothing_residues,
                        mdl.seq.maxres, schedule_scale, *static_cast<memory_libraries::libraries*>(libs_),
                        restr_common.maxresf, ierr);
  // The value and the terms are handed back to the places given.
  if (value) *value = v;
  // The number of terms equals the number of restraint groups, so it can be 0 even though the work
  // vector holds one element.
  if (n_terms) *n_terms = nphycns;
  if (terms) *terms = cio_routines::crealarrdup(group_terms.data(), nphycns);
}

void kor_debug_function_f(void* mdl_, void* edat_, void* libs_, const int* inds, const int& n_inds,
                          const int* residue_span_range, const float* settings, const int& detailed,
                          const float* schedule_scale, const int& n_schedule_scale, int* n_deviations, int& ierr) {
  auto& mdl = *static_cast<memory_model::model*>(mdl_);
  static int pairs_routine = 0;
  ierr = 0;
  // Checked ahead of the rest because the count is set to 0 right after it. From there on every
  // early return leaves a defined 0 in the caller's place.
  if (!entry_args::given(n_deviations, "kor_debug_function_f", "places for the count of deviations", ierr)) return;
  *n_deviations = 0;
  const int nphycns = restr_common.nphycns;
  std::vector<float> group_terms(static_cast<size_t>(std::max(nphycns, 1)), 0.0f);
  if (!entry_args::given(inds, n_inds, "kor_debug_function_f", "atom indices", ierr) ||
      !entry_args::given(residue_span_range, "kor_debug_function_f", "bounds of the residue span range", ierr) ||
      !entry_args::given(settings, "kor_debug_function_f", "derivative cut-offs", ierr) ||
      !entry_args::given(schedule_scale, "kor_debug_function_f", "scaling factors", ierr))
    return;
  restraint_routines::set_rsr_range(mdl.rsr, residue_span_range);
  restraint_routines::check_nphycns(n_schedule_scale, "schedule_scale", "kor_debug_function_f", ierr);
  if (ierr != 0) return;
  // The group terms only serve as work space here and are dropped at the end; what comes back is
  // the number of deviations and ierr.
  debug_function_module::debug_function(settings, detailed != 0, group_terms.data(), nphycns, mdl, mdl.rsr,
                                        *static_cast<energy_data*>(edat_), pairs_routine,
                                        *static_cast<memory_libraries::libraries*>(libs_), inds, n_inds,
                                        schedule_scale, *n_deviations, ierr);
}

// Builds a per-residue profile of energy or violations, with one value and one count for each
// residue. The steps depend on each other: the range and the selection come first, then the
// objective is prepared, then the atom pairs are listed, then the pseudo atoms are placed, and
// only then can the profile be computed. Each of the later steps is skipped once ierr is set.
void kor_rms_profile_f(void* mdl_, void* edat_, void* libs_, const int* inds, const int& n_inds,
                       const int* residue_span_range, const int& energy_profile, const int& violation_profile,
                       const int& group, const float* schedule_scale, const int& n_schedule_scale, float** profile,
                       int* n_profile, int** counts, int* n_counts, float* rms_vmin, float* rms_vheavy, int& ierr) {
  auto& mdl = *static_cast<memory_model::model*>(mdl_);
  auto& edat = *static_cast<energy_data*>(edat_);
  auto& libs = *static_cast<memory_libraries::libraries*>(libs_);
  static int pairs_routine = 0;
  // Static, so the same selection record is filled and released again by successive calls. One
  // call must be finished with it before the next one starts.
  static memory_state_optimizer::energy_selection esel;
  ierr = 0;
  const int nres = mdl.seq.nres;
  std::vector<float> values(static_cast<size_t>(std::max(nres, 1)), 0.0f);
  std::vector<int32_t> numbers(values.size(), 0);
  // Every result place is required in this entry. They are tested in one loop before the first is
  // cleared, so a single missing place leaves the others unwritten.
  const void* results[] = {profile, n_profile, counts, n_counts, rms_vmin, rms_vheavy};
  for (const void* r : results)
    if (!entry_args::given(r, "kor_rms_profile_f", "places for the profile", ierr)) return;
  *profile = nullptr;
  *counts = nullptr;
  *n_profile = *n_counts = 0;
  *rms_vmin = *rms_vheavy = 0.0f;
  const int nphycns = restr_common.nphycns;
  if (!entry_args::given(inds, n_inds, "kor_rms_profile_f", "atom indices", ierr) ||
      !entry_args::given(residue_span_range, "kor_rms_profile_f", "bounds of the residue span range", ierr) ||
      !entry_args::given(schedule_scale, "kor_rms_profile_f", "scaling factors", ierr))
    return;
  restraint_routines::check_nphycns(n_schedule_scale, "schedule_scale", "rms_profile_f", ierr);
  if (ierr != 0) return;
  restraint_routines::set_rsr_range(mdl.rsr, residue_span_range);
  // Turns the list of atoms into the selection record that the following steps share. It is
  // released at the end of the function, after its last use.
  selection_routines::new_energy_selection(mdl, inds, n_inds, esel, ierr);
  if (ierr != 0) return;
  // Precedes getpairs because both work with the same edat, selection and pairs_routine, and the
  // pair search relies on what is prepared here.
  objective_function_routines::preppdf(mdl, esel, mdl.rsr, edat, pairs_routine, libs, schedule_scale, nphycns, ierr);
  if (ierr == 0) {
    nonb_pairs_routines::getpairs(edat, pairs_routine, mdl.cd.x.data(), mdl.cd.y.data(), mdl.cd.z.data(),
                                  mdl.cd.natm, mdl.cd.iresatm.data(), mdl.cd.iatmr1.data(), nres, esel, mdl.rsr, mdl,
                                  ierr);
  }
  if (ierr == 0) {
    // Pseudo atom positions follow from the real atoms, so they are brought up to date with the
    // present coordinates before any restraint on them is evaluated.
    pseudo_atoms_routines::pseudo(mdl.cd.x.data(), mdl.cd.y.data(), mdl.cd.z.data(), mdl.cd.natm, mdl.cd.natmall,
                                  esel.nsel, esel.npsdsel, esel.inds.data(), mdl.psd);
    auto st = energy_module::rms_profile(schedule_scale, group, 0.0f, 0.0f, mdl.rsr, edat, esel, mdl, values.data(),
                                         numbers.data(), energy_profile != 0, violation_profile != 0, nres, nphycns,
                                         restr_common.maxresf, libs, ierr);
    *rms_vmin = st.rms1;
    *rms_vheavy = st.rms2;
  }
  // Stands outside the ierr tests so that a failed step releases the selection as well. The arrays
  // are handed back after a failure too, holding zeros or whatever was filled by then, so ierr
  // decides whether they count.
  selection_routines::free_energy_selection(esel);
  *n_profile = *n_counts = nres;
  *profile = cio_routines::crealarrdup(values.data(), nres);
  *counts = cio_routines::cintarrdup(numbers.data(), nres);
}

void kor_selection_hot_atoms_f(void* mdl_, void* edat_, void* libs_, const int* inds, const int& n_inds, int** out,
                               int* n_out, const int* residue_span_range, const float& radius,
                               const float* viol_report_cut, const int& n_viol_report_cut, const float* schedule_scale,
                               const int& n_schedule_scale, int& ierr) {
  auto& mdl = *static_cast<memory_model::model*>(mdl_);
  static int pairs_routine = 0;
  constexpr std::string_view routine = "kor_selection_hot_atoms_f";
  ierr = 0;
  if (!entry_args::given(inds, n_inds, routine, "atom indices", ierr) ||
      !entry_args::given(out, routine, "places for the atoms", ierr) ||
      !entry_args::given(n_out, routine, "places for the atoms", ierr) ||
      !entry_args::given(residue_span_range, routine, "bounds of the residue span range", ierr) ||
      !entry_args::given(viol_report_cut, routine, "violation report cut-offs", ierr) ||
      !entry_args::given(schedule_scale, routine, "scaling factors", ierr))
    return;
  // Both arrays are read as one entry per restraint group. The range is stored in the restraints
  // only after these tests, so a refused call leaves the former range in force.
  restraint_routines::check_nphycns(n_viol_report_cut, "viol_report_cut", "kor_selection_hot_atoms_f", ierr);
  if (ierr == 0) restraint_routines::check_nphycns(n_schedule_scale, "schedule_scale", "kor_selection_hot_atoms_f", ierr);
  if (ierr != 0) return;
  restraint_routines::set_rsr_range(mdl.rsr, residue_span_range);
  // Room for every atom of the model and for every index given, repeats
  // included.
  const int n = std::max(n_inds, 0);
  std::vector<int> buffer(static_cast<size_t>(std::max({mdl.cd.natmall, n, 1})), 0);
  // The buffer serves both ways: it begins with the caller's selection and is rewritten with the
  // atoms picked.
  std::copy(inds, inds + n, buffer.begin());
  // Goes in as the number of atoms given and comes out as the number picked, which is then the
  // length of the array handed back.
  int count = n;
  const int nphycns = restr_common.nphycns;
  std::vector<float> group_terms(static_cast<size_t>(std::max(nphycns, 1)), 0.0f);
  pick_hot_atoms_module::pick_hot_atoms(group_terms.data(), nphycns, mdl, buffer.data(), count, mdl.rsr,
                                        *static_cast<energy_data*>(edat_), pairs_routine,
                                        *static_cast<memory_libraries::libraries*>(libs_), viol_report_cut, radius,
                                        schedule_scale, restr_common.maxresf, ierr);
  *n_out = count;
  *out = cio_routines::cintarrdup(buffer.data(), count);
}

// ---- reading and writing ------------------------------------------------------------

using memory_model::model;

namespace {

// Reads the model from the file or code for the residue range: the file is
// found in the atom-file directories, read into a scratch model that then
// replaces the model's coordinates and sequence, the pseudo atoms follow the
// real atoms, and the atom classes and the dihedral table are made anew.
// Messages under the routine's name.
void read_model_file(void* mdl_, void* io_, void* libs_, const char* file, const char* format, const char* range,
                     int& ierr, int file_len, int format_len, int range_len, std::string_view routine) {
  model& mdl = *static_cast<model*>(mdl_);
  const io_data& io = *static_cast<const io_data*>(io_);
  auto& libs = *static_cast<memory_libraries::libraries*>(libs_);
  ierr = 0;
  // The range is two texts of equal width laid end to end in one piece. With range_len 5 the first
  // residue is in characters 0 to 4 and the last in 5 to 9, so range_len is the width of one text
  // and not of both. A missing range gives two empty texts.
  const size_t w = range && range_len > 0 ? static_cast<size_t>(range_len) : 0;
  const std::string_view first = w ? std::string_view(range, w) : std::string_view();
  const std::string_view last = w ? std::string_view(range + w, w) : std::string_view();

  // The front end's text need not end in a zero byte, so a terminated copy is made for pdbnam. It
  // is freed right after the lookup, ahead of the error test, so that it goes on both paths.
  char* name = file ? g_strndup(file, static_cast<gsize>(std::max(file_len, 0))) : g_strdup("");
  char* path = nullptr;
  pdbnam(io.atom_files_directory, name, path, ierr);
  cstring_free(name);
  if (ierr != 0) return;
  const std::string_view fmt = format ? std::string_view(format, static_cast<size_t>(std::max(format_len, 0)))
                                      : std::string_view();
  const bool charmm = fmt.size() >= 6 && g_ascii_strncasecmp(kor::trim_both(fmt).data(), "CHARMM", 6) == 0;

  // The file is read into a scratch model, which replaces the model's
  // coordinates and sequence only when both passes succeeded: a failed read
  // leaves the model as it was.
  model scratch;
  memory_model::init_model(scratch);
  // Releases the scratch model on every way out, the early returns included. After the swap
  // further down the scratch holds the model's former arrays, so this is also where those are
  // given back.
  struct release {
    model& m;
    ~release() { memory_model::dealloc_model(m); }
  } release_scratch{scratch};
  {
    // The range is parsed against the model's residues, as it stands.
    auto& seq = mdl.seq;
    // getchnrng writes the parsed range into the very model it looks the residues up in. The old
    // range is kept here, the new one is moved to the scratch model, and the old one is put back,
    // so the model is unchanged if the read fails later.
    const kor::fchar<5> resrng[2] = {seq.resrng[0], seq.resrng[1]};
    const kor::fchar<1> chnrng[2] = {seq.chnrng[0], seq.chnrng[1]};
    top_kor_routines::getchnrng(first, last, mdl);
    for (int k = 0; k < 2; ++k) {
      scratch.seq.resrng[k] = seq.resrng[k];
      scratch.seq.chnrng[k] = seq.chnrng[k];
      seq.resrng[k] = resrng[k];
      seq.chnrng[k] = chnrng[k];
    }
  }
  {
    // Both passes read one uncompressed copy of a compressed file.
    read_model_module::uncompressed_copy copy(path, ierr);
    // The first pass, with the flag true, finds the numbers of atoms, residues and segments, which
    // size the arrays. The second pass, with false, fills them. Both use the same path, format and
    // range, so the sizes fit what is stored.
    if (ierr == 0) read_model_module::read_model(path, scratch, fmt, io, true, libs, ierr);
    if (ierr == 0) {
      const int npsd = mdl.psd.npsd;
      // Room is needed for the pseudo atoms too, as they follow the real ones. With 500 atoms and
      // 3 pseudo atoms, a model with room for 400 gets 523, while one with room for 600 stays at
      // 600. The capacity does not shrink, since the model's other arrays were made for it.
      scratch.cd.maxatm =
          scratch.cd.natm + npsd > mdl.cd.maxatm ? scratch.cd.natm + npsd + 20 : std::max(mdl.cd.maxatm, 1);
      scratch.seq.maxres = std::max(mdl.seq.maxres, scratch.seq.nres);
      scratch.seq.maxseg = std::max(mdl.seq.maxseg, scratch.seq.nseg);
      // Only what the read fills: the coordinates, the sequence and, for a
      // CHARMM file, the charges (the rest of a model would be allocated and
      // cleared for nothing).
      memory_coordinates::alloc_coordinates(scratch.cd, scratch.seq.maxres);
      memory_sequence::alloc_sequence(scratch.seq);
      // Only a CHARMM file brings charges with it. For other formats the scratch array stays
      // unallocated, which is why the copy after the swap has the same condition.
      if (charmm) memory_array::alloc1real(scratch.charge, 1, scratch.cd.maxatm, false, routine, "charge");
      read_model_module::read_model(path, scratch, fmt, io, false, libs, ierr);
    }
  }
  cstring_free(path);
  if (ierr != 0) return;

  const auto& psd = mdl.psd;
  // The pseudo atoms stay with the model, so the atoms that define them must exist among the new
  // ones. If one is defined by atom 120 and the file gave 100 atoms, the call ends with message
  // 581. This is settled before the first swap, while the model is still intact.
  for (int k = 1; k <= psd.nindpsd; ++k) {
    const int a = psd.indpsd(k);
    if (a < 1 || a > scratch.cd.natm) {
      io_routines::wrtmsg(581, routine, {.I = {a, scratch.cd.natm}});
      ierr = 1;
      return;
    }
  }
  // Take what the read made; the model's other per-atom arrays grow to the
  // new capacities.
  std::swap(mdl.cd, scratch.cd);
  // Swapping exchanges the arrays without copying any atoms, and the old ones land in the scratch
  // model, which frees them on return.
  std::swap(mdl.seq, scratch.seq);
  std::swap(mdl.remark, scratch.remark);
  // A file without a header leaves the model's header as it was, in contrast to the remark, which
  // is replaced in any case.
  if (dstr_length(scratch.header) > 0) std::swap(mdl.header, scratch.header);
  mdl.seq_id = scratch.seq_id;
  mdl.obj_value = scratch.obj_value;
  // Has to follow the swaps, because the capacities it works from are the ones that came with cd
  // and seq. The charges are copied after it, once their array has the new size.
  memory_model::alloc_model(mdl);
  if (charmm)
    std::copy(scratch.charge.data(), scratch.charge.data() + mdl.cd.natm, mdl.charge.data());

  // The pseudo atoms follow the real atoms.
  pseudo_atoms_routines::psdjob(mdl);
  // Without group restraints there are no atom classes of theirs to assign, and atmcls is told so
  // by a null pointer.
  const memory_atom_classes::atom_classes* atc = mdl.gprsr ? &mdl.gprsr->atc : nullptr;
  atom_residue_routines::atmcls(mdl.seq.irestyp, mdl.cd.atmnam, mdl.cd.natm, mdl.seq.nres, mdl.cd.iresatm, mdl.iatta,
                                mdl.ndisu, mdl.cd.iatmr1, mdl.iss, atc, libs);
  // Classes and dihedrals are worked out from atom names and residue numbers, so tables left from
  // the former atoms would point at wrong places. An error from this last step comes after the
  // swap, when the model already holds the new atoms.
  dihedral_routines::inddihs(mdl.seq, mdl.idihres, mdl.cd.atmnam, mdl.cd.iresatm, mdl.cd.iatmr1, mdl.cd.natm,
                             mdl.ndisu, mdl.iss, libs, ierr);
}

}  // namespace

// The readers' own codes of a failure (a range that reads no atom, say)
// reach the caller as the flag 1 the header promises; the message says why.
void kor_model_read_f(void* mdl, void* io, void* libs, const char* file, const char* format, const char* range,
                      int& ierr, int file_len, int format_len, int range_len) {
  read_model_file(mdl, io, libs, file, format, range, ierr, file_len, format_len, range_len, "kor_model_read_f");
  if (ierr != 0) ierr = 1;
}

// The older script's read does all that kor_model_read does, the pseudo
// atoms, atom classes and dihedral table included, so that a model read
// either way is the same.
void kor_top_read_model2_f(void* mdl, void* io, void* libs, const char* file, const char* format, const char* range,
                           int& ierr, int file_len, int format_len, int range_len) {
  read_model_file(mdl, io, libs, file, format, range, ierr, file_len, format_len, range_len,
                  "kor_top_read_model2_f");
  if (ierr != 0) ierr = 1;
}

void kor_model_remark_set_f(void* mdl, const char* remark, int remark_len) {
  GString*& r = static_cast<model*>(mdl)->remark;
  // Emptying the string first makes the new text replace the old remark; without it each call
  // would add to what is there.
  dstr_truncate(r, 0);
  dstr_append(r, text_of(remark, remark_len));
}

void kor_model_write_f(void* mdl, void* libs, const int* atoms, const int& natoms, void* file, const char* format,
                       const int& noter, const int& whole, int& ierr, int format_len) {
  ierr = 0;
  // The index array is required only when a selection is written. With whole set the check is
  // skipped, and the atoms may be missing.
  if (whole == 0 && !entry_args::given(atoms, natoms, "kor_model_write", "atom indices", ierr)) return;
  const std::string_view fmt = format ? std::string_view(format, static_cast<size_t>(std::max(format_len, 0)))
                                      : std::string_view();
  // The file is an open handle that belongs to the caller; it is neither opened nor closed here.
  write_model_module::write_model(static_cast<kor_file*>(file), *static_cast<const model*>(mdl), atoms, natoms, fmt,
                                  noter != 0, whole != 0, *static_cast<const memory_libraries::libraries*>(libs),
                                  ierr);
}

// Every atom of the model to the named file, which is replaced only after a
// complete write.
void kor_top_write_model2_f(void* mdl, void* libs, const char* file, const char* format, const int& noter, int& ierr,
                            int file_len, int format_len) {
  // Names arrive padded with blanks to a fixed width. The padding is cut off, since it would
  // otherwise become part of the file name.
  const std::string name(kor::trim_right(entry_args::text_of(file, file_len)));
  file_routines::output_file fh;
  file_routines::openf_replace(fh, name, ierr);
  if (ierr != 0) return;
  // A stand-by selection of one atom to fill the argument; the flag true for the whole model in
  // the call below makes every atom go out.
  const int first_atom = 1;
  write_model_module::write_model(fh, *static_cast<const model*>(mdl), &first_atom, 1,
                                  entry_args::text_of(format, format_len), noter != 0, true,
                                  *static_cast<const memory_libraries::libraries*>(libs), ierr);
  // Called after a failed write as well, with the ierr of that write, so that the handle is closed
  // and the old file is replaced only if all went well.
  file_routines::closef_replace(fh, name, ierr);
}

// ---- component records -----------------------------------------------------------------

void* kor_model_coordinates_pt_f(void* mdl) { return &static_cast<model*>(mdl)->cd; }
// These two return addresses inside the model, not copies, so they end with the model and must not
// be freed on their own. They stay the same when a file is read, because the reader swaps the
// contents of cd and seq and not the records themselves.
void* kor_model_sequence_pt_f(void* mdl) { return &static_cast<model*>(mdl)->seq; }

// ---- selections ---------------------------------------------------------------------

namespace {

// Every index of the selection lies among the model's atoms and pseudo
// atoms; otherwise message 596 for the first that does not.
bool selection_in_model(const model& mdl, const int* inds, int n, std::string_view routine) {
  // A null array is accepted for an empty selection, where nothing is read from it.
  if (n > 0 && !entry_args::given(inds, routine, "atom indices")) return false;
  // Pseudo atoms count as selectable. With 100 atoms and 2 pseudo atoms, index 102 passes and 103
  // gives message 596.
  const int natm = mdl.cd.natm + mdl.psd.npsd;
  for (int k = 0; k < n; ++k) {
    if (inds[k] < 1 || inds[k] > natm) {
      io_routines::wrtmsg(596, routine, {.I = {inds[k], natm}});
      return false;
    }
  }
  return true;
}

// The entries of inds that pass, in order, as a new array (null when none).
template <class Pass>
void filter_selection(const model& mdl, const int* inds, int n, int** out, int* n_out, std::string_view routine,
                      Pass&& pass) {
  // Shared frame of the selection filters: check the places, set them to empty, check all indices,
  // then keep those that pass. Since the places are emptied first, a bad index anywhere yields an
  // empty selection and not a partial one. Checking all indices beforehand also lets the tests
  // handed in use an atom number without testing it again.
  if (!array_out_given(out, n_out, routine)) return;
  *out = nullptr;
  *n_out = 0;
  n = std::max(n, 0);
  if (!selection_in_model(mdl, inds, n, routine)) return;
  std::vector<int> kept;
  kept.reserve(static_cast<size_t>(n));
  // Order and repeats are kept: an index listed twice that passes appears twice in the result.
  for (int k = 0; k < n; ++k)
    if (pass(inds[k])) kept.push_back(inds[k]);
  *n_out = static_cast<int>(kept.size());
  *out = cio_routines::cintarrdup(kept.data(), *n_out);
}

// The residue type of atom a's residue; 0 when the atom has no residue.
int residue_type_of_atom(const model& mdl, int a) {
  // The residue number is tested before it is used as an index, because an atom without a residue
  // would point outside the table. The filters below pass the resulting 0 on as a residue type or
  // treat it on their own.
  const int r = mdl.cd.iresatm(a);
  return r >= 1 && r <= mdl.seq.nres ? mdl.seq.irestyp(r) : 0;
}

}  // namespace

// Gives the centre of the selected atoms, or the origin when the call is refused. No masses are
// handed to the averaging routine, only coordinates and indices.
void kor_selection_com_get_f(void* mdl_, const int* inds, const int& n_inds, float* x, float* y, float* z) {
  const model& mdl = *static_cast<const model*>(mdl_);
  constexpr std::string_view routine = "kor_selection_com_get_f";
  for (const float* p : {x, y, z})
    if (!entry_args::given(p, routine, "places for the centre")) return;
  *x = *y = *z = 0.0f;
  const int n = std::max(n_inds, 0);
  if (!selection_in_model(mdl, inds, n, "kor_selection_com_get_f")) return;
  const auto& cd = mdl.cd;
  algebra_routines::aver4(cd.x.data(), cd.y.data(), cd.z.data(), cd.natm + mdl.psd.npsd, inds, n, *x, *y, *z);
}

void kor_selection_translate_f(void* mdl_, const int* inds, const int& n_inds, const float* vector) {
  model& mdl = *static_cast<model*>(mdl_);
  const int n = std::max(n_inds, 0);
  if (!selection_in_model(mdl, inds, n, "kor_selection_translate_f") ||
      !entry_args::given(vector, "kor_selection_translate_f", "components of the translation"))
    return;
  auto& cd = mdl.cd;
  // The shift is applied once per entry, so an atom listed twice moves twice: a shift of 1 along x
  // moves it by 2. Callers that mean each atom once have to pass a list without repeats.
  for (int k = 0; k < n; ++k) {
    const int a = inds[k];
    cd.x(a) += vector[0];
    cd.y(a) += vector[1];
    cd.z(a) += vector[2];
  }
}

void kor_selection_rotate_axis_f(void* mdl_, const int* inds, const int& n_inds, const float* axis,
                                 const float& angle) {
  model& mdl = *static_cast<model*>(mdl_);
  const int n = std::max(n_inds, 0);
  if (!selection_in_model(mdl, inds, n, "kor_selection_rotate_axis_f") ||
      !entry_args::given(axis, "kor_selection_rotate_axis_f", "components of the axis"))
    return;
  // The undefined marker is no angle to turn by.
  if (algebra_routines::undefined_r(angle)) {
    io_routines::wrtmsg(992, "kor_selection_rotate_axis_f", {.R = {angle}});
    return;
  }
  // The caller's axis is const, so the routine works on copies and the original stays as given,
  // whatever is done to the components on the way.
  float ax = axis[0], ay = axis[1], az = axis[2];
  auto& cd = mdl.cd;
  int ierr = 0;
  // The angle comes in degrees and is converted here: 90 becomes about 1.571. The coordinate
  // length covers the pseudo atoms too, as the selection may name them.
  algebra_routines::scrot3(cd.x.data(), cd.y.data(), cd.z.data(), cd.natm + mdl.psd.npsd, ax, ay, az,
                           algebra_routines::radians(angle), inds, n, ierr);
}

void kor_selection_transform_f(void* mdl_, const int* inds, const int& n_inds, const float* matrix) {
  model& mdl = *static_cast<model*>(mdl_);
  const int n = std::max(n_inds, 0);
  if (!selection_in_model(mdl, inds, n, "kor_selection_transform_f") ||
      !entry_args::given(matrix, "kor_selection_transform_f", "elements of the matrix"))
    return;
  // Row by row from the front end, column by column here.
  float t[9];
  // Swaps the storage order. The element in row 0 and column 1 arrives as matrix[1] and goes to
  // t[3]. Copying the nine numbers straight through would hand over the transposed matrix, which
  // for a rotation is the turn in the opposite direction.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) t[i + 3 * j] = matrix[3 * i + j];
  auto& cd = mdl.cd;
  algebra_routines::rotate_selection(cd.x.data(), cd.y.data(), cd.z.data(), cd.natm + mdl.psd.npsd, inds, n, t);
}

void kor_selection_all_f(void* mdl_, int** out, int* n_out) {
  const model& mdl = *static_cast<const model*>(mdl_);
  if (!array_out_given(out, n_out, "kor_selection_all_f")) return;
  // Real atoms only, numbered 1 to natm; pseudo atoms are left out even though the other selection
  // functions accept them.
  std::vector<int> all(static_cast<size_t>(std::max(mdl.cd.natm, 0)));
  for (size_t k = 0; k < all.size(); ++k) all[k] = static_cast<int>(k) + 1;
  *n_out = static_cast<int>(all.size());
  *out = cio_routines::cintarrdup(all.data(), *n_out);
}

void kor_selection_sphere_f(void* mdl_, const float& x, const float& y, const float& z, const float& radius,
                            int** out, int* n_out) {
  const model& mdl = *static_cast<const model*>(mdl_);
  if (!array_out_given(out, n_out, "kor_selection_sphere_f")) return;
  const auto& cd = mdl.cd;
  // Distances are compared as squares, which spares a root for each atom. An atom exactly on the
  // surface belongs to the sphere, as the test below uses less than or equal. Pseudo atoms are not
  // looked at.
  const float r2 = radius * radius;
  std::vector<int> kept;
  for (int a = 1; a <= cd.natm; ++a) {
    const float dx = cd.x(a) - x, dy = cd.y(a) - y, dz = cd.z(a) - z;
    if (dx * dx + dy * dy + dz * dz <= r2) kept.push_back(a);
  }
  *n_out = static_cast<int>(kept.size());
  *out = cio_routines::cintarrdup(kept.data(), *n_out);
}

void kor_selection_atom_types_f(void* mdl_, const int* inds, const int& n_inds, const char* names, int** out,
                                int* n_out, int names_len) {
  // The wanted names come as one text with the names as words in it. Matching goes by whole word,
  // and indexw answers with a position that is above 0 when the name was found.
  const model& mdl = *static_cast<const model*>(mdl_);
  const std::string_view list = names ? std::string_view(names, static_cast<size_t>(std::max(names_len, 0)))
                                      : std::string_view();
  filter_selection(mdl, inds, n_inds, out, n_out, "kor_selection_atom_types_f",
                   [&](int a) { return string_routines::indexw(list, mdl.cd.atmnam(a)) > 0; });
}

void kor_selection_residue_types_f(void* mdl_, const int* inds, const int& n_inds, const char* names, int** out,
                                   int* n_out, void* libs_, int names_len) {
  const model& mdl = *static_cast<const model*>(mdl_);
  const auto& libs = *static_cast<const memory_libraries::libraries*>(libs_);
  const std::string_view list = names ? std::string_view(names, static_cast<size_t>(std::max(names_len, 0)))
                                      : std::string_view();
  // The residue of an atom is stored as a number, so it is turned into its name through the
  // libraries before it is looked up in the list of words.
  filter_selection(mdl, inds, n_inds, out, n_out, "kor_selection_residue_types_f", [&](int a) {
    return string_routines::indexw(list, atom_residue_routines::int2crm(residue_type_of_atom(mdl, a), libs)) > 0;
  });
}

void kor_selection_het_residues_f(void* mdl_, const int* inds, const int& n_inds, int** out, int* n_out,
                                  void* libs_) {
  const model& mdl = *static_cast<const model*>(mdl_);
  const auto& libs = *static_cast<const memory_libraries::libraries*>(libs_);
  filter_selection(mdl, inds, n_inds, out, n_out, "kor_selection_het_residues_f",
                   [&](int a) { return atom_residue_routines::is_hetatm(residue_type_of_atom(mdl, a), libs); });
}

void kor_selection_water_residues_f(void* mdl_, const int* inds, const int& n_inds, int** out, int* n_out,
                                    void* libs_) {
  const model& mdl = *static_cast<const model*>(mdl_);
  const auto& libs = *static_cast<const memory_libraries::libraries*>(libs_);
  filter_selection(mdl, inds, n_inds, out, n_out, "kor_selection_water_residues_f", [&](int a) {
    const int t = residue_type_of_atom(mdl, a);
    // Type 0 marks an atom without a residue and is ruled out before the library is asked, so such
    // an atom is never taken for water.
    return t != 0 && atom_residue_routines::is_water(t, libs);
  });
}

void kor_selection_no_topology_f(void* mdl_, const int* inds, const int& n_inds, int** out, int* n_out,
                                 void* libs_) {
  const model& mdl = *static_cast<const model*>(mdl_);
  const auto& libs = *static_cast<const memory_libraries::libraries*>(libs_);
  filter_selection(mdl, inds, n_inds, out, n_out, "kor_selection_no_topology_f", [&](int a) {
    return !topology_routines::topology_available(residue_type_of_atom(mdl, a), libs.tpl);
  });
}

void kor_selection_std_residues_f(void* mdl_, const int* inds, const int& n_inds, int** out, int* n_out,
                                  void* libs_) {
  const model& mdl = *static_cast<const model*>(mdl_);
  const auto& libs = *static_cast<const memory_libraries::libraries*>(libs_);
  filter_selection(mdl, inds, n_inds, out, n_out, "kor_selection_std_residues_f", [&](int a) {
    const int t = residue_type_of_atom(mdl, a);
    // A residue counts as standard when the library knows it and does not class it as a hetero
    // residue; both conditions are needed.
    return !atom_residue_routines::is_unknown_res(t, libs) && !atom_residue_routines::is_hetatm(t, libs);
  });
}

void kor_selection_defined_f(void* mdl_, const int* inds, const int& n_inds, int** out, int* n_out) {
  const model& mdl = *static_cast<const model*>(mdl_);
  // Looks at x alone and lets it stand for all three coordinates. This rests on the rule that an
  // atom's coordinates are defined or undefined together.
  filter_selection(mdl, inds, n_inds, out, n_out, "kor_selection_defined_f",
                   [&](int a) { return algebra_routines::defined_r(mdl.cd.x(a)); });
}

// ---- per-model data files -------------------------------------------------------------

void kor_model_write_data_f(void* mdl_, void* edat_, void* libs_, const int& surftyp, const float& dnlim,
                            const int& ioutput, const char* output, const char* root, const float& probe,
                            const float& step, const char* hbond_lib, int& ierr, int output_len, int root_len,
                            int hbond_lib_len) {
  model& mdl = *static_cast<model*>(mdl_);
  const auto& edat = *static_cast<const energy_data*>(edat_);
  const auto& libs = *static_cast<const memory_libraries::libraries*>(libs_);
  // Turns a pointer and length into a text, with a missing pointer or a negative length giving an
  // empty one. The length has to be cut at 0 before the cast, since a negative number would become
  // a huge size.
  auto text = [](const char* s, int n) {
    return s ? std::string_view(s, static_cast<size_t>(std::max(n, 0))) : std::string_view();
  };
  // The chain identifier of every residue.
  const auto& seq = mdl.seq;
  std::vector<kor::fchar<20>> segids(static_cast<size_t>(std::max(seq.nres, 1)));
  // The segments name a first and a last residue; spreading their identifiers gives one entry per
  // residue. Segments of 1 to 50 and 51 to 80 fill entries 0 to 49 and 50 to 79. The bounds are
  // cut to 1 and nres so that a segment reaching further cannot write outside the vector.
  for (int k = 1; k <= seq.nseg; ++k)
    for (int r = std::max(seq.iress1(k), 1); r <= std::min(seq.iress2(k), seq.nres); ++r)
      segids[static_cast<size_t>(r - 1)] = seq.segid(k);
  ierr = 0;
  atom_residue_routines::require_model(mdl, "kor_model_write_data_f", ierr);
  if (ierr != 0) return;
  optvar_routines::optvar words;
  // The output text may only hold words from this list. It is parsed before anything is computed,
  // so a wrong word ends the call without any output written.
  optvar_routines::read_optvar("PSA ATOMIC_SOL NGH DIH SSM CRV HBONDS", text(output, output_len), words, "OUTPUT",
                               true, false, ierr);
  if (ierr != 0) return;
  write_data_module::data_settings s;
  // Not all settings come from the arguments: this one is taken from the shared mdt_dat_common,
  // and the radius factor below from the energy data. A change to either alters the result of
  // later calls with the same arguments.
  s.sdch = mdt_dat_common.sdchngh;
  s.surftyp = surftyp;
  s.probe = probe;
  s.step = step;
  s.radfac = edat.radii_factor;
  s.dist = dnlim;
  s.column = ioutput;
  write_data_module::write_data(words, mdl, kor::ftext_list(segids.data(), seq.nres), text(root, root_len), s, libs,
                                text(hbond_lib, hbond_lib_len), ierr);
}

// ---- volume and cavities --------------------------------------------------------

namespace {

// What both volume commands need of the model beyond its coordinates: every
// atom's CHARMM type from the topology library and the radius column of the
// topology's sub-model. False with ierr set when the model has no atoms or
// an atom's type is not found.
bool volume_atoms(const model& mdl, const memory_libraries::libraries& libs, std::string_view routine,
                  std::vector<int32_t>& types, std::vector<float>& radii, int& ierr) {
  // Gathers two tables with different keys: types has one entry per atom, radii one entry per atom
  // type. An atom's radius is found in two steps, atom a to type t and then type t to radii[t -
  // 1].
  ierr = 0;
  atom_residue_routines::require_model(mdl, routine, ierr);
  if (ierr != 0) return false;
  // A missing topology library is only reported at this point and does not end the function; an
  // atom whose type cannot be found does so in the loop.
  if (!atom_residue_routines::topology_read(libs.tpl)) io_routines::wrtmsg(637, routine);
  const int natm = mdl.cd.natm, nres = mdl.seq.nres;
  types.assign(static_cast<size_t>(natm), 0);
  // One flag for all atoms, carried through the loop so that a warning already given is
  // remembered.
  bool warned = false;
  for (int a = 1; a <= natm; ++a) {
    const int r = mdl.cd.iresatm(a);
    atom_residue_routines::iup2crm(mdl.cd.atmnam(a), types[static_cast<size_t>(a - 1)],
                                   r >= 1 && r <= nres ? mdl.seq.irestyp(r) : 0, warned, libs, ierr);
    if (ierr != 0) return false;
  }
  // The sub-model picks a column of the radius table, so it is held between 1 and MAXMOD. A value
  // of 0 gives column 1 and one beyond the end gives the last column.
  const int column = std::clamp(libs.tpl.submodel, 1, memory_libraries::MAXMOD);
  radii.assign(static_cast<size_t>(std::max(libs.natmtyp, 0)), 0.0f);
  for (int t = 1; t <= libs.natmtyp; ++t) radii[static_cast<size_t>(t - 1)] = libs.vdwcnt(t, column);
  return true;
}

// The output file: the front end's name without its trailing blanks, with
// ".cav"; none without a name (a command that is to write a file then
// refuses: no file name was given).
std::string cavity_file(const char* file, int file_len) {
  // A name padded to "run   " becomes "run.cav". The test for an empty name matters, because
  // adding the ending regardless would turn a missing name into a file called ".cav".
  const std::string_view name = kor::trim_right(entry_args::text_of(file, file_len));
  return name.empty() ? std::string() : std::string(name) + ".cav";
}

}  // namespace

void kor_volume_f(void* mdl_, void* edat_, void* libs_, const char* file, const char* output, const float& grid_unit,
                  const int& nsteps, const int& orient, int& ierr, int file_len, int output_len) {
  const model& mdl = *static_cast<const model*>(mdl_);
  const auto& edat = *static_cast<const energy_data*>(edat_);
  const auto& libs = *static_cast<const memory_libraries::libraries*>(libs_);
  std::vector<int32_t> types;
  std::vector<float> radii;
  // Types and radii have to be complete before the volume is computed. On failure volume_atoms has
  // already given its reason and set ierr.
  if (!volume_atoms(mdl, libs, "kor_volume_f", types, radii, ierr)) return;
  volume_module::volume(cavity_file(file, file_len), entry_args::text_of(output, output_len), grid_unit, nsteps,
                        edat.radii_factor, mdl.cd.x.data(), mdl.cd.y.data(), mdl.cd.z.data(), mdl.cd.natm,
                        types.data(), radii.data(), static_cast<int>(radii.size()), orient != 0, ierr);
}

void kor_volume_cavity_f(void* mdl_, void* edat_, void* libs_, const char* file, const char* output,
                         const float& grid_unit, const int& nsteps, const float& probe_radius,
                         const float& short_cutoff, const float& long_cutoff, const float& volume_limit,
                         const float& distance_limit, const int& orient, const int& closure, int& ierr, int file_len,
                         int output_len) {
  const model& mdl = *static_cast<const model*>(mdl_);
  const auto& edat = *static_cast<const energy_data*>(edat_);
  const auto& libs = *static_cast<const memory_libraries::libraries*>(libs_);
  std::vector<int32_t> types;
  std::vector<float> radii;
  if (!volume_atoms(mdl, libs, "kor_volume_cavity_f", types, radii, ierr)) return;
  // The settings record replaces a long row of numbers of the same type, in which two swapped
  // values would go unnoticed.
  volume_cavity_module::settings s;
  s.grid_unit = grid_unit;
  s.nsteps = nsteps;
  s.probe_radius = probe_radius;
  s.radii_factor = edat.radii_factor;
  s.short_cutoff = short_cutoff;
  s.long_cutoff = long_cutoff;
  // The names change at this point: the caller's volume limit is the smallest cluster volume, and
  // the distance limit becomes the cluster cutoff.
  s.min_cluster_volume = volume_limit;
  s.cluster_cutoff = distance_limit;
  s.orient = orient != 0;
  s.closure_window = closure != 0;
  volume_cavity_module::volume_cavity(cavity_file(file, file_len), entry_args::text_of(output, output_len), s,
                                      mdl.cd.x.data(), mdl.cd.y.data(), mdl.cd.z.data(), mdl.cd.natm, types.data(),
                                      radii.data(), static_cast<int>(radii.size()), mdl.cd.resnum, mdl.seq.irestyp,
                                      mdl.seq.nres, mdl.cd.atmnam, mdl.cd.iresatm, libs, ierr);
}

// ---- editing and atom picking ---------------------------------------------------

namespace {

// A count from the front end that is negative: message 840, false.
bool count_ok(int n, std::string_view what, std::string_view routine, int& ierr) {
  if (n >= 0) return true;
  // The text in what goes into the message, so that an entry with more than one count can say
  // which of them was negative.
  io_routines::wrtmsg(840, routine, {.I = {n}, .S = {what}});
  ierr = 1;
  return false;
}

}  // namespace

void kor_model_to_iupac_f(void* mdl_, void* libs_, int& ierr) {
  model& mdl = *static_cast<model*>(mdl_);
  ierr = 0;
  atom_residue_routines::require_model(mdl, "kor_model_to_iupac_f", ierr);
  if (ierr != 0) return;
  iupac_model_module::iupac_model(mdl, *static_cast<const memory_libraries::libraries*>(libs_));
}

void kor_model_orient_f(void* mdl_, float* rotation, float* translation, int& ierr) {
  model& mdl = *static_cast<model*>(mdl_);
  ierr = 0;
  if (!entry_args::given(rotation, "kor_model_orient_f", "elements of the rotation matrix", ierr) ||
      !entry_args::given(translation, "kor_model_orient_f", "components of the translation", ierr))
    return;
  atom_residue_routines::require_model(mdl, "kor_model_orient_f", ierr);
  if (ierr != 0) return;
  // Works on the coordinates in place and hands back the rotation and translation. Only the natm
  // real atoms are passed, so pseudo atoms, which are stored behind them, keep their old
  // positions.
  orient_model_module::orient_model(mdl.cd.x.data(), mdl.cd.y.data(), mdl.cd.z.data(), mdl.cd.natm, rotation,
                                    translation);
}

void kor_model_rename_segments_f(void* mdl_, const char* ids, const int& n_ids, const int* starts,
                                 const int& n_starts, int& ierr, int ids_len) {
  rename_segments_module::rename_segments(*static_cast<model*>(mdl_), ids, n_ids, starts, n_starts, ierr, ids_len);
}

void kor_model_reorder_atoms_f(void* mdl_, void* libs_, int& ierr) {
  constexpr std::string_view routine = "kor_model_reorder_atoms_f";
  model& mdl = *static_cast<model*>(mdl_);
  const auto& libs = *static_cast<const memory_libraries::libraries*>(libs_);
  ierr = 0;
  atom_residue_routines::require_model(mdl, routine, ierr);
  if (ierr != 0) return;
  // The atom order comes from the residue definitions of the topology library. With none read
  // there is nothing to order by, hence message 583 before the model is changed.
  if (libs.tpl.nresdef == 0) {
    io_routines::wrtmsg(583, routine);
    ierr = 1;
    return;
  }
  reorder_atoms_module::reorder_atoms(mdl, libs, ierr);
}

void kor_selection_unbuild_f(void* mdl_, const int* inds, const int& n_inds) {
  model& mdl = *static_cast<model*>(mdl_);
  // The error code stays inside this function, as the front end's call has none. A refused
  // selection shows only by its message and by the coordinates being unchanged.
  int ierr = 0;
  if (!count_ok(n_inds, "selected atoms", "kor_selection_unbuild_f", ierr) ||
      !entry_args::given(inds, n_inds, "kor_selection_unbuild_f", "atom indices", ierr))
    return;
  // Tests the whole selection before the first coordinate is touched, so it is either unbuilt
  // entirely or not at all. The count and pointer were tested first because this check already
  // reads the array.
  selection_routines::selection_check(mdl, inds, n_inds, ierr);
  if (ierr != 0) return;
  unbuild_model_module::unbuild_model(mdl.cd.natmall, n_inds, inds, mdl.cd.x.data(), mdl.cd.y.data(),
                                      mdl.cd.z.data());
}

void kor_rotate_dihedrals_f(void* mdl_, void* libs_, const int* inds, const int& n_inds, const float& deviation,
                            const char* change, const char* dihedrals, const int& n_dihedrals, int& ierr,
                            int change_len, int dihedrals_len) {
  constexpr std::string_view routine = "rotate_dihedrals_f";
  model& mdl = *static_cast<model*>(mdl_);
  auto& libs = *static_cast<memory_libraries::libraries*>(libs_);
  ierr = 0;
  atom_residue_routines::require_model(mdl, routine, ierr);
  if (ierr != 0 || !entry_args::given(inds, n_inds, routine, "atom indices", ierr)) return;
  // Dihedrals are turned along the model's bonds, so a model that only has coordinates is refused
  // with message 583.
  if (!atom_residue_routines::model_has_topology(mdl)) {
    io_routines::wrtmsg(583, routine);
    ierr = 1;
    return;
  }
  if (!count_ok(n_inds, "selected atoms", routine, ierr) || !count_ok(n_dihedrals, "dihedral words", routine, ierr))
    return;
  check_routines::chk_model(n_inds, mdl.cd.natm, routine, ierr);
  if (ierr != 0) return;
  // One mark per residue, set from the selected atoms. The rotation therefore goes by residue: the
  // routine gets the marks and not the atom list, and a residue need not be selected in full.
  std::vector<int32_t> picres(static_cast<size_t>(std::max(mdl.seq.nres, 1)), 0);
  selection_routines::selection_set_picres(mdl, inds, n_inds, picres.data(), ierr);
  if (ierr != 0) return;
  const int width = std::max(dihedrals_len, 0);
  // The dihedral names are texts of equal width placed one after the other. Without a pointer the
  // list is given length 0, whatever count came with it.
  const kor::ftext_list words(dihedrals, dihedrals ? n_dihedrals : 0, width);
  rotate_dihedrals_module::rotate_dihedrals(mdl, libs, words, deviation, text_of(change, change_len), picres.data());
}

void kor_randomize_xyz_f(void* mdl_, void* libs_, const int* inds, const int& n_inds, const float& deviation,
                         int& ierr) {
  constexpr std::string_view routine = "kor_randomize_xyz_f";
  model& mdl = *static_cast<model*>(mdl_);
  ierr = 0;
  atom_residue_routines::require_model(mdl, routine, ierr);
  if (ierr != 0) return;
  // The sign of the count is tested before the pointer, so that a negative count is reported as
  // such and does not reach the routine that loops over it.
  if (!count_ok(n_inds, "selected atoms", routine, ierr)) return;
  if (!entry_args::given(inds, n_inds, routine, "atom indices", ierr)) return;
  randomize_xyz_module::randomize_xyz(mdl, inds, n_inds, deviation, *static_cast<memory_libraries::libraries*>(libs_),
                                      ierr);
}

// The first residue at or after start whose name matches (and, for the
// dihedral search, whose dihedral is defined) and that gives every wanted
// atom; found 0 when none does, the atoms then those tried last.
void kor_model_find_atoms_f(void* mdl_, const char* resname, const char* atom_names, const int& n_names,
                            const int* offsets, const int& n_offsets, const int& start, int* found, int** atoms,
                            int* count, void* libs_, int resname_len, int atom_names_len) {
  const model& mdl = *static_cast<const model*>(mdl_);
  if (!entry_args::given(found, "kor_model_find_atoms_f", "places for the residue found") ||
      !array_out_given(atoms, count, "kor_model_find_atoms_f"))
    return;
  const auto& libs = *static_cast<const memory_libraries::libraries*>(libs_);
  const int n = std::max(n_names, 0);
  const int len = std::max(atom_names_len, 0);
  const std::string_view name = text_of(resname, resname_len);
  std::vector<int> found_atoms(static_cast<size_t>(n), 0);
  // The value 0 in the list marks an atom not found, as atom numbers begin at 1. The list starts
  // out as zeros, which is also what lets the search loop begin.
  auto missing = [&] { return std::find(found_atoms.begin(), found_atoms.end(), 0) != found_atoms.end(); };
  // The 1 only opens the loop and names no residue; the real search begins at start through the
  // variable from.
  int r = 1, from = start;
  while (r != 0 && missing()) {
    r = atom_residue_routines::find_residue_name(mdl, from, name, libs);
    // Moves on past the residue just tried. Without this step a residue with the right name but a
    // missing atom would be found again without end.
    from = r + 1;
    if (r == 0) break;
    for (int i = 0; i < n; ++i) {
      // Each atom may be sought in a neighbouring residue. With r equal to 12 and offset -1 it is
      // taken from residue 11. Names beyond the end of the offset list count as offset 0.
      const int offset = i < n_offsets && offsets ? offsets[i] : 0;
      // Name i begins at i times the width: with a width of 4 the third name starts at character
      // 8. The blanks that fill up the width are cut off before the comparison.
      const std::string_view atom = kor::trim_right(
          atom_names ? std::string_view(atom_names + static_cast<size_t>(i) * len, static_cast<size_t>(len)) : "");
      found_atoms[static_cast<size_t>(i)] =
          atom_residue_routines::find_atom_name(mdl.cd, mdl.seq.nres, r + offset, atom);
    }
  }
  *found = r;
  *count = n;
  *atoms = cio_routines::cintarrdup(found_atoms.data(), n);
}

void kor_model_find_dihedrals_f(void* mdl_, const char* resname, const int& dihedral, const int& start, int* found,
                                int** atoms, int* count, void* libs_, int resname_len) {
  const model& mdl = *static_cast<const model*>(mdl_);
  if (!entry_args::given(found, "kor_model_find_dihedrals_f", "places for the residue found") ||
      !array_out_given(atoms, count, "kor_model_find_dihedrals_f"))
    return;
  const auto& libs = *static_cast<const memory_libraries::libraries*>(libs_);
  const std::string_view name = text_of(resname, resname_len);
  int four[4] = {0, 0, 0, 0};
  const auto& tab = mdl.idihres;
  // Guards the table lookups below: the dihedral must be one of 1 to 9, and the table must have
  // four atoms per dihedral and reach that far. If not, r starts at 0, the loop is skipped, and
  // the caller gets residue 0 with four zeros.
  const bool have = dihedral >= 1 && dihedral <= 9 && tab.extent(1) >= 4 && tab.extent(2) >= dihedral;
  // Judges a dihedral by its first atom alone, which takes it that the four entries are set or
  // left undefined together. The bound on r is tested first, since the table may cover fewer
  // residues than the model has.
  auto defined = [&](int r) { return r <= tab.ub(3) && algebra_routines::defined_i(tab(1, dihedral, r)); };
  int r = have ? 1 : 0, from = start;
  // Runs until all four atoms are nonzero or no residue is left. The zeros set above make the
  // first pass happen; an entry with a 0 in it sends the search on to the next residue.
  while (r != 0 && std::find(four, four + 4, 0) != four + 4) {
    r = atom_residue_routines::find_residue_name(mdl, from, name, libs);
    while (r != 0 && !defined(r)) r = atom_residue_routines::find_residue_name(mdl, r + 1, name, libs);
    from = r + 1;
    if (r != 0)
      for (int k = 0; k < 4; ++k) four[k] = tab(k + 1, dihedral, r);
  }
  *found = r;
  *count = 4;
  *atoms = cio_routines::cintarrdup(four, 4);
}

void kor_model_make_region_f(void* mdl_, void* libs_, const float& threshold, const int& size, int& ierr) {
  model& mdl = *static_cast<model*>(mdl_);
  ierr = 0;
  atom_residue_routines::require_model(mdl, "kor_model_make_region_f", ierr);
  if (ierr != 0) return;
  // The random state is handed over from the libraries, so the region depends on what earlier
  // calls have done with that state as well as on the arguments.
  make_region_module::make_region(mdl.cd, threshold, size, static_cast<memory_libraries::libraries*>(libs_)->rand_state,
                                  ierr);
}

void kor_model_res_num_from_f(void* mdl_, void* source_, void* aln_, void* libs_, int& ierr) {
  constexpr std::string_view routine = "kor_model_res_num_from_f";
  model& mdl = *static_cast<model*>(mdl_);
  const model& source = *static_cast<const model*>(source_);
  ierr = 0;
  atom_residue_routines::require_model(mdl, routine, ierr);
  // The second model is looked at only if the first one passed, so ierr and the message speak of
  // one model at a time.
  if (ierr == 0) atom_residue_routines::require_model(source, routine, ierr);
  if (ierr != 0) return;
  transfer_res_numb_module::transfer_res_numb(*static_cast<const memory_alignment::alignment*>(aln_), mdl, source,
                                              *static_cast<const memory_libraries::libraries*>(libs_), ierr);
}

void kor_model_color_f(void* mdl_, void* aln_, int& ierr) {
  model& mdl = *static_cast<model*>(mdl_);
  ierr = 0;
  atom_residue_routines::require_model(mdl, "kor_model_color_f", ierr);
  if (ierr != 0) return;
  color_aln_model_module::color_aln_model(*static_cast<const memory_alignment::alignment*>(aln_), mdl, ierr);
}

void kor_top_pick_atoms_f(void* mdl_, void* aln_, void* libs_, const int* inds, const int& n_inds, int** out,
                          int* n_out, const int& /*set*/, const float& radius, const float* slab, const int* widen,
                          const int* insertion, const char* res_types, const char* atom_types, const char* mode,
                          const char* search, const char* status, const char* scope, const char* centre,
                          const char* range, int& ierr, int res_types_len, int atom_types_len, int mode_len,
                          int search_len, int status_len, int scope_len, int centre_len, int range_len) {
  constexpr std::string_view routine = "kor_top_pick_atoms_f";
  const model& mdl = *static_cast<const model*>(mdl_);
  const auto& libs = *static_cast<const memory_libraries::libraries*>(libs_);
  ierr = 0;
  atom_residue_routines::require_model(mdl, routine, ierr);
  if (ierr != 0) return;
  // The check of the places has no error argument, so ierr is set by hand to keep the front end
  // from reading an empty result as a success.
  if (!array_out_given(out, n_out, routine)) {
    ierr = 1;
    return;
  }
  *out = nullptr;
  *n_out = 0;
  if (!count_ok(n_inds, "selected atoms", routine, ierr) ||
      !entry_args::given(inds, n_inds, routine, "atom indices", ierr))
    return;
  std::vector<int32_t> picres(static_cast<size_t>(std::max(mdl.seq.nres, 1)), 0);
  // Marks the residues of the incoming selection, so the picking routine has the selection both by
  // atom and by residue.
  selection_routines::selection_set_picres(mdl, inds, n_inds, picres.data(), ierr);
  if (ierr != 0) return;
  pick_atoms_module::pick_options opt;
  opt.radius = radius;
  // Without a slab the record keeps its own starting values, whereas widen and insertion below are
  // set to 0 when they are missing.
  for (int k = 0; k < 5 && slab; ++k) opt.slab[k] = slab[k];
  for (int k = 0; k < 2; ++k) {
    opt.widen[k] = widen ? widen[k] : 0;
    opt.insertion[k] = insertion ? insertion[k] : 0;
  }
  opt.res_types = text_of(res_types, res_types_len);
  opt.atom_types = text_of(atom_types, atom_types_len);
  opt.mode = text_of(mode, mode_len);
  opt.search = text_of(search, search_len);
  opt.status = text_of(status, status_len);
  opt.scope = text_of(scope, scope_len);
  // Centre and range each hold two texts of equal width laid end to end, as in the file reader, so
  // the second begins one width after the first. A missing one leaves the pair in the options as
  // it was.
  const size_t cw = centre && centre_len > 0 ? static_cast<size_t>(centre_len) : 0;
  const size_t rw = range && range_len > 0 ? static_cast<size_t>(range_len) : 0;
  if (cw) opt.centre[0] = std::string_view(centre, cw), opt.centre[1] = std::string_view(centre + cw, cw);
  if (rw) opt.range[0] = std::string_view(range, rw), opt.range[1] = std::string_view(range + rw, rw);
  // Begins as a copy of the caller's selection and is altered by the picking, so the input array
  // is untouched. Its size afterwards is the count handed back.
  std::vector<int32_t> sel(inds, inds + n_inds);
  // The alignment goes on as a pointer, where other entries turn it into a reference. A null
  // handle stays null here and is left for the picking routine to deal with.
  pick_atoms_module::pick_atoms(mdl, static_cast<const memory_alignment::alignment*>(aln_), libs, opt, sel,
                                picres.data(), ierr);
  pick_atoms_module::dispsel(picres.data(), mdl, libs);
  *n_out = static_cast<int>(sel.size());
  *out = cio_routines::cintarrdup(sel.data(), *n_out);
}

// ---- building coordinates -------------------------------------------------------------

void kor_model_build_f(void* mdl_, void* libs_, const char* method, const int& initialize, int& ierr,
                       int method_len) {
  model& mdl = *static_cast<model*>(mdl_);
  auto& libs = *static_cast<memory_libraries::libraries*>(libs_);
  ierr = 0;
  // Both parts are needed: the model's own topology and the parameter library with its bond and
  // angle values.
  const bool has_topology =
      atom_residue_routines::model_has_topology(mdl) && atom_residue_routines::parameters_read(libs.prm);
  // The lack of topology is an error only if the library knows at least one residue of the model.
  // A model made up wholly of residues without topology may go on.
  if (!has_topology && topology_routines::count_residues_with_topology(mdl.seq, libs) > 0) {
    io_routines::wrtmsg(588, "kor_model_build_f");
    ierr = 1;
    return;
  }
  const std::string_view value =
      method ? std::string_view(method, static_cast<size_t>(std::max(method_len, 0))) : std::string_view();
  optvar_routines::optvar words;
  // The method must be one of these four words. The call ends here if it is not, before any
  // coordinate is changed.
  optvar_routines::read_optvar("3D_INTERPOLATION ONE_STICK TWO_STICKS INTERNAL_COORDINATES", value, words,
                               "BUILD_METHOD", false, true, ierr);
  if (ierr != 0) return;
  if (optvar_routines::have_opt(words, "INTERNAL_COORDINATES")) {
    const memory_parameters::parameters& prm = libs.prm;
    build_model_module::build_model(initialize != 0, libs.rand_state, mdl, prm.bnd, prm.nbnd, prm.abnd, prm.ang,
                                    prm.nang, prm.aang, libs, ierr);
    if (ierr != 0) return;
  } else {
    // Values below 1 are raised to 1, so the interpolation is never asked for a method outside its
    // numbering at the low end.
    const int m = optvar_routines::num_optvar(words);
    build_model_module::build_interpolation(initialize != 0, libs.rand_state, mdl.cd.x.data(), mdl.cd.y.data(),
                                            mdl.cd.z.data(), mdl.cd.natm, m < 1 ? 1 : m);
  }
  // The pseudo atoms are defined again when needed.
  mdl.psd.npsd = 0;
  // The three fields belong together: number of pseudo atoms, number of their defining indices,
  // and the total atom count. With 100 real atoms and 3 pseudo atoms, natmall drops from 103 to
  // 100. Clearing only some of them would leave atom numbers that point to entries no longer
  // there. A build that failed returned earlier and keeps its pseudo atoms.
  mdl.psd.nindpsd = 0;
  mdl.cd.natmall = mdl.cd.natm;
}


// ---- coordinate transfer --------------------------------------------------------------

void kor_transfer_xyz_f(void* mdl_, void* aln_, void* io_, void* libs_, const float& cluster_cut,
                        const char* cluster_method, int& ierr, int cluster_method_len) {
  ierr = 0;
  const std::string_view method =
      cluster_method ? std::string_view(cluster_method, static_cast<size_t>(std::max(cluster_method_len, 0)))
                     : std::string_view();
  // Coordinates are carried over through the alignment into the model, with io supplying the
  // settings for the files to be read. The alignment and the libraries are passed as changeable,
  // so the call may alter them along with the model.
  transfer_xyz_module::transfer_xyz(cluster_cut, method, *static_cast<memory_alignment::alignment*>(aln_),
                                    *static_cast<model*>(mdl_), *static_cast<const io_data*>(io_),
                                    *static_cast<memory_libraries::libraries*>(libs_), ierr);
}
