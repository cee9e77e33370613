// Reading structure files through kor_model_read against gemmi: every file
// of ../shared/data/pdb-nr70 (relative to the project root, one level
// higher for a worktree, or the folder given as the first argument) read into one model, every atom kept
// (hetero atoms, waters and hydrogens on), as a front end would; then the
// same files read by gemmi (gemmi.read_structure in a loop of the Debian
// python3 interpreter) in the same run. Each figure is the best of three,
// as wall-clock time and as processor time of the reading process (the
// latter is less disturbed by a busy machine). With --read-only the files
// are read once and nothing else is run, for timing the whole process from
// outside beside another reader's.
//
//   bench_model_read [--read-only] [FOLDER]
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "korvanel.h"

namespace {

using clock_type = std::chrono::steady_clock;

std::vector<std::string> structure_files(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    const std::string n = e.path().filename().string();
    if (n.find(".pdb") != std::string::npos || n.find(".ent") != std::string::npos) files.push_back(e.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

double cpu_now() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Seconds (wall clock and processor) taken by gemmi to read the files; false
// when it cannot be run.
bool gemmi_seconds(const std::string& folder, double& wall, double& cpu) {
  const char* script =
      "import glob, os, sys, time\n"
      "import gemmi\n"
      "files = sorted(f for f in glob.glob(os.path.join(sys.argv[1], '*')) if '.pdb' in f or '.ent' in f)\n"
      "best = cpu = 1e30\n"
      "for _ in range(3):\n"
      "    t = time.perf_counter()\n"
      "    c = time.process_time()\n"
      "    for f in files:\n"
      "        try:\n"
      "            gemmi.read_structure(f)\n"
      "        except Exception:\n"
      "            pass\n"
      "    best = min(best, time.perf_counter() - t)\n"
      "    cpu = min(cpu, time.process_time() - c)\n"
      "print(best, cpu)\n";
  const char* python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  int p[2];
  if (pipe(p) != 0) return false;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(p[1], 1);
    close(p[0]);
    close(p[1]);
    execlp(python, python, "-c", script, folder.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(p[1]);
  std::string out;
  char buf[256];
  ssize_t n;
  while ((n = read(p[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(p[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  if (!WIFEXITED(st) || WEXITSTATUS(st) != 0 || out.empty()) return false;
  return std::sscanf(out.c_str(), "%lf %lf", &wall, &cpu) == 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string root = KOR_SOURCE_DIR;
  const bool read_only = argc > 1 && std::string(argv[1]) == "--read-only";
  if (read_only) --argc, ++argv;
  // The shared data beside the project, or one level higher for a worktree.
  std::string folder = argc > 1 ? argv[1] : root + "/../shared/data/pdb-nr70";
  if (argc <= 1 && !std::filesystem::is_directory(folder)) folder = root + "/../../shared/data/pdb-nr70";
  if (!std::filesystem::is_directory(folder)) {
    std::printf("bench_model_read: %s not found; nothing to measure\n", folder.c_str());
    return 0;
  }
  setenv("KORINSTALL3v0", root.c_str(), 0);
  int ierr = 0;
  kor_start(&ierr);
  if (ierr != 0) return 1;
  for (int level = 0; level < 5; ++level) kor_log_set(level, 0);
  void* libs = kor_libraries_new(nullptr);
  kor_libraries_read_libs(libs, "${LIB}/restyp.lib", &ierr);
  if (ierr != 0) return 1;
  io_data* io = static_cast<io_data*>(kor_io_data_new());
  io->hetatm_io = io->water_io = io->hydrogen_io = 1;
  void* mdl = kor_model_new(nullptr);
  const std::vector<std::string> files = structure_files(folder);
  const char range[] = "FIRST:@LAST:  ";

  double best = 1e30, best_cpu = 1e30;
  long atoms = 0;
  int failed = 0;
  for (int run = 0; run < (read_only ? 1 : 3); ++run) {
    atoms = 0;
    failed = 0;
    const auto t0 = clock_type::now();
    const double c0 = cpu_now();
    for (const std::string& f : files) {
      kor_model_read(mdl, io, libs, f.c_str(), "PDB", range, 7, &ierr);
      if (ierr != 0) ++failed;
      else atoms += *static_cast<int*>(kor_model_coordinates_pt(mdl));
    }
    best = std::min(best, std::chrono::duration<double>(clock_type::now() - t0).count());
    best_cpu = std::min(best_cpu, cpu_now() - c0);
  }
  if (read_only) {
    std::printf("%zu files, %ld atoms read, %d refused\n", files.size(), atoms, failed);
    return 0;
  }
  double gemmi = -1, gemmi_cpu = -1;
  const bool have_gemmi = gemmi_seconds(folder, gemmi, gemmi_cpu);
  std::printf("%zu files, %ld atoms read, %d refused\n", files.size(), atoms, failed);
  std::printf("                               wall s    ratio    cpu s    ratio\n");
  std::printf("kor_model_read               %8.3f           %8.3f\n", best, best_cpu);
  if (have_gemmi)
    std::printf("gemmi.read_structure         %8.3f  %7.2f  %8.3f  %7.2f\n", gemmi, best / gemmi, gemmi_cpu,
                best_cpu / gemmi_cpu);
  else
    std::printf("gemmi.read_structure         (gemmi not available)\n");
  return 0;
}
