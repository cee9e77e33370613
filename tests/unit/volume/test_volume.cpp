// The volume and cavity commands: the brick grid and its fill, volumes of
// atoms against the exact sphere, enclosed cavities, the log summaries and
// the cavity output file, the clusters of cavity bricks and their
// intra-water positions, and the refusals of settings that make no grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "commands/volume/volume_cavity_module.h"
#include "commands/volume/volume_module.h"
#include "file_support.h"
#include "installed_libraries.h"
#include "pdb_loader.h"
#include "routines/text/file_routines.h"
#include "routines/volume/brick_grid.h"
#include "test_support.h"

namespace {

using brick_grid::grid;
using volume_cavity_module::brick3;

// ---- atoms ------------------------------------------------------------------------

struct atoms {
  std::vector<float> x, y, z, radius;
  std::vector<int> type;  // atom k has its own radius: type k + 1
  void add(float ax, float ay, float az, float r) {
    x.push_back(ax);
    y.push_back(ay);
    z.push_back(az);
    radius.push_back(r);
    type.push_back(static_cast<int>(type.size()) + 1);
  }
  int n() const { return static_cast<int>(x.size()); }
};

// Atoms on a sphere of radius R around the origin, close enough to seal it.
atoms shell(float R, float r) {
  atoms a;
  const int rings = static_cast<int>(std::ceil(3.14159265f * R / (0.6f * r)));
  for (int i = 0; i <= rings; ++i) {
    const float theta = 3.14159265f * static_cast<float>(i) / static_cast<float>(rings);
    const float ring = R * std::sin(theta);
    const int around = std::max(1, static_cast<int>(std::ceil(2.0f * 3.14159265f * ring / (0.6f * r))));
    for (int k = 0; k < around; ++k) {
      const float phi = 2.0f * 3.14159265f * static_cast<float>(k) / static_cast<float>(around);
      a.add(ring * std::cos(phi), ring * std::sin(phi), R * std::cos(theta), r);
    }
  }
  return a;
}

// The output lines of the run log written while f runs, each log message
// split at its line breaks.
template <class F>
std::vector<std::string> log_of(F&& f) {
  kortest::LogSwitches saved;
  kor_log_set(0, 1);
  kortest::LogCapture cap;
  f();
  std::vector<std::string> lines;
  for (const std::string& m : cap.lines()) {
    std::stringstream s(m);
    std::string l;
    while (std::getline(s, l)) lines.push_back(l);
  }
  return lines;
}

// The numbers after the label of the log line that starts with it.
std::vector<double> values(const std::vector<std::string>& lines, const std::string& label) {
  for (const std::string& l : lines)
    if (l.compare(0, label.size(), label) == 0) {
      std::vector<double> v;
      std::stringstream s(l.substr(l.find(':') + 1));
      double d;
      while (s >> d) v.push_back(d);
      return v;
    }
  ADD_FAILURE() << "no line " << label;
  return {};
}

// The cavity command's summary lines of a log.
std::vector<std::string> summary_lines(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& l : lines)
    if (l.rfind("volume_c__> ", 0) == 0) out.push_back(l);
  return out;
}

int run_volume(const atoms& a, float unit, int steps, const std::string& file = "", const std::string& words = "",
               bool orient = false) {
  int ierr = -1;
  volume_module::volume(file, words, unit, steps, 1.0f, a.x.data(), a.y.data(), a.z.data(), a.n(), a.type.data(),
                        a.radius.data(), a.n(), orient, ierr);
  return ierr;
}

// A model of the atoms for the cavity command: residue i+1 of type ALA for
// atom i, residue numbers from 1.
struct cavity_input {
  kortest::ResidueTypes types;
  kor::garray<kor::chr, 1> resnum{5}, atmnam{4};
  kor::garray<int32_t, 1> irestyp, iresatm;
  explicit cavity_input(int n) {
    memory_array::alloc1int(irestyp, 1, n, false, "test", "irestyp");
    memory_array::alloc1int(iresatm, 1, n, false, "test", "iresatm");
    resnum.resize({1}, {n}, false, "test", "resnum");
    atmnam.resize({1}, {n}, false, "test", "atmnam");
    for (int i = 1; i <= n; ++i) {
      irestyp(i) = 1;
      iresatm(i) = i;
      resnum(i).assign(std::to_string(i));
      atmnam(i).assign("CA");
    }
  }
};

