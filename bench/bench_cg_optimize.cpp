// 200 conjugate-gradient steps on a 307-residue chain (a lactate
// dehydrogenase, tests/data/1o6z_A.pdb.gz, 2,326 heavy atoms) perturbed by
// up to 1 A along each axis, under its restraint set: harmonic distance
// restraints at the native distances of every atom pair closer than 6 A and
// every C-alpha pair closer than 12 A. Reports the time of the run and the
// share of it spent in the objective function (the same number of
// evaluations with gradient, timed on their own at the final coordinates).
//   bench_cg_optimize [steps]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_chain.h"
#include "exported/ranlib_routines.h"
#include "memory/memory_cg_optimizer.h"
#include "memory/memory_energy_data.h"
#include "memory/memory_libraries.h"
#include "memory/memory_model.h"
#include "memory/memory_state_optimizer.h"
#include "routines/optimizers/cg_routines.h"
#include "routines/objective/objective_function_routines.h"
#include "memory/optimizer_actions.h"
#include "routines/records/selection_routines.h"
#include "routines/optimizers/state_routines.h"

namespace {

using bench_chain::seconds;

// Step-limit callback handed to the optimizer's actions. data points to the step target held in
// main, and the result turns to 1 once the step count has reached it: with a target of 200, step
// 199 gives 0 and step 200 gives 1.
int32_t stop_at(void* data, void* opt) {
  const int target = *static_cast<int*>(data);
  return static_cast<memory_cg_optimizer::cg_optimizer*>(opt)->step >= target ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int steps = argc > 1 ? std::atoi(argv[1]) : 200;
  if (!bench_chain::start_up()) return 1;
  int ierr = 0;

  memory_model::model* m = memory_model::new_model();
  std::vector<int> ca;
  if (!bench_chain::load_chain(*m, std::string(KOR_SOURCE_DIR) + "/tests/data/1o6z_A.pdb.gz", ca)) return 1;
  const int n = m->cd.natm;
  // The restraints take their distances from the present coordinates, so they must be added before
  // the atoms are shifted below. Added afterwards, they would hold at the start and leave next to
  // nothing to minimise.
  bench_chain::add_native_restraints(*m, ca);
  auto& rsr = m->rsr;

  memory_libraries::libraries* libs = memory_libraries::new_libraries();
  for (int a = 1; a <= n; ++a) {
    // A random number from 0 to 1 becomes a shift from -1 to 1 A, for example 0.75 gives 2 * 0.25
    // = 0.5 A. Each axis draws its own number.
    m->cd.x(a) += 2.0f * (ranlib_routines::ran3(libs->rand_state) - 0.5f);
    m->cd.y(a) += 2.0f * (ranlib_routines::ran3(libs->rand_state) - 0.5f);
    m->cd.z(a) += 2.0f * (ranlib_routines::ran3(libs->rand_state) - 0.5f);
  }

  energy_data* ed = bench_chain::new_energy_data();
  std::vector<int> all(static_cast<size_t>(n));
  // Atom indices count from 1, so slot 0 holds atom 1. Both selections below get this full list:
  // all atoms are scored and all may move.
  for (int i = 0; i < n; ++i) all[static_cast<size_t>(i)] = i + 1;
  memory_state_optimizer::energy_selection esel;
  memory_state_optimizer::optimize_selection osel;
  // The length 39 matches the number of physical restraint groups that start_up sets, and is
  // passed along with these arrays.
  std::vector<float> scale(39, 1.0f), groups(39, 0.0f);
  int pairs = 0;
  selection_routines::new_energy_selection(*m, all.data(), n, esel, ierr);
  state_routines::new_optimize_selection(*m, all.data(), n, osel, ierr);
  objective_function_routines::preppdf(*m, esel, rsr, *ed, pairs, *libs, scale.data(), 39, ierr);
  if (ierr) return 1;

  memory_cg_optimizer::cg_optimizer* opt = memory_cg_optimizer::new_cg_optimizer();
  // The action keeps only a pointer to target, so this variable has to stay alive until conmin
  // returns.
  int target = steps;
  kor_optimizer_action_new(opt, stop_at, nullptr, &target, 1, 0, 0);
  opt->frontend_ref = opt;
  int status = 0;
  float value = 0;
  const double t_run = seconds([&] {
    cg_routines::conmin(status, value, *ed, 1000000, groups.data(), 39, m->cd.x.data(), m->cd.y.data(),
                        m->cd.z.data(), n, n, esel, osel, m->dvx.data(), m->dvy.data(), m->dvz.data(), rsr, nullptr,
                        pairs, 0, 0.0f, *m, scale.data(), *opt, *libs, ierr);
  });
  // Taken from the finished run, so that the second timing repeats as many evaluations as the
  // optimizer made.
  const int evals = opt->nevals;
  std::vector<float> state(static_cast<size_t>(osel.nvar)), grad(state.size());
  // Packs the coordinates left by the run into the state vector that state_objfunc takes, outside
  // the timed part.
  state_routines::xyz_to_state(m->cd.x.data(), m->cd.y.data(), m->cd.z.data(), state.data(), osel, n, *m);
  const double t_obj = seconds([&] {
    for (int k = 0; k < evals; ++k)
      state_routines::state_objfunc(true, false, groups.data(), 39, m->cd.x.data(), m->cd.y.data(), m->cd.z.data(),
                                    esel, m->dvx.data(), m->dvy.data(), m->dvz.data(), rsr, nullptr, *ed, pairs, *m,
                                    scale.data(), n, osel, state.data(), grad.data(), *libs, ierr);
  });

  std::printf("conjugate gradients: %d residues, %d atoms, %d restraints, %d state variables\n", m->seq.nres, n,
              rsr.ncsr, osel.nvar);
  // The time per step divides by the steps really taken, which can be fewer than asked for if the
  // run ends early.
  std::printf("  %d steps, %d evaluations: %8.3f s (%.2f ms per step), objective %.4g -> %.4g\n", opt->step, evals,
              t_run, 1e3 * t_run / opt->step, opt->initial_energy, opt->current_energy);
  // With 1.5 s here, a run of 2 s and 400 evaluations, this prints 75% and 3.75 ms.
  std::printf("  objective function and gradient: %8.3f s (%.1f%% of the run, %.3f ms per evaluation)\n", t_obj,
              100.0 * t_obj / t_run, 1e3 * t_obj / evals);
  memory_cg_optimizer::free_cg_optimizer(opt);
  selection_routines::free_energy_selection(esel);
  state_routines::free_optimize_selection(osel);
  memory_energy_data::free_energy_data(ed);
  memory_libraries::free_libraries(libs);
  memory_model::free_model(m);
  return 0;
}
