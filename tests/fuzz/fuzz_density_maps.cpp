// The density map readers: the first byte chooses the MRC reader (odd) or
// the X-PLOR reader (even), the second the map's edge (1 to 8); the rest is
// the file. A failed MRC read must leave the grid as it was; an MRC map
// read as good and written again reads back bit for bit, and an X-PLOR map
// read, written and read again keeps its values to the five digits of the
// form.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "commands/density/read_density_module.h"
#include "common/special_common.h"
#include "fuzz_support.h"
#include "common/garray.h"
#include "routines/density/em_routines.h"
#include "routines/density/mrc_routines.h"
#include "routines/text/file_routines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kor_fuzz::setup();
  if (size < 2) return 0;
  special_common.korvanel_initialized = true;
  kor_fuzz::clear_scratch();
  const bool mrc = (data[0] & 1) != 0;
  const int n = 1 + data[1] % 8;
  const std::string path = kor_fuzz::put_file("map", data + 2, size - 2);
  const size_t count = size_t(n) * n * n;
  if (mrc) {
    std::vector<float> grid(count, 0.5f);
    int ierr = 0;
    mrc_routines::read_mrc_c(grid.data(), path.c_str(), n, ierr);
    if (ierr != 0) {
      for (float v : grid)
        if (v != 0.5f) std::abort();
      return 0;
    }
    const std::string out = kor_fuzz::scratch_dir() + "/again.mrc";
    const float origin[3] = {0, 0, 0};
    mrc_routines::write_mrc_c(grid.data(), out.c_str(), n, 1.0f, origin, ierr);
    if (ierr != 0) std::abort();
    std::vector<float> back(count, 0.0f);
    mrc_routines::read_mrc_c(back.data(), out.c_str(), n, ierr);
    if (ierr != 0 || std::memcmp(back.data(), grid.data(), count * 4) != 0) std::abort();
    return 0;
  }
  kor::garray<float, 3> grid;
  int ierr = 0;
  read_density_module::read_xplor(grid, path, n, ierr);
  if (ierr != 0) return 0;
  if (grid.size() != int64_t(count)) std::abort();
  // The writer's text form and a second read.
  kor_file* fh = nullptr;
  const std::string out = kor_fuzz::scratch_dir() + "/again.xplor";
  file_routines::openf(fh, out, "w", ierr);
  if (ierr != 0) std::abort();
  em_routines::write_density_xplor(fh, out, grid.data(), n);
  file_routines::closef(fh, ierr);
  kor::garray<float, 3> back;
  read_density_module::read_xplor(back, out, n, ierr);
  if (ierr != 0) std::abort();
  for (size_t p = 0; p < count; ++p) {
    const float a = grid.data()[p], b = back.data()[p];
    if (!std::isfinite(a) || !std::isfinite(b)) std::abort();
    if (std::fabs(double(a) - double(b)) > 6e-5 * std::fabs(double(a)) + 1e-38) std::abort();
  }
  return 0;
}
