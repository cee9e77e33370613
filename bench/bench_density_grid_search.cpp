// The grid search of a 303-residue chain (lactate dehydrogenase 1o6z chain
// A, 2326 atoms) in a 100^3 map: the map is the chain's own model density
// (GAUSS, 6 A resolution, 1.2 A voxels); the chain is turned by (50, 70,
// 120) degrees and moved before it is docked from the map's centre with
// random translation steps.
//
//   bench_density_grid_search [STEPS] [ANGLE]
//
// STEPS translation steps (default 4), ANGLE the starting angular step in
// degrees (default 10). Prints the search's wall and processor time, the
// C-alpha RMSD of the best pose to the chain's own position, the number of
// rotational searches, orientations and kernel scores it made, and the
// share of the processor time in scoring: the orientations times the time
// of one nearest-voxel score plus the kernel scores times the time of one,
// each timed on its own on the same structure and map. The share is taken
// of processor times, so that a loaded machine does not shift it.
#include <time.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_start.h"
#include "commands/density/em_grid_search_module.h"
#include "common/em_common.h"
#include "exported/kor_file.h"
#include "exported/kor_log.h"
#include "memory/memory_density.h"
#include "routines/density/em_routines.h"
#include "routines/text/file_routines.h"

namespace {

using clock_type = std::chrono::steady_clock;
double seconds(clock_type::time_point a, clock_type::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}
// Processor time of the process, in seconds.
double cpu_now() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Kernel scores of the search: one for the start pose, one at the end of
// every rotational search (the notes of the run log).
long g_kernel_scores = 0;
void count_lines(void*, const char* text) {
  if (std::string(text).rfind("CCF    > improved score=", 0) == 0) ++g_kernel_scores;
}

// The orientations of one rotational search from the step (radians).
long orientations(float step) {
  double r[3] = {double(3.1415927f), double(1.5707964f), double(3.1415927f)};
  long total = 0;
  int round = 0;
  for (float s = step; s * 57.29578f + 0.8f > 1.0f; s /= 5.0f) {
    ++round;
    long n = 1;
    for (double h : r) n *= std::max(0, int(2.0 * h / double(s) - 1.0));
    total += n;
    if (round == 1) {
      r[0] /= 9;
      r[1] = r[0];
      r[2] /= 9;
    } else {
      for (double& h : r) h /= 8;
    }
  }
  return total;
}

std::vector<std::string> atom_lines(const std::string& path) {
  kor_file* fh = kor_file_open(path.c_str(), "r");
  std::vector<std::string> lines;
  if (!fh) return lines;
  char buf[512];
  while (std::fgets(buf, sizeof buf, fh->fp)) {
    std::string l(buf);
    while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
    if (l.compare(0, 4, "ATOM") == 0) lines.push_back(l);
  }
  int ierr = 0;
  kor_file_close(fh, &ierr);
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  const int steps = argc > 1 ? std::atoi(argv[1]) : 4;
  const float angle = argc > 2 ? float(std::atof(argv[2])) : 10.0f;
  if (!bench_start::start_up({0, 2, 3, 4}, {1})) return 1;
  int ierr = 0;
  kor_log_function_set(count_lines, nullptr, nullptr);

  const std::string src = std::string(KOR_SOURCE_DIR) + "/tests/data/1o6z_A.pdb.gz";
  std::vector<std::string> lines = atom_lines(src);
  const std::string dir = (std::filesystem::temp_directory_path() / "bench_density_XXXXXX").string();
  std::string d = dir;
  if (lines.empty() || !g_mkdtemp(d.data())) return 1;
  std::filesystem::current_path(d);
  {
    std::ofstream out("native.pdb");
    for (const std::string& l : lines) out << l << "\n";
  }
  // The map: 100^3 points of 1.2 A around the chain's centre of mass.
  const int n = 100;
  const float v = 1.2f, res = 6.0f;
  auto* map = memory_density::new_density();
  map->grid_dim[0] = map->grid_dim[1] = map->grid_dim[2] = n;
  map->voxel_size = v;
  map->resolution = res;
  map->density_type = 2;
  map->ccf_func_type = 1;
  map->grid.resize({1, 1, 1}, {n, n, n}, false, "bench", "grid");
  std::string names = "native.pdb" + std::string(90, ' ');
  int nb = 1, maxatm = 0;
  em_common.prots_num = 1;
  em_grid_search_module::read_pdb(*map, maxatm, 1, kor::ftext_list(names.data(), 1, 100), &nb, ierr);
  if (ierr != 0) return 1;
  const double com[3] = {em_common.pdb(1).com_x - v, em_common.pdb(1).com_y - v, em_common.pdb(1).com_z - v};
  for (int k = 0; k < 3; ++k) map->origin[k] = float(com[k] - (n - 1) * v / 2.0);
  for (int i = 1; i <= em_common.pdb(1).natm; ++i) {
    em_atom& a = em_common.prot(1, i);
    a.x = a.orig_x - v - map->origin[0] + v;
    a.y = a.orig_y - v - map->origin[1] + v;
    a.z = a.orig_z - v - map->origin[2] + v;
  }
  em_common.gridprot.resize({1, 1, 1}, {n, n, n}, false, "bench", "gridprot");
  em_routines::convert2map(*map, 1, 0);
  double sum = 0;
  for (int64_t p = 0; p < map->grid.size(); ++p) {
    map->grid.data()[p] = float(em_common.gridprot.data()[p]);
    sum += double(map->grid.data()[p]) * map->grid.data()[p];
  }
  map->grid_sqr_sum = float(sum);

  // The chain turned about its centre and moved.
  double rot[9];
  em_routines::euler_matrix(50 * M_PI / 180, 70 * M_PI / 180, 120 * M_PI / 180, rot);
  {
    std::ofstream out("moved.pdb");
    for (const std::string& l : lines) {
      double p[3], q[3];
      for (int k = 0; k < 3; ++k) p[k] = std::stod(l.substr(size_t(30 + 8 * k), 8)) - (com[k] + v);
      for (int k = 0; k < 3; ++k) q[k] = rot[3 * k] * p[0] + rot[3 * k + 1] * p[1] + rot[3 * k + 2] * p[2] + com[k] + v + 6.0;
      char b[40];
      std::snprintf(b, sizeof b, "%8.3f%8.3f%8.3f", q[0], q[1], q[2]);
      out << l.substr(0, 30) << b << l.substr(54) << "\n";
    }
  }

  // The search.
  names = "moved.pdb" + std::string(91, ' ');
  kor_file* report = nullptr;
  file_routines::openf(report, "report", "w", ierr);
  kor_log_set(1, 1);
  auto t0 = clock_type::now();
  const double c0 = cpu_now();
  em_grid_search_module::em_grid_search(*map, "MRC", 1, "INPUT", "CENTER", "RANDOM", steps, angle, 20.0f, 3, report,
                                        kor::ftext_list(names.data(), 1, 100), &nb, ierr);
  auto t1 = clock_type::now();
  const double c1 = cpu_now();
  file_routines::closef(report, ierr);
  kor_log_set(1, 0);
  if (ierr != 0) return 1;
  const double total = seconds(t0, t1), total_cpu = c1 - c0;

  // C-alpha RMSD of the best pose.
  std::vector<std::string> best = atom_lines("moved_1_1.pdb");
  double s2 = 0;
  int nca = 0;
  for (size_t i = 0; i < lines.size() && i < best.size(); ++i)
    if (lines[i].substr(12, 4) == " CA ") {
      for (int k = 0; k < 3; ++k)
        s2 += std::pow(std::stod(lines[i].substr(size_t(30 + 8 * k), 8)) - std::stod(best[i].substr(size_t(30 + 8 * k), 8)), 2);
      ++nca;
    }

  // One nearest-voxel score and one kernel score on their own.
  em_common.prots_num = 1;
  em_grid_search_module::read_pdb(*map, maxatm, 1, kor::ftext_list(names.data(), 1, 100), &nb, ierr);
  em_common.nsatom.resize({1}, {1}, false, "bench", "nsatom");
  em_common.insatom.resize({1, 1}, {maxatm, 1}, false, "bench", "insatom");
  em_common.nsatom(1) = maxatm;
  for (int j = 1; j <= maxatm; ++j) em_common.insatom(j, 1) = j;
  for (int i = 1; i <= maxatm; ++i) {
    em_atom& a = em_common.prot(1, i);
    a.x = a.orig_x;
    a.y = a.orig_y;
    a.z = a.orig_z;
  }
  double sc = 0;
  const int reps = 20000;
  const double c2 = cpu_now();
  for (int r = 0; r < reps; ++r) em_routines::ccf_pdb2map(*map, 1, sc, 1);
  const double c3 = cpu_now();
  const int kreps = 20;
  for (int r = 0; r < kreps; ++r) em_routines::ccf_pdb2map(*map, 1, sc, 2);
  const double c4 = cpu_now();
  const double t_simple = (c3 - c2) / reps, t_kernel = (c4 - c3) / kreps;
  const long searches = g_kernel_scores - 1;
  const long orient = searches * orientations(angle * 3.1415927f / 180.0f);
  const double scoring = double(orient) * t_simple + double(g_kernel_scores) * t_kernel;
  std::printf("grid search of 1o6z chain A (%d atoms) in a %d^3 map: %.2f s wall, %.2f s processor\n", maxatm, n,
              total, total_cpu);
  std::printf("  best pose: C-alpha RMSD %.3f A over %d atoms\n", std::sqrt(s2 / std::max(nca, 1)), nca);
  std::printf("  %ld rotational searches, %ld orientations, %ld kernel scores\n", searches, orient, g_kernel_scores);
  std::printf("  one nearest-voxel score %.2f us, one kernel score %.2f ms\n", t_simple * 1e6, t_kernel * 1e3);
  std::printf("  share in scoring: %.1f %% of the processor time (%.2f s)\n", 100.0 * scoring / total_cpu,
              scoring);
  em_common.release_tables();
  memory_density::free_density(map);
  std::filesystem::current_path("/");
  std::filesystem::remove_all(d);
  return 0;
}
