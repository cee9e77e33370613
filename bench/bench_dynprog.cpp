// Cells per second of the dynamic-programming engines on the score
// matrix of two sequences (BLOSUM62 from korlib/rq1.sim.mat, gap penalties
// -1000/-100, global alignment with traceback), for comparison with another
// aligner run on the same pair in the same session.
//
//   bench_dynprog FASTA [--engine lingp|vargp|profile] [--repeat R] [--diagonal D] [--maxgap G]
//                 [--pass vector|float|scalar] [--local 0|1] [--traceback 0|1]
//
// FASTA holds two sequences: side 1, then side 2. The score matrix is built
// once; the engine runs R times (default 1) with the vector passes (the
// linear engine's integer pass where it is exact), the floating-point vector
// passes alone or the scalar fills (--pass); the time of the runs is printed with the cells per
// second (processor time; cells: len1 x len2 per run). --local 1 aligns locally (matrix
// offset 0); --traceback 0 asks for the score only. The profile engine is
// the integer local score of profile building (score only, the matrix's
// rows of side 1 as the profile, laid out once, gaps -1000/-100).
#include <ctime>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "routines/pairwise/dynprog_routines.h"
#include "routines/pairwise/dynprog_vector_routines.h"
#include "routines/profiles/profile_routines.h"

namespace {

std::vector<std::string> read_fasta(const std::string& path) {
  std::ifstream f(path);
  std::vector<std::string> seqs;
  for (std::string line; std::getline(f, line);) {
    if (line.empty()) continue;
    if (line[0] == '>') {
      seqs.emplace_back();
      continue;
    }
    if (seqs.empty()) seqs.emplace_back();
    for (char c : line)
      if (c >= 'A' && c <= 'Z') seqs.back() += c;
  }
  return seqs;
}

// The similarity matrix by letter pair.
std::map<std::pair<char, char>, float> read_matrix(const std::string& path) {
  std::ifstream f(path);
  std::map<std::pair<char, char>, float> m;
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
      m[{codes[row], b}] = v;
    }
    ++row;
  }
  return m;
}

// Processor seconds of the process (a loaded machine leaves them as they
// are, where it stretches the wall clock).
double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_dynprog FASTA [--engine lingp|vargp] [--repeat R] [--diagonal D] [--maxgap G]\n");
    return 2;
  }
  std::string engine = "lingp";
  int repeat = 1, diagonal = 99999, maxgap = 99999, local = 0, trace = 1;
  for (int a = 2; a + 1 < argc; a += 2) {
    const std::string k = argv[a], v = argv[a + 1];
    if (k == "--engine") engine = v;
    else if (k == "--repeat") repeat = std::atoi(v.c_str());
    else if (k == "--diagonal") diagonal = std::atoi(v.c_str());
    else if (k == "--maxgap") maxgap = std::atoi(v.c_str());
    else if (k == "--local") local = std::atoi(v.c_str());
    else if (k == "--traceback") trace = std::atoi(v.c_str());
    else if (k == "--pass") {
      dynprog_vector_routines::set_engine(v == "scalar" ? dynprog_vector_routines::engine::scalar
                                                        : dynprog_vector_routines::engine::vector);
      dynprog_vector_routines::set_exact_pass(v != "float");
    }
  }
  const auto seqs = read_fasta(argv[1]);
  if (seqs.size() < 2) {
    std::fprintf(stderr, "%s: two sequences needed\n", argv[1]);
    return 2;
  }
  const auto m = read_matrix(std::string(KOR_SOURCE_DIR) + "/korlib/rq1.sim.mat");
  const std::string& a = seqs[0];
  const std::string& b = seqs[1];
  const int n1 = static_cast<int>(a.size()), n2 = static_cast<int>(b.size());
  std::vector<float> rr(static_cast<size_t>(n1) * n2);
  for (int j = 0; j < n2; ++j)
    for (int i = 0; i < n1; ++i) {
      auto it = m.find({a[i], b[j]});
      rr[i + static_cast<size_t>(n1) * j] = it == m.end() ? -400.0f : it->second;
    }
  dynprog_routines::pair_table idisp;
  idisp.resize({1, 1}, {n1 + n2 + 2, 2}, false, "bench_dynprog", "idisp");
  std::vector<float> gaps(static_cast<size_t>(n1 + 2) * (n1 + 2), 1.0f);
  const dynprog_routines::gap_matrix g{gaps.data(), n1, n1};
  float score = 0;
  int naln = 0, ierr = 0, overhang = 0;
  // The profile engine's rows and columns: the pair's similarities by
  // position of side 1 and residue type of side 2.
  std::string types;
  std::vector<int32_t> rows;
  std::vector<uint8_t> cols;
  if (engine == "profile") {
    for (char c : b)
      if (types.find(c) == std::string::npos) types += c;
    const int nt = static_cast<int>(types.size());
    rows.resize(static_cast<size_t>(n1) * nt);
    for (int i = 0; i < n1; ++i)
      for (int t = 0; t < nt; ++t) {
        auto it = m.find({a[i], types[t]});
        rows[static_cast<size_t>(i) * nt + t] = it == m.end() ? -400 : static_cast<int32_t>(it->second);
      }
    for (char c : b) cols.push_back(static_cast<uint8_t>(types.find(c)));
  }
  // Laid out once per query, as profile building does.
  dynprog_vector_routines::striped_profile prof;
  if (engine == "profile") dynprog_vector_routines::make_striped_profile(rows.data(), n1, static_cast<int>(types.size()), prof);
  const bool scalar = dynprog_vector_routines::current_engine() == dynprog_vector_routines::engine::scalar;
  const double t0 = cpu_seconds();
  for (int r = 0; r < repeat; ++r) {
    if (engine == "profile") {
      const int nt = static_cast<int>(types.size());
      if (scalar) {
        score = static_cast<float>(profile_routines::local_score_only(
            [&](int i, int j) { return rows[static_cast<size_t>(i - 1) * nt + cols[j - 1]]; }, n1, n2, -1000, -100,
            0));
      } else {
        score = static_cast<float>(dynprog_vector_routines::local_score_striped(prof, cols.data(), n2, -1000, -100));
      }
      naln = 0;
    } else if (engine == "vargp")
      dynprog_routines::align_vargp(rr.data(), n1, n2, n1, n2, -1000.0f, -100.0f, 0.0f, score, idisp, 1, 2, naln,
                                    diagonal, -1.0f, overhang, local != 0, 0.0f, g, maxgap, 1, 0.0f, trace != 0,
                                    ierr);
    else
      dynprog_routines::align_lingp(rr.data(), n1, n2, -1000.0f, -100.0f, score, idisp, 1, 2, naln, diagonal, -1.0f,
                                    overhang, local != 0, 0.0f, 1, 0.0f, trace != 0, ierr);
    if (ierr != 0) return 1;
  }
  const double s = cpu_seconds() - t0;
  const double cells = double(n1) * double(n2) * repeat;
  // A digest of the alignment, to compare the passes' results.
  uint64_t digest = 1469598103934665603ull;
  for (int k = 1; k <= (trace ? naln : 0); ++k)
    digest = (digest ^ static_cast<uint64_t>(idisp(k, 1) * 65536 + idisp(k, 2))) * 1099511628211ull;
  std::printf("%s %dx%d repeat %d diagonal %d maxgap %d: score %.9g, length %d, alignment %016llx, %.3f s, %.3g cells/s\n",
              engine.c_str(), n1, n2, repeat, diagonal, maxgap, score / 100.0, naln,
              static_cast<unsigned long long>(digest), s, cells / s);
  return 0;
}
