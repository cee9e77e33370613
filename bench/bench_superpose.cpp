// Superposition of two lactate dehydrogenase chains (about 300 residues)
// through a sequence alignment, with and without the local refinement, and
// the distance-matrix work inside it.
//
//   bench_superpose [--data=DIR] [benchmark options]
//
// DIR (or $KOR_BENCH_DATA) holds 1i10_G.pdb.gz and 1ldn_B.pdb.gz; default
// ../shared/data/structures/ldh beside the project root (nothing is measured
// when it is absent). The chains are aligned by a plain
// global alignment of their sequences, computed once at start.
#include <archive.h>
#include <archive_entry.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "routines/numerics/algebra_routines.h"
#include "routines/numerics/fit_routines.h"

namespace {

// The atoms of one chain in file order with its residue boundaries. The vectors are indexed from
// 0, but first holds atom numbers counted from 1, as passed to fitxyz.
struct Chain {
  std::vector<float> x, y, z;
  std::string names;  // 4 characters per atom
  std::vector<std::string> trimmed;
  std::vector<int> first;
  std::string seq;
  int natm() const { return static_cast<int>(x.size()); }
  int nres() const { return static_cast<int>(first.size()); }
  // Residue r counts from 1, so first[r] is the start of residue r + 1 and one less is the end of
  // r. The last residue has no successor and ends at natm. With starts 1, 6, 10 and 12 atoms,
  // last(1) is 5 and last(3) is 12.
  int last(int r) const { return r == nres() ? natm() : first[r] - 1; }
};

// Decompresses a file into memory. One that cannot be opened gives an empty string, from which
// read_chain makes a chain without residues and make_problem a problem with ok still false.
std::string read_gz(const std::string& path) {
  archive* a = archive_read_new();
  archive_read_support_filter_gzip(a);
  // The raw format presents the decompressed stream as a single entry, whose header must be read
  // before its data.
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

// Names outside the twenty become X. Since align compares letters only, two X residues score as a
// match.
char one_letter(const std::string& res) {
  static const std::map<std::string, char> codes = {
      {"ALA", 'A'}, {"ARG", 'R'}, {"ASN", 'N'}, {"ASP", 'D'}, {"CYS", 'C'}, {"GLN", 'Q'}, {"GLU", 'E'},
      {"GLY", 'G'}, {"HIS", 'H'}, {"ILE", 'I'}, {"LEU", 'L'}, {"LYS", 'K'}, {"MET", 'M'}, {"PHE", 'F'},
      {"PRO", 'P'}, {"SER", 'S'}, {"THR", 'T'}, {"TRP", 'W'}, {"TYR", 'Y'}, {"VAL", 'V'}};
  auto it = codes.find(res);
  return it == codes.end() ? 'X' : it->second;
}

Chain read_chain(const std::string& path) {
  std::istringstream in(read_gz(path));
  Chain c;
  std::string line, current;
  while (std::getline(in, line)) {
    // The z field ends at column 54, so the length test keeps every substr below within the line.
    if (line.rfind("ATOM", 0) != 0 || line.size() < 54) continue;
    // Of alternate locations only blank and A are kept. The test precedes the residue key, so a
    // skipped atom cannot open a residue.
    if (line[16] != ' ' && line[16] != 'A') continue;
    // The key spans residue name, chain, number and insertion code, so residues 52 and 52A stay
    // separate.
    std::string key = line.substr(17, 10);
    if (key != current) {
      c.first.push_back(c.natm() + 1);
      c.seq += one_letter(line.substr(17, 3));
      current = key;
    }
    std::string name = line.substr(12, 4);
    c.names += name;
    size_t b = name.find_first_not_of(' '), e = name.find_last_not_of(' ');
    // make_problem matches atoms by these trimmed names, while fitxyz receives the padded
    // four-character ones.
    c.trimmed.push_back(b == std::string::npos ? "" : name.substr(b, e - b + 1));
    c.x.push_back(std::stof(line.substr(30, 8)));
    c.y.push_back(std::stof(line.substr(38, 8)));
    c.z.push_back(std::stof(line.substr(46, 8)));
  }
  return c;
}

// Global alignment (match 2, mismatch -1, gap -2): residue of each chain at
// every position, 0 for a gap.
void align(const std::string& a, const std::string& b, std::vector<int>& p1, std::vector<int>& p2) {
  const int n = static_cast<int>(a.size()), m = static_cast<int>(b.size());
  // Row-major score table: at(i, j) is the best score of the first i residues of a against the
  // first j of b. Row 0 and column 0 stand for leading gaps.
  std::vector<int> s((n + 1) * (m + 1));
  auto at = [&](int i, int j) -> int& { return s[i * (m + 1) + j]; };
  for (int i = 0; i <= n; ++i) at(i, 0) = -2 * i;
  for (int j = 0; j <= m; ++j) at(0, j) = -2 * j;
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= m; ++j)
      at(i, j) = std::max({at(i - 1, j - 1) + (a[i - 1] == b[j - 1] ? 2 : -1), at(i - 1, j) - 2, at(i, j - 1) - 2});
  std::vector<int> r1, r2;
  int i = n, j = m;
  // Walks back from the far corner, finding the move that explains each score; the diagonal wins
  // ties. At j = 0 the second branch holds because the edge falls by 2 per step, and at i = 0 only
  // the last applies, so the walk ends at (0, 0). For AC against A the corner scores 0, from 2 for
  // A with A less 2 for the gap, giving p1 = 1, 2 and p2 = 1, 0.
  while (i > 0 || j > 0) {
    if (i > 0 && j > 0 && at(i, j) == at(i - 1, j - 1) + (a[i - 1] == b[j - 1] ? 2 : -1)) {
      r1.push_back(i--);
      r2.push_back(j--);
    } else if (i > 0 && at(i, j) == at(i - 1, j) - 2) {
      r1.push_back(i--);
      r2.push_back(0);
    } else {
      r1.push_back(0);
      r2.push_back(j--);
    }
  }
  // The walk collected positions from the end, so they are reversed into chain order.
  p1.assign(r1.rbegin(), r1.rend());
  p2.assign(r2.rbegin(), r2.rend());
}

struct Problem {
  Chain c1, c2;
  std::vector<int> pos1, pos2, select1;
  // The equivalent atom pairs as fitxyz forms them (same names in aligned
  // residues) and their groups by aligned residue pair.
  std::vector<float> x1, y1, z1, x2, y2, z2;
  // First and last pair number of each group, counted from 1 and inclusive. A residue pair without
  // common atom names has last one below first.
  std::vector<int> gfirst, glast;
  bool ok = false;
};

// Set by main before the benchmarks run; the benchmark functions that use it dereference it
// unchecked.
Problem* g_problem = nullptr;

// Reads and aligns both chains, then lists their matching atoms. An early return leaves ok false,
// which main reports as an error.
Problem make_problem(const std::string& dir) {
  Problem p;
  p.c1 = read_chain(dir + "/1i10_G.pdb.gz");
  p.c2 = read_chain(dir + "/1ldn_B.pdb.gz");
  if (p.c1.nres() == 0 || p.c2.nres() == 0) return p;
  align(p.c1.seq, p.c2.seq, p.pos1, p.pos2);
  p.select1.assign(p.c1.natm(), 1);
  for (size_t k = 0; k < p.pos1.size(); ++k) {
    int r1 = p.pos1[k], r2 = p.pos2[k];
    // A position with a gap in either chain forms no group, so there can be fewer groups than
    // alignment positions.
    if (r1 < 1 || r2 < 1) continue;
    // Taken before the residue's pairs are added, hence the + 1. With 12 pairs stored and 5 more
    // found, the group runs from 13 to 17.
    p.gfirst.push_back(static_cast<int>(p.x1.size()) + 1);
    for (int a = p.c1.first[r1 - 1]; a <= p.c1.last(r1); ++a)
      for (int b = p.c2.first[r2 - 1]; b <= p.c2.last(r2); ++b)
        if (p.c1.trimmed[a - 1] == p.c2.trimmed[b - 1]) {
          p.x1.push_back(p.c1.x[a - 1]);
          p.y1.push_back(p.c1.y[a - 1]);
          p.z1.push_back(p.c1.z[a - 1]);
          p.x2.push_back(p.c2.x[b - 1]);
          p.y2.push_back(p.c2.y[b - 1]);
          p.z2.push_back(p.c2.z[b - 1]);
          // An atom of chain 1 takes the first atom of that name in the other residue and is
          // paired at most once.
          break;
        }
    p.glast.push_back(static_cast<int>(p.x1.size()));
  }
  p.ok = true;
  return p;
}

struct Result {
  float rms_before, rms_after, r[9], t[3], c1[3], c2[3], drms, cut_rms, cut_drms;
  int npairs, ncut, ncut_dist, ierr;
};

Result superpose(const Problem& p, bool refine) {
  Result o{};
  // The fit gets working copies of the second chain, so the shared problem stays as read and each
  // iteration starts from the same coordinates. The copying counts in the measured time.
  std::vector<float> x2 = p.c2.x, y2 = p.c2.y, z2 = p.c2.z;
  std::vector<float> dprof(p.pos1.size()), rprof(p.pos1.size());
  fit_routines::fitxyz(true, p.c1.x.data(), p.c1.y.data(), p.c1.z.data(), x2.data(), y2.data(), z2.data(),
                       p.c1.names.data(), p.c1.natm(), p.c2.names.data(), p.c2.natm(), p.c1.nres(), p.c2.nres(),
                       o.rms_before, o.rms_after, o.r, o.t, o.c1, o.c2, o.drms, p.pos1.data(), p.pos2.data(),
                       static_cast<int>(p.pos1.size()), p.c1.first.data(), p.c2.first.data(), dprof.data(),
                       rprof.data(), o.npairs, 3.5f, 3.5f, 10.0f, o.cut_rms, o.cut_drms, o.ncut, o.ncut_dist,
                       p.select1.data(), false, "", 0.0f, refine, o.ierr);
  return o;
}

// Called after the timing loop, so the counters cost no measured time and show the last
// iteration's result.
void report(benchmark::State& state, const Result& o) {
  state.counters["pairs"] = o.npairs;
  state.counters["rms"] = o.rms_after;
  state.counters["within_cutoff"] = o.ncut;
}

void BM_superpose_with_refinement(benchmark::State& state) {
  Result o{};
  for (auto _ : state) {
    o = superpose(*g_problem, true);
    benchmark::DoNotOptimize(o);
  }
  report(state, o);
}

void BM_superpose_without_refinement(benchmark::State& state) {
  Result o{};
  for (auto _ : state) {
    o = superpose(*g_problem, false);
    benchmark::DoNotOptimize(o);
  }
  report(state, o);
}

// The distance-matrix work of one superposition: one pass over all pairs
// of equivalent pairs for the distance RMS figures and the profile.
void BM_distance_matrix_pass(benchmark::State& state) {
  const Problem& p = *g_problem;
  const int n = static_cast<int>(p.x1.size()), ng = static_cast<int>(p.gfirst.size());
  std::vector<float> sum(ng);
  std::vector<int> count(ng);
  fit_routines::pair_figures f;
  for (auto _ : state) {
    // The totals are cleared inside the loop so that no iteration starts with sums left by the one
    // before; the clearing is timed too.
    std::fill(sum.begin(), sum.end(), 0.0f);
    std::fill(count.begin(), count.end(), 0);
    // The profile holds pointers into sum and count, which must outlive the call. The 10.0 and 3.5
    // are the cut-off values superpose passes to fitxyz.
    fit_routines::group_profile prof{ng, p.gfirst.data(), p.glast.data(), 10.0f, sum.data(), count.data()};
    f = fit_routines::pair_distance_figures(n, p.x1.data(), p.y1.data(), p.z1.data(), p.x2.data(), p.y2.data(),
                                            p.z2.data(), 3.5f, &prof);
    benchmark::DoNotOptimize(f);
  }
  state.counters["pairs"] = n;
  state.counters["drms"] = f.drms;
}

// The same figures from the two separate distance RMS routines.
void BM_drmsq1_and_drmsq3(benchmark::State& state) {
  const Problem& p = *g_problem;
  const int n = static_cast<int>(p.x1.size());
  for (auto _ : state) {
    int count = 0;
    float a = algebra_routines::drmsq1(p.x1.data(), p.y1.data(), p.z1.data(), p.x2.data(), p.y2.data(), p.z2.data(), n);
    float b = algebra_routines::drmsq3(p.x1.data(), p.y1.data(), p.z1.data(), p.x2.data(), p.y2.data(), p.z2.data(), n,
                                       3.5f, count);
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
  }
  state.counters["pairs"] = n;
}

// The least-squares fit alone on 30,000 pairs (a large model against its
// template): two point sets related by a rotation and a translation.
void BM_lsqfit_30000(benchmark::State& state) {
  const int n = 30000;
  std::vector<float> x1(n), y1(n), z1(n), x2(n), y2(n), z2(n), xm(n), ym(n), zm(n);
  unsigned s = 12345u;
  auto next = [&s] {
    s = s * 1103515245u + 12345u;
    // Bits 8 to 23 give 0 to 65535, which maps to -50 up to just under 50. The lowest bits of such
    // a generator repeat quickly and are dropped. The fixed seed gives the same points in every
    // run.
    return static_cast<float>((s >> 8) & 0xffff) / 655.36f - 50.0f;
  };
  for (int i = 0; i < n; ++i) {
    x1[i] = next();
    y1[i] = next();
    z1[i] = next();
    // The coefficients form a proper rotation: the rows have unit length, are mutually
    // perpendicular and have determinant 1. An exact fit therefore exists, up to float rounding.
    x2[i] = 0.36f * x1[i] + 0.48f * y1[i] - 0.8f * z1[i] + 3.0f;
    y2[i] = -0.8f * x1[i] + 0.6f * y1[i] + 7.0f;
    z2[i] = 0.48f * x1[i] + 0.64f * y1[i] + 0.6f * z1[i] - 2.0f;
  }
  float r[9], t[3];
  for (auto _ : state) {
    fit_routines::lsqfit(n, x1.data(), y1.data(), z1.data(), x2.data(), y2.data(), z2.data(), xm.data(), ym.data(),
                         zm.data(), r, t);
    benchmark::DoNotOptimize(xm.data());
  }
  state.counters["pairs"] = n;
}

// The fastest repetition is the figure least disturbed by other load.
double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// The min statistic appears only when a benchmark is repeated, for example with
// --benchmark_repetitions=5.
BENCHMARK(BM_superpose_with_refinement)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK(BM_superpose_without_refinement)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK(BM_distance_matrix_pass)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK(BM_drmsq1_and_drmsq3)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK(BM_lsqfit_30000)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);

}  // namespace

int main(int argc, char** argv) {
  std::string dir = std::string(KOR_SOURCE_DIR) + "/../shared/data/structures/ldh";
  if (const char* env = std::getenv("KOR_BENCH_DATA")) dir = env;
  // Collects the arguments for the benchmark library, starting at 0 because it expects the program
  // name first. The --data option is taken out here and overrides the environment variable.
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("--data=", 0) == 0)
      dir = a.substr(7);
    else
      rest.push_back(argv[i]);
  }
  if (!std::filesystem::is_directory(dir)) {
    std::printf("bench_superpose: %s not found; nothing to measure\n", dir.c_str());
    // An absent directory counts as success, whereas a present one with unreadable chains returns
    // 1 below.
    return 0;
  }
  static Problem problem = make_problem(dir);
  if (!problem.ok) {
    std::fprintf(stderr, "bench_superpose: cannot read the chains in %s\n", dir.c_str());
    return 1;
  }
  g_problem = &problem;
  int n = static_cast<int>(rest.size());
  benchmark::Initialize(&n, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