volume_cavity_module::settings cavity_settings(float unit, int steps) {
  volume_cavity_module::settings s;
  s.grid_unit = unit;
  s.nsteps = steps;
  s.probe_radius = 1.4f;
  s.short_cutoff = 4.0f;
  s.long_cutoff = 8.0f;
  s.min_cluster_volume = 0.0f;
  s.cluster_cutoff = unit;
  return s;
}

int run_cavity(const atoms& a, const volume_cavity_module::settings& s, const std::string& file,
               const std::string& words) {
  cavity_input in(a.n());
  int ierr = -1;
  volume_cavity_module::volume_cavity(file, words, s, a.x.data(), a.y.data(), a.z.data(), a.n(), a.type.data(),
                                      a.radius.data(), a.n(), in.resnum, in.irestyp, a.n(), in.atmnam, in.iresatm,
                                      *in.types, ierr);
  return ierr;
}

// ---- the grid -----------------------------------------------------------------------

TEST(BrickGrid, IndicesCentresAndStack) {
  int i, j, k;
  brick_grid::brick_inds(0.0f, 0.0f, 0.0f, 0.5f, i, j, k);
  EXPECT_EQ(i, 1);
  brick_grid::brick_inds(-0.25f, 1.0f, 0.75f, 0.5f, i, j, k);  // -0.5 G, a boundary, inside
  EXPECT_EQ(i, 0);
  EXPECT_EQ(j, 3);
  EXPECT_EQ(k, 2);
  EXPECT_FALSE(brick_grid::within_boundaries(i, j, k, 4, 4, 4));
  float x, y, z;
  brick_grid::brick_position(1, 1, 1, 0.5f, x, y, z);
  EXPECT_EQ(x, 0.25f);
  brick_grid::brick_inds(x, y, z, 0.5f, i, j, k);
  EXPECT_EQ(i + j + k, 3);

  grid g;
  brick_grid::stack s;
  ASSERT_TRUE(brick_grid::allocate(g, s, 2, 2, 1, brick_grid::kFree));
  for (int e = 1; e <= 3; ++e) brick_grid::push_stack(e, 10 * e, 100 * e, s);
  brick_grid::pop_stack(s, i, j, k);
  EXPECT_EQ(s.n, 2);
  EXPECT_EQ(j, 20);  // the entry below the one dropped
  brick_grid::pop_stack(s, i, j, k);
  i = j = k = 7;
  brick_grid::pop_stack(s, i, j, k);
  EXPECT_EQ(s.n, 0);
  EXPECT_EQ(i, 7);  // unchanged when the stack empties
  EXPECT_TRUE(brick_grid::unvisited_unoccupied(6, 6));
  EXPECT_FALSE(brick_grid::unvisited_unoccupied(5, 6));
  EXPECT_FALSE(brick_grid::unvisited_unoccupied(-1, 6));
}

TEST(BrickGrid, FillStopsAtWallsAndGoesThroughFacesOnly) {
  grid g;
  brick_grid::stack s;
  ASSERT_TRUE(brick_grid::allocate(g, s, 9, 9, 9, brick_grid::kFree));
  // A closed shell around (3, 3, 3); around (7, 7, 7) a shell with one wall
  // brick closed rather than occupied; a pocket at (5, 5, 5) whose only way
  // out is across an edge (the brick (6, 6, 5) next to it diagonally is open
  // to the outside).
  auto wall = [&](int ci, int cj, int ck, int8_t code) {
    for (int i = ci - 1; i <= ci + 1; ++i)
      for (int j = cj - 1; j <= cj + 1; ++j)
        for (int k = ck - 1; k <= ck + 1; ++k)
          if (i != ci || j != cj || k != ck) g(i, j, k) = code;
  };
  wall(3, 3, 3, brick_grid::kOccupied);
  wall(7, 7, 7, brick_grid::kOccupied);
  g(7, 7, 6) = brick_grid::kClosed;
  for (const auto& [i, j, k] : std::vector<std::array<int, 3>>{{4, 5, 5}, {6, 5, 5}, {5, 4, 5}, {5, 6, 5},
                                                              {5, 5, 4}, {5, 5, 6}})
    g(i, j, k) = brick_grid::kOccupied;
  brick_grid::outside_fill(g, s);
  EXPECT_EQ(g(3, 3, 3), brick_grid::kFree);
  EXPECT_EQ(g(7, 7, 7), brick_grid::kFree);
  EXPECT_EQ(g(5, 5, 5), brick_grid::kFree);
  EXPECT_EQ(g(7, 7, 6), brick_grid::kClosed);
  int reached = 0, left = 0;
  for (const int8_t c : g.code) {
    EXPECT_TRUE(c == 0 || c == brick_grid::kFree || c < 0) << int(c);
    reached += c == 0;
    left += c == brick_grid::kFree;
  }
  EXPECT_EQ(left, 3);
  EXPECT_EQ(reached, 729 - 3 - 26 - 26 - 6);
}

