/*
 * Drives the three optimizers around one pattern: prepare, run, report, clean up. cg_optimize and
 * qn_optimize hand their minimizer as a lambda to run_minimizer, while md_optimize walks through
 * the same steps itself, with a settings check before them and work arrays allocated between
 * preparation and run. Each command keeps its selections in its own static state, so calls of one
 * command must not overlap or nest. Errors travel in ierr, and every path that has begun the
 * preparation frees the selections before it returns. The optimizer object carries the energies
 * from the run to the report and to the model.
 */
#include "commands/optimizers/optimize_module.h"

#include <cmath>
#include <string>
#include <utility>

#include "exported/format_routines.h"
#include "exported/log_routines.h"
#include "memory/memory_cg_optimizer.h"
#include "memory/memory_array.h"
#include "memory/memory_md_optimizer.h"
#include "memory/memory_model.h"
#include "memory/memory_qn_optimizer.h"
#include "memory/memory_state_optimizer.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/optimizers/cg_routines.h"
#include "common/io_routines.h"
#include "routines/optimizers/md_routines.h"
#include "routines/numerics/finite_checks.h"
#include "routines/objective/objective_function_routines.h"
#include "routines/text/optvar_routines.h"
#include "routines/optimizers/quasi_newton_routines.h"
#include "routines/optimizers/state_routines.h"
#include "routines/records/selection_routines.h"
#include "routines/restraints/restraint_routines.h"

