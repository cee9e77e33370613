// The conjugate-gradient minimizer over the state vector (Beale restarts in
// Shanno's memoryless quasi-Newton form, a cubic line search under the
// sufficient-decrease and curvature conditions, convergence by the largest
// atomic shift of an accepted step), and two helpers that other optimizers
// share: the convergence test and the trace line.
#pragma once

#include <cstdint>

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
namespace memory_cg_optimizer {
struct cg_optimizer;
}

namespace cg_routines {

// Minimizes the objective function over the state vector of osel (nvar
// variables) from the model's coordinates x, y, z (natm real atoms, natmall
// with the pseudo atoms).
// - exit_status: 0 converged (gradient test at a (re)start, or an accepted
//   step that moved no atom further than min_atom_shift and stalled, see
//   stalled), 1 more than max_iterations evaluations with gradient, 2 a line
//   search from the steepest descent that found no lower point, 3 a new
//   direction that is not downhill. Any other failed line search restarts
//   along the steepest descent (messages 610 and 611 for the first two
//   failures from steepest descent).
// - value: the objective value at the point kept; the model is left at the
//   better of the last point and the last line-search start (a point this run
//   visited; the starting coordinates when no line search began).
// - The optimizer's step (line searches begun), nevals, initial_energy,
//   current_energy, run_value (mean shift), final_shift (largest shift) and
//   grad_sq are written; edat.counters[0], [1] copy step and nevals.
// - The actions run at every iteration start (step 0 first) and once with
//   the final flag; a nonzero result is the error flag and ends the run at
//   once, as does a failed evaluation (a value or gradient that is not
//   finite among them), which leaves the model at the start of the current
//   line search; a gradient whose square sum overflows is message 35.
// - trace_interval > 0 writes trace lines to the model's trace file.
void conmin(int& exit_status, float& value, energy_data& edat, int max_iterations, float* group_energies, int nphycns,
            float* x, float* y, float* z, int natm, int natmall,
            const memory_state_optimizer::energy_selection& esel,
            const memory_state_optimizer::optimize_selection& osel, float* dvx, float* dvy, float* dvz,
            memory_restraints::restraints& rsr, memory_group_restraints::group_restraints* gprsr, int pairs_routine,
            int trace_interval, float min_atom_shift, memory_model::model& mdl, const float* schedule_scale,
            memory_cg_optimizer::cg_optimizer& opt, memory_libraries::libraries& libs, int& ierr);

// True when a <= b (false when either is NaN): the largest atomic shift of a
// step against the run's MIN_ATOM_SHIFT.
bool convergence(float a, float b);

// The second half of the convergence of an accepted step from objective f0
// to f with state gradient g (n entries): the step lowered the objective by
// at most 1e-5 max(1, |f|), or the largest gradient component times the
// shift limit is no more than that.
bool stalled(float f0, float f, const float* g, int n, float min_atom_shift);

// One trace line "(2i7,f16.5,2f8.4,g16.5,f16.5,f9.2,f16.5)" of step, second,
// value1, mean_shift, max_shift, value2 .. value5, trailing blanks removed,
// to the model's trace file: only with interval > 0 and an open trace file,
// at steps that are multiples of interval (final 0) or, at the final call,
// at a step that is not.
void wrdeb(memory_model::model& mdl, int final, int step, int second, float value1, float value2, float value3,
           float value4, float value5, float mean_shift, float max_shift, int interval);

// The private kernels, exposed for the tests.
// sum over i of (a(i) - b(i)) c(i).
float sprod3(const float* a, const float* b, const float* c, int n);
// t = gamma (a(i) - b(i)) + c1 u(i) + c2 v(i); q += t (a(i) - b(i)); b(i) := t.
float vadd4(float gamma, const float* a, float* b, const float* u, const float* v, float c1, float c2, int n);
// x clamped to [-1e9, 1e9]; NaN gives 1e9.
float alffun(float x);

}  // namespace cg_routines