// ---- the volume command -----------------------------------------------------------

TEST(Volume, OneAtomConvergesToItsSphere) {
  atoms a;
  a.add(1.3f, -2.7f, 0.4f, 2.0f);
  const double exact = 4.0 / 3.0 * M_PI * 8.0;
  double last_error = 1.0e9;
  for (const float unit : {0.5f, 0.25f, 0.1f}) {
    int ierr = -1;
    const auto lines = log_of([&] { ierr = run_volume(a, unit, 2); });
    ASSERT_EQ(ierr, 0);
    const auto protein = values(lines, "volume____> Protein volume, std.err. [A^3]");
    ASSERT_EQ(protein.size(), 2u);
    const double error = std::abs(protein[0] - exact) / exact;
    EXPECT_LT(error, last_error + 1e-3) << unit;
    last_error = error;
    EXPECT_EQ(values(lines, "volume____> Average num. of cavity bricks")[0], 0.0);
    EXPECT_EQ(values(lines, "volume____> Relative cavity volume")[0], 0.0);
  }
  EXPECT_LT(last_error, 0.01);
}

TEST(Volume, SummaryOfOneTrialIsExact) {
  // One atom of radius 1 on a grid of 1 A: its centre lands at 2.05 A on
  // each axis, so the eight bricks with centres at 1.5 and 2.5 lie within
  // 0.95 A of it; the grid is 5 bricks along each axis.
  atoms a;
  a.add(10.0f, 10.0f, 10.0f, 1.0f);
  int ierr = -1;
  const auto lines = log_of([&] { ierr = run_volume(a, 1.0f, 1); });
  ASSERT_EQ(ierr, 0);
  const std::vector<std::string> want = {
      "",
      "volume____> RADII_FACTOR                   :      1.000",
      "volume____> GRID_UNIT (ie, brick size) [A] :      1.000",
      "volume____> NUMBER_OF_STEPS                :          1",
      "volume____> Number of grid units           :          5         5         5",
      "volume____> Entire grid size               :       5.00      5.00      5.00",
      "volume____> Number of trials               :          1",
      "volume____> Average num. of cavity bricks  :       0.00",
      "volume____> Cavity volume, std.err. [A^3]  :     0.0000    0.0000",
      "volume____> Relative cavity volume         :     0.0000",
      "volume____> Average num. of protein bricks :       8.00",
      "volume____> Protein volume, std.err. [A^3] :     8.0000    0.0000"};
  EXPECT_EQ(lines, want);
}

TEST(Volume, HollowShellEnclosesACavity) {
  const atoms a = shell(7.0f, 1.8f);
  int ierr = -1;
  const auto lines = log_of([&] { ierr = run_volume(a, 0.5f, 1); });
  ASSERT_EQ(ierr, 0);
  // The inner sphere left free by the atoms, of radius about 7 - 1.8 A.
  const double inner = 4.0 / 3.0 * M_PI * std::pow(7.0 - 1.8, 3);
  const double cavity = values(lines, "volume____> Cavity volume, std.err. [A^3]")[0];
  EXPECT_GT(cavity, 0.8 * inner);
  EXPECT_LT(cavity, 1.2 * inner);
}

