// One- and more-dimensional cubic splines and the cubic spline restraint
// form: values and derivatives against scipy's CubicSpline (natural and
// periodic; tensor-product grids), stored in tests/data/objfn_spline_refs.txt
// by tools/objfn_refs.py, and the cases of the spline primitives.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "objfn_support.h"
#include "routines/objective/e_spline_module.h"
#include "routines/objective/objective_function_routines.h"

namespace {

using namespace e_spline_module;

constexpr float kPi = 3.1415927f;

std::vector<float> floats(const std::string& line) {
  std::istringstream s(line);
  std::vector<float> v;
  float f;
  while (s >> f) v.push_back(f);
  return v;
}

// The parameter list of a spline table: six header values per dimension,
// the grid (dimension 1 fastest) and one block of second derivatives per
// dimension, built along each grid line with mkspline.
struct Dim {
  float closed, xlow, xup, dx;
  int n;
};
std::vector<float> table(const std::vector<Dim>& dims, const std::vector<float>& grid) {
  int nd = static_cast<int>(dims.size());
  int ntot = static_cast<int>(grid.size());
  std::vector<float> p;
  for (auto& d : dims) p.insert(p.end(), {d.closed, d.xlow, d.xup, d.dx, 0.0f, 0.0f});
  p.insert(p.end(), grid.begin(), grid.end());
  std::vector<int> step(nd, 1);
  for (int d = 1; d < nd; ++d) step[d] = step[d - 1] * dims[d - 1].n;
  for (int d = 0; d < nd; ++d) {
    std::vector<float> block(ntot), line(dims[d].n), y2(dims[d].n);
    for (int g = 0; g < ntot; ++g) {
      if ((g / step[d]) % dims[d].n != 0) continue;  // start of a line along d
      for (int k = 0; k < dims[d].n; ++k) line[k] = grid[g + k * step[d]];
      mkspline(dims[d].closed, dims[d].dx, line.data(), dims[d].n, y2.data());
      for (int k = 0; k < dims[d].n; ++k) block[g + k * step[d]] = y2[k];
    }
    p.insert(p.end(), block.begin(), block.end());
  }
  return p;
}

std::vector<int32_t> spline_header(const std::vector<Dim>& dims, std::vector<int> codes, std::vector<int> natoms) {
  std::vector<int32_t> h = {10, dims[0].n, codes[0], 1, 0, 0, static_cast<int32_t>(dims.size())};
  int total = 0;
  for (int n : natoms) total += n;
  h[4] = total;
  for (size_t d = 1; d < dims.size(); ++d) {
    h.push_back(dims[d].n);
    h.push_back(codes[d]);
    h.push_back(natoms[d]);
  }
  return h;
}

TEST(Splines, OneDimensionalAgreeWithScipy) {
  std::ifstream in(kortest::data_dir() + "/objfn_spline_refs.txt");
  ASSERT_TRUE(in.good());
  std::string line;
  int checked = 0;
  while (std::getline(in, line)) {
    if (line.rfind("S1 ", 0) != 0) continue;
    auto h = floats(line.substr(3));
    bool closed = h[0] != 0.0f;
    int n = static_cast<int>(h[1]);
    float xlow = h[2], xup = h[3], dx = h[4];
    std::getline(in, line);
    auto y = floats(line);
    ASSERT_EQ(static_cast<int>(y.size()), n);
    std::vector<float> y2(n);
    float flag = closed ? -1.0f : 0.0f;
    mkspline(flag, dx, y.data(), n, y2.data());
    float scale = 0.0f;
    for (float v : y) scale = std::max(scale, std::fabs(v));
    while (in.peek() == 'P' && std::getline(in, line)) {
      auto pv = floats(line.substr(2));
      float x = pv[0];
      float v = splint(flag, y.data(), y2.data(), n, x, xlow, xup, dx, 0.0f, 0.0f);
      float d = dsplint(flag, y.data(), y2.data(), n, x, xlow, xup, dx, 0.0f, 0.0f);
      EXPECT_NEAR(v, pv[1], 2e-6 * (1 + scale)) << "n " << n << " closed " << closed << " x " << x;
      EXPECT_NEAR(d, pv[2], 2e-5 * (1 + scale / dx)) << "n " << n << " closed " << closed << " x " << x;
      ++checked;
    }
  }
  EXPECT_GT(checked, 100);
}

// Tensor-product splines: the value from the spline form, its partial
// derivatives through the gradient of a restraint whose features are the x
// coordinates of atoms 1..ndim (so that dfeature/dx = 1).
TEST(Splines, TensorProductAgreeWithScipy) {
  std::ifstream in(kortest::data_dir() + "/objfn_spline_refs.txt");
  ASSERT_TRUE(in.good());
  kortest::RestrCommon rc(39, 4);
  std::string line;
  int checked = 0;
  while (std::getline(in, line)) {
    if (line.rfind("SN ", 0) != 0) continue;
    auto h = floats(line.substr(3));
    int nd = static_cast<int>(h[0]);
    std::vector<Dim> dims;
    for (int d = 0; d < nd; ++d) {
      const float* e = &h[1 + 5 * d];
      dims.push_back({e[0] != 0 ? -1.0f : 0.0f, e[2], e[3], e[4], static_cast<int>(e[1])});
    }
    std::getline(in, line);
    auto grid = floats(line);
    auto p = table(dims, grid);
    std::vector<int> codes(nd, 9), natoms(nd, 1);
    auto hdr = spline_header(dims, codes, natoms);
    kortest::Model m;
    m.set_atoms(std::vector<std::array<float, 3>>(nd, {0, 0, 0}));
    std::vector<int> atoms(nd);
    for (int d = 0; d < nd; ++d) atoms[d] = d + 1;
    while (in.peek() == 'P' && std::getline(in, line)) {
      auto pv = floats(line.substr(2));
      for (int d = 0; d < nd; ++d) m.x()[d] = pv[d];
      float val = spline(1.0f, pv.data(), nd, p.data(), static_cast<int>(p.size()), hdr.data(),
                         static_cast<int>(hdr.size()));
      EXPECT_NEAR(val, pv[nd], 2e-5) << line;
      std::vector<float> g(3 * nd, 0.0f);
      int ierr = 0;
      float v2 = spline2(true, 2.0f, atoms.data(), nd, p.data(), static_cast<int>(p.size()), m.x(), m.y(), m.z(), nd,
                         *m.mdl, g.data(), g.data() + nd, g.data() + 2 * nd, hdr.data(),
                         static_cast<int>(hdr.size()), ierr);
      ASSERT_EQ(ierr, 0);
      EXPECT_NEAR(v2, 2.0f * val, 1e-5);
      for (int d = 0; d < nd; ++d) EXPECT_NEAR(g[d], 2.0f * pv[nd + 1 + d], 2e-4) << "dimension " << d + 1;
      ++checked;
    }
  }
  EXPECT_EQ(checked, 32);
}

TEST(Splines, OpenEndsAndClosedWrapping) {
  float y[5] = {1, 3, 2, 5, 4}, y2[5];
  mkspline(0.0f, 0.5f, y, 5, y2);
  // Open: linear below and above the range whatever y2 holds; the ends hit
  // the knots.
  EXPECT_FLOAT_EQ(splint(0.0f, y, y2, 5, -1.0f, 0.0f, 2.0f, 0.5f, 0.25f, -2.0f), 1.0f - 0.25f);
  EXPECT_FLOAT_EQ(dsplint(0.0f, y, y2, 5, -1.0f, 0.0f, 2.0f, 0.5f, 0.25f, -2.0f), 0.25f);
  EXPECT_FLOAT_EQ(splint(0.0f, y, y2, 5, 3.0f, 0.0f, 2.0f, 0.5f, 0.25f, -2.0f), 4.0f - 2.0f);
  EXPECT_FLOAT_EQ(splint(0.0f, y, y2, 5, 0.0f, 0.0f, 2.0f, 0.5f, 0.0f, 0.0f), 1.0f);
  EXPECT_FLOAT_EQ(splint(0.0f, y, y2, 5, 2.0f, 0.0f, 2.0f, 0.5f, 0.0f, 0.0f), 4.0f);
  // A straight line: y2 all 0, the line reproduced between knots.
  float line[4] = {1, 2, 3, 4}, l2[4];
  mkspline(0.0f, 1.0f, line, 4, l2);
  for (float v : l2) EXPECT_FLOAT_EQ(v, 0.0f);
  EXPECT_FLOAT_EQ(splint(0.0f, line, l2, 4, 1.7f, 0.0f, 3.0f, 1.0f, 0, 0), 2.7f);
  // Closed, 36 knots over -pi..pi: pi + 0.1 wraps to -pi + 0.1; pi is knot 1.
  float c[36], c2[36];
  for (int i = 0; i < 36; ++i) c[i] = std::sin(2.0f * static_cast<float>(i)) + 0.1f * static_cast<float>(i % 5);
  float dx = kPi / 18.0f;
  mkspline(-1.0f, dx, c, 36, c2);
  EXPECT_FLOAT_EQ(splint(-1.0f, c, c2, 36, kPi + 0.1f, -kPi, kPi, dx, 0, 0),
                  splint(-1.0f, c, c2, 36, -kPi + 0.1f, -kPi, kPi, dx, 0, 0));
  EXPECT_NEAR(splint(-1.0f, c, c2, 36, kPi, -kPi, kPi, dx, 0, 0), c[0], 1e-5);
  // Constant closed values: y2 all 0.
  float k[6] = {2, 2, 2, 2, 2, 2}, k2[6];
  mkspline(-1.0f, 1.0f, k, 6, k2);
  for (float v : k2) EXPECT_FLOAT_EQ(v, 0.0f);
  EXPECT_FLOAT_EQ(wrap_splinediff(4.0f, -1.0f, -kPi, kPi), 4.0f - 2.0f * kPi);
  EXPECT_FLOAT_EQ(wrap_splinediff(-kPi, -1.0f, -kPi, kPi), -kPi);
  EXPECT_FLOAT_EQ(wrap_splinediff(4.0f, 1.0f, -kPi, kPi), 4.0f);
  EXPECT_FLOAT_EQ(wrap_spline(kPi + 0.5f, -1.0f, -kPi, kPi), -kPi + 0.5f);
}

TEST(SplinesDeathTest, ValueTwoPeriodsOffEndsTheRun) {
  float c[4] = {0, 1, 0, -1}, c2[4];
  mkspline(-1.0f, 1.0f, c, 4, c2);
  EXPECT_EXIT(
      {
        kortest::log_to_stderr();
        splint(-1.0f, c, c2, 4, 9.5f, 0.0f, 4.0f, 1.0f, 0, 0);
      },
      ::testing::ExitedWithCode(1), "x >= xlow .AND. x <= xup");
}

// The grid of a 2-D table: the value does not depend on block 1 (only the
// derivative along feature 2 reads it), blocks past dimension 2 are never
// read, grid points give the stored values, and the table is not changed.
TEST(Splines, TableBlocksAndGridPoints) {
  kortest::RestrCommon rc(39, 3);
  std::vector<Dim> dims = {{0.0f, 0.0f, 2.0f, 1.0f, 3}, {-1.0f, -kPi, kPi, kPi / 2, 4}, {0.0f, 0.0f, 1.0f, 1.0f, 2}};
  std::vector<float> grid(24);
  for (int i = 0; i < 24; ++i) grid[i] = std::cos(0.7f * static_cast<float>(i)) + 0.05f * static_cast<float>(i);
  auto p = table(dims, grid);
  auto hdr = spline_header(dims, {9, 10, 11}, {1, 1, 1});
  float feat[3] = {1.0f, -kPi / 2, 0.0f};  // grid point (2, 2, 1)
  float v = spline(1.0f, feat, 3, p.data(), static_cast<int>(p.size()), hdr.data(), 16);
  EXPECT_NEAR(v, grid[1 + 3 * 1], 1e-5);
  float g[3] = {0.3f, 0.9f, 0.4f};
  v = spline(1.0f, g, 3, p.data(), static_cast<int>(p.size()), hdr.data(), 16);
  auto q = p;
  int ntot = 24, base = 18;
  for (int i = 0; i < ntot; ++i) q[base + ntot + i] = 1.0e6f;      // block 1
  for (int i = 0; i < ntot; ++i) q[base + 3 * ntot + i] = 1.0e6f;  // block 3
  EXPECT_FLOAT_EQ(spline(1.0f, g, 3, q.data(), static_cast<int>(q.size()), hdr.data(), 16), v);
  auto before = p;
  spline(1.0f, g, 3, p.data(), static_cast<int>(p.size()), hdr.data(), 16);
  EXPECT_EQ(p, before);
}

// The spline form on real features: undefined dihedrals on a closed spline
// give nothing (with a warning) instead of ending the run.
TEST(SplineForm, UndefinedDihedralOnClosedSplineContributesNothing) {
  kortest::RestrCommon rc;
  kortest::Model m;
  m.set_atoms({{1, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 1, 1}});  // atoms 2 and 3 coincide
  std::vector<Dim> dims = {{-1.0f, -kPi, kPi, kPi / 3, 6}};
  std::vector<float> grid = {0, 1, 2, 3, 2, 1};
  auto p = table(dims, grid);
  std::vector<float> one(p.begin(), p.begin() + 6 + 6);
  one.insert(one.end(), p.begin() + 12, p.end());
  auto hdr = spline_header(dims, {3}, {4});
  int atoms[4] = {1, 2, 3, 4};
  float g[12] = {};
  kortest::LogCapture log;
  int ierr = 0;
  float e = spline2(true, 1.0f, atoms, 4, p.data(), static_cast<int>(p.size()), m.x(), m.y(), m.z(), 4, *m.mdl, g,
                    g + 4, g + 8, hdr.data(), 7, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(e, 0.0f);
  for (float v : g) EXPECT_EQ(v, 0.0f);
  EXPECT_NE(log.joined().find("_910W>"), std::string::npos) << log.joined();
}

}  // namespace
