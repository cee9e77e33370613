// Model densities, filters, rigid moves, scores and the best-pose list of
// the density-map fitting, against the definitions evaluated point by point.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/em_common.h"
#include "density_fixtures.h"
#include "routines/density/em_routines.h"

namespace {

using kortest::Atom;
using kortest::Map;

// Each name is given to a lone atom through set_structure, and the element data are read back from
// the shared em_common tables. The column of the letters decides as much as the letters do: " CA
// " is carbon but " CAL " calcium, " NA  " is nitrogen but " SOD " sodium, and "FE   ", shifted
// one column left, is no element at all.
TEST(EmElements, MassesFromAtomNames) {
  struct Case {
    const char* name;
    double mass;  // 0: left unchanged
    int z;
    double radius;
  };
  // The names with z = 0 expect mass, number and radius all 0, so an unknown name must not inherit
  // values from the atom of the case before it.
  const Case cases[] = {
      {" CA  ", 12.011, 6, 2.0},     {" CAL ", 40.08, 20, 1.367}, {" CL  ", 12.011, 6, 2.0},
      {" CLA ", 35.45, 17, 2.27},    {" NE2 ", 14.007, 7, 1.85},  {" NE  ", 14.007, 7, 1.85},
      {" NE1 ", 14.007, 7, 1.85},
      {" NA  ", 14.007, 7, 1.85},    {" OXT ", 15.999, 8, 1.77},  {" MG  ", 24.305, 12, 1.185},
      {" HE1 ", 1.008, 1, 1.2},      {" HA  ", 1.008, 1, 1.2},    {"1HB  ", 1.008, 1, 1.2},
      {"HD11 ", 1.008, 1, 1.2},      {" H   ", 1.008, 1, 1.2},     {" FE  ", 55.847, 26, 0.65},
      {"FE   ", 0, 0, 0},            {" F   ", 18.9984, 9, 1.7},  {" SOD ", 22.98977, 11, 1.36375},
      {" SG  ", 32.06, 16, 2.0},     {" POT ", 39.102, 19, 1.76375}, {" P   ", 30.974, 15, 2.15},
      {" ZN  ", 65.37, 30, 1.09},    {" K   ", 0, 0, 0},          {" CES ", 132.9, 55, 2.1},
  };
  Map map(4, 1.0f, 3.0f, 2);
  for (const Case& c : cases) {
    kortest::set_structure(*map, {{c.name, 1, 1, 1}});
    const em_atom& a = em_common.prot(1, 1);
    EXPECT_NEAR(a.mass, c.mass, 1e-5) << c.name;
    EXPECT_EQ(a.atomic_number, c.z) << c.name;
    EXPECT_NEAR(a.radius, c.radius, 1e-6) << c.name;
  }
  // em_common is global and outlives the test, so its tables are released here and the next test
  // starts without this structure.
  em_common.release_tables();
}

// Atoms near the map's middle, an edge and a corner (partly off the map).
std::vector<Atom> test_atoms(float v, int n) {
  // L is the map's edge in A. Grid index i stands at i * v, so coordinates near 0 round to index
  // 0, one step off the map, while L itself is index n.
  const double L = v * n;
  // The SG atom is the hard case: x = 0.2 v rounds to index 0, y = 0.9 v to 1 and z = L - 0.3 v to
  // n. Its centre is off the map in x, yet its window still reaches points inside. The OD1 atom
  // sits at index 1 in x, so the lower part of its window is cut off.
  return {{" CA  ", 0.48 * L, 0.51 * L, 0.5 * L},  {" N   ", 0.52 * L, 0.47 * L, 0.55 * L},
          {" OD1 ", 1.1 * v, 0.5 * L, 0.4 * L},     {" SG  ", 0.2 * v, 0.9 * v, L - 0.3 * v},
          {" CB  ", 0.6 * L + 0.3, 0.4 * L, 0.61 * L}};
}

// The model density of the atoms point by point.
std::vector<double> reference_density(const memory_density::density& map) {
  const int n = map.grid_dim[0];
  std::vector<double> g(size_t(n) * n * n, 0.0);
  // Half-width of an atom's window in grid steps. With 1.3 A voxels and 3.5 A resolution, type 1
  // gives nint(1.54) = 2 and types 2 to 4 give nint(5.38) = 5.
  const int h = map.density_type == 1 ? em_routines::nint(2.0f / map.voxel_size)
                                      : em_routines::nint(2.0f * map.resolution / map.voxel_size);
  for (int s = 1; s <= em_common.pdb(1).natm; ++s) {
    const em_atom& a = em_common.prot(1, s);
    int ix = em_routines::nint(a.x / map.voxel_size), iy = em_routines::nint(a.y / map.voxel_size),
        iz = em_routines::nint(a.z / map.voxel_size);
    auto in = [n](int c) { return c >= 1 && c <= n; };
    // Type 5 has no window: the whole mass goes to the nearest point, and an atom whose nearest
    // point is off the map adds nothing. The mass passes through single precision first, as the
    // 1e-12 comparison would show the difference.
    if (map.density_type == 5) {
      // z runs fastest and x slowest, the storage order of gridprot and of the map's grid, so the
      // callers can compare the arrays element by element.
      if (in(ix) && in(iy) && in(iz)) g[size_t((iz - 1) + n * ((iy - 1) + n * (ix - 1)))] += double(float(a.mass));
      continue;
    }
    // The window is clipped point by point instead of dropping the atom, so an atom centred just
    // outside still contributes its inner part. Windows of neighbouring atoms add up.
    for (int i = ix - h; i <= ix + h; ++i)
      for (int j = iy - h; j <= iy + h; ++j)
        for (int k = iz - h; k <= iz + h; ++k)
          if (in(i) && in(j) && in(k))
            g[size_t((k - 1) + n * ((j - 1) + n * (i - 1)))] += kortest::kernel_value(map, a, i, j, k);
  }
  return g;
}

// For each of the five density types, convert2map fills em_common.gridprot and the result is held
// against the sum written out in reference_density. Both read the structure that set_structure
// stored, so that call must come first.
TEST(EmModelDensity, EveryKernelMatchesItsDefinition) {
  const int n = 14;
  for (int type = 1; type <= 5; ++type) {
    Map map(n, 1.3f, 3.5f, type);
    kortest::set_structure(*map, test_atoms(1.3f, n));
    em_routines::convert2map(*map, 1, 0);
    std::vector<double> want = reference_density(*map);
    double sum = 0, maxerr = 0, maxv = 0;
    // The largest error is measured against the largest density of the map, not point by point, as
    // a relative error has no meaning where the density is 0.
    for (size_t p = 0; p < want.size(); ++p) {
      maxerr = std::max(maxerr, std::fabs(em_common.gridprot.data()[p] - want[p]));
      maxv = std::max(maxv, std::fabs(want[p]));
      sum += want[p] * want[p];
    }
    // Guards the next check: if both densities were zero everywhere, the error bound would hold
    // without testing anything.
    EXPECT_GT(maxv, 0.0) << type;
    EXPECT_LE(maxerr, 1e-12 * maxv) << "type " << type;
    EXPECT_NEAR(em_common.gridprot_sqr_sum, sum, 1e-10 * sum) << type;
  }
  // A carbon on a grid point of a SPHERE map of 1 A voxels fills the 33
  // points within 2 A.
  Map map(9, 1.0f, 3.0f, 1);
  // The 33 points are the centre, 6 at distance 1, 12 at 1.41, 8 at 1.73 and 6 at exactly 2 A, so
  // the sphere's boundary belongs to it. Each point carries the full mass, not a share of it.
  kortest::set_structure(*map, {{" C   ", 5, 5, 5}});
  em_routines::convert2map(*map, 1, 0);
  int filled = 0;
  for (int64_t p = 0; p < em_common.gridprot.size(); ++p) {
    double v = em_common.gridprot.data()[p];
    if (v != 0) {
      ++filled;
      EXPECT_NEAR(v, 12.011, 1e-5);
    }
  }
  EXPECT_EQ(filled, 33);
  // GAUSS_NORM is centred: flat within the radius (1.77 A), then falling
  // alike on both sides of the atom.
  Map gn(11, 1.0f, 4.0f, 4);
  kortest::set_structure(*gn, {{" O   ", 6, 6, 6}});
  em_routines::convert2map(*gn, 1, 0);
  const auto& gp = em_common.gridprot;
  // A point 1 A away lies inside the 1.77 A radius and must equal the centre exactly. The offsets
  // 2, 3 and 4 below lie outside it, where each step must lower the density.
  EXPECT_EQ(gp(6, 6, 5), gp(6, 6, 6));
  for (int o : {2, 3, 4}) {
    EXPECT_NEAR(gp(6, 6, 6 + o), gp(6, 6, 6 - o), 1e-15);
    EXPECT_NEAR(gp(6 + o, 6, 6), gp(6, 6, 6 - o), 1e-15);
    EXPECT_LT(gp(6, 6, 6 + o), gp(6, 6, 6 + o - 1));
  }
  // The last argument asks for the standardised density; the calls above passed 0 and got the raw
  // one. The same structure is converted again, replacing the contents of gridprot.
  em_routines::convert2map(*gn, 1, 1);
  // Standardised: mean 0, deviation 1 (n - 1).
  double s1 = 0, s2 = 0;
  const int64_t np = em_common.gridprot.size();
  // The mean has to be complete before the second loop can take deviations from it, hence two
  // passes over the grid.
  for (int64_t p = 0; p < np; ++p) s1 += em_common.gridprot.data()[p];
  for (int64_t p = 0; p < np; ++p) s2 += std::pow(em_common.gridprot.data()[p] - s1 / np, 2);
  EXPECT_NEAR(s1 / np, 0.0, 1e-5);
  EXPECT_NEAR(std::sqrt(s2 / (np - 1)), 1.0, 1e-5);
  em_common.release_tables();
}

// The LAPLACIAN of a window as the filter defines it: 26 a - neighbours,
// clipped, at the window's inner points strictly inside the map.
double filtered_overlap(const memory_density::density& map, const em_atom& a) {
  const int n = map.grid_dim[0];
  // The same half-width as in reference_density, with 0 for type 5, whose density is a single
  // point.
  const int h = map.density_type == 1   ? em_routines::nint(2.0f / map.voxel_size)
                : map.density_type == 5 ? 0
                                        : em_routines::nint(2.0f * map.resolution / map.voxel_size);
  int c[3] = {em_routines::nint(a.x / map.voxel_size), em_routines::nint(a.y / map.voxel_size),
              em_routines::nint(a.z / map.voxel_size)};
  auto in = [n](int v) { return v >= 1 && v <= n; };
  auto k = [&](int i, int j, int l) {
    if (!in(i) || !in(j) || !in(l)) return 0.0;
    if (map.density_type == 5) return i == c[0] && j == c[1] && l == c[2] ? double(float(a.mass)) : 0.0;
    return kortest::kernel_value(map, a, i, j, l);
  };
  double s = 0;
  // The window's outermost layer is left out, since its points lack neighbours within the window.
  // With h = 5 that leaves 9 points per axis; with h = 0 (type 5) the range is empty and the
  // overlap is 0.
  for (int i = c[0] - h + 1; i <= c[0] + h - 1; ++i)
    for (int j = c[1] - h + 1; j <= c[1] + h - 1; ++j)
      for (int l = c[2] - h + 1; l <= c[2] + h - 1; ++l) {
        if (!(i > 1 && i < n && j > 1 && j < n && l > 1 && l < n)) continue;
        double r = 26.0 * k(i, j, l);
        for (int di = -1; di <= 1; ++di)
          for (int dj = -1; dj <= 1; ++dj)
            for (int dl = -1; dl <= 1; ++dl)
              if (di || dj || dl) r -= k(i + di, j + dj, l + dl);
        // Negative filter values are dropped before the product with the map, so a point lower
        // than its surroundings takes nothing away from the sum. The map's grid is indexed z, y,
        // x.
        if (r > 0) s += double(map.grid(l, j, i)) * r;
      }
  return s;
}

// The overlap is checked without a filter and with the LAPLACIAN for each density type. The seeds
// are fixed, so the random maps are the same on each run, and their values may be negative.
TEST(EmScores, KernelOverlapMatchesItsDefinition) {
  const int n = 14;
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-0.5f, 2.0f);
  for (int filter : {0, 4})
    for (int type = 1; type <= 5; ++type) {
      Map map(n, 1.3f, 3.5f, type, 1, [&](int, int, int) { return u(rng); });
      map.m->filter_type = filter;
      kortest::set_structure(*map, test_atoms(1.3f, n));
      double want = 0;
      // Without a filter the score is linear, so the summed model density times the map gives the
      // same number as summing atom by atom. The LAPLACIAN clips each atom's window separately,
      // which is not linear, so the reference below has to add the atoms one at a time.
      if (filter == 0) {
        std::vector<double> p = reference_density(*map);
        for (size_t i = 0; i < p.size(); ++i) want += p[i] * double(map.m->grid.data()[i]);
      } else {
        for (int s = 1; s <= 5; ++s) want += filtered_overlap(*map, em_common.prot(1, s));
      }
      double got = 0;
      // The last argument picks the score: 2 is the kernel overlap, 1 the nearest-voxel score used
      // further down.
      em_routines::ccf_pdb2map(*map, 1, got, 2);
      // The floor of 1 keeps the tolerance above zero when the expected overlap is 0, as for type
      // 5 with the LAPLACIAN.
      EXPECT_NEAR(got, want, 1e-9 * std::max(1.0, std::fabs(want))) << "type " << type << " filter " << filter;
    }
  // The nearest-voxel score: mass x map value at each atom's nearest point,
  // halves away from zero; atoms off the map count nothing.
  Map map(6, 2.0f, 4.0f, 2, 1, [](int i, int j, int k) { return float(i + 10 * j + 100 * k); });
  // The carbon at 5 A with 2 A voxels is at 2.5 steps and goes to index 3, giving 3 + 10 + 100 =
  // 113. The oxygen at 20 A would be index 10 on a map of 6.
  kortest::set_structure(*map, {{" C   ", 5.0, 2.0, 2.0}, {" O   ", 20.0, 4.0, 4.0}});
  double s1 = 0;
  em_routines::ccf_pdb2map(*map, 1, s1, 1);
  // The product is taken in single precision and then widened; a product of doubles would miss
  // this comparison.
  EXPECT_DOUBLE_EQ(s1, double(12.011f * float(3 + 10 + 100)));
  em_common.release_tables();
}