namespace optimize_module {

namespace {

using format_routines::fformat;

// A report label: the text padded to 50 columns, a colon and a blank.
std::string label(std::string_view text) {
  // The resize pads short texts and would also cut a text longer than 50 characters, so the values
  // stay in one column whatever the label.
  std::string s(text);
  s.resize(50, ' ');
  s += ": ";
  return s;
}

// Appends the formatted values to the text and logs the result as one entry. The span only views
// the caller's braced list, which lives until this call returns, so it must not be kept.
void line(std::string_view text, std::string_view format, std::initializer_list<format_routines::farg> values) {
  std::string s(text);
  format_routines::fformat_append(s, format, std::span<const format_routines::farg>(values.begin(), values.size()));
  log_routines::logout(s);
}

// Complete lines with their own padding, logged without label(). Entry k - 1 belongs to routine k,
// so the order here must follow the routine numbers, and the range test in report must grow with
// the table.
const char* const kPairRoutines[6] = {
    "Dynamic pairs routine                             : 1, NATM x NATM double loop",
    "Dynamic pairs routine                             : 2, NATM x NATM cell sorting",
    "Dynamic pairs routine                             : 3, 1 x NATM_SEL single loop",
    "Dynamic pairs routine                             : 4, NATM_SEL x NATM_SEL double loop",
    "Dynamic pairs routine                             : 5, NATM_SEL x NATM double loop",
    "Dynamic pairs routine                             : 6, nothing (NATMS=1 & NONBONDED_SEL_ATOMS>1)"};

// The selections and option variable of each command live for the process.
struct command_state {
  memory_state_optimizer::energy_selection esel;
  memory_state_optimizer::optimize_selection osel;
  optvar_routines::optvar output;
};

// The two selections are built as a pair from the same atom list, so they are freed as a pair.
// Neither call reports an error, which lets the error paths use this without losing ierr.
void free_selections(memory_state_optimizer::energy_selection& esel,
                     memory_state_optimizer::optimize_selection& osel) {
  selection_routines::free_energy_selection(esel);
  state_routines::free_optimize_selection(osel);
}

}  // namespace

void report(const memory_model::model& mdl, const memory_state_optimizer::energy_selection& esel, int pairs_routine,
            const energy_data& edat, float current_value, int& ierr, const report_args& a) {
  ierr = 0;
  const auto& rsr = mdl.rsr;
  line(label("Number of all residues in MODEL"), "(i8)", {mdl.seq.nres});
  // nsel counts real and pseudo atoms together, so the pseudo atoms are taken off here. With natm
  // 100, natmall 103, nsel 12 and npsdsel 2 this line shows 100 and 10, the next one 3 and 2.
  line(label("Number of all, selected real atoms"), "(2i8)", {mdl.cd.natm, esel.nsel - esel.npsdsel});
  line(label("Number of all, selected pseudo atoms"), "(2i8)", {mdl.cd.natmall - mdl.cd.natm, esel.npsdsel});
  line(label("Number of all static, selected restraints"), "(2i8)", {rsr.ncsr, rsr.nselcsr});
  // The comparison with 0 turns the stored flag into a bool for the logical format l8; the other
  // flags below are treated the same way.
  line(label("COVALENT_CYS"), "(l8)", {edat.covalent_cys != 0});
  line(label("NONBONDED_SEL_ATOMS"), "(i8)", {edat.nonbonded_sel_atoms});
  line(label("Number of non-bonded pairs (excluding 1-2,1-3,1-4)"), "(i8)", {rsr.npairs});
  // This test has to come before the table lookup below, which uses pairs_routine - 1 as its
  // index. The lines already logged stay in the log when it fails.
  if (pairs_routine < 1 || pairs_routine > 6) {
    io_routines::wrtmsg(569, "report", {.I = {pairs_routine}});
    ierr = 1;
    return;
  }
  log_routines::logout(kPairRoutines[pairs_routine - 1]);
  if (a.method) line(label("Optimization method (OPTIMIZATON_METHOD)"), "(i8)", {*a.method});
  line(label("Atomic shift for contacts update (UPDATE_DYNAMIC)"), "(f8.3)", {edat.update_dynamic});
  line(label("LENNARD_JONES_SWITCH"), "(2f8.3)", {edat.lennard_jones_switch[0], edat.lennard_jones_switch[1]});
  line(label("COULOMB_JONES_SWITCH"), "(2f8.3)", {edat.coulomb_switch[0], edat.coulomb_switch[1]});
  if (a.min_atom_shift) line(label("Atomic shift for convergence (MIN_ATOM_SHIFT)"), "(f8.3)", {*a.min_atom_shift});
  if (a.max_iterations) line(label("Maximal number of iterations (MAX_ITERATIONS)"), "(i8)", {*a.max_iterations});
  line(label("RESIDUE_SPAN_RANGE"), "(2i8)", {rsr.residue_span_range[0], rsr.residue_span_range[1]});
  line(label("NLOGN_USE"), "(i8)", {edat.nlogn_use});
  line(label("CONTACT_SHELL"), "(f8.3)", {edat.contact_shell});
  line(label("DYNAMIC_PAIRS,_SPHERE,_COULOMB,_LENNARD,_KORVANEL"), "(5l8)",
       {edat.dynamic_pairs != 0, edat.dynamic_sphere != 0, edat.dynamic_coulomb != 0, edat.dynamic_lennard != 0,
        edat.dynamic_korvanel != 0});
  line(label("SPHERE_STDV"), "(f8.3)", {edat.sphere_stdv});
  line(label("RADII_FACTOR"), "(f8.3)", {edat.radii_factor});
  // Both pointers are tested, but group_names is not: a caller that gives these two must also give
  // at least ngroups names.
  if (a.scaling && a.ngroups) {
    log_routines::logout("All restraint types and their scaling factors     :");
    // Group numbers count from 1: at1(i) takes them as they are, while the plain array needs i -
    // 1, so group 1 prints scaling[0].
    for (int i = 1; i <= *a.ngroups; ++i)
      line("", "(2x,i2,1x,a44,a,f8.4)", {i, a.group_names.at1(i), std::string_view(" : "), a.scaling[i - 1]});
  }
  if (a.initial_value) line(label("Initial value of energy before optimization"), "(f16.4)", {*a.initial_value});
  line(label("Current energy"), "(f16.4)", {current_value});
  if (a.exit_status) line(label("Optimizer exit status"), "(i8)", {*a.exit_status});
  if (a.method) {
    // One text of four lines: the run log turns each backslash-n into a line break.
    const std::string calls = "\\n" + label("Number of calls to energy function");
    // These strings must be named variables: the list below holds only string_views of them.
    const std::string updates = "\\n" + label("Number of updates of dynamic contacts");
    const std::string kept = "\\n" + label("Number of non-updates of dynamic contacts");
    // The counters are not printed in index order: the updates are counters[3] and the non-updates
    // counters[2]. Counters of 20, 45, 30, 15 print as 20 iterations, 45 calls, 15 updates and 30
    // non-updates.
    line(label("Number of iterations"), "(i8,a,i8,a,i8,a,i8)",
         {edat.counters[0], std::string_view(calls), edat.counters[1], std::string_view(updates), edat.counters[3],
          std::string_view(kept), edat.counters[2]});
    // Printed whenever a method is given, so a missing max_shift shows as 0 instead of dropping
    // the line.
    line(label("Final maximal atomic shift"), "(f8.3)", {a.max_shift ? *a.max_shift : 0.0f});
  }
  if (a.temperature) line(label("TEMPERATURE"), "(f8.3)", {*a.temperature});
  if (a.equilibrate) line(label("EQUILIBRATE"), "(i8)", {*a.equilibrate});
  if (a.init_velocities) line(label("INIT_VELOCITIES"), "(l8)", {*a.init_velocities != 0});
  if (a.seed) line(label("Seed for the random number generator (RAND_SEED)"), "(i8)", {*a.seed});
  if (a.md_time_step) line(label("Molecular dynamics time step (MD_TIME_STEP)"), "(f8.3)", {*a.md_time_step});
  if (a.cap_atom_shift) line(label("CAP_ATOM_SHIFT"), "(f8.3)", {*a.cap_atom_shift});
  if (a.md) {
    line(label("Maximal energy, step"), "(f16.4,i8)", {a.md->energy_max, a.md->step_max});
    line(label("Minimal energy, step"), "(f16.4,i8)", {a.md->energy_min, a.md->step_min});
    line(label("Average energy, stand.dev."), "(2f16.4)", {a.md->energy_average, a.md->energy_stdev});
    line(label("Average atomic shift along one axis"), "(f8.3)", {a.md->shift_average});
  }
  // The text is trimmed on the right, so a blank-padded value leaves no trailing blanks in the
  // log.
  if (a.md_return) log_routines::logout(label("MODEL returned") + std::string(kor::trim_right(*a.md_return)));
  log_routines::logout("\\n\\n");
}

// Stops at the first error and frees nothing itself: a selection built before a later step failed
// is left for the caller, which must call free_selections when ierr comes back nonzero.
void setup_optimization(memory_model::model& mdl, const int* atoms, int n_atoms,
                        memory_state_optimizer::energy_selection& esel,
                        memory_state_optimizer::optimize_selection& osel, std::string_view output,
                        optvar_routines::optvar& output_opt, const int rsr_range[2], energy_data& edat,
                        int& pairs_routine, memory_libraries::libraries& libs, const float* schedule_scale,
                        int nphycns, int& ierr) {
  ierr = 0;
  atom_residue_routines::require_model(mdl, "setup_optimization", ierr);
  if (ierr != 0) return;
  finite_checks::check_scaling_factors(schedule_scale, nphycns, "setup_optimization", ierr);
  if (ierr != 0) return;
  // Written into the model's own restraint set before preppdf is given that set. The range stays
  // there after the run, and also when a later step here fails.
  restraint_routines::set_rsr_range(mdl.rsr, rsr_range);
  optvar_routines::read_optvar("NO_REPORT REPORT", output, output_opt, "OUTPUT", true, false, ierr);
  if (ierr != 0) return;
  selection_routines::new_energy_selection(mdl, atoms, n_atoms, esel, ierr);
  if (ierr != 0) return;
  state_routines::new_optimize_selection(mdl, atoms, n_atoms, osel, ierr);
  if (ierr != 0) return;
  // Comes last because it works on the energy selection built above and on the restraint set with
  // its new range. The same pairs_routine variable later goes to the run and to the report.
  objective_function_routines::preppdf(mdl, esel, mdl.rsr, edat, pairs_routine, libs, schedule_scale, nphycns, ierr);
}

// Takes the base optimizer type, so one function serves all three commands. It has no error
// argument and leaves the caller's ierr alone. The value stored is whatever current_energy holds,
// also when the run was skipped.
void cleanup_optimization(memory_model::model& mdl, memory_state_optimizer::energy_selection& esel,
                          memory_state_optimizer::optimize_selection& osel, const memory_optimizer::optimizer& opt) {
  free_selections(esel, osel);
  mdl.obj_value = opt.current_energy;
}

namespace {

// One minimizer run as the header describes it: the selections freed, the
// preparation, minimize(ierr) when the energy selection holds an atom, the
// report (with args, whose group and minimizer values are filled in here)
// unless OUTPUT holds NO_REPORT, then the clean-up.
template <class Minimize>
void run_minimizer(command_state& st, memory_model::model& mdl, energy_data& edat, int max_iterations, int nphycns,
                   const int* atoms, int n_atoms, int& pairs_routine, std::string_view output, float min_atom_shift,
                   const int rsr_range[2], kor::ftext_list group_names, memory_libraries::libraries& libs,
                   const float* schedule_scale, memory_optimizer::optimizer& opt, report_args args,
                   Minimize&& minimize, int& ierr) {
  // The state is static, so selections may remain from the last call; they are released before new
  // ones are built into the same objects.
  free_selections(st.esel, st.osel);
  // Set before the first step that can fail, so a failed preparation leaves -1 and not the status
  // of an earlier run.
  opt.status = -1;
  setup_optimization(mdl, atoms, n_atoms, st.esel, st.osel, output, st.output, rsr_range, edat, pairs_routine, libs,
                     schedule_scale, nphycns, ierr);
  if (ierr != 0) {
    free_selections(st.esel, st.osel);
    return;
  }
  // With no atom in the energy selection the minimizer is skipped: the status stays -1, and the
  // report and the clean-up still follow, with the energies opt already holds.
  if (st.esel.nsel >= 1) {
    minimize(ierr);
    if (ierr != 0) {
      // A nonzero flag may be an optimizer action's result and not only an error, so its value is
      // handed on unchanged. The report is skipped, but the current energy still goes to the
      // model.
      const int keep = ierr;
      cleanup_optimization(mdl, st.esel, st.osel, opt);
      ierr = keep;
      return;
    }
  }
  if (!optvar_routines::have_opt(st.output, "NO_REPORT")) {
    // args is a by-value copy, so filling it in does not touch the caller's. The addresses of
    // parameters stored in it are good only until this function returns, which is enough for
    // report.
    args.group_names = group_names;
    args.scaling = schedule_scale;
    args.ngroups = &nphycns;
    args.min_atom_shift = &min_atom_shift;
    args.initial_value = &opt.initial_energy;
    args.max_shift = &opt.final_shift;
    args.max_iterations = &max_iterations;
    report(mdl, st.esel, pairs_routine, edat, opt.current_energy, ierr, args);
    if (ierr != 0) {
      // A failed report ends the run without cleanup_optimization, so the current energy is not
      // stored in the model on this path.
      free_selections(st.esel, st.osel);
      return;
    }
  }
  cleanup_optimization(mdl, st.esel, st.osel, opt);
}

}  // namespace

void cg_optimize(memory_model::model& mdl, energy_data& edat, int max_iterations, float* group_energies, int nphycns,
                 const int* atoms, int n_atoms, int& pairs_routine, std::string_view output, int trace_interval,
                 float min_atom_shift, const int rsr_range[2], kor::ftext_list group_names,
                 memory_libraries::libraries& libs, const float* schedule_scale,
                 memory_cg_optimizer::cg_optimizer& opt, int& ierr) {
  static command_state st;
  // Static storage that conmin fills during the run; the report arguments point at it, so the
  // report prints the value from after the run although the pointer is set before.
  static int exit_status = 0;
  static float final_value = 0.0f;
  const int method = 1;
  report_args a;
  a.exit_status = &exit_status;
  a.method = &method;
  // The lambda captures by reference, which is sound because run_minimizer calls it before
  // returning and does not store it. It must hand its error back through status, since that is
  // what run_minimizer tests.
  run_minimizer(st, mdl, edat, max_iterations, nphycns, atoms, n_atoms, pairs_routine, output, min_atom_shift,
                rsr_range, group_names, libs, schedule_scale, opt, a, [&](int& status) {
                  cg_routines::conmin(exit_status, final_value, edat, max_iterations, group_energies, nphycns,
                                      mdl.cd.x.data(), mdl.cd.y.data(), mdl.cd.z.data(), mdl.cd.natm,
                                      mdl.cd.natmall, st.esel, st.osel, mdl.dvx.data(), mdl.dvy.data(),
                                      mdl.dvz.data(), mdl.rsr, mdl.gprsr, pairs_routine, trace_interval,
                                      min_atom_shift, mdl, schedule_scale, opt, libs, status);
                  // Only a run without error replaces the -1 set by run_minimizer with conmin's
                  // exit status.
                  if (status == 0) opt.status = exit_status;
                }, ierr);
}

void qn_optimize(memory_model::model& mdl, energy_data& edat, int max_iterations, float* group_energies, int nphycns,
                 const int* atoms, int n_atoms, int& pairs_routine, std::string_view output, float min_atom_shift,
                 float max_atom_shift, const int rsr_range[2], kor::ftext_list group_names,
                 memory_libraries::libraries& libs, const float* schedule_scale,
                 memory_qn_optimizer::qn_optimizer& opt, int& ierr) {
  static command_state st;
  static float final_value = 0.0f;
  const int method = 4;
  report_args a;
  // exit_status stays null here, so the report of this command has no exit status line.
  a.method = &method;
  run_minimizer(st, mdl, edat, max_iterations, nphycns, atoms, n_atoms, pairs_routine, output, min_atom_shift,
                rsr_range, group_names, libs, schedule_scale, opt, a, [&](int& status) {
                  quasi_newton_routines::quasi_newton_min(final_value, edat, max_iterations, group_energies,
                                                          nphycns, st.esel, st.osel, pairs_routine, min_atom_shift,
                                                          max_atom_shift, mdl, schedule_scale, opt, libs, status);
                  // The reverse of cg_optimize: opt goes to the minimizer and its status is left
                  // alone on success, while any nonzero result, an action's included, forces it
                  // back to -1.
                  if (status != 0) opt.status = -1;
                }, ierr);
}

namespace {

// The settings of a dynamics run that would make no sense or divide by zero.
void check_md_settings(int equilibrate, float temperature, float md_time_step, float cap_atom_shift,
                       const memory_md_optimizer::md_optimizer& opt, int& ierr) {
  ierr = 0;
  // The tests form one chain, so the first bad setting gives the only message. An interval of 0
  // with a temperature of -5 reports 945, not 946.
  if (equilibrate == 0) {
    io_routines::wrtmsg(945, "md_optimize");
    ierr = 1;
  } else if (!(temperature >= 0.0f)) {
    io_routines::wrtmsg(946, "md_optimize", {.R = {temperature}});
    ierr = 1;
  } else if (!(md_time_step >= 1.0e-4f) || !std::isfinite(md_time_step)) {
    io_routines::wrtmsg(609, "md_optimize", {.R = {md_time_step}});
    ierr = 1;
  } else if (opt.guide_factor != 0.0f && opt.guide_time == 0.0f) {
    io_routines::wrtmsg(216, "md_optimize");
    ierr = 1;
  }
  if (ierr != 0) return;
  // Settings that are not numbers would move the atoms to NaN or infinity.
  const std::pair<float, std::string_view> finite[] = {{cap_atom_shift, "CAP_ATOM_SHIFT"},
                                                       {temperature, "TEMPERATURE"},
                                                       {opt.guide_factor, "GUIDE_FACTOR"},
                                                       {opt.guide_time, "GUIDE_TIME"},
                                                       {opt.friction, "FRICTION"}};
  // Temperature appears again because infinity passes the >= 0 test above. The loop stops at the
  // first failing value, so one setting is named.
  for (const auto& [value, what] : finite) {
    finite_checks::check_setting(value, what, "md_optimize", ierr);
    if (ierr != 0) return;
  }
}

// Releases every work array, including the guide arrays and randf when this run did not allocate
// them. An array added to the allocations in md_optimize must be added here too.
void release_md_arrays(memory_md_optimizer::md_optimizer& opt) {
  opt.xmin.release();
  opt.ymin.release();
  opt.zmin.release();
  opt.guide_x.release();
  opt.guide_y.release();
  opt.guide_z.release();
  opt.randf.release();
}

}  // namespace

void md_optimize(int equilibrate, std::string_view md_return, bool init_velocities, memory_model::model& mdl,
                 rand_state& state, float temperature, float md_time_step, energy_data& edat, float cap_atom_shift,
                 int max_iterations, float* group_energies, int nphycns, const int* atoms, int n_atoms,
                 int& pairs_routine, std::string_view output, int trace_interval, const int rsr_range[2],
                 kor::ftext_list group_names, memory_libraries::libraries& libs, const float* schedule_scale,
                 memory_md_optimizer::md_optimizer& opt, int& ierr) {
  static command_state st;
  opt.status = -1;
  // Checked before the selections are touched, so a refused setting leaves the model and the
  // static state as they were; only opt.status has become -1.
  check_md_settings(equilibrate, temperature, md_time_step, cap_atom_shift, opt, ierr);
  if (ierr != 0) return;
  free_selections(st.esel, st.osel);
  setup_optimization(mdl, atoms, n_atoms, st.esel, st.osel, output, st.output, rsr_range, edat, pairs_routine, libs,
                     schedule_scale, nphycns, ierr);
  if (ierr != 0) {
    free_selections(st.esel, st.osel);
    return;
  }
  // Real atoms only: the work arrays have no room for the pseudo atoms numbered from natm + 1 to
  // natmall, though both counts go to the dynamics routine.
  const int natm = mdl.cd.natm;
  constexpr std::string_view routine = "md_optimize";
  memory_array::alloc1real(opt.xmin, 1, natm, false, routine, "xmin");
  memory_array::alloc1real(opt.ymin, 1, natm, false, routine, "ymin");
  memory_array::alloc1real(opt.zmin, 1, natm, false, routine, "zmin");
  // The same test decides about the guide arrays here and about the guide time in
  // check_md_settings. randf is nested inside, so friction without a guide factor allocates none.
  if (opt.guide_factor != 0.0f) {
    memory_array::alloc1real(opt.guide_x, 1, natm, false, routine, "guide_x");
    memory_array::alloc1real(opt.guide_y, 1, natm, false, routine, "guide_y");
    memory_array::alloc1real(opt.guide_z, 1, natm, false, routine, "guide_z");
    if (opt.friction != 0.0f) memory_array::alloc2real(opt.randf, 1, 3, 1, natm, false, routine, "randf");
  }
  if (st.esel.nsel >= 1) {
    // opt carries the temperature into the dynamics routine, which gets no separate argument for
    // it, so it must be set before the call.
    opt.temperature = temperature;
    md_routines::md(equilibrate, md_return, init_velocities, mdl.vx.data(), mdl.vy.data(), mdl.vz.data(), state,
                    md_time_step, edat, opt, cap_atom_shift, max_iterations, group_energies, nphycns,
                    mdl.cd.x.data(), mdl.cd.y.data(), mdl.cd.z.data(), natm, mdl.cd.natmall, st.esel, st.osel,
                    mdl.dvx.data(), mdl.dvy.data(), mdl.dvz.data(), mdl.rsr, mdl.gprsr, pairs_routine,
                    trace_interval, mdl, schedule_scale, libs, ierr);
    // Dynamics takes all its steps: the run ends at its step limit.
    if (ierr == 0) opt.status = 1;
  }
  // Unlike run_minimizer, an error of the run does not return at once: it skips the report and
  // falls through to the common release and clean-up below.
  if (ierr == 0 && !optvar_routines::have_opt(st.output, "NO_REPORT")) {
    const int method = 3;
    // report takes pointers, so the seed and the flag are copied into ints that live until it
    // returns. The seed is read from state after the run, not before it.
    const int seed = state.seed;
    const int init = init_velocities ? 1 : 0;
    report_args a;
    a.group_names = group_names;
    a.scaling = schedule_scale;
    a.ngroups = &nphycns;
    a.initial_value = &opt.initial_energy;
    a.method = &method;
    a.max_shift = &opt.final_shift;
    a.max_iterations = &max_iterations;
    a.temperature = &temperature;
    a.seed = &seed;
    a.md_time_step = &md_time_step;
    a.md = &opt;
    a.md_return = &md_return;
    a.cap_atom_shift = &cap_atom_shift;
    a.equilibrate = &equilibrate;
    a.init_velocities = &init;
    report(mdl, st.esel, pairs_routine, edat, opt.current_energy, ierr, a);
    if (ierr != 0) {
      // This early return has to release the arrays itself, since it bypasses the release below.
      release_md_arrays(opt);
      free_selections(st.esel, st.osel);
      return;
    }
  }
  release_md_arrays(opt);
  // The run's flag, whether an error or an action's result, is what the caller gets, after the
  // current energy has been stored in the model.
  const int keep = ierr;
  cleanup_optimization(mdl, st.esel, st.osel, opt);
  ierr = keep;
}

}  // namespace optimize_module
