// Weighted pair-group clustering of a 2,000 x 2,000 distance matrix: the
// clustering alone, and the dendrogram command on the matrix file (reading,
// clustering, the tree drawing and the cluster listing; run log off).
//
//   bench_cluster [benchmark options]
//
// The distances are those of 2,000 points in eight dimensions scattered
// about 40 centres (a fixed seed), written for the command as a labelled
// matrix file ("%8.2f").
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_chain.h"
#include "commands/cluster/dendrogram_module.h"
#include "exported/format_routines.h"

namespace {

constexpr int kDim = 8;

std::vector<float> distances(int n) {
  std::mt19937 gen(20240611u);
  std::normal_distribution<float> spread(0.0f, 1.0f);
  std::uniform_real_distribution<float> place(0.0f, 30.0f);
  std::vector<float> centres(40 * kDim), points(static_cast<size_t>(n) * kDim);
  for (float& c : centres) c = place(gen);
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < kDim; ++k) points[static_cast<size_t>(i * kDim + k)] = centres[(i % 40) * kDim + k] + spread(gen);
  std::vector<float> d(static_cast<size_t>(n) * n, 0.0f);
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      float s = 0.0f;
      for (int k = 0; k < kDim; ++k) {
        const float e = points[static_cast<size_t>(i * kDim + k)] - points[static_cast<size_t>(j * kDim + k)];
        s += e * e;
      }
      d[static_cast<size_t>(i) * n + j] = d[static_cast<size_t>(j) * n + i] = std::sqrt(s);
    }
  return d;
}

void BM_Wpga(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<float> d = distances(n);
  std::vector<float> work, levels(static_cast<size_t>(n)), dnn(static_cast<size_t>(n));
  std::vector<int32_t> pairs(2 * static_cast<size_t>(n));
  for (auto _ : state) {
    state.PauseTiming();
    work = d;
    state.ResumeTiming();
    dendrogram_module::wpga(work.data(), n, n, pairs.data(), levels.data(), dnn.data());
    benchmark::DoNotOptimize(levels.data());
  }
}
BENCHMARK(BM_Wpga)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_DendrogramCommand(benchmark::State& state) {
  if (!bench_chain::start_up()) {
    state.SkipWithError("the message catalogue is missing");
    return;
  }
  const int n = static_cast<int>(state.range(0));
  const std::vector<float> d = distances(n);
  std::string path = (std::filesystem::temp_directory_path() / "bench_cluster_XXXXXX").string();
  char* name = path.data();
  const int fd = mkstemp(name);
  if (fd < 0) {
    state.SkipWithError("no temporary file");
    return;
  }
  FILE* f = fdopen(fd, "w");
  std::string line;
  std::fprintf(f, "%4d\n", n);
  for (int i = 0; i < n; ++i) {
    line = format_routines::cformat_str("%-10s", std::string(1, 'p').append(std::to_string(i + 1)));
    for (int j = 0; j < n; ++j) format_routines::append_fixed(line, d[static_cast<size_t>(i) * n + j], 8, 2);
    std::fprintf(f, "%s\n", line.c_str());
  }
  std::fclose(f);
  kor_log_set(0, 0);  // the run log's output level off
  for (auto _ : state) {
    int ierr = 0;
    dendrogram_module::dendrogram(name, 5.0f, ierr);
    if (ierr != 0) state.SkipWithError("the command failed");
  }
  std::remove(name);
}
BENCHMARK(BM_DendrogramCommand)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
