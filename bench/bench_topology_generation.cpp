// Topology generation of a 1,000-residue chain (the twenty residue types
// in turn) from the installation's topology library, whole and reduced to
// its heavy atoms, with the default terminal patches; reports the time per
// residue.
//
//   bench_topology_generation [--runs=N] [--residues=N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_start.h"
#include "topology_fixtures.h"

namespace {

// Uses the steady clock, so changes to the system time cannot distort a measurement.
double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 10, residues = 1000;
  for (int i = 1; i < argc; ++i) {
    // Clamping to 1 keeps times from being empty, which the median and the division by residues
    // rely on; --runs=0 gives one run.
    if (std::strncmp(argv[i], "--runs=", 7) == 0) runs = std::max(1, std::atoi(argv[i] + 7));
    if (std::strncmp(argv[i], "--residues=", 11) == 0) residues = std::max(1, std::atoi(argv[i] + 11));
  }
  if (!bench_start::start_up({1})) return 1;  // no notes
  const std::string twenty = "ACDEFGHIKLMNPQRSTVWY";
  std::string codes;
  // The types repeat in order, so 45 residues are the twenty twice and then ACDEF.
  for (int k = 0; k < residues; ++k) codes += twenty[static_cast<size_t>(k) % twenty.size()];
  for (bool heavy : {true, false}) {
    std::vector<double> times;
    int natm = 0, nbnd = 0, ndih = 0;
    for (int r = 0; r < runs; ++r) {
      // Each run builds a new model, so generation never starts from an earlier chain. Loading the
      // libraries and converting the codes happen before the clock starts.
      kortest::TopologyModel t(heavy);
      if (t.ierr != 0) {
        std::fprintf(stderr, "libraries not loaded\n%s", t.installed.log.c_str());
        return 1;
      }
      const std::vector<int32_t> types = kortest::types_of(codes, t.libs);
      const auto t0 = std::chrono::steady_clock::now();
      if (t.chain(types) != 0) {
        std::fprintf(stderr, "generation failed\n");
        return 1;
      }
      times.push_back(seconds_since(t0));
      natm = t.mdl->cd.natm, nbnd = t.mdl->mtop.nbnd, ndih = t.mdl->mtop.ndih;
    }
    std::sort(times.begin(), times.end());
    // Sorting puts the fastest run first and the median in the middle. For an even count this is
    // the upper of the two middle values: with 10 runs, the sixth fastest.
    const double median = times[times.size() / 2];
    // The median is in seconds: 0.02 for 1,000 residues prints as 20.00 ms and 20.00 us per
    // residue.
    std::printf("%-10s %5d residues %6d atoms %6d bonds %6d dihedrals: median %.2f ms, %.2f us per residue"
                " (best %.2f ms, %d runs)\n",
                heavy ? "heavy" : "all-atom", residues, natm, nbnd, ndih, median * 1e3, median * 1e6 / residues,
                times.front() * 1e3, runs);
  }
  return 0;
}
