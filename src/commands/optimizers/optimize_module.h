// The optimization commands: conjugate gradients (cg_optimize),
// quasi-Newton (qn_optimize) and molecular dynamics (md_optimize), their
// shared preparation and clean-up, and the report of an evaluation or an
// optimization run.
//
// A run: both selections freed (whatever the last run left), preparation
// (the model must have atoms; the residue span range is stored in its
// restraint set; the OUTPUT option "NO_REPORT REPORT" is read; the energy
// and optimize selections are built; the objective function is prepared),
// the minimizer (only when the energy selection holds an atom), the report
// unless OUTPUT holds NO_REPORT, then the selections are freed and the
// optimizer's current value is stored as the model's objective value. A run
// that stops (an error, or an optimizer action's nonzero result, which is
// then the error flag) frees its selections too and, once the minimizer has
// run, stores the current value as well.
#pragma once

#include <string_view>

#include "exported/include/ftext.h"
#include "exported/ranlib_routines.h"
#include "korvanel.h"

namespace memory_model {
struct model;
}
namespace memory_state_optimizer {
struct energy_selection;
struct optimize_selection;
}
namespace memory_libraries {
struct libraries;
}
namespace memory_cg_optimizer {
struct cg_optimizer;
}
namespace memory_qn_optimizer {
struct qn_optimizer;
}
namespace memory_md_optimizer {
struct md_optimizer;
}
namespace memory_optimizer {
struct optimizer;
}
namespace optvar_routines {
struct optvar;
}

namespace optimize_module {

// The optional values of the report; a null member leaves out the lines that
// need it. group_names, scaling and ngroups are given together.
struct report_args {
  kor::ftext_list group_names;                      // names of the physical restraint groups
  const float* scaling = nullptr;                   // their scaling factors
  const int* ngroups = nullptr;                     // their number
  const float* min_atom_shift = nullptr;            // MIN_ATOM_SHIFT
  const float* initial_value = nullptr;             // objective value before the run
  const int* exit_status = nullptr;                 // of the minimizer
  const int* method = nullptr;                      // 1 conjugate gradients, 3 molecular dynamics, 4 quasi-Newton
  const float* max_shift = nullptr;                 // largest atomic shift of the last step
  const int* max_iterations = nullptr;              // MAX_ITERATIONS
  const float* temperature = nullptr;               // TEMPERATURE
  const int* seed = nullptr;                        // random-number seed
  const float* md_time_step = nullptr;              // MD_TIME_STEP
  const memory_md_optimizer::md_optimizer* md = nullptr;  // energy statistics of a dynamics run
  const std::string_view* md_return = nullptr;      // which model dynamics returned
  const float* cap_atom_shift = nullptr;            // CAP_ATOM_SHIFT
  const int* equilibrate = nullptr;                 // EQUILIBRATE
  const int* init_velocities = nullptr;             // initial-velocity flag
};

// Writes the summary to the run log at the output level: the problem's
// size, the evaluation settings, then the optimizer's lines for the values
// given. A pair-routine word outside 1..6 stops it after its seventh line
// with message 569 and ierr 1.
void report(const memory_model::model& mdl, const memory_state_optimizer::energy_selection& esel, int pairs_routine,
            const energy_data& edat, float current_value, int& ierr, const report_args& args = {});

// The preparation shared by the optimization commands (see above).
void setup_optimization(memory_model::model& mdl, const int* atoms, int n_atoms,
                        memory_state_optimizer::energy_selection& esel,
                        memory_state_optimizer::optimize_selection& osel, std::string_view output,
                        optvar_routines::optvar& output_opt, const int rsr_range[2], energy_data& edat,
                        int& pairs_routine, memory_libraries::libraries& libs, const float* schedule_scale,
                        int nphycns, int& ierr);
// Frees both selections and stores the optimizer's current value as the
// model's objective value.
void cleanup_optimization(memory_model::model& mdl, memory_state_optimizer::energy_selection& esel,
                          memory_state_optimizer::optimize_selection& osel, const memory_optimizer::optimizer& opt);

// Conjugate gradients on the listed atoms (and the rigid bodies that hold
// them); group_energies has nphycns reals; the trace interval > 0 writes
// trace lines to the model's trace file. The report shows the exit status.
void cg_optimize(memory_model::model& mdl, energy_data& edat, int max_iterations, float* group_energies, int nphycns,
                 const int* atoms, int n_atoms, int& pairs_routine, std::string_view output, int trace_interval,
                 float min_atom_shift, const int rsr_range[2], kor::ftext_list group_names,
                 memory_libraries::libraries& libs, const float* schedule_scale,
                 memory_cg_optimizer::cg_optimizer& opt, int& ierr);
// Quasi-Newton with steps of at most max_atom_shift per atom.
void qn_optimize(memory_model::model& mdl, energy_data& edat, int max_iterations, float* group_energies, int nphycns,
                 const int* atoms, int n_atoms, int& pairs_routine, std::string_view output, float min_atom_shift,
                 float max_atom_shift, const int rsr_range[2], kor::ftext_list group_names,
                 memory_libraries::libraries& libs, const float* schedule_scale,
                 memory_qn_optimizer::qn_optimizer& opt, int& ierr);

// Molecular dynamics (md_routines::md) of the listed atoms and the rigid
// bodies that hold them, with the guide factor, guide time and friction
// stored in opt. The settings are checked before anything else: an
// equilibration interval of 0 (message 945), a temperature below 0 or not a
// number (946), a time step below 1e-4 fs or not a finite number (609), a
// guide time of 0 with a nonzero guide factor (216) each give ierr 1 and
// change nothing. The work arrays (xmin, ymin, zmin; the guide arrays with a
// nonzero guide factor; randf when the friction is nonzero too) exist only
// during the run. The report shows the dynamics lines.
void md_optimize(int equilibrate, std::string_view md_return, bool init_velocities, memory_model::model& mdl,
                 rand_state& state, float temperature, float md_time_step, energy_data& edat, float cap_atom_shift,
                 int max_iterations, float* group_energies, int nphycns, const int* atoms, int n_atoms,
                 int& pairs_routine, std::string_view output, int trace_interval, const int rsr_range[2],
                 kor::ftext_list group_names, memory_libraries::libraries& libs, const float* schedule_scale,
                 memory_md_optimizer::md_optimizer& opt, int& ierr);

}  // namespace optimize_module
