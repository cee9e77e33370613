// The model SAXS profile of a 3,000-atom structure over 500 s points: the
// Debye sum over every pair of atoms (the first 3,000 atoms of 1o6z chain A
// and 2v6m chain B of tests/data, element form factors of
// tests/data/saxs/elements.lib in all-atom mode, s = 0 .. 0.499), with the
// lookup tables (the default) or with sinc computed; and, for comparison, the
// chi gradient of every atom (the SAXS term with derivatives).
//
//   bench_saxs_profile [--no-lookup] [--gradient] [--dump FILE] [--repeat N]
//
// --dump writes the coordinates, form-factor types, s values, form-factor
// table and the computed profile for bench/saxs_debye_numpy.py, which times
// the same Debye sum with numpy and checks it against ours. Prints the
// processor time of the fastest of N computations (default 1) and its wall
// time.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstring>
#include <string>
#include <vector>

#include "bench_start.h"
#include "api/entry_routines_gen.h"
#include "exported/kor_log.h"
#include "commands/saxs/ini_saxs_module.h"
#include "memory_fixtures.h"
#include "objfn_test_model.h"
#include "pdb_loader.h"
#include "routines/saxs/saxs_routines.h"

int main(int argc, char** argv) {
  bool lookup = true, gradient = false;
  int repeat = 1;
  std::string dump;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--no-lookup") lookup = false;
    else if (a == "--gradient") gradient = true;
    else if (a == "--dump" && i + 1 < argc) dump = argv[++i];
    else if (a == "--repeat" && i + 1 < argc) repeat = std::atoi(argv[++i]);
  }
  if (!bench_start::start_up()) return 1;
  kortest::Initialized init;
  memory_libraries::libraries* libs = memory_libraries::new_libraries();
  memory_model::model* m = memory_model::new_model();
  int ierr = 0;
  residue_type_routines::read_restyp_lib(std::string(KOR_SOURCE_DIR) + "/korlib/restyp.lib", *libs, ierr);
  const std::string data = KOR_TEST_DATA;
  if (ierr != 0 || !kortest::load_pdb(*m, *libs, {data + "/1o6z_A.pdb.gz", data + "/2v6m_B.pdb.gz"}) ||
      m->cd.natm < 3000) {
    std::fprintf(stderr, "cannot read the structures\n");
    return 1;
  }
  const int natoms = 3000;
  std::vector<int> atoms(natoms);
  for (int i = 0; i < natoms; ++i) atoms[static_cast<size_t>(i)] = i + 1;
  auto* sd = memory_saxsdata::new_saxsdata();
  kor_log_set(0, 0);  // the set-up's log block
  kor_log_set(2, 0);
  const std::string ff = data + "/saxs/elements.lib";
  ini_saxs_module::ini_saxs(*sd, *m, atoms.data(), natoms, 0.0, 0.499, 500, 500, 15, "allh", ff, "unity", 0.0, 0.0,
                            0.499, "reciprocal", double(0.334f), lookup, 5000, double(0.1f), 300, 1.0, false, false,
                            false, false, false, ierr);
  if (ierr != 0) return 1;
  saxs_routines::double_xyz c;
  c.set(m->cd.x.data(), m->cd.y.data(), m->cd.z.data(), m->cd.natm);

  auto cpu = []() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + 1e-9 * ts.tv_nsec;
  };
  double best = 1e30, wall = 0.0;
  for (int r = 0; r < std::max(repeat, 1); ++r) {
    auto t0 = std::chrono::steady_clock::now();
    double c0 = cpu();
    saxs_routines::saxs_computeis(*sd, c.x.data(), c.y.data(), c.z.data(), m->cd.natm, sd->nsaxsatm,
                                  sd->isaxsatm.data(), ierr);
    double used = cpu() - c0;
    if (used < best) {
      best = used;
      wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
  }
  std::printf("profile: %d atoms, %d s points, lookup %s: %.3f s processor time (%.3f s wall)\n", natoms, sd->ns,
              lookup ? "on" : "off", best, wall);

  if (!dump.empty()) {
    FILE* f = std::fopen(dump.c_str(), "w");
    if (!f) return 1;
    std::fprintf(f, "%d %d %d\n", natoms, sd->ns, sd->formfactor.ub(1));
    for (int i = 1; i <= natoms; ++i)
      std::fprintf(f, "%.17g %.17g %.17g %d\n", c.x[static_cast<size_t>(i - 1)], c.y[static_cast<size_t>(i - 1)],
                   c.z[static_cast<size_t>(i - 1)], sd->atmindx(i));
    for (int k = 1; k <= sd->ns; ++k) {
      std::fprintf(f, "%.17g %.17g", sd->s(k), sd->intensity(k));
      for (int t = 1; t <= sd->formfactor.ub(1); ++t) std::fprintf(f, " %.17g", sd->formfactor(t, k));
      std::fprintf(f, "\n");
    }
    std::fclose(f);
  }
  if (gradient) {
    // The measured profile: the model's own, scaled; the gradient of chi.
    memory_array::alloc1real8(sd->int_exp, 1, sd->maxs, false, "bench", "int_exp");
    memory_array::alloc1real8(sd->sigma_exp, 1, sd->maxs, false, "bench", "sigma_exp");
    for (int i = 1; i <= sd->ns; ++i) {
      sd->int_exp(i) = 2.0 * sd->intensity(i) * (1.0 + 0.01 * std::sin(40.0 * sd->s(i)));
      sd->sigma_exp(i) = 0.05 * sd->int_exp(i);
      sd->w_s(i) /= sd->sigma_exp(i);
    }
    kortest::EnergyData ed;
    kor_saxsdata_pt_new_f(ed.ed, 0, sd);
    auto& mdl = *m;
    double c0 = cpu();
    float v = saxs_routines::saxs_score(*ed.ed, true, mdl, c.x.data(), c.y.data(), c.z.data(), mdl.dvx.data(),
                                        mdl.dvy.data(), mdl.dvz.data(), 1.0, mdl.cd.natm, natoms, atoms.data(), ierr);
    std::printf("SAXS term with its gradient: %.3f s processor time (value %g)\n", cpu() - c0, v);
    kor_saxsdata_pt_del_f(ed.ed, 0);
  }

  memory_saxsdata::free_saxsdata(sd);
  memory_model::free_model(m);
  memory_libraries::free_libraries(libs);
  return 0;
}
