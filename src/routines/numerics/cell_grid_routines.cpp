// The sparse cubic cell grid of a point set.
#include "routines/numerics/cell_grid_routines.h"

#include <cmath>
#include <utility>

namespace cell_grid_routines {

namespace {

int64_t cell_coord(float v, float lo, float edge) {
  const float c = std::floor((v - lo) / edge);
  if (!(c >= 0.0f)) return 0;
  if (c >= static_cast<float>(cell_limit)) return cell_limit;
  return static_cast<int64_t>(c);
}

}  // namespace

void build(cell_grid& g, const float* x, const float* y, const float* z, int n, float edge) {
  // A little wider than asked, so that rounding never puts two points one
  // edge apart two cells apart.
  g.edge = std::max(edge, 1.0e-3f) * (1.0f + 1.0e-5f);
  g.keys.clear();
  g.first.clear();
  g.points.clear();
  const size_t un = n > 0 ? static_cast<size_t>(n) : 0;
  g.ci.assign(un, -1);
  g.cj.assign(un, -1);
  g.ck.assign(un, -1);
  float xmin = 0.0f, ymin = 0.0f, zmin = 0.0f;
  bool any = false;
  auto finite = [&](size_t a) { return std::isfinite(x[a]) && std::isfinite(y[a]) && std::isfinite(z[a]); };
  for (size_t a = 0; a < un; ++a) {
    if (!finite(a)) continue;
    if (!any) {
      xmin = x[a], ymin = y[a], zmin = z[a];
      any = true;
    }
    xmin = std::min(xmin, x[a]);
    ymin = std::min(ymin, y[a]);
    zmin = std::min(zmin, z[a]);
  }
  g.xmin = xmin, g.ymin = ymin, g.zmin = zmin;
  g.nx = g.ny = g.nz = 0;
  g.dense.clear();
  g.rows.clear();
  size_t placed = 0;
  for (size_t a = 0; a < un; ++a) {
    if (!finite(a)) continue;
    g.ci[a] = cell_coord(x[a], xmin, g.edge);
    g.cj[a] = cell_coord(y[a], ymin, g.edge);
    g.ck[a] = cell_coord(z[a], zmin, g.edge);
    g.nx = std::max(g.nx, g.ci[a] + 1);
    g.ny = std::max(g.ny, g.cj[a] + 1);
    g.nz = std::max(g.nz, g.ck[a] + 1);
    ++placed;
  }
  if (placed > 0 && g.nx * g.ny * g.nz <= dense_cells(static_cast<int64_t>(placed))) {
    // A box small enough to keep whole: the points counted into its cells,
    // whose order (k, then j, then i) is that of their keys, and placed in
    // index order within each.
    const size_t ncell = static_cast<size_t>(g.nx * g.ny * g.nz);
    g.dense.assign(ncell + 1, 0);
    auto cell_of = [&](size_t a) { return static_cast<size_t>((g.ck[a] * g.ny + g.cj[a]) * g.nx + g.ci[a]); };
    for (size_t a = 0; a < un; ++a)
      if (g.ci[a] >= 0) ++g.dense[cell_of(a) + 1];
    for (size_t c = 0; c < ncell; ++c) {
      if (g.dense[c + 1] > 0) {
        const int64_t i = static_cast<int64_t>(c) % g.nx, r = static_cast<int64_t>(c) / g.nx;
        g.keys.push_back(cell_key(i, r % g.ny, r / g.ny));
        g.first.push_back(g.dense[c]);
      }
      g.dense[c + 1] += g.dense[c];
    }
    g.first.push_back(static_cast<int>(placed));
    g.points.resize(placed);
    std::vector<int> at(g.dense.begin(), g.dense.end() - 1);
    for (size_t a = 0; a < un; ++a)
      if (g.ci[a] >= 0) g.points[static_cast<size_t>(at[cell_of(a)]++)] = static_cast<int>(a);
    return;
  }
  std::vector<std::pair<uint64_t, int>> keyed;
  keyed.reserve(placed);
  for (size_t a = 0; a < un; ++a)
    if (g.ci[a] >= 0) keyed.emplace_back(cell_key(g.ci[a], g.cj[a], g.ck[a]), static_cast<int>(a));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& p, const auto& q) { return p.first < q.first; });
  g.points.reserve(keyed.size());
  for (size_t p = 0; p < keyed.size(); ++p) {
    if (p == 0 || keyed[p].first != keyed[p - 1].first) {
      g.keys.push_back(keyed[p].first);
      g.first.push_back(static_cast<int>(p));
    }
    g.points.push_back(keyed[p].second);
  }
  g.first.push_back(static_cast<int>(keyed.size()));
  if (placed > 0 && g.ny * g.nz <= dense_cells(static_cast<int64_t>(placed))) {
    // The first occupied cell of every row (the keys are ordered by row).
    const size_t nrows = static_cast<size_t>(g.ny * g.nz);
    g.rows.assign(nrows + 1, 0);
    for (uint64_t key : g.keys) {
      const uint64_t j = (key >> 21) & ((uint64_t{1} << 21) - 1), k = key >> 42;
      ++g.rows[static_cast<size_t>(k) * static_cast<size_t>(g.ny) + static_cast<size_t>(j) + 1];
    }
    for (size_t r = 0; r < nrows; ++r) g.rows[r + 1] += g.rows[r];
  }
}

}  // namespace cell_grid_routines
