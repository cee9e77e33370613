// Molecular dynamics on the 307-residue test chain of bench_chain.h (2,326
// heavy atoms) under its restraint set: velocities drawn at 300 K, steps of
// 4 fs with a largest atomic shift of 0.39 A per step, velocities rescaled
// every 10 steps, through the command that the entry routine calls. Reports
// the time per step and the share of the objective function (the same
// number of evaluations with gradient, timed on their own).
//   bench_md [steps]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_chain.h"
#include "commands/optimizers/optimize_module.h"
#include "memory/memory_libraries.h"
#include "memory/memory_md_optimizer.h"
#include "memory/memory_state_optimizer.h"
#include "routines/objective/objective_function_routines.h"
#include "routines/records/selection_routines.h"

int main(int argc, char** argv) {
  const int steps = argc > 1 ? std::atoi(argv[1]) : 1000;
  if (!bench_chain::start_up()) return 1;
  memory_model::model* m = memory_model::new_model();
  std::vector<int> ca;
  if (!bench_chain::load_chain(*m, std::string(KOR_SOURCE_DIR) + "/tests/data/1o6z_A.pdb.gz", ca)) return 1;
  const int n = m->cd.natm;
  bench_chain::add_native_restraints(*m, ca);
  memory_libraries::libraries* libs = memory_libraries::new_libraries();
  energy_data* ed = bench_chain::new_energy_data();
  std::vector<int> all(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) all[static_cast<size_t>(i)] = i + 1;
  std::vector<float> scale(39, 1.0f), groups(39, 0.0f);
  const int span[2] = {0, 99999};
  int pairs = 0, ierr = 0;

  memory_md_optimizer::md_optimizer* opt = memory_md_optimizer::new_md_optimizer();
  const double t_run = bench_chain::seconds([&] {
    optimize_module::md_optimize(10, "FINAL", true, *m, libs->rand_state, 300.0f, 4.0f, *ed, 0.39f, steps,
                                 groups.data(), 39, all.data(), n, pairs, "NO_REPORT", 0, span, {}, *libs,
                                 scale.data(), *opt, ierr);
  });
  if (ierr) return 1;
  const int evals = opt->nevals;

  memory_state_optimizer::energy_selection esel;
  selection_routines::new_energy_selection(*m, all.data(), n, esel, ierr);
  objective_function_routines::preppdf(*m, esel, m->rsr, *ed, pairs, *libs, scale.data(), 39, ierr);
  const double t_obj = bench_chain::seconds([&] {
    for (int k = 0; k < evals; ++k)
      objective_function_routines::objfunc(true, false, groups.data(), 39, m->cd.x.data(), m->cd.y.data(),
                                           m->cd.z.data(), esel, m->dvx.data(), m->dvy.data(), m->dvz.data(), m->rsr,
                                           nullptr, *ed, pairs, *m, scale.data(), *libs, ierr);
  });

  std::printf("molecular dynamics: %d residues, %d atoms, %d restraints, 300 K, 4 fs steps\n", m->seq.nres, n,
              m->rsr.ncsr);
  std::printf("  %d steps, %d evaluations: %8.3f s (%.2f ms per step)\n", opt->step, evals, t_run,
              1e3 * t_run / opt->step);
  std::printf("  energy %.4g -> %.4g (mean %.4g, sd %.4g), kinetic temperature %.1f K\n", opt->initial_energy,
              opt->current_energy, opt->energy_average, opt->energy_stdev, opt->kinetic_temperature);
  std::printf("  objective function and gradient: %8.3f s (%.1f%% of the run, %.3f ms per evaluation)\n", t_obj,
              100.0 * t_obj / t_run, 1e3 * t_obj / evals);
  selection_routines::free_energy_selection(esel);
  memory_md_optimizer::free_md_optimizer(opt);
  memory_energy_data::free_energy_data(ed);
  memory_libraries::free_libraries(libs);
  memory_model::free_model(m);
  return 0;
}
