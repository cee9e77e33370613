// The quasi-Newton minimizer over the state vector: a dense inverse-Hessian
// estimate corrected by the BFGS update, a backtracking line search bounded
// by the largest allowed atomic shift of one step, convergence by the
// largest atomic shift of a step or by the scaled gradient.
//
// The run works on the objective function scaled by 10 / |f0| (f0 its value
// at the start; 1 when f0 is zero or not a finite number), so that negative
// objective values keep their sign and a zero one divides by nothing. The
// iteration never climbs: a direction that is not downhill is replaced by
// the steepest descent (the estimate reset to the identity), the update is
// skipped when the step shows no positive curvature, and a line search that
// finds no sufficient decrease along a quasi-Newton direction restarts from
// the steepest descent instead of ending the run.
#pragma once

#include <cstdint>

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
namespace memory_qn_optimizer {
struct qn_optimizer;
}

namespace quasi_newton_routines {

// Minimizes over the state vector of osel from the model's coordinates.
// final_value: the unscaled value of the last evaluation. The optimizer's
// step (1 after the first evaluation, +1 per iteration), nevals,
// initial_energy, current_energy, run_value (mean shift) and final_shift
// (largest shift) are written; edat.counters[0], [1] copy step and nevals.
// The actions run once per iteration from step 2 on. Ends when a step moves
// no atom further than min_atom_shift, when the scaled gradient test passes,
// or after max_iterations iterations ("quasi_newton_min: not converged at
// itmax" in the log; no error). Refused with ierr 1: max_atom_shift not a
// positive number (message 931); an inverse Hessian that this machine cannot
// hold (message 930). An empty state vector is evaluated once and ends.
void quasi_newton_min(float& final_value, energy_data& edat, int max_iterations, float* group_energies, int nphycns,
                      const memory_state_optimizer::energy_selection& esel,
                      const memory_state_optimizer::optimize_selection& osel, int pairs_routine, float min_atom_shift,
                      float max_atom_shift, memory_model::model& mdl, const float* schedule_scale,
                      memory_qn_optimizer::qn_optimizer& opt, memory_libraries::libraries& libs, int& ierr);

// Line search from xold (scaled value fold, scaled gradient g) along p,
// which is first halved until no atom of the full step moves further than
// max_atom_shift; then backtracks by quadratic and cubic interpolation until
// f <= fold + 1e-4 lambda slope. check: 0 accepted; 1 the step fraction fell
// below its tolerance and x is the lowest point evaluated (xold when none was
// lower); 2 the direction is uphill (slope > 0 or not a number) and was
// refused without an evaluation (x = xold, f = fold). Each evaluation is
// value only, scaled by scale, and counted in opt.nevals (copied to
// edat.counters[1]); each move is measured into opt.run_value and
// opt.final_shift and added to edat.max_shift. An evaluation error returns
// at once with ierr set.
void lnsrch(const float* xold, float fold, const float* g, float* p, float* x, float& f, float max_atom_shift,
            int& check, memory_qn_optimizer::qn_optimizer& opt, int n, energy_data& edat, float* group_energies,
            int nphycns, const memory_state_optimizer::energy_selection& esel,
            const memory_state_optimizer::optimize_selection& osel, int pairs_routine, memory_model::model& mdl,
            const float* schedule_scale, float scale, memory_libraries::libraries& libs, int& ierr);

// h (n x n, column-major, 64-bit indices) += (alpha u(i)) v(j).
void add_outer_product(float* h, float alpha, const float* u, const float* v, int n);

}  // namespace quasi_newton_routines
