// The pairwise alignment call as a caller times it: kor_align (BLOSUM62 as
// korlib/rq1.sim.mat, gaps -1000/-100, global, end gaps charged, one
// alignment) through the exported interface on real pairs of the shared
// pdb-nr70-pairs sample, next to parasail's global kernels called from C on
// the same pairs in the same run (gap opening 11, extension 1 in its terms:
// the same penalties on its scale):
// - nw_trace_striped_32 with parasail_result_get_traceback (the striped
//   kernel with its traceback, as a caller gets an alignment from it);
// - nw_scan_32 (its scan kernel, score only).
// Every score must be equal: ours is the score of the alignment kor_align
// returns, taken from its rows.
//
//   bench_align_pairs [--pairs N] [--rounds R] [--min L] [--max L] [--peer 0|1]
//   bench_align_pairs --dump FILE [--pairs N] [--log 0|1]
//
// Pairs: those of pairs.tsv that are not held back, both chains of L..L
// residues (default 150..400), only the 20 standard letters; the first N
// (default 300). Each round aligns every pair with each aligner in turn
// (so a loaded machine weighs on all alike); processor time
// (CLOCK_PROCESS_CPUTIME_ID) of each call alone is summed, the alignment's
// set-up outside it. Printed: cells per second of each aligner, and our
// rate over the peer's. Exit 1 when a score differs, 77 without the shared
// data. --peer 0 times kor_align alone (for a profile of the call).
//
// --dump writes the alignments kor_align makes of the first N pairs (any
// length, default 1,500) under several settings (the first eight as the
// dumps made before the others were added), one line each, to compare two
// builds byte for byte; with --log 1 each line goes on with the call's log
// lines (every level on).
#include <glib.h>
#include <zlib.h>

#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "korvanel.h"

#if defined(KOR_BENCH_PARASAIL)
#include <parasail.h>
#include <parasail/matrices/blosum62.h>
#endif

