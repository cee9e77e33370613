// A density map read through kor_density_read as a front end reads one:
// the reader with the filter and the copy of the filtered map it writes,
// into a density object that already holds a map. The first byte chooses
// the format (bit 0: MRC, else X-PLOR), the filter (bits 1-3, of NONE
// THRESHOLD THRESHOLD2 SQUARE LAPLACIAN), the density kind (bits 4-6) and
// the score (bit 7: LCCF); the second the map's edge (1 to 8); the rest is
// the file. A map that is refused leaves the object's map as it was; one
// that is taken holds edge^3 finite values, and its copy reads back.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "korvanel.h"
#include "memory/memory_density.h"

namespace {

const char* const kFilters[] = {"NONE", "THRESHOLD", "THRESHOLD2", "SQUARE", "LAPLACIAN", "NONE", "SQUARE", "NONE"};
const char* const kKinds[] = {"SPHERE", "GAUSS", "HYBRID", "GAUSS_NORM", "TRACE", "GAUSS", "SPHERE", "GAUSS"};

// An X-PLOR map of edge 2 with values 1..8, read into the object first.
const char* const kStart =
    "\n       1 !NTITLE\n REMARK start\n       2       0       1       2       0       1       2       0       1\n"
    " 6.00000E+00 6.00000E+00 6.00000E+00 9.00000E+01 9.00000E+01 9.00000E+01\nZYX\n       0\n"
    " 1.00000E+00 2.00000E+00 3.00000E+00 4.00000E+00\n       1\n 5.00000E+00 6.00000E+00 7.00000E+00 8.00000E+00\n"
    "   -9999\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kor_fuzz::setup();
  kor_fuzz::exported_residue_libraries();
  if (size < 2) return 0;
  kor_fuzz::clear_scratch();
  kor_fuzz::in_scratch scratch;
  const bool mrc = (data[0] & 1) != 0;
  const int edge = 1 + data[1] % 8;
  const char* format = mrc ? "MRC" : "XPLOR";
  kor_fuzz::put_file("start.xplor", reinterpret_cast<const uint8_t*>(kStart), std::strlen(kStart));
  kor_fuzz::put_file("in.map", data + 2, size - 2);
  const float fv[2] = {0.5f, 4.0f};
  auto* den = static_cast<memory_density::density*>(kor_density_new(nullptr));
  int ierr = 1;
  kor_density_read(den, "start.xplor", "XPLOR", 2, "NONE", 3.0f, 6.0f, fv, "GAUSS", 0.0f, 0.0f, 0.0f, "CCF", &ierr);
  if (ierr != 0) std::abort();
  const std::vector<float> before(den->grid.data(), den->grid.data() + den->grid.size());
  kor_density_read(den, "in.map", format, edge, kFilters[(data[0] >> 1) & 7], 2.0f, 4.0f, fv,
                   kKinds[(data[0] >> 4) & 7], 0.0f, 0.0f, 0.0f, (data[0] & 128) ? "LCCF" : "CCF", &ierr);
  if (ierr != 0) {
    if (den->grid_dim[0] != 2 || den->grid.size() != 8 ||
        std::memcmp(before.data(), den->grid.data(), 8 * sizeof(float)) != 0)
      std::abort();
  } else {
    if (den->grid_dim[0] != edge || den->grid.size() != int64_t(edge) * edge * edge) std::abort();
    for (int64_t i = 0; i < den->grid.size(); ++i)
      if (!std::isfinite(den->grid.data()[i])) std::abort();
    auto* back = static_cast<memory_density::density*>(kor_density_new(nullptr));
    const std::string copy = std::string("EM_map.") + format;
    kor_density_read(back, copy.c_str(), format, edge, "NONE", 2.0f, 4.0f, fv, "GAUSS", 0.0f, 0.0f, 0.0f, "CCF", &ierr);
    if (ierr != 0) std::abort();
    kor_density_free(back);
  }
  kor_density_free(den);
  kor_error_clear();
  return 0;
}
