// The density-map reading command and the X-PLOR map reader.
#include "commands/density/read_density_module.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/em_common.h"
#include "exported/format_routines.h"
#include "exported/log_routines.h"
#include "memory/memory_array.h"
#include "memory/memory_density.h"
#include "routines/density/em_routines.h"
#include "routines/density/mrc_routines.h"
#include "routines/text/cio_routines.h"
#include "routines/text/file_routines.h"
#include "common/io_routines.h"

namespace read_density_module {

namespace {

// One X-PLOR map being read: the file, its line buffer and the line count.
struct xplor_file {
  kor_file* fh = nullptr;
  std::string_view name;
  kor::fchar<400> line;
  int lineno = 0;

  // The next line; false (message 106) at the end of the file or after a
  // read failure.
  bool next(int& ierr, const char* what) {
    bool eof = false;
    cio_routines::readlinef(fh, line, true, eof, ierr);
    if (ierr != 0) return false;
    ++lineno;
    if (eof) {
      fail(what, "the file ends", ierr);
      return false;
    }
    return true;
  }
  void fail(const char* what, const char* why, int& ierr) {
    std::string reason = std::string(why) + " where " + what + " should be";
    io_routines::wrtmsg(106, "read_xplor", {.I = {lineno}, .S = {name, reason}});
    ierr = 1;
  }
};

// One 12-column value: blank reads 0; a plain decimal number directly; any
// other form (no decimal point, a D exponent, a sign before the number)
// through the fixed-column reader of E12.5.
bool read_value(const char* f, double& v) {
  const char* b = f;
  const char* e = f + 12;
  while (b < e && *b == ' ') ++b;
  while (e > b && e[-1] == ' ') --e;
  if (b == e) {
    v = 0.0;
    return true;
  }
  if (std::memchr(b, '.', size_t(e - b))) {
    auto r = std::from_chars(b, e, v);
    if (r.ec == std::errc() && r.ptr == e) return true;
  }
  int ierr = 0;
  format_routines::fread_record("(e12.5)", std::string_view(f, 12), {&v}, ierr);
  return ierr == 0;
}

// The first blank-separated word of a line as an integer.
bool first_int(std::string_view t, long long& v) {
  size_t b = t.find_first_not_of(' ');
  if (b == std::string_view::npos) return false;
  size_t e = t.find(' ', b);
  if (e == std::string_view::npos) e = t.size();
  auto r = std::from_chars(t.data() + b, t.data() + e, v);
  return r.ec == std::errc() && r.ptr == t.data() + e;
}

}  // namespace

void read_xplor(kor::garray<float, 3>& grid, std::string_view file, int n, int& ierr) {
  ierr = 0;
  xplor_file x;
  x.name = kor::trim_right(file);
  file_routines::openf(x.fh, file, "r", ierr);
  if (ierr != 0) return;
  log_routines::logout("read_data> Reading electron density of the main map");
  auto done = [&]() {
    int keep = ierr;
    file_routines::closef(x.fh, ierr);
    if (keep != 0) ierr = keep;
  };
  // The title count follows the empty first line (also read without it).
  if (!x.next(ierr, "the number of title lines")) return done();
  if (x.line.trimmed().empty() && !x.next(ierr, "the number of title lines")) return done();
  long long ntitle = 0;
  if (!first_int(x.line.view(), ntitle) || ntitle < 0) {
    x.fail("the number of title lines", "no count", ierr);
    return done();
  }
  for (long long t = 0; t < ntitle; ++t)
    if (!x.next(ierr, "a title line")) return done();
  if (!x.next(ierr, "the grid line")) return done();
  int g[9];
  format_routines::fread_record("(9i8)", x.line.view(), {std::span<int>(g, 9)}, ierr);
  if (ierr != 0) {
    ierr = 0;
    x.fail("the grid line", "no nine grid numbers", ierr);
    return done();
  }
  // Extents and first indices along x, y, z.
  long long first[3];
  for (int a = 0; a < 3; ++a) {
    long long extent = (long long)g[3 * a + 2] - g[3 * a + 1] + 1;
    first[a] = g[3 * a + 1];
    if (extent != n) {
      io_routines::wrtmsg(675, "read_xplor", {.I = {int(std::clamp<long long>(extent, -999999999, 999999999)), n},
                                              .S = {x.name}});
      ierr = 1;
      return done();
    }
  }
  if (!x.next(ierr, "the cell line") || !x.next(ierr, "the axis order")) return done();
  std::string order(kor::trim_both(x.line.view()));
  for (char& c : order) c = char(std::toupper(static_cast<unsigned char>(c)));
  int axis[3] = {-1, -1, -1};  // section, row and column axes (0 x, 1 y, 2 z)
  bool good = order.size() == 3;
  for (int p = 0; good && p < 3; ++p) {
    axis[p] = order[size_t(p)] == 'X' ? 0 : order[size_t(p)] == 'Y' ? 1 : order[size_t(p)] == 'Z' ? 2 : -1;
    good = axis[p] >= 0 && (p == 0 || axis[p] != axis[0]) && (p < 2 || axis[p] != axis[1]);
  }
  if (!good) {
    io_routines::wrtmsg(113, "read_xplor", {.S = {x.name, order}});
    ierr = 1;
    return done();
  }
  int status = 0;
  grid.resize({1, 1, 1}, {n, n, n}, false, "read_xplor", "grid", &status);
  if (status != 0) {
    ierr = 1;
    return done();
  }
  // Strides of the grid (z fastest) along x, y, z.
  const int64_t stride[3] = {int64_t(n) * n, n, 1};
  const int64_t ss = stride[axis[0]], sr = stride[axis[1]], sc = stride[axis[2]];
  float* out = grid.data();
  const int64_t nn = int64_t(n) * n;
  for (int sec = 0; sec < n; ++sec) {
    if (!x.next(ierr, "a section index")) return done();
    long long index = 0;
    if (!first_int(x.line.view().substr(0, 8), index) && !first_int(x.line.view(), index)) {
      x.fail("a section index", "no number", ierr);
      return done();
    }
    if (index != first[axis[0]] + sec) {
      io_routines::wrtmsg(107, "read_xplor",
                          {.I = {sec + 1, int(std::clamp<long long>(index, -999999999, 999999999)),
                                 int(first[axis[0]] + sec)},
                           .S = {x.name}});
      ierr = 1;
      return done();
    }
    if (sec == n - 1) log_routines::lognote(std::to_string(index + 1));
    float* plane = out + sec * ss;
    for (int64_t m = 0; m < nn;) {
      if (!x.next(ierr, "a line of values")) return done();
      const int cnt = int(std::min<int64_t>(6, nn - m));
      for (int f = 0; f < cnt; ++f, ++m) {
        double v;
        if (!read_value(x.line.s + 12 * f, v)) {
          x.fail("a value", "a field that is no number", ierr);
          return done();
        }
        const float fv = float(v);
        if (!std::isfinite(fv)) {
          x.fail("a value", "a number beyond single precision", ierr);
          return done();
        }
        plane[(m / n) * sr + (m % n) * sc] = fv;
      }
    }
  }
  done();
}

void read_density(memory_density::density& map, std::string_view file, std::string_view format, int em_map_size,
                  std::string_view filter_type, float voxel_size, float resolution, const float* filter_values,
                  std::string_view density_type, float origin_x, float origin_y, float origin_z,
                  std::string_view ccf_func_type, int& ierr) {
  ierr = 0;
  using em_routines::em_option;
  const int fmt = em_option("XPLOR MRC", format, "EM_DENSITY_FORMAT", ierr);
  if (ierr != 0) return;
  const int ftype = em_option("NONE THRESHOLD THRESHOLD2 SQUARE LAPLACIAN", filter_type, "FILTER_TYPE", ierr) - 1;
  if (ierr != 0) return;
  const int dtype = em_option("SPHERE GAUSS HYBRID GAUSS_NORM TRACE", density_type, "DENSITY_TYPE", ierr);
  if (ierr != 0) return;
  const int ctype = em_option("CCF LCCF", ccf_func_type, "CCF_FUNC_TYPE", ierr);
  if (ierr != 0) return;
  if (em_map_size < 1) {
    io_routines::wrtmsg(108, "read_density", {.I = {em_map_size}});
    ierr = 1;
    return;
  }
  if (!(voxel_size > 0) || !(resolution > 0)) {
    io_routines::wrtmsg(117, "read_density", {.R = {voxel_size, resolution}});
    ierr = 1;
    return;
  }
  const int n = em_map_size;
  kor::garray<float, 3> grid;
  mrc_routines::mrc_placement header_place;
  if (fmt == 1) {
    read_xplor(grid, file, n, ierr);
  } else {
    std::string name(kor::trim_right(file));
    mrc_routines::check_mrc_c(name.c_str(), n, ierr);
    if (ierr != 0) return;
    int status = 0;
    grid.resize({1, 1, 1}, {n, n, n}, false, "read_density", "grid", &status);
    if (status != 0) {
      ierr = 1;
      return;
    }
    mrc_routines::read_mrc_c(grid.data(), name.c_str(), n, ierr, &header_place, voxel_size);
  }
  if (ierr != 0) return;

  // The map read, with its options, filtered and copied, is made in a record
  // of its own; the caller's record takes it only when all of that went
  // well, so that a failed copy leaves the record as it was.
  memory_density::density next;
  next.filter_type = ftype;
  next.density_type = dtype;
  next.ccf_func_type = ctype;
  memory_array::alloc1real(next.filter_values, 1, 2, false, "read_density", "filter_values");
  next.filter_values(1) = filter_values[0];
  next.filter_values(2) = filter_values[1];
  next.voxel_size = voxel_size;
  next.resolution = resolution;
  if (origin_x != 0.0f || origin_y != 0.0f || origin_z != 0.0f) {
    next.origin[0] = origin_x;
    next.origin[1] = origin_y;
    next.origin[2] = origin_z;
  } else {
    for (int a = 0; a < 3; ++a) next.origin[a] = float(n + 1) * voxel_size / 2.0f;
  }
  // The map is placed by the origin in effect (its first grid point there);
  // a header that places it elsewhere is named, so that a map that carries
  // its own origin does not land elsewhere without a word.
  if (header_place.given) {
    bool differs = false;
    for (int a = 0; a < 3; ++a)
      differs = differs || std::fabs(header_place.first[a] - next.origin[a]) >
                               1.0e-4f * std::max(1.0f, std::fabs(header_place.first[a]));
    if (differs) {
      const bool given = origin_x != 0.0f || origin_y != 0.0f || origin_z != 0.0f;
      char at[160];
      std::snprintf(at, sizeof at, "(%.4f, %.4f, %.4f)", double(next.origin[0]), double(next.origin[1]),
                    double(next.origin[2]));
      io_routines::wrtmsg(772, "read_density",
                          {.R = {header_place.first[0], header_place.first[1], header_place.first[2]},
                           .S = {kor::trim_right(file), given ? "the origin given" : "the default origin", at}});
    }
  }
  next.grid_dim[0] = next.grid_dim[1] = next.grid_dim[2] = n;
  next.grid = std::move(grid);

  const float old_val1 = em_common.val1, old_val2 = em_common.val2;
  auto keep_limits = [&]() {
    em_common.val1 = old_val1;
    em_common.val2 = old_val2;
  };
  em_common.val1 = filter_values[0];
  em_common.val2 = filter_values[1];
  if (next.filter_type != 0) {
    // The map stored centred: rho(k, j, i) = grid(k + h + 1, ...) for
    // -h <= k <= h - 1 (h = n / 2); an odd edge leaves index n as read.
    const int h = n / 2, W = 2 * h + 1;
    const int64_t sy = W, sx = int64_t(W) * W;
    std::vector<double> rho(size_t(sx) * W, 0.0);
    float* g = next.grid.data();
    auto gi = [&](int k, int j, int i) { return int64_t(k - 1) + int64_t(n) * ((j - 1) + int64_t(n) * (i - 1)); };
    for (int i = -h; i <= h - 1; ++i)
      for (int j = -h; j <= h - 1; ++j)
        for (int k = -h; k <= h - 1; ++k)
          rho[size_t((k + h) + sy * (j + h) + sx * (i + h))] = double(g[gi(k + h + 1, j + h + 1, i + h + 1)]);
    em_routines::rho_filter(next, 0, 0, 0, h, h, h, rho.data(), 1);
    for (int i = -h; i <= h - 1; ++i)
      for (int j = -h; j <= h - 1; ++j)
        for (int k = -h; k <= h - 1; ++k)
          g[gi(k + h + 1, j + h + 1, i + h + 1)] = float(rho[size_t((k + h) + sy * (j + h) + sx * (i + h))]);
  }

  // A map beyond single precision is not taken: a filter can carry a value
  // past it (SQUARE, LAPLACIAN of very large values), which would leave
  // infinite values in the record and a copy that cannot be read back; and
  // a sum of squares past it would make every normalised correlation 0.
  auto refuse = [&](const std::string& what) {
    io_routines::wrtmsg(122, "read_density", {.S = {kor::trim_right(file), what}});
    keep_limits();
    ierr = 1;
  };
  double sum = 0;
  const float* g = next.grid.data();
  for (int64_t i = 0, nv = next.grid.size(); i < nv; ++i) {
    if (!std::isfinite(g[i])) {
      // Grid element k + n j + n^2 i (0-based) is point (i + 1, j + 1, k + 1).
      const int64_t nn = int64_t(n) * n;
      return refuse("the value at grid point (" + std::to_string(i / nn + 1) + ", " + std::to_string(i / n % n + 1) +
                    ", " + std::to_string(i % n + 1) + ") after the filter");
    }
    sum += double(g[i]) * double(g[i]);
  }
  next.grid_sqr_sum = float(sum);
  if (!std::isfinite(next.grid_sqr_sum)) return refuse("the sum of the squared values");

  // The copy of the map goes to EM_map.<format> in the working directory;
  // a map read from that very file keeps it (the copy would replace the
  // input by the filtered map).
  const std::string copy = em_routines::map_file_name("EM_map", format);
  if (file_routines::same_file(file, copy)) {
    io_routines::wrtmsg(984, "read_density", {.S = {copy}});
  } else {
    em_routines::write_density_em(next, format, "EM_map", ierr);
    if (ierr != 0) return keep_limits();
  }

  // The record takes the map with its options.
  if (em_common.setup_map == &map) em_common.setup_map = nullptr;
  map.filter_type = next.filter_type;
  map.density_type = next.density_type;
  map.ccf_func_type = next.ccf_func_type;
  map.weighted_score = 0.0f;
  map.filter_values = std::move(next.filter_values);
  map.voxel_size = next.voxel_size;
  map.resolution = next.resolution;
  for (int a = 0; a < 3; ++a) {
    map.origin[a] = next.origin[a];
    map.grid_dim[a] = next.grid_dim[a];
  }
  map.grid = std::move(next.grid);
  map.grid_sqr_sum = next.grid_sqr_sum;
  log_routines::logout(format_routines::fformat("('CCF    > grid_sqr_sum=',f20.2)", {double(map.grid_sqr_sum)}));
}

}  // namespace read_density_module
