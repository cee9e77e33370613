// The energy report and the PSZ assessment of a 303-residue chain (lactate
// dehydrogenase 1o6z chain A, 2,326 atoms) with about 50,000 restraints
// derived from its own geometry (tests/objfn_test_model.h), its atoms moved
// off that geometry so that many restraints are violated:
//   energy SHORT   the evaluation with its settings block and the summary of
//                  the 39 restraint groups
//   energy ALL     the same with both listings of the violated restraints,
//                  the gradient B-factors and the energy profile file
//   PSZ            the assessment of the chain with the installation's
//                  potentials (reading them included)
// and, timed once, the energy report (SHORT, with the distribution of short
// non-bonded contacts) of a large model: 27 copies of the chain with its
// waters on a lattice 90 A apart (8,181 amino-acid residues, 67,419 atoms),
// each with the chain's restraints.
// The run log goes to a handler that drops it, so that its formatting counts.
//
//   bench_reports [benchmark options]
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "bench_start.h"
#include "commands/assessment/energy_module.h"
#include "energy_fixtures.h"
#include "exported/kor_log.h"
#include "routines/assessment/assess_routines.h"
#include "memory/alloc_routines.h"

namespace {

// The message catalogue, before anything that may write a message.
struct Catalogue {
  Catalogue() {
    if (!bench_start::start_up()) std::exit(1);
  }
};

struct Setup {
  Catalogue catalogue;
  kortest::Feats feats;
  kortest::LoadedModel lm{{std::string(KOR_SOURCE_DIR) + "/tests/data/1o6z_A.pdb.gz"}};
  kortest::EnergyData ed;
  kortest::GroupArrays g{feats.n(), 3.0f};
  std::vector<int> atoms;
  std::vector<float> terms;
  std::string profile;
  int pairs = 0;

  Setup() {
    kortest::derive_self_restraints(lm.m, 50000);
    auto& cd = lm.mdl().cd;
    for (int a = 1; a <= cd.natm; ++a) {
      cd.x(a) += 0.3f * std::sin(1.7f * static_cast<float>(a));
      cd.y(a) += 0.3f * std::cos(0.9f * static_cast<float>(a));
      cd.z(a) += 0.3f * std::sin(0.3f * static_cast<float>(a) + 1.0f);
    }
    lm.mdl().seq_id = 40.0f;
    atoms = lm.all_atoms();
    terms.assign(static_cast<size_t>(feats.n()), 0.0f);
    const char* base = std::getenv("TMPDIR");
    profile = std::string(base && *base ? base : "/tmp") + "/bench_reports_profile.txt";
    kor_log_function_set([](void*, const char*) {}, nullptr, nullptr);
  }
  ~Setup() { std::remove(profile.c_str()); }
  float energy(const char* output) {
    float value = 0.0f;
    int ierr = 0;
    auto& m = lm.mdl();
    energy_module::energy(terms.data(), feats.n(), m, atoms.data(), static_cast<int>(atoms.size()), m.rsr, *ed.ed,
                          pairs, feats.names(), value, g.cut.data(), g.cut2.data(), output, false, false, profile, 5,
                          m.seq.maxres, g.scale.data(), lm.libs(), restr_common.maxresf, ierr);
    if (ierr != 0) std::fprintf(stderr, "energy failed\n"), std::exit(1);
    return value;
  }
  float psz() {
    assess_routines::psz_result r{};
    const std::string pair = std::string(KOR_SOURCE_DIR) + "/korlib/pair.lib";
    const std::string surf = std::string(KOR_SOURCE_DIR) + "/korlib/surf.lib";
    if (assess_routines::PSZ_Assess(lm.mdl(), lm.libs(), surf.c_str(), pair.c_str(), "_", -1.0, &r) != 0)
      std::fprintf(stderr, "PSZ failed\n"), std::exit(1);
    return r.score;
  }
};

Setup& setup() {
  static Setup* s = new Setup();
  return *s;
}

double process_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The copies of the chain, shifted, with the chain's restraints.
struct Large {
  static constexpr int kCopies = 27;
  kortest::LoadedModel lm{std::vector<std::string>(kCopies, std::string(KOR_SOURCE_DIR) + "/tests/data/1o6z_A.pdb.gz")};
  kortest::EnergyData ed;
  std::vector<int> atoms;
  int pairs = 0;

