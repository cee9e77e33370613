// The objective function and its gradient of a 303-residue chain (lactate
// dehydrogenase 1o6z chain A, 2326 atoms) with about 50,000 static restraints
// derived from its own geometry: bonds, angles and dihedrals of the covalent
// structure, phi/psi binormals, chi1 splines and three-mode Gaussian
// distances, with two bounds for every tenth distance.
//
//   bench_objective_function [benchmark options]
//
// Besides the benchmark's own report it prints the set's size and the
// number of heap allocations made during one evaluation (expected: 0).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "alloc/malloc_new.h"
#include "bench_start.h"
#include "objfn_test_model.h"
#include "memory/memory_libraries.h"
#include "memory/memory_state_optimizer.h"
#include "routines/objective/objective_function_routines.h"
#include "routines/records/selection_routines.h"

namespace {
std::atomic<long> g_allocations{0};
}  // namespace

// Every allocation through operator new is counted.
bool admit(std::size_t) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return true;
}

namespace {

struct Setup {
  kortest::RestrCommon rc{39, 2};
  kortest::Model m;
  kortest::EnergyData ed;
  kortest::Initialized init;
  memory_libraries::libraries* libs = memory_libraries::new_libraries();
  memory_state_optimizer::energy_selection esel;
  std::vector<float> scale = std::vector<float>(39, 1.0f);
  std::vector<float> groups = std::vector<float>(39, 0.0f);
  int pairs = 0;
  kortest::SelfRestraints set;

  Setup() {
    if (!bench_start::start_up()) std::exit(1);
    if (!kortest::load_pdb(m, std::string(KOR_SOURCE_DIR) + "/tests/data/1o6z_A.pdb.gz")) {
      std::fprintf(stderr, "cannot read the test chain\n");
      std::exit(1);
    }
    set = kortest::derive_self_restraints(m, 50000);
    std::vector<int> all(static_cast<size_t>(m.natm()));
    for (int i = 0; i < m.natm(); ++i) all[static_cast<size_t>(i)] = i + 1;
    int ierr = 0;
    selection_routines::new_energy_selection(*m.mdl, all.data(), m.natm(), esel, ierr);
    objective_function_routines::preppdf(*m.mdl, esel, m.mdl->rsr, *ed.ed, pairs, *libs, scale.data(), 39, ierr);
    if (ierr != 0) std::exit(1);
    // Off the native geometry, so that every restraint has a gradient.
    auto& cd = m.mdl->cd;
    for (int a = 1; a <= cd.natm; ++a) {
      cd.x(a) += 0.1f * std::sin(1.7f * static_cast<float>(a));
      cd.y(a) += 0.1f * std::cos(0.9f * static_cast<float>(a));
      cd.z(a) += 0.1f * std::sin(0.3f * static_cast<float>(a) + 1.0f);
    }
  }
  float eval(bool deriv) {
    int ierr = 0;
    auto& d = *m.mdl;
    return objective_function_routines::objfunc(deriv, false, groups.data(), 39, m.x(), m.y(), m.z(), esel,
                                                d.dvx.data(), d.dvy.data(), d.dvz.data(), d.rsr, nullptr, *ed.ed,
                                                pairs, d, scale.data(), *libs, ierr);
  }
};

Setup& setup() {
  static Setup* s = new Setup();
  return *s;
}

void BM_ObjectiveAndGradient(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) benchmark::DoNotOptimize(s.eval(true));
  state.counters["restraints"] = s.m.mdl->rsr.ncsr;
}
BENCHMARK(BM_ObjectiveAndGradient)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ObjectiveOnly(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) benchmark::DoNotOptimize(s.eval(false));
}
BENCHMARK(BM_ObjectiveOnly)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  Setup& s = setup();
  s.eval(true);  // the scratch storage grows once
  long before = g_allocations.load();
  float e = s.eval(true);
  long during = g_allocations.load() - before;
  // The fastest of 200 evaluations, timed directly.
  double best = 1e30;
  for (int i = 0; i < 200; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(s.eval(true));
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    best = std::min(best, ms);
  }
  std::printf("model: %d residues, %d atoms; %d static restraints; objective %.6g\n", s.m.mdl->seq.nres,
              s.m.natm(), s.m.mdl->rsr.ncsr, e);
  std::printf("heap allocations during one evaluation with gradient: %ld\n", during);
  std::printf("fastest evaluation with gradient: %.3f ms\n", best);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return during == 0 ? 0 : 1;
}
