// The density-map reading command: a cubic map of edge em_map_size from an
// X-PLOR or MRC file into a density record with its fitting options,
// filtered once, written back as EM_map.FORMAT in the working directory and
// summed for the score normaliser; and the X-PLOR map reader.
#pragma once

#include <string_view>

#include "common/garray.h"

namespace memory_density {
struct density;
}

namespace read_density_module {

// Options (one word each, upper case compared, ALL refused):
// EM_DENSITY_FORMAT "XPLOR MRC", FILTER_TYPE "NONE THRESHOLD THRESHOLD2
// SQUARE LAPLACIAN" (stored 0..4), DENSITY_TYPE "SPHERE GAUSS HYBRID
// GAUSS_NORM TRACE" (1..5), CCF_FUNC_TYPE "CCF LCCF" (1..2). An origin of
// (0, 0, 0) becomes (n + 1) x voxel_size / 2 on each axis. The map is read
// whole before anything of the record changes; a map whose filtered values
// or sum of squares do not fit single precision is refused (message 122).
// After a failure (ierr 1, message in the error slot) the record holds what
// it held. A set-up of the density restraint made for the record ends with
// a new map.
void read_density(memory_density::density& map, std::string_view file, std::string_view format, int em_map_size,
                  std::string_view filter_type, float voxel_size, float resolution, const float* filter_values,
                  std::string_view density_type, float origin_x, float origin_y, float origin_z,
                  std::string_view ccf_func_type, int& ierr);

// Reads an X-PLOR map of edge n into grid (bounds (1..n)^3, (z, y, x)):
// the title count and that many titles, the grid line (the extent
// max - min + 1 along each axis must be n: message 675), the cell line,
// the axis order (any order of X, Y, Z: sections along the first, rows
// along the second, the third fastest; message 113 otherwise), then per
// section its index (the section axis's first index plus the section's
// position; message 107) and n^2 values of 12 columns, six a line. A file
// that ends early, a field that cannot be read or a value beyond single
// precision is message 106. ierr 1
// after a failure.
void read_xplor(kor::garray<float, 3>& grid, std::string_view file, int n, int& ierr);

}  // namespace read_density_module