TEST(Volume, CrossSectionsPerTrialAndTheModelUntouched) {
  kortest::ScratchDir dir;
  atoms a;
  a.add(0.0f, 0.0f, 0.0f, 1.5f);
  a.add(2.0f, 0.5f, 0.0f, 1.5f);
  const atoms before = a;
  const std::string file = dir / "shells.cav";
  ASSERT_EQ(run_volume(a, 1.0f, 2, file, "cross-sections", true), 0);
  EXPECT_EQ(a.x, before.x);
  EXPECT_EQ(a.y, before.y);
  const std::string text = kortest::read_file(file);
  std::vector<std::string> heads;
  std::stringstream s(text);
  std::string line;
  while (std::getline(s, line))
    if (line.rfind("New cross-section:", 0) == 0) heads.push_back(line);
  ASSERT_EQ(heads.size(), 8u);
  EXPECT_EQ(heads[0], "New cross-section:     1    1    1");
  EXPECT_EQ(heads[1], "New cross-section:     1    1    2");
  EXPECT_EQ(heads[7], "New cross-section:     2    2    2");
  EXPECT_NE(text.find("Cross-section:     1\n"), std::string::npos);
  EXPECT_NE(text.find('*'), std::string::npos);
  // A word that only contains the word asks for nothing.
  const std::string other = dir / "none.cav";
  ASSERT_EQ(run_volume(a, 1.0f, 1, other, "CROSS-SECTIONSX"), 0);
  EXPECT_FALSE(kortest::exists(other));
}

TEST(Volume, SettingsThatMakeNoGridAreRefused) {
  kortest::ScratchDir dir;
  atoms a;
  a.add(0.0f, 0.0f, 0.0f, 1.5f);
  struct row {
    const char* what;
    float unit;
    int steps;
    int type;
    float x;
    int message;
  };
  const row rows[] = {
      {"no step", 1.0f, 0, 1, 0.0f, 145},        {"negative steps", 1.0f, -2, 1, 0.0f, 145},
      {"zero brick", 0.0f, 1, 1, 0.0f, 146},      {"NaN brick", NAN, 1, 1, 0.0f, 146},
      {"type 0", 1.0f, 1, 0, 0.0f, 147},          {"type beyond", 1.0f, 1, 2, 0.0f, 147},
      {"undefined atom", 1.0f, 1, 1, -999.0f, 148}, {"NaN atom", 1.0f, 1, 1, NAN, 148},
      // Single precision keeps 8 A steps at 1e8 A: the move would put the
      // atom's bricks outside the grid.
      {"far from the origin", 0.5f, 1, 1, 1.0e8f, 153},
  };
  for (const row& r : rows) {
    atoms b = a;
    b.type[0] = r.type;
    b.x[0] = r.x;
    kortest::LogCapture cap;
    const std::string file = dir / "refused.cav";
    kortest::write_file(file, "keep me\n");
    int ierr = -1;
    volume_module::volume(file, "CROSS-SECTIONS", r.unit, r.steps, 1.0f, b.x.data(), b.y.data(), b.z.data(), 1,
                          b.type.data(), b.radius.data(), 1, false, ierr);
    EXPECT_EQ(ierr, 1) << r.what;
    EXPECT_EQ(kortest::message_numbers(cap, "volume"), std::vector<int>{r.message}) << r.what;
    EXPECT_EQ(kortest::read_file(file), "keep me\n") << r.what;
  }
  int ierr = -1;
  volume_module::volume(dir / "none.cav", "", 1.0f, 1, 1.0f, nullptr, nullptr, nullptr, 0, nullptr, nullptr, 0, false,
                        ierr);
  EXPECT_EQ(ierr, 1);
  // An output file that cannot be made: nothing is measured.
  EXPECT_EQ(run_volume(a, 1.0f, 1, dir / "no/such/dir/x.cav", "CROSS-SECTIONS"), 1);
}

// ---- the cavity command -----------------------------------------------------------