TEST(EmScores, LocalCorrelationIsThePearsonCorrelationInTheMask) {
  const int n = 12;
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  Map map(n, 1.5f, 3.0f, 2, 2, [&](int, int, int) { return u(rng); });
  kortest::set_structure(*map, {{" CA  ", 8, 9, 9.5}, {" N   ", 9.5, 8, 8}, {" O   ", 7, 7.3, 10}});
  std::vector<double> p = reference_density(*map);
  // The mask is the set of points with positive model density. Means and variances are taken over
  // those n1 points alone, not over the whole grid.
  double n1 = 0, sp = 0, sq = 0;
  for (size_t i = 0; i < p.size(); ++i)
    if (p[i] > 0) {
      ++n1;
      sp += p[i];
      sq += map.m->grid.data()[i];
    }
  double pm = sp / n1, qm = sq / n1, c = 0, vp = 0, vq = 0;
  for (size_t i = 0; i < p.size(); ++i)
    if (p[i] > 0) {
      double a = p[i] - pm, b = map.m->grid.data()[i] - qm;
      c += a * b;
      vp += a * a;
      vq += b * b;
    }
  // The covariance is divided by n1 but the deviations by n1 - 1, which leaves the factor (n1 - 1)
  // / n1. A perfect match over 100 points therefore scores 0.99, not 1.
  double want = c / std::sqrt(vp * vq) * (n1 - 1) / n1;
  double got = 0;
  em_routines::lccf_pdb2map(*map, 1, got);
  EXPECT_NEAR(got, want, 1e-10);
  // The call also leaves the model density's mean within the mask in em_common.
  EXPECT_NEAR(em_common.gridprot_avg, pm, 1e-12 * pm);
  // A model density of a single point has no correlation.
  Map one(6, 1.0f, 3.0f, 5, 2, [](int, int, int) { return 1.0f; });
  // One point has zero variance, so the plain formula would be 0 / 0. The score must come back as
  // a true 0, which also replaces the value got still holds from the call above.
  kortest::set_structure(*one, {{" C   ", 3, 3, 3}});
  em_routines::lccf_pdb2map(*one, 1, got);
  EXPECT_EQ(got, 0.0);
  em_common.release_tables();
}

