// Coordinate transfer and building of a 300-residue model from two
// templates: the transfer (averaging the aligned atoms of both templates)
// and the build from internal coordinates of what the templates lack (the
// side chains beyond CB, which the second template does not have and the
// first lacks in every third residue), then the two together.
//
//   bench_transfer_build [benchmark options]
//
// The templates are made in process: the model's own topology built from
// internal coordinates, then moved a little at random.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_start.h"
#include "commands/building/build_model_module.h"
#include "commands/building/transfer_xyz_module.h"
#include "main/top_kor_routines.h"
#include "memory/memory_group_restraints.h"
#include "topology_fixtures.h"

namespace {

const std::string kSequence = [] {
  const std::string unit = "MKTAYIAKQRQISFVKSHFSRQLEERLGLIEVQAPILSRVGDGTQDNLSGAEKAVQVKVKALPDAQFEVVHSLAKWKRQTLGQHDFSAGEGLYTHMKALRPDEDRLSPLHSVYVDQWDWERVMGDGERQFSTLKSTVEAIWAGIKATEAAVSEEFGLAPFLPDQIHFVHSQELLSRYPDLDAKGRERAIAKDLGAVFLVGIGGKLSDGHRHDVRAPDYDDWSTPSELGHAGLNGDILVWNPVLEDAFELSSMGIRVDADTLKHQLALTGDEDRLELEWHQALLRGEMPQTIGGGIGQSRLTMLLLQLPHIGQVQAGVWPAACRGQPDW";
  return unit.substr(0, 300);
}();

// The run log and the message catalogue, as start-up sets them up (before
// anything that may write a message).
struct Catalogue {
  Catalogue() {
    if (!bench_start::start_up({0, 3})) std::exit(1);
  }
};

struct Setup {
  Catalogue catalogue;
  kortest::TopologyModel t{true};
  memory_group_restraints::group_restraints* grp = memory_group_restraints::new_group_restraints();
  memory_alignment::alignment* aln = memory_alignment::new_alignment();
  std::vector<float> wiped_x;  // the model before the transfer: nothing defined

  Setup() {
    int ierr = 0;
    top_kor_routines::act_read_parameters(t.libs.prm, *grp, kortest::korlib("parameters.lib"), true, false, t.libs,
                                          ierr);
    if (ierr != 0 || t.ierr != 0 || t.chain(kSequence) != 0) {
      std::fprintf(stderr, "set-up failed\n");
      std::exit(1);
    }
    memory_model::model& m = *t.mdl;
    build(true);
    // Two templates with the model's atoms, aligned residue by residue.
    const std::vector<int32_t> types = kortest::types_of(kSequence, t.libs);
    kortest::fill_alignment(*aln, {types, types, types});
    for (int j = 1; j <= 2; ++j) {
      std::vector<std::vector<std::string>> atoms(static_cast<size_t>(m.seq.nres));
      for (int a = 1; a <= m.cd.natm; ++a) {
        const std::string name(kor::trim_right(m.cd.atmnam(a)));
        const int r = m.cd.iresatm(a);
        const bool main = name == "N" || name == "CA" || name == "C" || name == "O" || name == "CB";
        if (main || (j == 1 && r % 3 != 0)) atoms[static_cast<size_t>(r - 1)].push_back(name);
      }
      kortest::fill_structure(*aln, j, atoms);
      auto& cd = aln->struc(j).cd;
      for (int a = 1, r = 1; a <= cd.natm; ++a) {
        while (r < m.seq.nres && a >= cd.iatmr1(r + 1)) ++r;
        const int ma = atom_residue_routines::indxatm(kor::trim_right(cd.atmnam(a)), r, m.cd.atmnam, m.cd.iatmr1,
                                                      m.seq.nres, m.cd.natm);
        const float shift = 0.3f * static_cast<float>(j) * static_cast<float>((a * 7919) % 11 - 5) / 5.0f;
        cd.x(a) = m.cd.x(ma) + shift;
        cd.y(a) = m.cd.y(ma) - shift;
        cd.z(a) = m.cd.z(ma) + 0.5f * shift;
        cd.biso(a) = 20.0f;
        cd.occ(a) = 1.0f;
      }
    }
    wiped_x.assign(static_cast<size_t>(m.cd.natm), -999.0f);
  }
  ~Setup() {
    memory_alignment::free_alignment(aln);
    memory_group_restraints::free_group_restraints(grp);
  }
  void transfer() {
    int ierr = 0;
    transfer_xyz_module::transfer_coordinates(0.0f, "", *aln, *t.mdl, ierr);
    if (ierr != 0) std::exit(1);
  }
  void build(bool init) {
    int ierr = 0;
    const auto& p = t.libs.prm;
    build_model_module::build_model(init, t.libs.rand_state, *t.mdl, p.bnd, p.nbnd, p.abnd, p.ang, p.nang, p.aang,
                                    t.libs, ierr);
    if (ierr != 0) std::exit(1);
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

void BM_Transfer(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) s.transfer();
  state.counters["atoms"] = s.t.mdl->cd.natm;
}
BENCHMARK(BM_Transfer)->Unit(benchmark::kMillisecond);

void BM_BuildMissing(benchmark::State& state) {
  Setup& s = setup();
  s.transfer();
  std::vector<float> after(s.t.mdl->cd.x.data(), s.t.mdl->cd.x.data() + s.t.mdl->cd.natm);
  for (auto _ : state) {
    state.PauseTiming();
    std::copy(after.begin(), after.end(), s.t.mdl->cd.x.data());
    state.ResumeTiming();
    s.build(false);
  }
}
BENCHMARK(BM_BuildMissing)->Unit(benchmark::kMillisecond);

void BM_TransferAndBuild(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) {
    s.transfer();
    s.build(false);
  }
}
BENCHMARK(BM_TransferAndBuild)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
