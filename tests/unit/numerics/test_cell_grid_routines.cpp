// The sparse cell grid finds every point within its edge of a point, for
// scattered, clustered, far and grid-aligned points; residue neighbours of
// a real structure equal those of the all-pairs search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "derived_fixtures.h"
#include "routines/numerics/algebra_routines.h"
#include "routines/numerics/cell_grid_routines.h"
#include "routines/structure/getdata_routines.h"

namespace {

void expect_complete(const std::vector<float>& x, const std::vector<float>& y, const std::vector<float>& z,
                     float reach) {
  cell_grid_routines::cell_grid g;
  const int n = static_cast<int>(x.size());
  cell_grid_routines::build(g, x.data(), y.data(), z.data(), n, reach);
  for (int i = 0; i < n; ++i) {
    std::set<int> near;
    cell_grid_routines::for_each_near(g, i, [&](int j) { near.insert(j); });
    for (int j = 0; j < n; ++j) {
      const float d = algebra_routines::dist1(x[i], y[i], z[i], x[j], y[j], z[j]);
      if (d <= reach) {
        ASSERT_TRUE(near.count(j)) << i << " " << j << " " << d;
      }
    }
  }
}

}  // namespace

TEST(CellGrid, FindsEveryPointWithinReach) {
  std::mt19937 gen(11);
  std::uniform_real_distribution<float> u(-30.0f, 30.0f);
  std::vector<float> x, y, z;
  for (int k = 0; k < 400; ++k) x.push_back(u(gen)), y.push_back(u(gen)), z.push_back(u(gen));
  expect_complete(x, y, z, 6.0f);
  // Points exactly one reach apart along the axes, from an odd origin.
  x.clear(), y.clear(), z.clear();
  for (int k = 0; k < 30; ++k)
    for (int l = 0; l < 3; ++l) x.push_back(-7.3f + 2.7f * k), y.push_back(0.1f + 2.7f * l), z.push_back(0.0f);
  expect_complete(x, y, z, 2.7f);
  // Undefined markers, far atoms and a point that is no number.
  x = {0, 1, -999, -999, 9999, 1e30f, std::nanf("")};
  y = {0, 0, -999, -998, 9999, 0, 0};
  z = {0, 0, -999, -999, 9999, 0, 0};
  cell_grid_routines::cell_grid g;
  cell_grid_routines::build(g, x.data(), y.data(), z.data(), 7, 1.5f);
  EXPECT_FALSE(cell_grid_routines::in_grid(g, 6));
  std::set<int> near;
  cell_grid_routines::for_each_near(g, 2, [&](int j) { near.insert(j); });
  EXPECT_TRUE(near.count(3));
  EXPECT_LT(g.keys.size(), 8u);
}

TEST(CellGrid, NeighboursOfARealStructureEqualTheAllPairsSearch) {
  kortest::DerivedLibs lib;
  kortest::LoadedModel m(*lib, {kortest::data_dir() + "/1KIG_H.pdb.gz"});
  ASSERT_TRUE(m.loaded);
  const int nres = m->seq.nres, natm = m->cd.natm;
  const float dist = 4.5f;
  std::vector<int32_t> neigh(static_cast<size_t>(nres)), ineigh(static_cast<size_t>(50 * nres));
  int ierr = -1;
  getdata_routines::neighs(m->cd.x.data(), m->cd.y.data(), m->cd.z.data(), nres, natm, m->cd.iatmr1, dist,
                           neigh.data(), ineigh.data(), 50, false, ierr);
  ASSERT_EQ(ierr, 0);
  auto& cd = m->cd;
  for (int i = 1; i <= nres; ++i) {
    std::vector<int> expected;
    const int a2 = atom_residue_routines::iatmr2(cd.iatmr1, nres, natm, i);
    for (int j = 1; j <= nres; ++j) {
      if (j == i) continue;
      const int b2 = atom_residue_routines::iatmr2(cd.iatmr1, nres, natm, j);
      bool contact = false;
      for (int a = cd.iatmr1(i); a <= a2 && !contact; ++a)
        for (int b = cd.iatmr1(j); b <= b2 && !contact; ++b)
          contact = algebra_routines::dist1(cd.x(a), cd.y(a), cd.z(a), cd.x(b), cd.y(b), cd.z(b)) <= dist;
      if (contact) expected.push_back(j);
    }
    ASSERT_LE(expected.size(), 50u);
    std::vector<int> got(ineigh.begin() + 50 * (i - 1), ineigh.begin() + 50 * (i - 1) + neigh[static_cast<size_t>(i - 1)]);
    EXPECT_EQ(got, expected) << i;
  }
}

TEST(CellGrid, VisitsTheCellsAroundAPointInOrder) {
  // Cell by cell, dz outermost, then dy, then dx, each cell's points by
  // index: the order in which the pair lists and reports take neighbours.
  // Clustered points (several to a cell), points in the first cells and two
  // far points held at the last cell coordinate along x (a box too large to
  // keep whole, but of few rows: the occupied cells are searched row by
  // row) or along every axis (too many rows: they are searched among all
  // occupied cells); without them the box is kept whole. The same cells in
  // the same order each way.
  enum Layout { kWhole, kRows, kSearch };
  for (Layout layout : {kRows, kSearch, kWhole}) {
    SCOPED_TRACE(layout);
    std::mt19937 gen(5);
    std::uniform_real_distribution<float> u(0.0f, 12.0f);
    std::vector<float> x, y, z;
    for (int k = 0; k < 300; ++k) x.push_back(u(gen)), y.push_back(u(gen)), z.push_back(u(gen));
    if (layout != kWhole) {
      const float far = layout == kSearch ? 1e30f : 0.5f;
      x.push_back(1e30f), y.push_back(0.0f), z.push_back(0.0f);
      x.push_back(1e30f), y.push_back(far), z.push_back(far);
    }
    cell_grid_routines::cell_grid g;
    const int n = static_cast<int>(x.size());
    cell_grid_routines::build(g, x.data(), y.data(), z.data(), n, 2.5f);
    EXPECT_EQ(!g.dense.empty(), layout == kWhole);
    EXPECT_EQ(!g.rows.empty(), layout == kRows);
    // The occupied cells ascending, their points by index.
    std::vector<std::pair<uint64_t, int>> keyed;
    for (int j = 0; j < n; ++j) keyed.emplace_back(cell_grid_routines::cell_key(g.ci[j], g.cj[j], g.ck[j]), j);
    std::sort(keyed.begin(), keyed.end());
    std::vector<int> by_cell;
    for (const auto& [key, j] : keyed) by_cell.push_back(j);
    EXPECT_EQ(g.points, by_cell);
    ASSERT_EQ(g.first.size(), g.keys.size() + 1);
    for (size_t c = 0; c < g.keys.size(); ++c) {
      EXPECT_EQ(keyed[static_cast<size_t>(g.first[c])].first, g.keys[c]);
      EXPECT_LT(g.first[c], g.first[c + 1]);
    }
    for (int i = 0; i < n; ++i) {
      std::vector<int> expected, got;
      for (int dz = -1; dz <= 1; ++dz)
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int64_t ci = g.ci[i] + dx, cj = g.cj[i] + dy, ck = g.ck[i] + dz;
            for (int j = 0; j < n; ++j)
              if (g.ci[j] == ci && g.cj[j] == cj && g.ck[j] == ck) expected.push_back(j);
          }
      cell_grid_routines::for_each_near(g, i, [&](int j) { got.push_back(j); });
      ASSERT_EQ(got, expected) << i;
    }
  }
}