TEST(EmFilters, ThresholdsSquareAndLaplacian) {
  Map map(8, 1.0f, 3.0f, 2);
  // The thresholds live in the shared em_common, not in the map. Filter 1 zeroes values below
  // val1, filter 2 also caps them at val2, and a value equal to a threshold stays as it is.
  em_common.val1 = 0.5;
  em_common.val2 = 0.8;
  struct Case {
    int type;
    double in, out;
  };
  const Case cases[] = {{1, 0.2, 0.0}, {1, 0.5, 0.5}, {1, 0.9, 0.9}, {2, 0.2, 0.0}, {2, 0.5, 0.5},
                        {2, 0.8, 0.8}, {2, 0.9, 0.8}, {3, -3.0, 9.0}, {1, NAN, NAN}};
  for (const Case& c : cases) {
    map.m->filter_type = c.type;
    double block = c.in;
    // The arguments are the block's centre on the grid, its half-widths and the mode. Half-width 0
    // makes a block of one point.
    em_routines::rho_filter(*map, 4, 4, 4, 0, 0, 0, &block, 0);
    // NaN never equals itself, so this case needs a test of its own: the filter must pass it on
    // and not turn it into 0.
    if (std::isnan(c.out))
      EXPECT_TRUE(std::isnan(block));
    else
      EXPECT_EQ(block, c.out) << c.type << " " << c.in;
  }
  // LAPLACIAN of a single 1.0: 26 there, its clipped neighbours and the
  // block's border 0.
  map.m->filter_type = 4;
  std::vector<double> b(125, 0.0);
  // Element 62 = 2 + 5 * 2 + 25 * 2 is the middle of the 5 x 5 x 5 block. Each inner neighbour
  // gets 26 * 0 - 1 = -1, which is clipped to 0.
  b[62] = 1.0;
  em_routines::rho_filter(*map, 4, 4, 4, 2, 2, 2, b.data(), 0);
  for (size_t i = 0; i < b.size(); ++i) EXPECT_EQ(b[i], i == 62 ? 26.0 : 0.0) << i;
  // In a constant block the inner points give 26 * 3 - 26 * 3 = 0 and the border is cleared, so
  // nothing of the 3.0 may remain.
  std::fill(b.begin(), b.end(), 3.0);
  em_routines::rho_filter(*map, 4, 4, 4, 2, 2, 2, b.data(), 0);
  for (double v : b) EXPECT_EQ(v, 0.0);
  // Centred mode on the whole map of even edge: nonzero only at grid
  // indices 2 .. n - 1 of each axis; a block point off the map (mode 0)
  // becomes 0 for every filter.
  std::vector<double> whole(9 * 9 * 9, 0.0);
  std::mt19937 rng(1);
  for (double& v : whole) v = std::uniform_real_distribution<double>(0, 1)(rng);
  // Half-width 4 gives 9 block points per axis for a map of 8, so the last block plane has no grid
  // point. The filter is still the LAPLACIAN set above.
  em_routines::rho_filter(*map, 0, 0, 0, 4, 4, 4, whole.data(), 1);
  for (int x = 0; x < 9; ++x)
    for (int y = 0; y < 9; ++y)
      for (int z = 0; z < 9; ++z) {
        // Block index x stands for grid index x + 1, so 1 to 6 here are the grid indices 2 to 7.
        bool inner = x >= 1 && x <= 6 && y >= 1 && y <= 6 && z >= 1 && z <= 6;
        if (!inner) {
          EXPECT_EQ(whole[size_t(z + 9 * y + 81 * x)], 0.0);
        }
      }
  map.m->filter_type = 3;
  // A block of 3 x 3 x 3 around grid point (1, 1, 1) spans indices 0 to 2, so its first planes are
  // off the map. Squaring alone would turn them into 4.
  std::vector<double> edge(27, 2.0);
  em_routines::rho_filter(*map, 1, 1, 1, 1, 1, 1, edge.data(), 0);
  EXPECT_EQ(edge[0], 0.0);   // grid (0, 0, 0): off the map
  EXPECT_EQ(edge[26], 4.0);  // grid (2, 2, 2)
}

