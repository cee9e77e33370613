// The check of the analytic gradient of the objective function against a
// numerical one: for every variable of the optimizer state of the selected
// atoms, the derivative by Ridders' extrapolation of central differences
// (dfridr) against the analytic derivative; each variable whose two values
// differ by more than an absolute and a relative cut-off, and by more than
// the numerical derivative can resolve in single precision (eight times the
// larger of Ridders' error estimate and the rounding of the objective value
// through the last central difference), is reported (message 618). On
// request the disagreements are then broken down by picked restraint, once
// (detder, message 624). The non-bonded pair list is frozen for the whole
// check.
#pragma once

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
struct energy_data;

namespace debug_function_module {

using memory_libraries::libraries;
using memory_model::model;
using memory_restraints::restraints;
using memory_state_optimizer::energy_selection;
using memory_state_optimizer::optimize_selection;

// cutoffs: (1) absolute cut-off, (2) relative cut-off, (3) factor of (1) for
// the per-restraint check. n_deviating: the number of variables reported.
void debug_function(const float* cutoffs, bool per_restraint_check, float* group_terms, int nphycns, model& mdl,
                    restraints& rsr, energy_data& edat, int& pairs_routine, libraries& libs,
                    const int* selected_atoms, int n_selected, const float* schedule_scale, int& n_deviating,
                    int& ierr);

// |a - b| / max(|a|, |b|); the undefined value -999.0 below 1.0e-15.
float frcerr(float a, float b);

// The per-restraint check of every picked restraint at the state vector:
// each restraint alone, its atoms' state variables only.
void detder(float abs_cut, float rel_cut, restraints& rsr, model& mdl, const energy_selection& esel,
            float* group_terms, int nphycns, energy_data& edat, int pairs_routine, const float* schedule_scale,
            const optimize_selection& osel, float* state, libraries& libs, int& ierr);

// The numerical gradient of every state variable (first step 0.01).
void ndobjfunc(model& mdl, const energy_selection& esel, float* group_terms, int nphycns, restraints& rsr,
               energy_data& edat, int pairs_routine, const float* schedule_scale, const optimize_selection& osel,
               float* state, float* numgrad, libraries& libs, int& ierr, float* resolution = nullptr);

// The derivative with respect to state variable i (1-based) by Ridders'
// extrapolation from the first step h; err: the smallest error estimate;
// resolution (when given): what the result can be trusted to, the larger of
// err and the rounding of the largest objective value met through the
// central difference of the last step.
float dfridr(int i, float h, float& err, model& mdl, const energy_selection& esel, float* group_terms, int nphycns,
             restraints& rsr, energy_data& edat, int pairs_routine, const float* schedule_scale,
             const optimize_selection& osel, float* state, float* state_grad, libraries& libs, int& ierr,
             float* resolution = nullptr);

}  // namespace debug_function_module
