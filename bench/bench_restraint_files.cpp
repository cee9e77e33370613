// Writing and reading a text restraint file of 100,000 restraints (Gaussian
// distances, multiple Gaussians, cosine dihedrals and binormal pairs, with
// values as restraint derivation makes them, on a model of 3,000 atoms),
// timed against "cat FILE > /dev/null" on the same file in the same run.
// Reading is the entry routine's road: the counting pass, the room, the
// reading pass. Each figure is the best of five.
//   bench_restraint_files [restraints]
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench_start.h"
#include "commands/restraints/read_restraints_module.h"
#include "commands/restraints/write_restraints_module.h"
#include "common/restr_common.h"
#include "memory/memory_model.h"
#include "memory/alloc_routines.h"
#include "routines/records/check_routines.h"
#include "routines/restraints/restraint_routines.h"

namespace {

using clock_type = std::chrono::steady_clock;

double best_of(int runs, const std::function<void()>& f) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    auto t0 = clock_type::now();
    f();
    best = std::min(best, std::chrono::duration<double>(clock_type::now() - t0).count());
  }
  return best;
}

// "cat path > /dev/null", without a shell.
void cat_file(const std::string& path) {
  pid_t a = fork();
  if (a == 0) {
    int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) dup2(devnull, 1);
    execlp("cat", "cat", path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int st = 0;
  waitpid(a, &st, 0);
}

void fill(memory_model::model& m, int natm, int nrsr) {
  m.cd.natm = natm;
  m.cd.natmall = natm;
  m.seq.nres = natm / 10;
  alloc_routines::amaxmodel(m);
  std::mt19937 rng(12345);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  std::uniform_int_distribution<int> atom(1, natm - 8);
  for (int i = 0; i < nrsr; ++i) {
    const int a = atom(rng);
    const int kind = i % 10;
    if (kind < 6) {
      const int at[2] = {a, a + 1 + (i % 7)};
      const float p[2] = {2.0f + 13.0f * u(rng), 0.1f + 0.9f * u(rng)};
      restraint_routines::addone(m.rsr, at, 2, p, 2, 3, 1, 1, 9);
    } else if (kind < 8) {
      const int at[2] = {a, a + 5};
      const float p[9] = {0.5f, 0.3f, 0.2f, 4.0f + u(rng), 6.0f + u(rng), 8.0f + u(rng), 0.3f, 0.4f, 0.5f};
      restraint_routines::addone(m.rsr, at, 2, p, 9, 4, 3, 1, 10);
    } else if (kind < 9) {
      const int at[4] = {a, a + 1, a + 2, a + 3};
      const float p[3] = {1.0f, 3.0f, 2.0f};
      restraint_routines::addone(m.rsr, at, 4, p, 3, 7, 1, 3, 3);
    } else {
      const int at[8] = {a, a + 1, a + 2, a + 3, a + 1, a + 2, a + 3, a + 4};
      const float p[12] = {0.6f, 0.4f, -1.2f + u(rng), 2.1f, -1.0f, 2.3f, 0.3f, 0.4f, 0.35f, 0.45f, 0.1f, -0.2f};
      restraint_routines::addone(m.rsr, at, 8, p, 12, 9, 2, 3, 25);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int nrsr = argc > 1 ? std::atoi(argv[1]) : 100000;
  if (!bench_start::start_up()) return 1;
  restr_common.nmthcns = 10;
  restr_common.nfeats = 12;
  restr_common.nphycns = 38;
  restr_common.maxresf = 2;

  memory_model::model* src = memory_model::new_model();
  fill(*src, 3000, nrsr);
  const std::string path = std::string(P_tmpdir) + "/bench_restraints_" + std::to_string(getpid()) + ".rsr";

  const double t_write = best_of(5, [&] {
    int e = 0;
    write_restraints_module::write_restraints(path, *src, "TEXT", e);
    if (e) std::exit(1);
  });
  FILE* f = std::fopen(path.c_str(), "rb");
  std::fseek(f, 0, SEEK_END);
  const long bytes = std::ftell(f);
  std::fclose(f);

  const double t_read = best_of(5, [&] {
    memory_model::model* m = memory_model::new_model();
    m->cd.natm = 3000;
    m->cd.natmall = 3000;
    m->seq.nres = 300;
    alloc_routines::amaxmodel(*m);
    auto& rsr = m->rsr;
    int e = 0;
    read_restraints_module::read_restraints(path, *m, 10, 12, 38, true, restr_common.maxresf, e);
    check_routines::chk_rsr_space(rsr, 0, 0, 0);
    rsr.ncsr = rsr.ntcsr = rsr.narrays = 0;
    read_restraints_module::read_restraints(path, *m, 10, 12, 38, false, restr_common.maxresf, e);
    if (e || rsr.ncsr != nrsr) std::exit(1);
    memory_model::free_model(m);
  });
  const double t_cat = best_of(5, [&] { cat_file(path); });

  std::printf("restraint file: %d restraints, %ld bytes\n", nrsr, bytes);
  std::printf("  write         %8.3f ms  (%6.1f x cat)\n", 1e3 * t_write, t_write / t_cat);
  std::printf("  read (2 pass) %8.3f ms  (%6.1f x cat)\n", 1e3 * t_read, t_read / t_cat);
  std::printf("  cat           %8.3f ms\n", 1e3 * t_cat);
  std::remove(path.c_str());
  memory_model::free_model(src);
  return 0;
}