TEST(EmRigidMoves, EulerTurnsAndGridShifts) {
  Map map(6, 1.0f, 3.0f, 2);
  // Three equal masses whose coordinates add up to zero put the mass centre at the origin, so the
  // turned positions can be read off directly.
  kortest::set_structure(*map, {{" C   ", 1, 0, 0}, {" C   ", 0, 1, 0}, {" C   ", -1, -1, 0}});
  double dx, dy, dz;
  em_routines::rotateandtranslatepdb(1, 0, 0, 0, dx, dy, dz);
  EXPECT_NEAR(dx, 0, 1e-15);
  EXPECT_NEAR(em_common.prot(1, 1).x, 1, 1e-15);
  // phi = pi/2: (1, 0, 0) -> (0, -1, 0) and (0, 1, 0) -> (1, 0, 0) about
  // the stored centre (0, 0, 0).
  em_routines::rotateandtranslatepdb(1, M_PI / 2, 0, 0, dx, dy, dz);
  EXPECT_NEAR(em_common.prot(1, 1).x, 0, 1e-12);
  EXPECT_NEAR(em_common.prot(1, 1).y, -1, 1e-12);
  EXPECT_NEAR(em_common.prot(1, 2).x, 1, 1e-12);
  double a[9];
  em_routines::euler_matrix(0, M_PI, 0, a);
  // A half-turn about x: y and z change sign. The matrix is diagonal, so this check cannot tell
  // rows from columns.
  const double flip[9] = {1, 0, 0, 0, -1, 0, 0, 0, -1};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(a[i], flip[i], 1e-12);
  // The model density shifted one step down in x; no turn with half a step.
  for (int64_t p = 0; p < em_common.gridprot.size(); ++p) em_common.gridprot.data()[p] = double(p + 1);
  em_routines::rotateandtranslatemap(*map, 0, 0, 0, 1, 0, 0);
  // The grid holds its own running number, so a mixed-up axis would show: the value must be 93,
  // from x = 3, and not the point's former 57.
  EXPECT_EQ(em_common.newgridprot(3, 4, 2), float(em_common.gridprot(3, 4, 3)));
  // The last x plane would have to come from x = 7, beyond the map, and is filled with 0.
  EXPECT_EQ(em_common.newgridprot(3, 4, 6), 0.0f);
  em_routines::rotateandtranslatemap(*map, 0, 0, 0, 0.5, 0, 0);
  for (int64_t p = 0; p < em_common.gridprot.size(); ++p)
    EXPECT_EQ(em_common.newgridprot.data()[p], float(em_common.gridprot.data()[p]));
  em_common.release_tables();
}

