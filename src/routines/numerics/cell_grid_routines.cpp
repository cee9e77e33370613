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
  std::vector<std::pair<uint64_t, int>> keyed;
  keyed.reserve(un);
  for (size_t a = 0; a < un; ++a) {
    if (!finite(a)) continue;
    g.ci[a] = cell_coord(x[a], xmin, g.edge);
    g.cj[a] = cell_coord(y[a], ymin, g.edge);
    g.ck[a] = cell_coord(z[a], zmin, g.edge);
    keyed.emplace_back(cell_key(g.ci[a], g.cj[a], g.ck[a]), static_cast<int>(a));
  }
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
}

}  // namespace cell_grid_routines
