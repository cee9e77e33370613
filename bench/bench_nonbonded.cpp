// The dynamic soft-sphere term over the non-bonded pair list: objective
// function and gradient of a 303-residue chain (1o6z chain A, tests/data)
// and of a 2,901-residue entry (5o3u, 23,233 atoms, from the shared data
// beside the project or its worktrees' folder; skipped when absent), with the pair list kept, and the
// time of one rebuild of the list on the cell grid (and, for the smaller
// model, by residue windows). Heavy atoms typed by element with united-atom
// radii, RADII_FACTOR 0.82, the contact shell from the radii (3.08 A), all
// atoms selected, no exclusions.
//
//   bench_nonbonded [benchmark options]
//
// Besides the benchmark's report it prints, per model, the atoms, pairs,
// the fastest evaluation and rebuild, and the cost per atom.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <sys/stat.h>

#include "bench_start.h"
#include "nonbonded_fixture.h"
#include "routines/objective/nonb_pairs_routines.h"
#include "routines/restraints/restraint_routines.h"

namespace {

struct Run {
  kortest::RestrCommon rc{39, 2};
  kortest::Model m;
  kortest::EnergyData ed;
  kortest::Initialized init;
  memory_libraries::libraries* libs = memory_libraries::new_libraries();
  memory_state_optimizer::energy_selection esel;
  std::vector<float> scale = std::vector<float>(39, 1.0f), groups = std::vector<float>(39, 0.0f);
  int pairs = 0;
  bool ok = false;

  explicit Run(const std::string& file) {
    struct stat st;
    if (stat(file.c_str(), &st) != 0 || !kortest::load_pdb(m, file)) return;
    auto& mdl = *m.mdl;
    kortest::element_types(mdl, *libs);
    kortest::set_topology(mdl, {}, {}, {});
    mdl.rsr.residue_span_range[1] = 99999;
    auto& e = *ed.ed;
    e.dynamic_sphere = 1;
    e.radii_factor = 0.82f;
    e.contact_shell = -999.0f;
    e.update_dynamic = 0.39f;
    std::vector<int> all(static_cast<size_t>(m.natm()));
    for (int i = 0; i < m.natm(); ++i) all[static_cast<size_t>(i)] = i + 1;
    int ierr = 0;
    selection_routines::new_energy_selection(mdl, all.data(), m.natm(), esel, ierr);
    objective_function_routines::preppdf(mdl, esel, mdl.rsr, e, pairs, *libs, scale.data(), 39, ierr);
    ok = ierr == 0;
    if (ok) eval(true);  // builds the list
  }
  ~Run() {
    selection_routines::free_energy_selection(esel);
    memory_libraries::free_libraries(libs);
  }
  float eval(bool deriv) {
    int ierr = 0;
    auto& d = *m.mdl;
    return objective_function_routines::objfunc(deriv, false, groups.data(), 39, m.x(), m.y(), m.z(), esel,
                                                d.dvx.data(), d.dvy.data(), d.dvz.data(), d.rsr, nullptr, *ed.ed,
                                                pairs, d, scale.data(), *libs, ierr);
  }
  void rebuild(int code) {
    int ierr = 0;
    auto& d = *m.mdl;
    nonb_pairs_routines::pairs(code, m.x(), m.y(), m.z(), d.cd.natm, d.cd.iatmr1.data(), d.seq.nres,
                               esel.picatm.data(), d.rsr, ed.ed->contact_shell, esel.inds.data(), esel.nsel,
                               &restraint_routines::covalent_dist_pept, d, ierr);
  }
};

Run* small_run() {
  static Run* r = new Run(std::string(KOR_SOURCE_DIR) + "/tests/data/1o6z_A.pdb.gz");
  return r->ok ? r : nullptr;
}
// The shared data beside the project, or beside the folder of its worktrees.
std::string shared_file(const std::string& name) {
  struct stat st;
  for (const char* up : {"/..", "/../.."}) {
    std::string f = std::string(KOR_SOURCE_DIR) + up + "/shared/data/" + name;
    if (stat(f.c_str(), &st) == 0) return f;
  }
  return "";
}
Run* large_run() {
  static Run* r = new Run(shared_file("pdb-nr70/5o3u.pdb.gz"));
  return r->ok ? r : nullptr;
}
Run* run_of(int which) { return which == 0 ? small_run() : large_run(); }

void BM_ObjectiveAndGradient(benchmark::State& state) {
  Run* r = run_of(static_cast<int>(state.range(0)));
  if (!r) {
    state.SkipWithError("model absent");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(r->eval(true));
  state.counters["atoms"] = r->m.natm();
  state.counters["pairs"] = r->m.mdl->rsr.npairs;
}
BENCHMARK(BM_ObjectiveAndGradient)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_PairListRebuild(benchmark::State& state) {
  Run* r = run_of(static_cast<int>(state.range(0)));
  if (!r) {
    state.SkipWithError("model absent");
    return;
  }
  for (auto _ : state) r->rebuild(static_cast<int>(state.range(1)));
}
BENCHMARK(BM_PairListRebuild)->Args({0, 2})->Args({0, 1})->Args({1, 2})->Unit(benchmark::kMillisecond)->MinTime(1.0);

template <class F>
double fastest(int n, F f) {
  double best = 1e30;
  for (int i = 0; i < n; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (!bench_start::start_up({2})) return 1;  // the set-up's warnings
  for (int which = 0; which < 2; ++which) {
    Run* r = run_of(which);
    if (!r) {
      std::printf("model %d absent: skipped\n", which);
      continue;
    }
    int natm = r->m.natm();
    double eval_ms = fastest(which ? 20 : 100, [&] { benchmark::DoNotOptimize(r->eval(true)); });
    double grid_ms = fastest(which ? 10 : 50, [&] { r->rebuild(2); });
    double window_ms = which ? -1.0 : fastest(10, [&] { r->rebuild(1); });
    std::printf("%5d residues %6d atoms %7d pairs (shell %.2f A): objective+gradient %.3f ms (%.1f ns/atom), "
                "rebuild on the grid %.3f ms (%.1f ns/atom)",
                r->m.mdl->seq.nres, natm, r->m.mdl->rsr.npairs, r->ed.ed->contact_shell, eval_ms,
                1e6 * eval_ms / natm, grid_ms, 1e6 * grid_ms / natm);
    if (window_ms >= 0) std::printf(", by residue windows %.3f ms", window_ms);
    std::printf("\n");
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
