// The start-up read of the installation's libraries, as every model run and
// many front-end commands pay it: kor_libraries_read_libs of korlib/restyp.lib
// (and through libs.lib every per-environment table) into one libraries
// object, called again and again. One call first to warm the file cache, then
// the mean and the best of the timed calls, wall clock. The installation is
// the source tree unless KORINSTALL3v0 names another.
//
//   bench_read_libs [CALLS]     (20 by default)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "korvanel.h"

int main(int argc, char** argv) {
  const int calls = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  const char* installed = std::getenv("KORINSTALL3v0");
  const std::string root = installed && *installed ? installed : KOR_SOURCE_DIR;
  const std::string restyp = root + "/korlib/restyp.lib";
  kor_install_dir_set(root.c_str());
  int ierr = 0;
  kor_start(&ierr);
  if (ierr != 0) return 1;
  for (int level = 0; level < 5; ++level) kor_log_set(level, 0);
  void* libs = kor_libraries_new(nullptr);
  kor_libraries_read_libs(libs, restyp.c_str(), &ierr);
  if (ierr != 0) {
    std::fprintf(stderr, "bench_read_libs: the libraries cannot be read\n");
    return 1;
  }
  using clock_type = std::chrono::steady_clock;
  double total = 0.0, best = 1e30;
  for (int k = 0; k < calls; ++k) {
    const auto t0 = clock_type::now();
    kor_libraries_read_libs(libs, restyp.c_str(), &ierr);
    const double ms = std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
    if (ierr != 0) return 1;
    total += ms;
    best = std::min(best, ms);
  }
  std::printf("kor_libraries_read_libs: %d calls, mean %.3f ms, best %.3f ms\n", calls, total / calls, best);
  kor_libraries_free(libs);
  return 0;
}