namespace {

struct pair_seqs {
  std::string name, a, b;
};

std::vector<std::map<std::string, std::string>> read_tsv(const std::string& path) {
  std::ifstream f(path);
  std::vector<std::map<std::string, std::string>> rows;
  std::string line;
  if (!std::getline(f, line)) return rows;
  std::vector<std::string> head;
  {
    std::istringstream w(line);
    for (std::string c; std::getline(w, c, '\t');) head.push_back(c);
  }
  while (std::getline(f, line)) {
    std::map<std::string, std::string> r;
    std::istringstream w(line);
    size_t k = 0;
    for (std::string c; std::getline(w, c, '\t') && k < head.size(); ++k) r[head[k]] = c;
    rows.push_back(std::move(r));
  }
  return rows;
}

bool standard(const std::string& s) {
  for (char c : s)
    if (!std::strchr("ACDEFGHIKLMNPQRSTVWY", c)) return false;
  return !s.empty();
}

bool held_back(const std::string& pair) {
  return crc32(0L, reinterpret_cast<const Bytef*>(pair.data()), static_cast<uInt>(pair.size())) % 5 == 0;
}

std::vector<pair_seqs> pick_pairs(const std::string& dir, size_t count, size_t lo, size_t hi) {
  std::map<std::string, std::string> seq;
  for (auto& c : read_tsv(dir + "/chains.tsv")) seq[c["entry"] + c["chain"]] = c["sequence"];
  std::vector<pair_seqs> out;
  for (auto& p : read_tsv(dir + "/pairs.tsv")) {
    if (out.size() >= count) break;
    if (held_back(p["pair"])) continue;
    const std::string& a = seq[p["target"] + p["target_chain"]];
    const std::string& b = seq[p["template"] + p["template_chain"]];
    if (!standard(a) || !standard(b) || a.size() < lo || a.size() > hi || b.size() < lo || b.size() > hi) continue;
    out.push_back({p["pair"], a, b});
  }
  return out;
}

double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The similarity matrix of korlib by letter pair.
std::map<std::pair<char, char>, int> read_matrix(const std::string& path) {
  std::ifstream f(path);
  std::map<std::pair<char, char>, int> m;
  std::string codes, line;
  size_t row = 0;
  while (std::getline(f, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (codes.empty()) {
      codes = line;
      continue;
    }
    std::istringstream w(line);
    for (char b : codes) {
      float v = 0;
      w >> v;
      m[{codes[row], b}] = static_cast<int>(v);
    }
    ++row;
  }
  return m;
}

// The score of a two-row alignment on our scale: pairs from the matrix, a
// run of L gap positions -1000 - 100 L.
long row_score(const std::string& a, const std::string& b, const std::map<std::pair<char, char>, int>& m) {
  long s = 0;
  char run = 0;  // the row of the current gap run
  for (size_t k = 0; k < a.size() && k < b.size(); ++k) {
    const bool ga = a[k] == '-', gb = b[k] == '-';
    if (ga || gb) {
      const char r = ga ? 'a' : 'b';
      if (run != r) s -= 1000;
      s -= 100;
      run = r;
      continue;
    }
    run = 0;
    s += m.at({a[k], b[k]});
  }
  return s;
}

struct aligned {
  std::string a, b;
  bool ok = false;
};

// The settings of a call of kor_align.
struct call {
  int block = 1, diagonal = 99999, local = 0;
  float offset = 0.0f;
  int overhang = 0;
  const char* what = "BLOCK";
  int weigh = 0;
  float gap_open = -1000.0f, gap_ext = -100.0f;
  const char* matrix = "${LIB}/rq1.sim.mat";
};

// The run log's lines while a log is kept.
std::vector<std::string>* g_lines = nullptr;
void receive(void*, const char* text) {
  if (g_lines) g_lines->push_back(text);
}

// kor_align of an alignment of the given sequences; seconds receives the
// processor time of the call alone.
aligned align(void* libs, const std::vector<std::string>& seqs, const call& c, double* seconds) {
  aligned r;
  void* aln = kor_alignment_new(nullptr);
  int ierr = 0;
  for (const auto& s : seqs)
    if (ierr == 0) kor_alignment_append_sequence(aln, s.c_str(), libs, &ierr);
  const float gaps[2] = {c.gap_open, c.gap_ext};
  if (ierr == 0) {
    const double t0 = cpu_seconds();
    kor_align(aln, libs, c.diagonal, c.local, c.offset, gaps, 0, 0, 1, 0.0f, c.weigh, 0.0f, c.what, "SIMILAR", nullptr,
              nullptr, c.matrix, c.overhang, c.block, &ierr);
    if (seconds) *seconds += cpu_seconds() - t0;
  }
  if (ierr == 0) {
    for (int k = 0; k < static_cast<int>(seqs.size()); ++k) {
      char* row = kor_alignment_row_get(aln, k);
      if (!row) break;
      (k == 0 ? r.a : r.b) += (k > 1 ? "|" : "") + std::string(row);
      g_free(row);
    }
    r.ok = true;
  } else {
    kor_error_clear();
  }
  kor_alignment_free(aln);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  size_t npairs = 0, lo = 150, hi = 400;
  int rounds = 5;
  bool peer = true, log = false;
  std::string dump;
  for (int k = 1; k + 1 < argc; k += 2) {
    const std::string o = argv[k], v = argv[k + 1];
    if (o == "--pairs") npairs = std::strtoul(v.c_str(), nullptr, 10);
    else if (o == "--rounds") rounds = std::atoi(v.c_str());
    else if (o == "--min") lo = std::strtoul(v.c_str(), nullptr, 10);
    else if (o == "--max") hi = std::strtoul(v.c_str(), nullptr, 10);
    else if (o == "--dump") dump = v;
    else if (o == "--peer") peer = v != "0";
    else if (o == "--log") log = v != "0";
    else {
      std::fprintf(stderr,
                   "usage: bench_align_pairs [--pairs N] [--rounds R] [--min L] [--max L] [--peer 0|1] [--dump FILE "
                   "[--log 0|1]]\n");
      return 2;
    }
  }
  const std::string dir = std::string(KOR_SOURCE_DIR) + "/../shared/data/pdb-nr70-pairs";
  if (!std::ifstream(dir + "/pairs.tsv")) {
    std::printf("skipped: no shared data (%s)\n", dir.c_str());
    return 77;
  }
  setenv("KORINSTALL3v0", KOR_SOURCE_DIR, 0);
  int ierr = 0;
  kor_start(&ierr);
  if (ierr != 0) return 2;
  for (int level = 0; level < 5; ++level) kor_log_set(level, 0);
  void* libs = kor_libraries_new(nullptr);
  kor_libraries_read_libs(libs, "${LIB}/restyp.lib", &ierr);
  if (ierr != 0) return 2;

  if (!dump.empty()) {
    const auto pairs = pick_pairs(dir, npairs ? npairs : 1500, 1, 1 << 30);
    std::FILE* out = std::fopen(dump.c_str(), "w");
    if (!out) return 2;
    struct setting {
      const char* label;
      call c;
      int three;
    };
    auto with = [](call c, auto f) {
      f(c);
      return c;
    };
    const setting settings[] = {
        {"global", {}, 0},
        {"global band 40 overhang 8", with(call{}, [](call& c) { c.diagonal = 40, c.overhang = 8; }), 0},
        {"local offset 0", with(call{}, [](call& c) { c.local = 1; }), 0},
        {"local offset -150", with(call{}, [](call& c) { c.local = 1, c.offset = -150.0f; }), 0},
        {"weighted one-sequence blocks", with(call{}, [](call& c) { c.weigh = 1; }), 0},
        {"profile", with(call{}, [](call& c) { c.what = "PROFILE"; }), 0},
        {"blocks of two and one, weighted", with(call{}, [](call& c) { c.block = 2, c.weigh = 1; }), 1},
        {"blocks of one and two", with(call{}, [](call& c) { c.overhang = 3; }), 1},
        {"global, Gonnet, gaps -600/-50",
         with(call{}, [](call& c) { c.matrix = "${LIB}/gonnet.sim.mat", c.gap_open = -600.0f, c.gap_ext = -50.0f; }),
         0},
        {"global overhang 5", with(call{}, [](call& c) { c.overhang = 5; }), 0},
        {"global band 15", with(call{}, [](call& c) { c.diagonal = 15; }), 0},
        {"local offset 60 band 30, gaps -800/-100",
         with(call{}, [](call& c) { c.local = 1, c.offset = 60.0f, c.diagonal = 30, c.gap_open = -800.0f; }), 0},
        {"last entries", with(call{}, [](call& c) { c.what = "LAST"; }), 0},
        {"no gap costs", with(call{}, [](call& c) { c.gap_open = 0.0f, c.gap_ext = 0.0f; }), 0},
        {"an opening bonus", with(call{}, [](call& c) { c.gap_open = 300.0f; }), 0},
        {"no such matrix file", with(call{}, [](call& c) { c.matrix = "${LIB}/none.sim.mat"; }), 0},
    };
    std::vector<std::string> lines;
    if (log) {
      for (int level = 0; level < 5; ++level) kor_log_set(level, 1);
      g_lines = &lines;
      kor_log_function_set(&receive, nullptr, nullptr);
    }
    for (const setting& s : settings)
      for (size_t k = 0; k < pairs.size(); ++k) {
        std::vector<std::string> seqs = {pairs[k].a, pairs[k].b};
        if (s.three) seqs.insert(s.c.block == 2 ? seqs.begin() + 1 : seqs.end(), pairs[(k + 1) % pairs.size()].b);
        lines.clear();
        const aligned r = align(libs, seqs, s.c, nullptr);
        std::fprintf(out, "%s\t%s\t%s\t%s", s.label, pairs[k].name.c_str(), r.ok ? r.a.c_str() : "error",
                     r.b.c_str());
        for (const std::string& l : lines) std::fprintf(out, "\t%s", l.c_str());
        std::fprintf(out, "\n");
      }
    if (log) kor_log_function_set(nullptr, nullptr, nullptr);
    g_lines = nullptr;
    std::fclose(out);
    std::printf("%zu pairs, %zu settings written to %s\n", pairs.size(), std::size(settings), dump.c_str());
    return 0;
  }

  const auto pairs = pick_pairs(dir, npairs ? npairs : 300, lo, hi);
  const auto m = read_matrix(std::string(KOR_SOURCE_DIR) + "/korlib/rq1.sim.mat");
  double cells = 0.0, ours = 0.0;
  long mismatches = 0;
#if defined(KOR_BENCH_PARASAIL)
  double striped = 0.0, scan = 0.0;
#endif
  for (int r = 0; r < rounds; ++r)
    for (const auto& p : pairs) {
      cells += static_cast<double>(p.a.size()) * static_cast<double>(p.b.size());
      const aligned x = align(libs, {p.a, p.b}, call{}, &ours);
      if (!x.ok) {
        std::fprintf(stderr, "%s: kor_align failed\n", p.name.c_str());
        return 1;
      }
      const long score = row_score(x.a, x.b, m);
#if defined(KOR_BENCH_PARASAIL)
      if (!peer) continue;
      const int la = static_cast<int>(p.a.size()), lb = static_cast<int>(p.b.size());
      double t0 = cpu_seconds();
      parasail_result_t* res = parasail_nw_trace_striped_32(p.a.c_str(), la, p.b.c_str(), lb, 11, 1,
                                                             &parasail_blosum62);
      parasail_traceback_t* tb = parasail_result_get_traceback(res, p.a.c_str(), la, p.b.c_str(), lb,
                                                               &parasail_blosum62, '|', ':', '.');
      striped += cpu_seconds() - t0;
      const int s1 = parasail_result_get_score(res);
      parasail_traceback_free(tb);
      parasail_result_free(res);
      t0 = cpu_seconds();
      res = parasail_nw_scan_32(p.a.c_str(), la, p.b.c_str(), lb, 11, 1, &parasail_blosum62);
      scan += cpu_seconds() - t0;
      const int s2 = parasail_result_get_score(res);
      parasail_result_free(res);
      if (score != 100L * s1 || s1 != s2) {
        if (++mismatches <= 5)
          std::fprintf(stderr, "%s: score %ld against parasail's %d (scan %d)\n", p.name.c_str(), score, s1, s2);
      }
#else
      (void)score;
#endif
    }
  std::printf("%zu pairs of %zu..%zu residues, %d rounds, %.4g cells\n", pairs.size(), lo, hi, rounds, cells);
  std::printf("| aligner | processor seconds | cells/s |\n|---|---|---|\n");
  std::printf("| kor_align | %.4f | %.4g |\n", ours, cells / ours);
#if defined(KOR_BENCH_PARASAIL)
  if (!peer) return 0;
  std::printf("| parasail nw_trace_striped_32 + traceback | %.4f | %.4g |\n", striped, cells / striped);
  std::printf("| parasail nw_scan_32 | %.4f | %.4g |\n", scan, cells / scan);
  std::printf("\nkor_align / striped traceback kernel: %.2f\nkor_align / scan kernel: %.2f\n", striped / ours,
              scan / ours);
  std::printf("scores differing from parasail's: %ld\n", mismatches);
  return mismatches ? 1 : 0;
#else
  std::printf("(parasail's development files are not installed: no peer timed)\n");
  return 0;
#endif
}
