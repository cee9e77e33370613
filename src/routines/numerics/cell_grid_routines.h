// A cubic cell grid over a set of points, for finding the points within a
// given reach of each point in time proportional to the number of points:
// cells of one edge length (at least the reach), stored sparsely (only the
// occupied cells, sorted), so that any spread of coordinates costs memory
// in proportion to the points. Points with a coordinate that is not a
// finite number are left out of the grid. Where the box of the cells is
// small for the points (no more cells than dense_cells allows), the grid
// also holds the start of every cell of the box, so that a row of cells is
// found by its number instead of by a search among the occupied cells;
// where only its rows are few enough, the first occupied cell of every
// row, so that the search stays within one row.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace cell_grid_routines {

struct cell_grid {
  float edge = 1.0f;
  float xmin = 0.0f, ymin = 0.0f, zmin = 0.0f;
  std::vector<uint64_t> keys;  // occupied cells, ascending
  std::vector<int> first;      // keys.size() + 1 starts in points
  std::vector<int> points;     // 0-based point indices by cell, in index order within a cell
  std::vector<int64_t> ci, cj, ck;  // cell of each point (-1: not in the grid)
  // The box of the cells: nx, ny, nz cells from cell (0, 0, 0); dense
  // (when not empty) holds, for cell c = (k ny + j) nx + i of the box, the
  // position of its first point in points, and the end after the last.
  int64_t nx = 0, ny = 0, nz = 0;
  std::vector<int> dense;
  // Else (when not empty), for row r = k ny + j of the box, the index in
  // keys of its first occupied cell, and the end after the last row.
  std::vector<int> rows;
};

// The largest box of cells kept whole for n points.
inline int64_t dense_cells(int64_t n) { return std::max<int64_t>(4 * n, 4096); }

// The cell coordinates are held within 0..cell_limit: adjacent points stay in
// adjacent cells, far ones may share a cell (extra candidates only).
inline constexpr int64_t cell_limit = (int64_t{1} << 20) - 2;

inline uint64_t cell_key(int64_t i, int64_t j, int64_t k) {
  return (static_cast<uint64_t>(k) << 42) | (static_cast<uint64_t>(j) << 21) | static_cast<uint64_t>(i);
}

// Builds the grid of the n points (x, y, z: element k is point k) with cells
// of at least the given edge (1.0e-3 or more): two points within one edge of
// each other always lie in the same or in adjacent cells.
void build(cell_grid& g, const float* x, const float* y, const float* z, int n, float edge);

// Whether point i is in the grid.
inline bool in_grid(const cell_grid& g, int i) { return g.ci[static_cast<size_t>(i)] >= 0; }

// Calls f(b, e) for the runs of positions b .. e - 1 of points that hold
// the points of the 27 cells around the cell of point i: one run a row of
// the cells dx = -1..1 (dy, dz), rows in the order dz, dy from -1 to +1 (dz
// outermost), the points of a run by cell, in index order within a cell.
template <class F>
void for_each_near_run(const cell_grid& g, int i, F&& f) {
  const size_t p = static_cast<size_t>(i);
  if (g.ci[p] < 0) return;
  // The three cells dx = -1..1 of one row (dy, dz) are the keys from
  // that of the first to that of the last, in order: one search a row.
  const int64_t i0 = std::max<int64_t>(g.ci[p] - 1, 0), i1 = std::min<int64_t>(g.ci[p] + 1, cell_limit);
  // The rows of the box (the cells outside it hold no point).
  const int64_t j0 = std::max<int64_t>(g.cj[p] - 1, 0), j1 = std::min<int64_t>(g.cj[p] + 1, g.ny - 1);
  const int64_t k0 = std::max<int64_t>(g.ck[p] - 1, 0), k1 = std::min<int64_t>(g.ck[p] + 1, g.nz - 1);
  if (!g.dense.empty()) {
    const int64_t x1 = std::min<int64_t>(i1, g.nx - 1);
    const int* start = g.dense.data();
    for (int64_t kk = k0; kk <= k1; ++kk)
      for (int64_t jj = j0; jj <= j1; ++jj) {
        const int64_t row = (kk * g.ny + jj) * g.nx;
        const int b = start[row + i0], e = start[row + x1 + 1];
        if (e > b) f(b, e);
      }
    return;
  }
  if (!g.rows.empty()) {
    const uint64_t* keys = g.keys.data();
    for (int64_t kk = k0; kk <= k1; ++kk)
      for (int64_t jj = j0; jj <= j1; ++jj) {
        const size_t r = static_cast<size_t>(kk * g.ny + jj);
        const uint64_t* end_of_row = keys + g.rows[r + 1];
        const uint64_t last = cell_key(i1, jj, kk);
        const uint64_t* it = std::lower_bound(keys + g.rows[r], end_of_row, cell_key(i0, jj, kk));
        const uint64_t* end = it;
        while (end != end_of_row && *end <= last) ++end;
        if (end == it) continue;
        f(g.first[static_cast<size_t>(it - keys)], g.first[static_cast<size_t>(end - keys)]);
      }
    return;
  }
  for (int dz = -1; dz <= 1; ++dz) {
    const int64_t kk = g.ck[p] + dz;
    if (kk < 0 || kk > cell_limit) continue;
    for (int dy = -1; dy <= 1; ++dy) {
      const int64_t jj = g.cj[p] + dy;
      if (jj < 0 || jj > cell_limit) continue;
      const uint64_t last = cell_key(i1, jj, kk);
      auto it = std::lower_bound(g.keys.begin(), g.keys.end(), cell_key(i0, jj, kk));
      auto end = it;
      while (end != g.keys.end() && *end <= last) ++end;
      if (end == it) continue;
      f(g.first[static_cast<size_t>(it - g.keys.begin())], g.first[static_cast<size_t>(end - g.keys.begin())]);
    }
  }
}

// Calls f(j) for every point j (i itself included) of the 27 cells around
// the cell of point i, cells in the order dz, dy, dx from -1 to +1 (dz
// outermost), points of a cell in index order.
template <class F>
void for_each_near(const cell_grid& g, int i, F&& f) {
  for_each_near_run(g, i, [&](int b, int e) {
    for (int q = b; q < e; ++q) f(g.points[static_cast<size_t>(q)]);
  });
}

}  // namespace cell_grid_routines