// The map-to-map correlation reads the work grids that its caller set: the
// sum of single-precision products over the ranges, and a refusal (flag,
// message, score 0, no note) for each index that either grid lacks.
TEST(EmScores, MapToMapCorrelationOfTheWorkGridsSet) {
  kortest::LogSwitches switches;
  kor_log_set(1, 1);
  Map map(5, 1.0f, 3.0f, 2, 1, [](int i, int j, int k) { return 0.5f * float(i + 10 * j + 100 * k); });
  int ierr = -1;
  // The sizes go in as number of grids, then z, y and x, whereas the ranges of ccf_map2map go x,
  // y, z. All four differ here, so a swap cannot pass unnoticed.
  kor::garray<double, 4>* w = em_routines::set_newgriddock(2, 4, 5, 3, ierr);
  ASSERT_EQ(ierr, 0);
  ASSERT_NE(w, nullptr);
  // The returned pointer is em_common's own table, not a copy: the test must not delete it, and
  // writing through it changes what ccf_map2map reads.
  EXPECT_EQ(w, &em_common.newgriddock);
  for (int d = 1; d <= 4; ++d) EXPECT_EQ(w->lb(d), 1);
  EXPECT_EQ(w->ub(1), 2);
  EXPECT_EQ(w->ub(4), 3);
  // Grid 1 stays zero; grid 2 holds values that single precision rounds.
  for (int z = 1; z <= 4; ++z)
    for (int y = 1; y <= 5; ++y)
      for (int x = 1; x <= 3; ++x) (*w)(2, z, y, x) = 0.1 * (z + 2 * y + 3 * x);
  // Products of at most 24 bits and 14 bits of exponent range sum exactly
  // in double precision, whatever the order.
  auto formula = [&](int xr, int yr, int zr, bool narrow) {
    double s = 0;
    for (int x = 1; x <= xr; ++x)
      for (int y = 1; y <= yr; ++y)
        for (int z = 1; z <= zr; ++z) {
          const double v = 0.1 * (z + 2 * y + 3 * x), q = map.at(x, y, z);
          // Each factor is narrowed before the product, which is still formed in double. At (1, 1,
          // 1) the factors are 0.6, which single precision rounds, and 55.5, which it holds
          // exactly.
          s += narrow ? double(float(v) * float(q)) : v * q;
        }
    return s;
  };
  {
    kortest::LogCapture cap;
    double score = -1;
    em_routines::ccf_map2map(*map, 2, 3, 5, 4, score, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(score, formula(3, 5, 4, true));
    // Shows that the values chosen do tell the two precisions apart; otherwise the exact
    // comparison above would prove less than it seems.
    EXPECT_NE(score, formula(3, 5, 4, false));
    char note[40];
    std::snprintf(note, sizeof note, "CCF    > score=%10.4f", score);
    ASSERT_EQ(cap.lines().size(), 1u);
    EXPECT_NE(cap.lines()[0].find(note), std::string::npos) << cap.lines()[0];
    // Ranges smaller than the work grid are allowed and cover its lowest indices, here x to 2, y
    // to 1 and z to 3.
    em_routines::ccf_map2map(*map, 2, 2, 1, 3, score, ierr);
    EXPECT_EQ(score, formula(2, 1, 3, true));
    em_routines::ccf_map2map(*map, 1, 3, 5, 4, score, ierr);
    EXPECT_EQ(score, 0.0);
    em_routines::ccf_map2map(*map, 2, 0, 5, 4, score, ierr);  // an empty range
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(score, 0.0);
  }
  // Each refusal names what is missing.
  memory_density::density* nomap = memory_density::new_density();
  // Each row sets up its work grid and then breaks one condition. In the row for z, range 5 fits
  // the map's 5 points but not the work grid's 4; in the last row, range 6 fits the work grid but
  // not the map.
  struct Refusal {
    const char* what;
    const memory_density::density* map;
    int nk, nz, ny, nx;  // the work grids set first; nk 0: none
    int k, xr, yr, zr;
    int msg;
    const char* names;
  } cases[] = {
      {"a map without a grid", nomap, 1, 2, 2, 2, 1, 1, 1, 1, 109, ""},
      {"no work grid", map.m, 0, 0, 0, 0, 1, 1, 1, 1, 118, ""},
      {"grid 0", map.m, 2, 4, 5, 3, 0, 1, 1, 1, 119, "work grid 0 of newgriddock, which holds grids 1 to 2"},
      {"a grid beyond the last", map.m, 2, 4, 5, 3, 3, 1, 1, 1, 119, "grids 1 to 2"},
      {"z beyond the work grid", map.m, 2, 4, 5, 3, 1, 3, 5, 5, 120,
       "5 points along z, but the work grid newgriddock has only 4 there"},
      {"y beyond the work grid", map.m, 2, 4, 4, 3, 1, 3, 5, 4, 120, "along y, but the work grid newgriddock has only 4"},
      {"x beyond the work grid", map.m, 2, 4, 5, 3, 1, 4, 5, 4, 120, "along x, but the work grid newgriddock has only 3"},
      {"x beyond the map", map.m, 1, 6, 6, 6, 1, 6, 5, 5, 120, "6 points along x, but the density map has only 5 there"},
  };
  for (const Refusal& c : cases) {
    // Without this release the row with nk = 0 would find the work grid of the row before it.
    em_common.newgriddock.release();
    if (c.nk > 0) {
      ASSERT_NE(em_routines::set_newgriddock(c.nk, c.nz, c.ny, c.nx, ierr), nullptr) << c.what;
    }
    kortest::LogCapture cap;
    // Score and flag start at values that a refusal must overwrite, so a call that returned early
    // without setting them would be noticed.
    double score = 7.0;
    ierr = 0;
    em_routines::ccf_map2map(*c.map, c.k, c.xr, c.yr, c.zr, score, ierr);
    EXPECT_EQ(ierr, 1) << c.what;
    EXPECT_EQ(score, 0.0) << c.what;
    // Comparing the whole list demands exactly one numbered message from the routine, not merely
    // the presence of the right one.
    EXPECT_EQ(kortest::message_numbers(cap, "ccf_map2map"), std::vector<int>{c.msg}) << c.what << "\n" << cap.joined();
    EXPECT_NE(kortest::squeezed(cap.joined()).find(c.names), std::string::npos) << c.what << "\n" << cap.joined();
    EXPECT_EQ(cap.joined().find("CCF    >"), std::string::npos) << c.what;
  }
  memory_density::free_density(nomap);
  // Setting replaces the grids; a refused setting leaves none.
  w = em_routines::set_newgriddock(1, 1, 1, 1, ierr);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ((*w)(1, 1, 1, 1), 0.0);
  EXPECT_EQ(w->size(), 1);
  // A count of 0 and a negative y size are both refused. The one-point grid set before is still
  // allocated at the first refusal, which therefore has to free it as well.
  for (auto bad : {std::array<int, 4>{0, 1, 1, 1}, {1, 1, -2, 1}}) {
    kortest::LogCapture cap;
    EXPECT_EQ(em_routines::set_newgriddock(bad[0], bad[1], bad[2], bad[3], ierr), nullptr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(kortest::message_numbers(cap, "set_newgriddock"), std::vector<int>{121});
    EXPECT_FALSE(em_common.newgriddock.allocated());
  }
  // The grid search's and the restraint's tables are not the caller's.
  em_routines::set_newgriddock(1, 2, 2, 2, ierr);
  em_common.release_tables();
  // release_tables leaves the work grids alone, so whoever set them has to release them, as the
  // next line does.
  EXPECT_TRUE(em_common.newgriddock.allocated());
  em_common.newgriddock.release();
}

// A slot is where a pose is stored, a rank is its place by score. An insertion writes one slot and
// renumbers the ranks, so the stored coordinates of the other poses never move.
TEST(EmBestPoses, InsertionsKeepRanksAndSlots) {
  Map map(4, 1.0f, 3.0f, 2);
  kortest::set_structure(*map, {{" C   ", 1, 1, 1}});
  em_common.models_num = 3;
  em_common.best_ccf.resize({1, 1}, {1, 3}, false, "test", "best_ccf");
  em_common.rank.resize({1, 1}, {1, 3}, false, "test", "rank");
  for (auto* b : {&em_common.best_model_x, &em_common.best_model_y, &em_common.best_model_z})
    b->resize({1, 1, 1}, {1, 3, 1}, false, "test", "best");
  // The start pose, score 5, takes slot 1 with rank 1; the other two slots are still free.
  em_common.best_ccf(1, 1) = 5.0;
  em_common.rank(1, 1) = 1;
  int first = 1;
  // The pose kept is whatever em_common.prot holds at the call, so x is set first and serves as a
  // label for the pose. The rank is passed in by the caller.
  auto put = [&](double score, int pos, double x) {
    em_common.prot(1, 1).x = x;
    em_routines::keep_bestccf(1, score, pos, first);
  };
  put(7.0, 1, 10.0);  // slot 2, rank 1; the start pose moves to rank 2
  EXPECT_EQ(first, 0);
  EXPECT_EQ(em_common.rank(1, 1), 2);
  EXPECT_EQ(em_common.rank(1, 2), 1);
  put(6.0, 2, 20.0);  // slot 3, rank 2
  EXPECT_EQ(em_common.rank(1, 3), 2);
  EXPECT_EQ(em_common.rank(1, 1), 3);
  // Score 5 in slot 1 is overwritten, slot 2 falls from rank 1 to 2 and slot 3 from 2 to 3. The
  // scores in slot order are then 9, 7, 6.
  put(9.0, 1, 30.0);  // full: the rank-3 slot (1) takes the new pose
  EXPECT_EQ(em_common.rank(1, 1), 1);
  EXPECT_EQ(em_common.rank(1, 2), 2);
  EXPECT_EQ(em_common.rank(1, 3), 3);
  EXPECT_EQ(em_common.best_model_x(1, 1, 1), 30.0f);
  EXPECT_EQ(em_common.best_ccf(1, 1), 9.0);
  EXPECT_EQ(em_common.best_ccf(1, 2), 7.0);
  EXPECT_EQ(em_common.best_ccf(1, 3), 6.0);
  em_common.release_tables();
}

TEST(EmGeometry, CentreBoxAndClamp) {
  Map map(10, 2.0f, 3.0f, 2);
  kortest::set_structure(*map, {{" C   ", 4, 6, 8}, {" O   ", 10, 2, 8}, {" X   ", 50, 50, 50}});
  // A reference, so it also shows the box limits that minmax writes into the structure later.
  const em_structure& st = em_common.pdb(1);
  // The unknown element has no mass: the centre ignores it, the box not.
  EXPECT_NEAR(st.com_x, (12.011f * 4 + 15.999f * 10) / (12.011f + 15.999f), 1e-5);
  em_routines::minmax(1);
  EXPECT_EQ(st.min_x, 4);
  EXPECT_EQ(st.max_x, 50);
  EXPECT_EQ(st.min_y, 2);
  double dx = 0, dy = 0, dz = 0;
  // The map's edge is 10 * 2 = 20 A and the box ends at 50, so the result is the overshoot of 30
  // A. The box is 46 A wide in x and cannot fit at both ends.
  em_routines::backtogrid(*map, 1, dx, dy, dz);
  EXPECT_EQ(dx, 50 - 20.0);  // the box is clamped at its upper end
  EXPECT_EQ(dy, 50 - 20.0);
  float v[3];
  em_routines::ran_vec(v);
  // The first two components form a unit vector in the plane and the third is bounded separately,
  // so the vector as a whole need not have length 1.
  EXPECT_NEAR(v[0] * v[0] + v[1] * v[1], 1.0f, 1e-6);
  EXPECT_LE(std::fabs(v[2]), 0.5f);
  em_common.release_tables();
}

}  // namespace
