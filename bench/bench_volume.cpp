// The volume and cavity commands on a 300-residue chain (1o6z chain A,
// tests/data: 2,337 heavy atoms of its amino-acid residues) at a
// 0.5 A grid: the time of one trial and of eight (NUMBER_OF_STEPS 2) of the
// volume command, and of one trial of the cavity command with its surface
// closure, clusters and output file ("SURF INNER-CAVITY"; probe 1.4 A,
// short/long-range cut-offs 6/10 A), with the peak resident memory of the
// process after each. Radii by element (C 1.88, N 1.64, O 1.52, S 1.85 A).
//
//   bench_volume [FILE]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_start.h"
#include "commands/volume/volume_cavity_module.h"
#include "commands/volume/volume_module.h"
#include "file_support.h"
#include "installed_libraries.h"
#include "pdb_loader.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double peak_mib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string file = argc > 1 ? argv[1] : std::string(KOR_SOURCE_DIR) + "/tests/data/1o6z_A.pdb.gz";
  if (!bench_start::start_up()) return 1;
  kortest::InstalledLibs types;
  kortest::LogCapture quiet;
  std::vector<float> x, y, z, radius;
  std::vector<int> type;
  for (const kortest::pdb_atom& a : kortest::read_pdb_atoms({file})) {
    if (a.resname == "HOH" || atom_residue_routines::istr2int(a.resname, *types) > 20) continue;
    const char e = a.name[0] == ' ' ? a.name[1] : a.name[0];
    if (e == 'H') continue;
    x.push_back(a.x);
    y.push_back(a.y);
    z.push_back(a.z);
    radius.push_back(e == 'C' ? 1.88f : e == 'N' ? 1.64f : e == 'O' ? 1.52f : 1.85f);
    type.push_back(static_cast<int>(type.size()) + 1);
  }
  const int n = static_cast<int>(x.size());
  std::printf("%s: %d protein heavy atoms, grid 0.5 A\n", file.c_str(), n);
  for (const int steps : {1, 2}) {
    const auto t0 = std::chrono::steady_clock::now();
    int ierr = 0;
    volume_module::volume("", "", 0.5f, steps, 1.0f, x.data(), y.data(), z.data(), n, type.data(), radius.data(), n,
                          false, ierr);
    std::printf("volume, %d trial%s: %.2f s, peak memory %.0f MiB, status %d\n", steps * steps * steps,
                steps > 1 ? "s" : "", seconds_since(t0), peak_mib(), ierr);
  }
  kortest::ScratchDir dir;
  kor::garray<kor::chr, 1> resnum{5}, atmnam{4};
  kor::garray<int32_t, 1> irestyp, iresatm;
  memory_array::alloc1int(irestyp, 1, n, false, "bench", "irestyp");
  memory_array::alloc1int(iresatm, 1, n, false, "bench", "iresatm");
  resnum.resize({1}, {n}, false, "bench", "resnum");
  atmnam.resize({1}, {n}, false, "bench", "atmnam");
  for (int i = 1; i <= n; ++i) {
    irestyp(i) = 1;
    iresatm(i) = i;
    resnum(i).assign(std::to_string(i));
    atmnam(i).assign("CA");
  }
  volume_cavity_module::settings s;
  s.grid_unit = 0.5f;
  s.nsteps = 1;
  s.probe_radius = 1.4f;
  s.short_cutoff = 6.0f;
  s.long_cutoff = 10.0f;
  s.cluster_cutoff = 0.5f;
  const auto t0 = std::chrono::steady_clock::now();
  int ierr = 0;
  volume_cavity_module::volume_cavity(dir / "bench.cav", "SURF INNER-CAVITY", s, x.data(), y.data(), z.data(), n,
                                      type.data(), radius.data(), n, resnum, irestyp, n, atmnam, iresatm, *types, ierr);
  std::printf("cavity, 1 trial with SURF INNER-CAVITY: %.2f s, peak memory %.0f MiB, status %d\n", seconds_since(t0),
              peak_mib(), ierr);
  return ierr;
}
