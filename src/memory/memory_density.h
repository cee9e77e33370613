// An electron-microscopy density map on a regular grid with the options of
// its use in fitting. A top-level object (list dynmem_common.first_density);
// the map reader fills it and allocates its two arrays.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/garray.h"

namespace memory_density {

using kor::garray;

struct density {
  float resolution = 0.0f;        // resolution of the map
  float voxel_size = 0.0f;        // edge of a grid cell, A (set by the reader)
  int32_t grid_dim[3] = {0, 0, 0};  // grid points along the three axes
  float origin[3] = {0.0f, 0.0f, 0.0f};  // grid origin (set by the reader)
  float grid_sqr_sum = 0.0f;      // sum of the squared grid values
  int32_t filter_type = 0;        // 0-based word of "NONE THRESHOLD THRESHOLD2 SQUARE LAPLACIAN"
  int32_t density_type = 0;       // 1-based word of "SPHERE GAUSS HYBRID GAUSS_NORM TRACE"
  float weighted_score = 0.0f;    // weight x score of the density restraint's last evaluation
  double ccf_norm = 0.0;          // divisor of the restraint's CCF score (set by its set-up)
  int32_t ccf_func_type = 0;      // 1-based word of "CCF LCCF"
  void* frontend_ref = nullptr;   // the front end's value, kept unchanged
  garray<float, 1> filter_values; // filter parameters given to the reader
  garray<float, 3> grid;          // (grid_dim(3), grid_dim(2), grid_dim(1)), first fastest
  density* prev = nullptr;
  density* next = nullptr;
};

density* new_density();
void free_density(density* map);
// resolution 0.0, grid_dim zeros, frontend_ref 0, links null, no arrays.
void init_density(density& map);
// Releases filter_values, then grid; a set-up of the density restraint made
// for the map ends with it.
void dealloc_density(density& map);
// Bytes of every map of the list from first on (36 each besides the arrays);
// with level above 1 the list's row.
int64_t mem1density(const density* first, std::string_view name, int level);

}  // namespace memory_density
