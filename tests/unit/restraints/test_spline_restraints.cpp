// Conversion of restraints to cubic splines, their plot files, spline
// restraints completed from their values, and the second derivatives of
// splines over several features against an independent cubic spline
// (scipy's CubicSpline, natural and periodic).
#include <gtest/gtest.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "commands/restraints/spline_restraints_module.h"
#include "memory/memory_energy_data.h"
#include "memory/memory_libraries.h"
#include "routines/objective/e_spline_module.h"
#include "routines/objective/objective_function_routines.h"
#include "routines/restraints/restraint_routines.h"
#include "rsr_fixtures.h"

using restraint_routines::addone;
using namespace spline_restraints_module;

namespace {

// The shared setup for the restraint tests. Its helpers hide the 1-based indexing of the restraint
// tables, so a test names a restraint by its number in the order of adding.
struct SplineTest : ::testing::Test {
  kortest::RestraintTables tables{10, 12, 30};
  kortest::ModelHolder m;
  // The fixture owns both objects through raw pointers: SetUp makes them afresh for each test and
  // TearDown releases them, so no test may free them or keep them.
  energy_data* edat = nullptr;
  memory_libraries::libraries* libs = nullptr;
  void SetUp() override {
    std::vector<kortest::test_residue> res;
    // Five atoms per residue give 50 atoms. Counting from 1, atom 7 in the tests is the CA of
    // residue 2, and atoms 1 to 5 are the whole of residue 1.
    for (int r = 1; r <= 10; ++r) res.push_back({std::to_string(r), {"N", "CA", "C", "O", "CB"}});
    kortest::build_model(*m, res);
    edat = memory_energy_data::new_energy_data();
    libs = memory_libraries::new_libraries();
  }
  void TearDown() override {
    memory_energy_data::free_energy_data(edat);
    memory_libraries::free_libraries(libs);
  }
  void add(std::vector<int> atoms, std::vector<float> p, int form, int modality, int feature, int group) {
    addone(m->rsr, atoms.data(), static_cast<int>(atoms.size()), p.data(), static_cast<int>(p.size()), form,
           modality, feature, group);
  }
  // Copies the first len integers of a restraint's header, which read form, modality, feature,
  // group, number of atoms, number of parameters and number of features. For a spline the modality
  // slot holds the point count of the first feature. The minus one turns the table's 1-based start
  // into an offset.
  std::vector<int> header(int i, int len = 7) {
    const int h = m->rsr.ispec(i);
    return std::vector<int>(m->rsr.itcsr.data() + h - 1, m->rsr.itcsr.data() + h - 1 + len);
  }
  // Points into the table's own storage. Fetch it after the last addition or conversion, since a
  // growing table can move its parameters.
  const float* params(int i) { return m->rsr.pcsr.data() + m->rsr.ipcsr(i) - 1; }
  // Evaluates restraint i through featpdf, the general route by form, so an original and its
  // spline can be compared at the same feature values.
  float value(int i, std::vector<float> feat) {
    int ierr = 0;
    const float* p = nullptr;
    int np = 0;
    objective_function_routines::get_restraint_param(m->rsr, i, m->rsr.ispec(i), p, np);
    const int h = m->rsr.ispec(i);
    // No header length is stored here, so it comes from the start of the next restraint. The last
    // restraint has no successor and ends at ntcsr, hence ntcsr + 1.
    const int len = (i < m->rsr.ncsr ? m->rsr.ispec(i + 1) : m->rsr.ntcsr + 1) - h;
    // Callers pass one or two values; the rest are padded with zeros to a fixed four before the
    // raw pointer is handed on.
    feat.resize(4, 0.0f);
    const float v = objective_function_routines::featpdf(1.0f, feat.data(), m->rsr.itcsr.data() + h - 1, len, np, p,
                                                         *edat, ierr);
    EXPECT_EQ(ierr, 0);
    return v;
  }
  // Runs the whole command on the restraints that match form, feature and group, and returns its
  // error code. Only restraints in the current selection are candidates.
  int convert(int form, int feature, int group, float spacing, float width, int minpts, std::string out = "") {
    const int32_t sel[3] = {form, feature, group};
    int kind = 0, ierr = 0;
    spline_restraints(*m, m->rsr, *edat, *libs, kind, out, spacing, width, sel, minpts, 30, 2, ierr);
    return ierr;
  }
};

TEST_F(SplineTest, GaussianDistanceRangesAndPoints) {
  add({1, 7}, {1.0f, 0.5f}, 3, 1, 1, 9);
  spline_made s;
  int ierr = 0;
  crspline(1, s, m->rsr, *edat, 4.0f, 5, 0.5f, 2, ierr);
  ASSERT_EQ(ierr, 0);
  // Mean 1.0 with 4 deviations of 0.5 spans -1 to 3, and the lower end is cut to 0 for a distance.
  // The count is int(3 / 0.5 + 2) = 8, and the upper end moves out to 7 * 0.5 = 3.5 so that it
  // falls on a grid point.
  EXPECT_EQ(s.n[0], 8);
  EXPECT_EQ(s.lo[0], 0.0f);
  EXPECT_EQ(s.hi[0], 3.5f);
  // Six leading numbers, then 8 values and 8 second derivatives: 6 + 2 * 8 = 22.
  EXPECT_EQ(s.params.size(), 22u);
  EXPECT_EQ(s.header, (std::vector<int>{10, 8, 1, 9, 2, 22, 1}));
  crspline(1, s, m->rsr, *edat, 4.0f, 12, 0.5f, 2, ierr);
  // The minimum of 12 points exceeds the 8 the range needs. The spacing stays at 0.5 and the range
  // is stretched instead, to 11 * 0.5 = 5.5.
  EXPECT_EQ(s.n[0], 12);
  EXPECT_EQ(s.hi[0], 5.5f);
  // A dihedral of any form, the cosine form too: the full circle.
  add({1, 2, 3, 4}, {1.0f, 2.0f, 3.0f}, 7, 1, 3, 3);
  crspline(2, s, m->rsr, *edat, 4.0f, 5, 0.1f, 2, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(s.lo[0], -3.1415927f);
  // With a spacing of 0.1 this is int(62.83 + 2) = 64 points.
  EXPECT_EQ(s.n[0], static_cast<int>(2.0f * 3.1415927f / 0.1f + 2.0f));
  // A multiple Gaussian whose smallest mean two modes share: the first.
  add({1, 7}, {0.3f, 0.3f, 0.4f, 2.0f, 2.0f, 5.0f, 0.1f, 0.5f, 0.2f}, 4, 3, 1, 9);
  crspline(3, s, m->rsr, *edat, 4.0f, 5, 0.5f, 2, ierr);
  ASSERT_EQ(ierr, 0);
  // The parameters are three weights, three means and three deviations. The first mode gives 2.0 -
  // 4 * 0.1 = 1.6, while the second, with deviation 0.5, would have given 0.
  EXPECT_FLOAT_EQ(s.lo[0], 2.0f - 0.4f);
  // Forms without a range.
  add({1, 7}, {1.0f, 0.5f}, 1, 1, 1, 9);
  kortest::LogCapture cap;
  crspline(4, s, m->rsr, *edat, 4.0f, 5, 0.5f, 2, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(cap.joined().find("rsrrng__202E>"), std::string::npos);
  // Settings refused before anything is made.
  for (float sp : {0.0f, -0.5f, NAN}) {
    // NAN needs its own case because every ordered comparison with it is false, so a plain test
    // for sp <= 0 would let it through.
    crspline(1, s, m->rsr, *edat, 4.0f, 5, sp, 2, ierr);
    EXPECT_EQ(ierr, 1);
  }
  crspline(1, s, m->rsr, *edat, -1.0f, 5, 0.5f, 2, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(cap.joined().find("862E>"), std::string::npos);
  // A positive spacing can be refused too: a range of 3 at 1e-7 would ask for about 30 million
  // points.
  crspline(1, s, m->rsr, *edat, 4.0f, 5, 1.0e-7f, 2, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(cap.joined().find("861E>"), std::string::npos);
}

TEST_F(SplineTest, ConversionFollowsTheGaussianOverItsRange) {
  add({1, 7}, {3.8f, 0.25f}, 3, 1, 1, 9);
  add({1, 9}, {5.0f, 0.5f}, 3, 1, 1, 10);  // another group
  add({2, 8}, {4.0f, 0.3f}, 3, 1, 1, 9);
  add({3, 8}, {4.0f, 0.3f}, 3, 1, 1, 9);
  // The selection becomes 1, 2 and 4. Restraint 3 has the form, feature and group asked for below,
  // so only its absence from the selection can keep it unconverted.
  m->rsr.indcsr(3) = 4;
  m->rsr.nselcsr = 3;  // restraint 3 is not picked
  kortest::LogSwitches sw;
  kor_log_set(1, 1);
  kortest::LogCapture cap;
  ASSERT_EQ(convert(3, 1, 9, 0.05f, 5.0f, 5), 0);
  EXPECT_NE(cap.joined().find("spline__463_> Restraints converted to cubic splines:        2"), std::string::npos);
  ASSERT_EQ(m->rsr.ncsr, 6);
  EXPECT_EQ(m->rsr.nselcsr, 3);
  // Splines are appended as 5 and 6 and take the place of 1 and 4 in the selection. Restraint 2,
  // of another group, stays picked. The originals remain in the table, which is what lets value(1,
  // ...) serve as the reference below.
  EXPECT_EQ(std::vector<int>(m->rsr.indcsr.data(), m->rsr.indcsr.data() + 3), (std::vector<int>{2, 5, 6}));
  EXPECT_EQ(header(5)[0], 10);
  EXPECT_EQ(header(3)[0], 3);  // unpicked: not converted
  // Through its range the spline follows the Gaussian it replaced.
  const float* p = params(5);
  const int n = header(5)[1];
  float worst = 0.0f;
  for (int k = 0; k <= 400; ++k) {
    const float x = p[1] + (p[2] - p[1]) * static_cast<float>(k) / 400.0f;
    const float want = value(1, {x});
    // The six leading numbers are the open or closed flag, the lower end, the upper end, the
    // spacing and the two end slopes. The n values follow, then the n second derivatives.
    const float got = e_spline_module::splint(p[0], p + 6, p + 6 + n, n, x, p[1], p[2], p[3], p[4], p[5]);
    EXPECT_NEAR(got, value(5, {x}), 1e-5f * std::max(1.0f, std::fabs(got)));
    // The error is absolute where the Gaussian's value is below 1 and relative above it, so the
    // steep ends of the range don't dominate.
    worst = std::max(worst, std::fabs(got - want) / std::max(1.0f, std::fabs(want)));
  }
  EXPECT_LT(worst, 2e-3f);
  // Nothing matches: nothing changes.
  cap.clear();
  ASSERT_EQ(convert(4, 1, 9, 0.05f, 5.0f, 5), 0);
  EXPECT_NE(cap.joined().find("Restraints converted to cubic splines:        0"), std::string::npos);
  EXPECT_EQ(m->rsr.ncsr, 6);
}

TEST_F(SplineTest, BinormalPairsBecomeTwoDimensionalSplines) {
  add({1, 2, 3, 4, 2, 3, 4, 5}, {0.6f, 0.4f, -1.2f, 2.1f, -1.0f, 2.3f, 0.5f, 0.6f, 0.45f, 0.55f, 0.1f, -0.2f}, 9, 2,
      3, 25);
  ASSERT_EQ(convert(9, 3, 25, 0.3f, 4.0f, 5), 0);
  ASSERT_EQ(m->rsr.ncsr, 2);
  const std::vector<int> h = header(2, 10);
  const int n1 = h[1], n2 = h[7];
  // int(20.94 + 2) = 22 points per dihedral, so the whole spline holds 12 + 3 * 22 * 22 = 1464
  // parameters: two blocks of six, the values, and one set of second derivatives for each feature.
  EXPECT_EQ(n1, static_cast<int>(2.0f * 3.1415927f / 0.3f + 2.0f));
  EXPECT_EQ(n2, n1);
  EXPECT_EQ(h[0], 10);
  EXPECT_EQ(h[5], 12 + 3 * n1 * n2);
  // From here the header describes the features: their number, then point count, feature type and
  // atom count of the second one. The first feature uses the leading slots.
  EXPECT_EQ(h[6], 2);
  EXPECT_EQ(h[8], 3);
  EXPECT_EQ(h[9], 4);
  // Both features keep their values: the spline equals the binormal at the
  // grid points and follows it between them.
  const float* p = params(2);
  float worst = 0.0f;
  for (int i = 0; i < n1; i += 3)
    for (int j = 0; j < n2; j += 4) {
      // The second feature's block starts at p[6], so p[7] and p[9] are its lower end and spacing,
      // as p[1] and p[3] are for the first.
      const float x = p[1] + p[3] * static_cast<float>(i), y = p[7] + p[9] * static_cast<float>(j);
      EXPECT_NEAR(value(2, {x, y}), value(1, {x, y}), 2e-4f * std::max(1.0f, std::fabs(value(1, {x, y}))));
    }
  for (int k = 0; k < 200; ++k) {
    // A slanted path that mostly misses the grid points. Its last sample has y = 2.8 - 5.97 =
    // -3.17, just past -pi, so the closing of the circle is tried as well.
    const float x = -2.5f + 0.025f * static_cast<float>(k), y = 2.8f - 0.03f * static_cast<float>(k);
    const float want = value(1, {x, y});
    worst = std::max(worst, std::fabs(value(2, {x, y}) - want) / std::max(1.0f, std::fabs(want)));
  }
  EXPECT_LT(worst, 0.05f);
}

TEST_F(SplineTest, InPlaceConversionGrowsTheParameters) {
  auto& rsr = m->rsr;
  std::vector<float> filler(88, 1.0f);
  // Only fills space: 88 parameters put the table close to its capacity of 100, and this restraint
  // is never evaluated.
  add({1}, filler, 3, 1, 1, 9);
  rsr.maxprmcsr = 100;
  alloc_routines::amaxrestraints(rsr);
  add({1, 7}, {1.0f, 0.5f}, 3, 1, 1, 9);
  ASSERT_EQ(rsr.nprmcsr, 90);
  int ierr = 0;
  splinelast(rsr, *edat, 4.0f, 5, 0.5f, 2, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(rsr.maxprmcsr, 1000);
  // The spline's 22 parameters replace the Gaussian's 2, so 90 - 2 + 22 = 110. That passes the
  // capacity of 100 and forces growth in the middle of the conversion.
  EXPECT_EQ(rsr.nprmcsr, 110);
  EXPECT_EQ(header(2), (std::vector<int>{10, 8, 1, 9, 2, 22, 1}));
  kortest::ModelHolder m2;
  auto& r2 = m2->rsr;
  std::vector<float> big(1986, 1.0f);
  const int one = 1, two[2] = {1, 7};
  const float g[2] = {1.0f, 0.5f};
  addone(r2, &one, 1, big.data(), 1986, 3, 1, 1, 9);
  r2.maxprmcsr = 2000;
  alloc_routines::amaxrestraints(r2);
  addone(r2, two, 2, g, 2, 3, 1, 1, 9);
  splinelast(r2, *edat, 4.0f, 5, 0.5f, 2, ierr);
  ASSERT_EQ(ierr, 0);
  // The small table went from 100 to 1000, while this one doubles: 1988 - 2 + 22 = 2008 no longer
  // fits in 2000.
  EXPECT_EQ(r2.maxprmcsr, 4000);
  EXPECT_EQ(r2.nprmcsr, 2008);
}

TEST_F(SplineTest, CompletionOfOneFeatureSplines) {
  // Values on a straight line: natural second derivatives 0; a closed
  // spline of a cosine: periodic ones.
  std::vector<float> p = {1.0f, 0.0f, 2.0f, 0.5f, 0, 0, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
  // The header declares 11 parameters, but the array must already have room for the 5 second
  // derivatives. Filling with 9 shows that the zeros checked below were really written.
  p.resize(16, 9.0f);
  std::vector<int32_t> h = {10, 5, 1, 9, 2, 11, 1};
  tospl(p.data(), 16, h.data(), 7);
  EXPECT_EQ(h[5], 16);
  for (int k = 11; k < 16; ++k) EXPECT_NEAR(p[static_cast<size_t>(k)], 0.0f, 1e-6f);
  // The end slopes are filled in as well: the values rise by 1 per step of 0.5, which is 2.
  EXPECT_NEAR(p[4], 2.0f, 1e-5f);
  EXPECT_NEAR(p[5], 2.0f, 1e-5f);
  const int n = 12;
  const float step = 2.0f * 3.1415927f / n;
  // A negative flag marks a closed spline. Its upper end is the lower end plus n steps, and the
  // repeated first point is not stored.
  std::vector<float> c = {-1.0f, -3.1415927f, 3.1415927f, step, 0, 0};
  for (int k = 0; k < n; ++k) c.push_back(std::cos(-3.1415927f + step * static_cast<float>(k)));
  c.resize(6 + 2 * n, 0.0f);
  std::vector<int32_t> hc = {10, n, 3, 11, 4, 6 + n, 1};
  tospl(c.data(), 6 + 2 * n, hc.data(), 7);
  // The second derivative of a cosine is its negative. At a step of 0.5236 the periodic spline
  // overshoots by a factor of about 1.023, so the tolerance must exceed 0.023.
  for (int k = 0; k < n; ++k) EXPECT_NEAR(c[static_cast<size_t>(6 + n + k)], -c[static_cast<size_t>(6 + k)], 0.03f);
}

// The second derivatives of every grid line, against scipy.
std::string python_with_scipy() {
  for (const char* py : {"/usr/bin/python3", "python3"}) {
    const char* argv[] = {py, "-c", "import scipy.interpolate", nullptr};
    gint status = 1;
    // A successful start isn't enough: the exit status tells whether the import worked. An empty
    // result means that neither interpreter could load scipy.
    if (g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL),
                     nullptr, nullptr, nullptr, nullptr, &status, nullptr) &&
        g_spawn_check_wait_status(status, nullptr))
      return py;
  }
  return "";
}

// scipy's second derivatives at the knots of each line: input lines
// "closed dx y1 y2 ...", output one line of derivatives per input line.
std::vector<std::vector<double>> scipy_second_derivatives(const std::string& py, const std::string& lines) {
  // A periodic CubicSpline needs equal first and last values, so the script appends the first
  // value again for closed lines. It reports only the n stored points.
  const char* script =
      "import sys\n"
      "import numpy as np\n"
      "from scipy.interpolate import CubicSpline\n"
      "for line in sys.stdin:\n"
      "    v = [float(t) for t in line.split()]\n"
      "    closed, dx, y = v[0] < 0, v[1], v[2:]\n"
      "    n = len(y)\n"
      "    if closed:\n"
      "        s = CubicSpline(dx * np.arange(n + 1), y + y[:1], bc_type='periodic')\n"
      "    else:\n"
      "        s = CubicSpline(dx * np.arange(n), y, bc_type='natural')\n"
      "    print(' '.join(repr(float(s(dx * i, 2))) for i in range(n)))\n";
  const char* argv[] = {py.c_str(), "-c", script, nullptr};
  gint in_fd = -1, out_fd = -1;
  GPid pid;
  // ASSERT macros return without a value and so can't be used in a function that returns rows; the
  // caller's check on the row count catches a failed run.
  EXPECT_TRUE(g_spawn_async_with_pipes(nullptr, const_cast<gchar**>(argv), nullptr,
                                       static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                                       nullptr, nullptr, &pid, &in_fd, &out_fd, nullptr, nullptr));
  size_t done = 0;
  while (done < lines.size()) {
    // A pipe may accept only part of the text, so the loop carries on from what was written.
    const ssize_t k = write(in_fd, lines.data() + done, lines.size() - done);
    if (k <= 0) break;
    done += static_cast<size_t>(k);
  }
  // The script's loop over its input ends only when this end is closed; otherwise the read below
  // would wait for output that never finishes.
  close(in_fd);
  std::string out;
  char buf[4096];
  ssize_t k;
  while ((k = read(out_fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(k));
  close(out_fd);
  g_spawn_close_pid(pid);
  std::vector<std::vector<double>> rows;
  std::stringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    std::stringstream ls(line);
    std::vector<double> r;
    double v;
    while (ls >> v) r.push_back(v);
    rows.push_back(r);
  }
  return rows;
}

TEST(NdSplines, SecondDerivativesOfEveryGridLineMatchScipy) {
  const std::string py = python_with_scipy();
  ASSERT_FALSE(py.empty()) << "no Python with scipy (Debian python3-scipy)";
  // Two features (5 points open, 4 closed), three features (4 x 3 x 5, the
  // second closed), and unequal counts (5 x 2).
  struct grid {
    std::vector<int> n;
    std::vector<float> flag;
  };
  const std::vector<grid> grids = {{{5, 4}, {1, -1}}, {{4, 3, 5}, {1, -1, 1}}, {{5, 2}, {1, 1}}};
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-2.0f, 2.0f);
  for (const grid& g : grids) {
    const int nd = static_cast<int>(g.n.size());
    int total = 1;
    for (int v : g.n) total *= v;
    // The parameter count in slot 5 is set later. Each feature has 2 atoms, so the total is 2 *
    // nd, and every feature after the first adds its own three numbers.
    std::vector<int32_t> header = {10, g.n[0], 3, 25, 2 * nd, 0, nd};
    for (int d = 2; d <= nd; ++d) {
      header.push_back(g.n[static_cast<size_t>(d - 1)]);
      header.push_back(3);
      header.push_back(2);
    }
    // For the 5 x 4 grid: 12 + 20 * 3 = 72.
    const int npar = 6 * nd + total * (nd + 1);
    std::vector<float> p(static_cast<size_t>(npar), 0.0f);
    std::vector<float> spacing;
    for (int d = 0; d < nd; ++d) {
      const float dx = 0.4f + 0.1f * static_cast<float>(d);
      spacing.push_back(dx);
      const int nk = g.n[static_cast<size_t>(d)];
      p[static_cast<size_t>(6 * d)] = g.flag[static_cast<size_t>(d)];
      p[static_cast<size_t>(6 * d + 1)] = -1.0f;
      // An open range ends on its last point, a closed one a step beyond it. Five open points at
      // 0.4 end at 0.6; four closed ones at 0.5 end at 1.0.
      p[static_cast<size_t>(6 * d + 2)] = -1.0f + dx * static_cast<float>(g.flag[static_cast<size_t>(d)] < 0 ? nk : nk - 1);
      p[static_cast<size_t>(6 * d + 3)] = dx;
    }
    for (int k = 0; k < total; ++k) p[static_cast<size_t>(6 * nd + k)] = u(rng);
    // Covers the blocks of six too, so with several features the end slopes must stay 0, unlike in
    // the one-feature case.
    const std::vector<float> before(p.begin(), p.begin() + 6 * nd + total);
    header[5] = npar;
    tospl(p.data(), npar, header.data(), static_cast<int>(header.size()));
    EXPECT_EQ(std::vector<float>(p.begin(), p.begin() + 6 * nd + total), before);
    // Every line along every feature.
    std::string lines;
    std::vector<std::vector<int>> where;
    std::vector<int> stride(static_cast<size_t>(nd), 1);
    // The first feature runs fastest: on the 4 x 3 x 5 grid the strides are 1, 4 and 12.
    for (int d = 1; d < nd; ++d) stride[static_cast<size_t>(d)] = stride[static_cast<size_t>(d - 1)] * g.n[static_cast<size_t>(d - 1)];
    for (int d = 0; d < nd; ++d) {
      for (int start = 0; start < total; ++start) {
        // Keeps only points whose index along feature d is 0, so each line is taken once. On the 5
        // x 4 grid the second feature has stride 5 and its lines start at 0 to 4.
        if ((start / stride[static_cast<size_t>(d)]) % g.n[static_cast<size_t>(d)] != 0) continue;
        std::ostringstream l;
        // Nine significant digits carry a float through text without loss, so scipy works on the
        // same values.
        l.precision(9);
        l << g.flag[static_cast<size_t>(d)] << ' ' << spacing[static_cast<size_t>(d)];
        std::vector<int> pos;
        for (int j = 0; j < g.n[static_cast<size_t>(d)]; ++j) {
          const int at = start + j * stride[static_cast<size_t>(d)];
          l << ' ' << p[static_cast<size_t>(6 * nd + at)];
          // The derivatives along feature d form their own block after the values, in the same
          // point order. These positions are kept in step with the lines sent to scipy.
          pos.push_back(6 * nd + total * (d + 1) + at);
        }
        lines += l.str() + "\n";
        where.push_back(pos);
      }
    }
    const auto want = scipy_second_derivatives(py, lines);
    ASSERT_EQ(want.size(), where.size());
    for (size_t l = 0; l < where.size(); ++l) {
      ASSERT_EQ(want[l].size(), where[l].size());
      for (size_t j = 0; j < where[l].size(); ++j)
        EXPECT_NEAR(p[static_cast<size_t>(where[l][j])], want[l][j], 1e-4 * std::max(1.0, std::fabs(want[l][j])))
            << "grid " << nd << " line " << l << " point " << j;
    }
  }
}

// Plot files in a directory of their own, made the working directory for
// the test.
struct InDirectory {
  std::string old, dir;
  InDirectory() {
    char* cwd = g_get_current_dir();
    old = cwd;
    g_free(cwd);
    std::string tmpl = std::string(g_get_tmp_dir()) + "/kor_plots_XXXXXX";
    // g_mkdtemp replaces the XXXXXX inside the string it is given, which is why tmpl must be
    // writable.
    dir = g_mkdtemp(tmpl.data());
    EXPECT_EQ(chdir(dir.c_str()), 0);
  }
  ~InDirectory() {
    // Leaves the directory before deleting it. The files go first because g_rmdir removes only an
    // empty directory.
    EXPECT_EQ(chdir(old.c_str()), 0);
    GDir* d = g_dir_open(dir.c_str(), 0, nullptr);
    while (const char* name = d ? g_dir_read_name(d) : nullptr) g_remove((dir + "/" + name).c_str());
    if (d) g_dir_close(d);
    g_rmdir(dir.c_str());
  }
};

TEST_F(SplineTest, PlotFilesAreNumberedAndReplaceLinks) {
  InDirectory here;
  // The counter runs on for the whole process, so names are built from its present value and don't
  // depend on which tests ran before.
  const int first = plot_counter() + 1;
  char s1[32], i1[32], s4[32];
  g_snprintf(s1, sizeof s1, "spl.S%04d0001", first);
  g_snprintf(i1, sizeof i1, "spl.I%04d0001", first);
  // The first command uses three numbers, first to first + 2, one for each restraint; the second
  // command continues with first + 3.
  g_snprintf(s4, sizeof s4, "spl.S%04d0001", first + 3);
  // A link under a name the command writes: the link goes, its target stays.
  {
    FILE* f = std::fopen("target", "w");
    std::fputs("keep\n", f);
    std::fclose(f);
  }
  ASSERT_EQ(symlink("target", s1), 0);
  add({1, 7}, {1.0f, 0.5f}, 3, 1, 1, 9);
  add({2, 8}, {1.5f, 0.5f}, 3, 1, 1, 9);
  add({3, 9}, {2.0f, 0.5f}, 3, 1, 1, 9);
  ASSERT_EQ(convert(3, 1, 9, 0.5f, 4.0f, 5, "SPLINE"), 0);
  add({4, 10}, {1.0f, 0.5f}, 3, 1, 1, 9);
  ASSERT_EQ(convert(3, 1, 9, 0.5f, 4.0f, 5, "SPLINE"), 0);
  EXPECT_EQ(plot_counter(), first + 3);
  EXPECT_EQ(kortest::read_file("target"), "keep\n");
  struct stat st;
  // lstat looks at the name itself. With stat, a link left in place would pass as the regular file
  // it points to.
  ASSERT_EQ(lstat(s1, &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_TRUE(g_file_test(s4, G_FILE_TEST_IS_REGULAR));
  std::vector<std::string> sample, compare;
  {
    std::stringstream a(kortest::read_file(s1)), b(kortest::read_file(i1));
    std::string l;
    while (std::getline(a, l)) sample.push_back(l);
    while (std::getline(b, l)) compare.push_back(l);
  }
  // One caption and the 8 points of the 0 to 3.5 range. The caption shows form 3, the restraint
  // before conversion.
  ASSERT_EQ(sample.size(), 9u);
  EXPECT_EQ(sample[0], "#CAPTION_TEXT    1   3   1   1   9     1    7 BLK");
  EXPECT_EQ(sample[1].substr(0, 14), "   1   0.00000");
  EXPECT_EQ(sample[2].substr(0, 14), "   2   0.50000");
  ASSERT_EQ(compare.size(), 200u);
  // After a 4-wide index and a 10-wide position come the two compared values, which must agree at
  // the first point because it is a knot.
  EXPECT_EQ(compare[0].substr(14, 10), compare[0].substr(24, 10));
  EXPECT_EQ(compare[0].substr(0, 14), "   1   0.00000");
  EXPECT_EQ(compare[199].substr(0, 4), " 200");
  EXPECT_NEAR(std::stof(compare[199].substr(4, 10)), 3.5f, 1e-4f);  // a running sum
}

}  // namespace