TEST(Cavity, CrossSectionsOfAThreeByTwoByTwoGrid) {
  grid g;
  brick_grid::stack s;
  ASSERT_TRUE(brick_grid::allocate(g, s, 3, 2, 2, 0));
  g(2, 1, 1) = brick_grid::kOccupied;
  g(3, 2, 1) = brick_grid::kFree;
  g(1, 2, 2) = brick_grid::kClosed;
  kortest::ScratchDir dir;
  const std::string file = dir / "layers.cav";
  kor_file* fh = nullptr;
  int ierr = 0;
  file_routines::openf(fh, file, "w", ierr);
  ASSERT_EQ(ierr, 0);
  volume_cavity_module::write_cross_sections(fh, 1, 1, 1, g);
  file_routines::closef(fh, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(kortest::read_file(file),
            "New cross-section:     1    1    1\n"
            "Cross-section:     1\n"
            ".*...o\n"
            "Cross-section:     2\n"
            "...x..\n");
}

TEST(Cavity, ClustersAndIntraWaterPositions) {
  struct row {
    const char* what;
    std::vector<brick3> bricks;
    float cutoff, min_volume;
    std::vector<std::vector<int32_t>> ball;
    int64_t water;
  };
  std::vector<brick3> cube;
  for (int i = 4; i <= 6; ++i)
    for (int j = 4; j <= 6; ++j)
      for (int k = 4; k <= 6; ++k) cube.push_back({i, j, k});
  const row rows[] = {
      {"none", {}, 1.5f, 0.0f, {}, 0},
      {"one brick", {{5, 5, 5}}, 0.0f, 1.0f, {{1}}, 1},
      {"faces at the cut-off", {{5, 5, 5}, {5, 5, 6}}, 1.0f, 0.0f, {{1, 2}}, 0},
      {"faces beyond the cut-off", {{5, 5, 5}, {5, 5, 6}}, 0.9f, 0.0f, {{1}, {2}}, 0},
      {"an edge and a lone brick", {{5, 5, 5}, {6, 6, 5}, {9, 9, 9}}, 1.5f, 0.0f, {{1, 2}, {3}}, 0},
      {"depth first", {{5, 5, 5}, {5, 5, 7}, {5, 6, 6}}, 1.5f, 0.0f, {{1, 3, 2}}, 0},
      {"too small a pair", {{5, 5, 5}, {5, 5, 6}, {9, 9, 9}}, 1.0f, 3.5f, {}, 0},
      {"a cube of 27", cube, 1.0f, 0.0f, {{}}, 7},
      {"the cut-off below half a brick", {{5, 5, 5}}, 0.2f, 0.0f, {{1}}, 1},
      {"a negative cut-off", {{5, 5, 5}}, -1.0f, 0.0f, {}, 0},
  };
  for (const row& r : rows) {
    grid g;
    brick_grid::stack s;
    ASSERT_TRUE(brick_grid::allocate(g, s, 12, 12, 12, 0));
    for (const brick3& b : r.bricks) g(b.i, b.j, b.k) = brick_grid::kFree;
    volume_cavity_module::cavity_clusters cl;
    volume_cavity_module::cluster_cavities(g, 1.0f, r.cutoff, r.min_volume, cl);
    EXPECT_EQ(cl.cavity.size(), r.bricks.size()) << r.what;
    if (r.ball.size() == 1 && r.ball[0].empty()) {
      ASSERT_EQ(cl.ball.size(), 1u) << r.what;
      EXPECT_EQ(cl.ball[0].size(), 27u) << r.what;
    } else {
      EXPECT_EQ(cl.ball, r.ball) << r.what;
    }
    EXPECT_EQ(cl.water, r.water) << r.what;
  }
  // A straight row has no intra-water position once r is 1 or more.
  grid g;
  brick_grid::stack s;
  ASSERT_TRUE(brick_grid::allocate(g, s, 12, 12, 12, 0));
  for (int i = 2; i <= 10; ++i) g(i, 5, 5) = brick_grid::kFree;
  volume_cavity_module::cavity_clusters cl;
  volume_cavity_module::cluster_cavities(g, 1.0f, 1.0f, 0.0f, cl);
  EXPECT_EQ(cl.clustered, 9);
  EXPECT_EQ(cl.water, 0);
}

TEST(Cavity, ShellCavityFileAndSummary) {
  kortest::ScratchDir dir;
  const atoms a = shell(7.0f, 1.8f);
  auto s = cavity_settings(1.0f, 2);
  s.min_cluster_volume = 2.0f;
  s.cluster_cutoff = 1.0f;
  const std::string file = dir / "shell.cav";
  int ierr = -1;
  const auto lines = log_of([&] { ierr = run_cavity(a, s, file, "SURF INNER-CAVITY"); });
  ASSERT_EQ(ierr, 0);
  const double inner = 4.0 / 3.0 * M_PI * std::pow(7.0 - 1.8, 3);
  const double cavity = values(lines, "volume_c__> Cavity volume, std.err. [A^3]")[0];
  EXPECT_GT(cavity, 0.6 * inner);
  EXPECT_LT(cavity, 1.2 * inner);
  EXPECT_GT(values(lines, "volume_c__> Clustered Cavity volume, std.err. [A^3]")[0], 0.5 * cavity);
  EXPECT_EQ(values(lines, "volume_c__> Number of trials")[0], 8.0);
  EXPECT_EQ(lines.front(), "");

  // Eight model blocks, each with its remark lines, every atom at its own
  // coordinates (the model's frame), then the bricks.
  const std::string text = kortest::read_file(file);
  std::stringstream in(text);
  std::string line;
  int models = 0, remarks = 0, atoms_seen = 0, cav = 0, clustered = 0, surface = 0;
  // An atom record: serial in columns 7-11, chain in 22, x y z in 31-54.
  const auto only = [](const std::string& s, const char* allowed) {
    return s.find_first_not_of(allowed) == std::string::npos;
  };
  while (std::getline(in, line)) {
    if (line.rfind("MODEL    ", 0) == 0) {
      ++models;
      EXPECT_EQ(line, "MODEL             8");
      continue;
    }
    if (line.rfind("REMARK: volume_c__> ", 0) == 0) {
      ++remarks;
      EXPECT_EQ(line.substr(64, 2), ": ") << line;
      continue;
    }
    ASSERT_TRUE(line.size() == 54 && line.rfind("ATOM  ", 0) == 0 && line[11] == ' ' && line[20] == ' ' &&
                line.substr(27, 3) == "   " && only(line.substr(6, 5), " 0123456789") &&
                only(line.substr(30, 24), " 0123456789.-"))
        << line;
    const char chain = line[21];
    if (chain == 'P') {
      const int k = std::stoi(line.substr(6, 5)) - 1;
      char want[40];
      std::snprintf(want, sizeof want, "%8.3f%8.3f%8.3f", a.x[k], a.y[k], a.z[k]);
      EXPECT_EQ(line.substr(30, 24), want) << line;
      ++atoms_seen;
    }
    cav += chain == 'I';
    clustered += chain == 'J';
    surface += chain == 'S' || chain == 'B';
  }
  EXPECT_EQ(models, 8);
  EXPECT_EQ(remarks, 8 * 22);
  EXPECT_EQ(atoms_seen, 8 * a.n());
  EXPECT_GT(cav, 0);
  EXPECT_GT(clustered, 0);
  EXPECT_GT(surface, 0);
}

TEST(Cavity, RemarksWithoutInnerCavitiesReportOnlyWhatWasComputed) {
  kortest::ScratchDir dir;
  atoms a;
  a.add(0.0f, 0.0f, 0.0f, 1.8f);
  a.add(2.5f, 0.0f, 0.0f, 1.8f);
  const std::string file = dir / "surf.cav";
  ASSERT_EQ(run_cavity(a, cavity_settings(0.5f, 1), file, "SURF"), 0);
  const std::string text = kortest::read_file(file);
  EXPECT_EQ(text.find("clustered"), std::string::npos);
  EXPECT_EQ(text.find("intra-water"), std::string::npos);
  EXPECT_NE(text.find("REMARK: volume_c__> Cavity volume"), std::string::npos);
  EXPECT_NE(text.find(" SRF S"), std::string::npos);
}

TEST(Cavity, SettingsThatMakeNoGridAreRefusedAndTheFileStays) {
  kortest::ScratchDir dir;
  atoms one;
  one.add(0.0f, 0.0f, 0.0f, 0.5f);
  const std::string file = dir / "old.cav";
  struct row {
    const char* what;
    float unit, probe;
    int steps;
    std::string words;
    int message;
  };
  const row rows[] = {
      {"no step", 1.0f, 1.4f, 0, "SURF", 145},
      {"negative probe", 1.0f, -0.5f, 1, "SURF", 152},
      {"too few bricks for the region digits", 1.0f, 0.0f, 1, "INNER-CAVITY", 150},
      {"far from the origin", 0.5f, 1.4f, 1, "SURF", 153},
      {"more bricks than a grid holds", 0.001f, 1.4f, 1, "SURF", 149},
  };
  for (const row& r : rows) {
    kortest::write_file(file, "an earlier result\n");
    auto s = cavity_settings(r.unit, r.steps);
    s.probe_radius = r.probe;
    atoms a = one;
    if (r.message == 153) a.x[0] = a.y[0] = a.z[0] = 1.0e8f;
    kortest::LogCapture cap;
    EXPECT_EQ(run_cavity(a, s, file, r.words), 1) << r.what;
    EXPECT_EQ(kortest::message_numbers(cap, "volume_cavity"), std::vector<int>{r.message}) << r.what;
    EXPECT_EQ(kortest::read_file(file), "an earlier result\n") << r.what;
    // The most bricks a grid holds, written whole.
    if (r.message == 149) {
      for (const std::string& l : cap.lines())
        if (l.find("149E>") != std::string::npos) {
          EXPECT_NE(l.find("more than 2147483647 bricks"), std::string::npos) << l;
        }
    }
  }
}

}  // namespace

