// Accessible surface (Lee & Richards, probe 1.4, 21 slices) of a
// 300-residue chain, against FreeSASA on the same atoms and radii in the
// same run.
//
//   bench_accessibility [FILE] [--runs=N]
//
// FILE: a PDB file (plain or gzip), by default tests/data/2v6m_B.pdb.gz of
// the source tree (a lactate dehydrogenase chain of 303 residues and 2389
// atoms with its ligands and waters). Radii by the first letter of the atom
// name (C 1.80, N 1.65, O 1.60, S 1.90, H 1.10, others 1.80), written into
// the occupancy column of the copy that FreeSASA reads
// (--radius-from-occupancy). FreeSASA runs as a process (its time includes
// start-up and reading; the time of a one-atom file is shown for
// comparison), with one thread and with its default two.
#include <archive.h>
#include <archive_entry.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "memory/memory_array.h"
#include "routines/structure/psa_routines.h"

namespace {

std::string read_all(const std::string& path) {
  archive* a = archive_read_new();
  archive_read_support_filter_all(a);
  archive_read_support_format_raw(a);
  std::string out;
  archive_entry* e = nullptr;
  if (archive_read_open_filename(a, path.c_str(), 65536) == ARCHIVE_OK &&
      archive_read_next_header(a, &e) == ARCHIVE_OK) {
    char buf[65536];
    la_ssize_t n;
    while ((n = archive_read_data(a, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  }
  archive_read_free(a);
  return out;
}

float radius_of(const std::string& name) {
  for (char c : name) {
    if (c == ' ' || (c >= '0' && c <= '9')) continue;
    switch (c) {
      case 'C': return 1.80f;
      case 'N': return 1.65f;
      case 'O': return 1.60f;
      case 'S': return 1.90f;
      case 'H': return 1.10f;
      default: return 1.80f;
    }
  }
  return 1.80f;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Runs argv without a shell, output discarded; false when it fails.
bool run(const std::vector<std::string>& argv) {
  std::vector<char*> a;
  for (auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr)) _exit(126);
    execvp(a[0], a.data());
    _exit(127);
  }
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::string file = std::string(KOR_SOURCE_DIR) + "/tests/data/2v6m_B.pdb.gz";
  int runs = 20;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("--runs=", 0) == 0)
      runs = std::max(1, std::atoi(a.c_str() + 7));
    else
      file = a;
  }
  const std::string text = read_all(file);
  std::vector<float> x, y, z, r;
  std::string copy;
  size_t pos = 0, nres = 0;
  std::string last_res;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string l = text.substr(pos, end - pos);
    pos = end + 1;
    if (l.rfind("ENDMDL", 0) == 0) break;
    if (l.rfind("ATOM  ", 0) != 0 && l.rfind("HETATM", 0) != 0) continue;
    l.resize(std::max<size_t>(l.size(), 80), ' ');
    if (l[16] != ' ' && l[16] != 'A') continue;
    const std::string name = l.substr(12, 4);
    x.push_back(std::stof(l.substr(30, 8)));
    y.push_back(std::stof(l.substr(38, 8)));
    z.push_back(std::stof(l.substr(46, 8)));
    r.push_back(radius_of(name));
    if (l.substr(17, 10) != last_res) ++nres, last_res = l.substr(17, 10);
    char occ[16];
    std::snprintf(occ, sizeof occ, "%6.2f", r.back());
    copy += l.substr(0, 54) + occ + l.substr(60, 20) + "\n";
  }
  const int natm = static_cast<int>(x.size());
  if (natm == 0) {
    std::fprintf(stderr, "no atoms in %s\n", file.c_str());
    return 1;
  }
  // Ours: contact areas, then surface areas.
  std::vector<float> acc(static_cast<size_t>(natm));
  std::vector<double> ours;
  double total = 0;
  for (int k = 0; k < runs; ++k) {
    float step = 0.05f, probe = 1.4f;
    auto t0 = std::chrono::steady_clock::now();
    psa_routines::cnctarea(step, probe, x.data(), y.data(), z.data(), r.data(), natm, acc.data());
    psa_routines::cntacc(acc.data(), natm, r.data(), probe);
    ours.push_back(seconds_since(t0));
  }
  for (float v : acc) total += v;
  // FreeSASA on the same atoms and radii.
  std::string tmpl = (std::filesystem::temp_directory_path() / "bench_accessibility.XXXXXX").string();
  char* dir = mkdtemp(tmpl.data());
  if (!dir) return 1;
  const std::string pdb = std::string(dir) + "/chain.pdb", one = std::string(dir) + "/one.pdb";
  if (FILE* f = std::fopen(pdb.c_str(), "w")) {
    std::fputs(copy.c_str(), f);
    std::fclose(f);
  }
  if (FILE* f = std::fopen(one.c_str(), "w")) {
    std::fputs(copy.substr(0, copy.find('\n') + 1).c_str(), f);
    std::fclose(f);
  }
  auto time_freesasa = [&](const std::string& input, const std::string& threads) {
    std::vector<double> t;
    for (int k = 0; k < runs; ++k) {
      auto t0 = std::chrono::steady_clock::now();
      if (!run({"freesasa", "--lee-richards", "--resolution=21", "--probe-radius=1.4", "--radius-from-occupancy",
                "--hetatm", "--hydrogen", "--n-threads=" + threads, input}))
        return -1.0;
      t.push_back(seconds_since(t0));
    }
    return median(t);
  };
  const double fs1 = time_freesasa(pdb, "1"), fs2 = time_freesasa(pdb, "2"), fs0 = time_freesasa(one, "1");
  std::remove(pdb.c_str());
  std::remove(one.c_str());
  rmdir(dir);
  const double t_ours = median(ours);
  std::printf("accessibility of %s: %d atoms, %zu residues, total %.2f A^2, median of %d runs\n", file.c_str(), natm,
              nres, total, runs);
  std::printf("  korvanel cnctarea + cntacc      %8.2f ms\n", 1e3 * t_ours);
  if (fs1 < 0) {
    std::printf("  freesasa: not run (not installed?)\n");
    return 0;
  }
  std::printf("  freesasa process, 1 thread      %8.2f ms  (ratio korvanel/freesasa %.2f)\n", 1e3 * fs1, t_ours / fs1);
  std::printf("  freesasa process, 2 threads     %8.2f ms\n", 1e3 * fs2);
  std::printf("  freesasa process on one atom    %8.2f ms  (start-up and reading)\n", 1e3 * fs0);
  std::printf("  freesasa computation, estimated %8.2f ms  (ratio %.2f)\n", 1e3 * (fs1 - fs0),
              t_ours / std::max(fs1 - fs0, 1e-9));
  return 0;
}