  explicit Large(Setup& s) {
    const auto& one = s.lm.mdl();
    auto& m = lm.mdl();
    auto& cd = m.cd;
    const int n = one.cd.natm;
    for (int c = 0; c < kCopies; ++c)
      for (int a = 1; a <= n; ++a) {
        const int b = c * n + a;
        cd.x(b) = one.cd.x(a) + 90.0f * static_cast<float>(c % 3);
        cd.y(b) = one.cd.y(a) + 90.0f * static_cast<float>(c / 3 % 3);
        cd.z(b) = one.cd.z(a) + 90.0f * static_cast<float>(c / 9);
      }
    const auto& r1 = one.rsr;
    auto& r = m.rsr;
    r.maxcsr = kCopies * r1.ncsr + 1;
    r.maxtcsr = kCopies * r1.ntcsr + 1;
    r.maxatmcsr = kCopies * r1.natmcsr + 1;
    r.maxprmcsr = kCopies * r1.nprmcsr + 1;
    alloc_routines::amaxrestraints(r);
    for (int c = 0; c < kCopies; ++c) {
      for (int k = 1; k <= r1.ncsr; ++k) {
        const int q = c * r1.ncsr + k;
        r.ispec(q) = c * r1.ntcsr + r1.ispec(k);
        r.iatm(q) = c * r1.natmcsr + r1.iatm(k);
        r.ipcsr(q) = c * r1.nprmcsr + r1.ipcsr(k);
        r.indcsr(q) = q;
      }
      for (int w = 1; w <= r1.ntcsr; ++w) r.itcsr(c * r1.ntcsr + w) = r1.itcsr(w);
      for (int e = 1; e <= r1.natmcsr; ++e) r.indatm(c * r1.natmcsr + e) = c * n + r1.indatm(e);
      for (int e = 1; e <= r1.nprmcsr; ++e) r.pcsr(c * r1.nprmcsr + e) = r1.pcsr(e);
    }
    r.ncsr = r.nselcsr = kCopies * r1.ncsr;
    r.ntcsr = kCopies * r1.ntcsr;
    r.natmcsr = kCopies * r1.natmcsr;
    r.nprmcsr = kCopies * r1.nprmcsr;
    m.seq_id = 40.0f;
    ed.ed->dynamic_pairs = 1;  // the distribution of short contacts
    atoms = lm.all_atoms();
  }
  // Wall-clock and processor seconds of one report (on a loaded machine the
  // processor time is the measure).
  std::pair<double, double> seconds(Setup& s) {
    float value = 0.0f;
    int ierr = 0;
    auto& m = lm.mdl();
    const double c0 = process_seconds();
    const auto t0 = std::chrono::steady_clock::now();
    energy_module::energy(s.terms.data(), s.feats.n(), m, atoms.data(), static_cast<int>(atoms.size()), m.rsr, *ed.ed,
                          pairs, s.feats.names(), value, s.g.cut.data(), s.g.cut2.data(), "SHORT", false, false,
                          s.profile, 5, m.seq.maxres, s.g.scale.data(), lm.libs(), restr_common.maxresf, ierr);
    if (ierr != 0) std::fprintf(stderr, "energy failed\n"), std::exit(1);
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), process_seconds() - c0};
  }
};

void BM_EnergyShort(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) benchmark::DoNotOptimize(s.energy("SHORT"));
  state.counters["restraints"] = s.lm.mdl().rsr.ncsr;
}
BENCHMARK(BM_EnergyShort)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_EnergyAll(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) benchmark::DoNotOptimize(s.energy("ALL"));
}
BENCHMARK(BM_EnergyAll)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_AssessPSZ(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) benchmark::DoNotOptimize(s.psz());
}
BENCHMARK(BM_AssessPSZ)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  Setup& s = setup();
  std::printf("model: %d residues, %d atoms, %d restraints; objective %.6g; PSZ score %.4f\n", s.lm.mdl().seq.nres,
              s.lm.mdl().cd.natm, s.lm.mdl().rsr.ncsr, s.energy("SHORT"), s.psz());
  {
    Large large(s);
    const auto& m = large.lm.mdl();
    const auto [wall, cpu] = large.seconds(s);
    std::printf("energy report SHORT of %d residues with the waters, %d atoms, %d restraints: %.2f s (processor "
                "%.2f s)\n",
                m.seq.nres, m.cd.natm, m.rsr.ncsr, wall, cpu);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