// The surface closure seals the gap between two spheres when the centres of
// their facing border bricks are closer than the probe's diameter (2.8 A),
// and with the closure window also when they are up to one brick edge
// farther; the sealed bricks are the excluded surface. Every figure is the
// same with the spheres listed in either order, and so are the bricks of
// the cavity file.
TEST(Cavity, TheClosureSealsGapsUnderTheProbesDiameter) {
  const struct {
    bool window;
    float distance;  // between the centres of spheres of radius 1.8 A
    bool sealed;
  } cases[] = {{false, 4.4f, true}, {false, 4.8f, false}, {true, 5.4f, true}, {true, 5.8f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.window) + " " + std::to_string(c.distance));
    std::vector<std::string> figures[2], bricks[2];
    for (int order = 0; order < 2; ++order) {
      atoms a;
      a.add(order == 0 ? 0.0f : c.distance, 0.0f, 0.0f, 1.8f);
      a.add(order == 0 ? c.distance : 0.0f, 0.0f, 0.0f, 1.8f);
      auto s = cavity_settings(1.0f, 1);
      s.closure_window = c.window;
      s.short_cutoff = 10.0f;
      s.long_cutoff = 12.0f;
      kortest::ScratchDir dir;
      int ierr = -1;
      const auto lines = log_of([&] { ierr = run_cavity(a, s, dir / "two.cav", "SURF"); });
      ASSERT_EQ(ierr, 0);
      const double closed = values(lines, "volume_c__> Average of excluded-surface bricks")[0];
      EXPECT_EQ(closed > 0.0, c.sealed) << "order " << order << ": " << closed;
      figures[order] = summary_lines(lines);
      std::stringstream in(kortest::read_file(dir / "two.cav"));
      for (std::string l; std::getline(in, l);)
        if (l.rfind("ATOM  ", 0) == 0 && l[21] != 'P') bricks[order].push_back(l);
    }
    EXPECT_EQ(figures[0], figures[1]);
    EXPECT_EQ(bricks[0], bricks[1]);
    EXPECT_FALSE(bricks[0].empty());
  }
}

