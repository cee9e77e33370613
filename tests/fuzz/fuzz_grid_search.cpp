// The structure files of the density grid search, read by the search's own
// reader, through kor_density_grid_search as a front end calls it, into a
// map of 8^3 voxels of 3 A with a blob at its centre read once with
// kor_density_read. The first byte chooses the search: bits 0-1 the runs
// of atom records taken (1 to 3), bit 2 the order (by size or as given),
// bit 3 the format of the poses written (MRC, X-PLOR), bits 4-5 the start
// (centre, entire grid, as it stands), bit 6 a random translation of two
// steps, bit 7 the file given twice; the rest is the structure file. A
// search that succeeds has written its report and the best pose of each
// structure.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "korvanel.h"

namespace {

constexpr int kEdge = 8;
constexpr float kVoxel = 3.0f;

// The map, read once per process in the scratch directory (the working
// directory while the library runs: the reader and the search write there).
void* density_map() {
  static void* den = [] {
    kor_fuzz::exported_residue_libraries();
    int32_t header[256] = {0};
    header[0] = header[1] = header[2] = kEdge;
    header[3] = 2;
    header[7] = header[8] = header[9] = kEdge;
    float cell = kEdge * kVoxel;
    std::memcpy(&header[10], &cell, 4);
    std::memcpy(&header[11], &cell, 4);
    std::memcpy(&header[12], &cell, 4);
    header[16] = 1;
    header[17] = 2;
    header[18] = 3;
    std::vector<float> v(kEdge * kEdge * kEdge);
    for (int z = 0; z < kEdge; ++z)
      for (int y = 0; y < kEdge; ++y)
        for (int x = 0; x < kEdge; ++x) {
          const double c = (kEdge - 1) / 2.0, d2 = (x - c) * (x - c) + (y - c) * (y - c) + (z - c) * (z - c);
          v[size_t(x + kEdge * (y + kEdge * z))] = float(std::exp(-d2 / 4.0));
        }
    FILE* f = std::fopen("blob.mrc", "wb");
    if (!f || std::fwrite(header, 4, 256, f) != 256 || std::fwrite(v.data(), 4, v.size(), f) != v.size() ||
        std::fclose(f) != 0)
      std::abort();
    void* d = kor_density_new(nullptr);
    const float fv[2] = {0.0f, 0.0f};
    int ierr = 1;
    kor_density_read(d, "blob.mrc", "MRC", kEdge, "NONE", kVoxel, 6.0f, fv, "GAUSS", 0.0f, 0.0f, 0.0f, "CCF", &ierr);
    if (ierr != 0) std::abort();
    return d;
  }();
  return den;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kor_fuzz::setup();
  if (size < 1) return 0;
  kor_fuzz::clear_scratch();
  kor_fuzz::in_scratch scratch;
  void* den = density_map();
  const uint8_t mode = data[0];
  kor_fuzz::put_file("s.pdb", data + 1, size - 1);
  const int nfiles = (mode & 128) ? 2 : 1;
  const int runs[2] = {1 + (mode & 3) % 3, 1 + (mode & 3) % 3};
  static const char* starts[] = {"CENTER", "ENTIRE", "SPECIFIC", "CENTER"};
  const char* format = (mode & 8) ? "XPLOR" : "MRC";
  char names[2][20];
  std::memset(names, ' ', sizeof names);
  std::memcpy(names[0], "s.pdb", 5);
  std::memcpy(names[1], "s.pdb", 5);
  int ierr = 1;
  kor_density_grid_search(den, format, nfiles, (mode & 4) ? "SIZE" : "INPUT", starts[(mode >> 4) & 3],
                          (mode & 64) ? "RANDOM" : "NONE", (mode & 64) ? 2 : 0, 90.0f, 10.0f, 1, "search.report",
                          &names[0][0], 20, nfiles, runs, nfiles, &ierr);
  if (ierr == 0) {
    namespace fs = std::filesystem;
    if (!fs::exists("search.report")) std::abort();
    for (const char* pose : {"bestCC_s", "s_1_1.pdb"})
      if (!fs::exists(pose)) std::abort();
    if (nfiles == 2 && !fs::exists("s-2_1_1.pdb")) std::abort();
  }
  kor_error_clear();
  return 0;
}