// The same model with its atoms in another order gives the same figures:
// a zinc finger's heavy atoms in the file's order, reversed and shuffled,
// with the surface closure, its window and the inner cavities.
TEST(Cavity, TheFiguresDoNotDependOnTheOrderOfTheAtoms) {
  const std::vector<kortest::pdb_atom> file = kortest::read_pdb_atoms({kortest::data_dir() + "/1znf.pdb"});
  ASSERT_GT(file.size(), 100u);
  auto radius = [](const std::string& name) {
    const char e = name.find_first_not_of(" 0123456789") == std::string::npos ? 'C' : name[name.find_first_not_of(" 0123456789")];
    return e == 'N' ? 1.8f : e == 'O' ? 1.7f : e == 'S' ? 2.0f : e == 'H' ? 1.1f : 1.9f;
  };
  std::vector<size_t> order(file.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::vector<std::vector<size_t>> orders = {order, std::vector<size_t>(order.rbegin(), order.rend()), order};
  std::shuffle(orders[2].begin(), orders[2].end(), std::mt19937(7));
  for (const bool window : {false, true}) {
    std::vector<std::vector<std::string>> figures;
    for (const auto& o : orders) {
      atoms a;
      for (const size_t k : o) a.add(file[k].x, file[k].y, file[k].z, radius(file[k].name));
      auto s = cavity_settings(0.7f, 1);
      s.closure_window = window;
      s.short_cutoff = 6.0f;
      s.long_cutoff = 10.0f;
      s.min_cluster_volume = 1.0f;
      s.cluster_cutoff = 1.0f;
      kortest::ScratchDir dir;
      int ierr = -1;
      const auto lines = log_of([&] { ierr = run_cavity(a, s, dir / "order.cav", "INNER-CAVITY"); });
      ASSERT_EQ(ierr, 0);
      figures.push_back(summary_lines(lines));
      EXPECT_GT(values(lines, "volume_c__> Average of excluded-surface bricks")[0], 0.0) << window;
    }
    EXPECT_EQ(figures[1], figures[0]) << "reversed, window " << window;
    EXPECT_EQ(figures[2], figures[0]) << "shuffled, window " << window;
  }
}
