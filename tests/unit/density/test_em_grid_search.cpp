// The grid search command: its structure reader, the names of its files,
// the files of a run and a structure found again in its own density.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commands/density/em_grid_search_module.h"
#include "common/em_common.h"
#include "density_fixtures.h"
#include "file_support.h"
#include "routines/density/em_routines.h"
#include "routines/density/em_search_routines.h"
#include "routines/text/file_routines.h"

namespace {

using kortest::Map;
using kortest::ScratchDir;
using kortest::write_file;

std::string atom(int serial, const char* name, const char* res, int resnum, double x, double y, double z,
                 const char* rec = "ATOM  ") {
  char b[100];
  std::snprintf(b, sizeof b, "%-6s%5d %-4s %3s A%4d    %8.3f%8.3f%8.3f  1.00 20.00      SEGA\n", rec, serial, name,
                res, resnum, x, y, z);
  return b;
}

// n atoms of one chain (residue k at x = 1.5 k).
std::string chain(int n, int first = 1) {
  std::string s;
  for (int k = 0; k < n; ++k) s += atom(first + k, k % 2 ? " CA " : " N  ", "GLY", first + k, 1.5 * k, 1, 2);
  return s;
}

int read_structures(const std::vector<std::string>& files, const std::vector<int>& blocks, int order,
                    int& maxatm) {
  Map map(8, 2.0f, 4.0f, 2);
  std::string names;
  const int w = 200;
  for (const std::string& f : files) names += f + std::string(size_t(w) - f.size(), ' ');
  em_common.prots_num = int(files.size());
  int ierr = 0;
  maxatm = 0;
  em_grid_search_module::read_pdb(*map, maxatm, order, kor::ftext_list(names.data(), int(files.size()), w),
                                  blocks.data(), ierr);
  return ierr;
}

TEST(EmGridSearchReader, BlocksOrderAndRefusals) {
  ScratchDir dir;
  const std::string two = dir / "two.pdb";
  write_file(two, "REMARK x\n" + atom(1, " ZN ", "ZN", 90, 0, 0, 0, "HETATM") + chain(4) + "TER\n" + chain(3, 10) +
                      "TER\nEND\n");
  struct Case {
    int blocks, natm;
  };
  for (const Case& c : {Case{1, 4}, Case{2, 7}, Case{5, 7}}) {
    int maxatm = 0;
    ASSERT_EQ(read_structures({two}, {c.blocks}, 1, maxatm), 0);
    EXPECT_EQ(em_common.pdb(1).natm, c.natm) << c.blocks;
    EXPECT_EQ(maxatm, c.natm);
  }
  // The atoms in the map frame (origin 0 given, voxel 2: + 2), masses from
  // their names.
  const em_atom& a = em_common.prot(1, 2);
  EXPECT_EQ(std::string(a.atmnam.view()), " CA  ");
  EXPECT_EQ(a.orig_x, 1.5 + 2.0);
  EXPECT_NEAR(a.mass, 12.011, 1e-5);
  EXPECT_EQ(std::string(a.segid.view()), "SEGA ");
  // Dock order SIZE: sizes 5, 7, 5, 9 of A, B, C, D read as D, B, C, A.
  std::vector<std::string> files;
  for (auto [name, n] : std::vector<std::pair<std::string, int>>{{"A", 5}, {"B", 7}, {"C", 5}, {"D", 9}}) {
    files.push_back(dir / (name + ".pdb"));
    write_file(files.back(), chain(n) + "END\n");
  }
  int maxatm = 0;
  ASSERT_EQ(read_structures(files, {1, 1, 1, 1}, 2, maxatm), 0);
  std::string order;
  for (int i = 1; i <= 4; ++i) order += em_search_routines::target_root(em_common.pdb(i).filename);
  EXPECT_EQ(order, "DBCA");
  EXPECT_EQ(maxatm, 9);
  // No ATOM record, no atoms in the runs, a coordinate that is no number.
  write_file(dir / "het.pdb", atom(1, " ZN ", "ZN", 1, 0, 0, 0, "HETATM") + "END\n");
  std::string bad = chain(2);
  bad.replace(bad.find("1.000"), 5, "1.a00");
  write_file(dir / "bad.pdb", bad);
  struct Bad {
    std::string file;
    int blocks;
    const char* message;
  };
  for (const Bad& b : {Bad{dir / "het.pdb", 1, "_115E>"}, Bad{two, 0, "_115E>"}, Bad{dir / "bad.pdb", 1, "_116E>"},
                       Bad{dir / "none.pdb", 1, "Cannot open"}}) {
    kortest::LogCapture log;
    EXPECT_EQ(read_structures({b.file}, {b.blocks}, 1, maxatm), 1) << b.file;
    EXPECT_NE(log.joined().find(b.message), std::string::npos) << b.file << ": " << log.joined();
  }
  em_common.release_tables();
}

TEST(EmGridSearch, TrialShiftComponentsByTheirUniformNumber) {
  const struct {
    float r;
    double shift;
  } cases[] = {{0.0f, -1.0}, {0.329f, -1.0}, {0.33f, 0.0}, {0.3333f, 0.0}, {0.6666f, 0.0}, {0.667f, 1.0}, {0.999f, 1.0}};
  for (const auto& c : cases) EXPECT_EQ(em_search_routines::trial_shift_component(c.r), c.shift) << c.r;
}

TEST(EmGridSearchReader, RootsOfOutputNames) {
  EXPECT_EQ(em_search_routines::target_root("/data/maps/1abc.pdb"), "1abc");
  EXPECT_EQ(em_search_routines::target_root("d/1abcA.pdb.gz"), "1abcA");
  EXPECT_EQ(em_search_routines::target_root("x"), "x");
  EXPECT_EQ(em_search_routines::target_root(".pdb"), ".pdb");
  // Roots repeated within one run get a number.
  em_common.release_tables();
  em_common.prots_num = 3;
  em_common.pdb.resize({1}, {3}, false, "test", "pdb");
  const char* names[] = {"a/x.pdb", "b/x.pdb", "c/x.ent"};
  for (int i = 1; i <= 3; ++i) em_common.pdb(i).filename = g_strdup(names[i - 1]);
  EXPECT_EQ(em_grid_search_module::distinct_roots(), (std::vector<std::string>{"x", "x-2", "x-3"}));
  em_common.release_tables();
}

// A run of the command in the scratch directory; the report file's name
// is report.log.
int run_search(memory_density::density& map, const std::vector<std::string>& files, const char* start,
               const char* translate, int steps, float step, int models, const char* format = "XPLOR") {
  std::string names;
  const int w = 300;
  for (const std::string& f : files) names += f + std::string(size_t(w) - f.size(), ' ');
  std::vector<int> blocks(files.size(), 1);
  kor_file* report = nullptr;
  int ierr = 0;
  file_routines::openf(report, "report.log", "w", ierr);
  if (ierr != 0) return ierr;
  em_grid_search_module::em_grid_search(map, format, int(files.size()), "INPUT", start, translate, steps, step, 50.0f,
                                        models, report, kor::ftext_list(names.data(), int(files.size()), w),
                                        blocks.data(), ierr);
  file_routines::closef(report, ierr);
  return ierr;
}

std::vector<std::array<double, 3>> ca_coordinates(const std::string& file) {
  std::ifstream in(file);
  std::vector<std::array<double, 3>> ca;
  for (std::string l; std::getline(in, l);)
    if (l.compare(0, 4, "ATOM") == 0 && l.substr(12, 4) == " CA ")
      ca.push_back({std::stod(l.substr(30, 8)), std::stod(l.substr(38, 8)), std::stod(l.substr(46, 8))});
  return ca;
}

TEST(EmGridSearch, RunLeavesItsFilesAndFindsTheStructureAgain) {
  ScratchDir dir;
  kortest::InDirectory in(dir.path());
  // The zinc finger turned by 40, 25 and 70 degrees about its centre and
  // moved; the map is its density as it stands in the file, centred on the
  // map.
  std::ifstream src(kortest::data_dir() + "/1znf.pdb");
  std::vector<std::string> lines;
  double c[3] = {0, 0, 0};
  int na = 0;
  for (std::string l; std::getline(src, l);)
    if (l.compare(0, 4, "ATOM") == 0) {
      lines.push_back(l);
      for (int k = 0; k < 3; ++k) c[k] += std::stod(l.substr(size_t(30 + 8 * k), 8));
      ++na;
    }
  for (double& v : c) v /= na;
  const int n = 30;
  const float v = 1.5f;
  Map map(n, v, 5.0f, 2);
  // The map's middle, (n - 1) v / 2 from the origin, at the mass centre.
  std::vector<kortest::Atom> atoms;
  std::vector<std::string> names;
  for (const std::string& l : lines) names.push_back(l.substr(12, 4) + " ");
  write_file("native.pdb", [&] {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
  }());
  int maxatm = 0;
  for (int k = 0; k < 3; ++k) map.m->origin[k] = 0.0f;
  ASSERT_EQ(read_structures({"native.pdb"}, {1}, 1, maxatm), 0);
  const em_structure& st = em_common.pdb(1);
  for (int k = 0; k < 3; ++k)
    map.m->origin[k] = float((k == 0 ? st.com_x : k == 1 ? st.com_y : st.com_z) - 2.0 - (n - 1) * v / 2.0);
  std::vector<kortest::Atom> placed;
  for (int i = 1; i <= st.natm; ++i) {
    const em_atom& a = em_common.prot(1, i);
    placed.push_back({names[size_t(i - 1)].c_str(), a.orig_x - 2.0 - map.m->origin[0] + v,
                      a.orig_y - 2.0 - map.m->origin[1] + v, a.orig_z - 2.0 - map.m->origin[2] + v});
  }
  kortest::set_structure(*map, placed);
  em_routines::convert2map(*map, 1, 0);
  double sum = 0;
  for (int64_t p = 0; p < map.m->grid.size(); ++p) {
    map.m->grid.data()[p] = float(em_common.gridprot.data()[p]);
    sum += std::pow(map.m->grid.data()[p], 2);
  }
  map.m->grid_sqr_sum = float(sum);
  em_common.release_tables();
  // The structure to dock: turned and moved.
  double r[9];
  em_routines::euler_matrix(40 * M_PI / 180, 25 * M_PI / 180, 70 * M_PI / 180, r);
  std::string moved;
  for (const std::string& l : lines) {
    double p[3], q[3];
    for (int k = 0; k < 3; ++k) p[k] = std::stod(l.substr(size_t(30 + 8 * k), 8)) - c[k];
    for (int k = 0; k < 3; ++k) q[k] = r[3 * k] * p[0] + r[3 * k + 1] * p[1] + r[3 * k + 2] * p[2] + c[k] + 9.0;
    char b[30];
    std::snprintf(b, sizeof b, "%8.3f%8.3f%8.3f", q[0], q[1], q[2]);
    moved += l.substr(0, 30) + b + l.substr(54) + "\n";
  }
  write_file("moved.pdb", moved);
  ASSERT_EQ(run_search(*map, {"moved.pdb"}, "CENTER", "NONE", 0, 10.0f, 3), 0);
  for (const char* f : {"moved_init_1.pdb", "moved_init.XPLOR", "moved_1_1.pdb", "moved_best.XPLOR", "bestCC_moved",
                        "report.log"})
    EXPECT_TRUE(kortest::exists(f)) << f;
  std::string best = kortest::read_file("bestCC_moved");
  EXPECT_NE(best.find("Grid unit  1"), std::string::npos) << best;
  EXPECT_NE(best.find("Solution  1"), std::string::npos);
  EXPECT_NE(best.find("Solution  3"), std::string::npos);
  auto want = ca_coordinates("native.pdb"), got = ca_coordinates("moved_1_1.pdb");
  ASSERT_EQ(want.size(), got.size());
  double s2 = 0;
  for (size_t i = 0; i < want.size(); ++i)
    for (int k = 0; k < 3; ++k) s2 += std::pow(want[i][size_t(k)] - got[i][size_t(k)], 2);
  EXPECT_LT(std::sqrt(s2 / double(want.size())), 1.0) << "C-alpha RMSD";
  // Refused runs: no structure; no kept pose; ALL as a start type.
  kortest::LogCapture log;
  EXPECT_EQ(run_search(*map, {}, "CENTER", "NONE", 0, 10.0f, 3), 1);
  EXPECT_EQ(run_search(*map, {"moved.pdb"}, "CENTER", "NONE", 0, 10.0f, 0), 1);
  EXPECT_NE(log.joined().find("_114E>"), std::string::npos);
  EXPECT_EQ(run_search(*map, {"moved.pdb"}, "ALL", "NONE", 0, 10.0f, 1), 1);
  EXPECT_NE(log.joined().find("_105E>"), std::string::npos);
}

TEST(EmGridSearch, WholeGridUnitsAndLaterStructures) {
  ScratchDir dir;
  kortest::InDirectory in(dir.path());
  // A map of 16 points of 2 A with density in one corner region; two
  // small structures whose file names share their first four characters.
  Map map(16, 2.0f, 4.0f, 2, 1, [](int i, int j, int k) { return i < 8 && j < 8 && k < 8 ? 1.0f : 0.0f; });
  write_file("abcdA.pdb", chain(12) + "END\n");
  write_file("abcdB.pdb", chain(8) + "END\n");
  ASSERT_EQ(run_search(*map, {"abcdA.pdb", "abcdB.pdb"}, "ENTIRE", "RANDOM", 1, 30.0f, 2, "MRC"), 0);
  for (const char* f : {"bestCC_abcdA", "bestCC_abcdB", "abcdA_init.MRC", "abcdB_init.MRC", "abcdA_1_1.pdb",
                        "abcdB_1_1.pdb"})
    EXPECT_TRUE(kortest::exists(f)) << f;
  // Every unit is searched, also those off the density, which score 0.
  std::string b = kortest::read_file("bestCC_abcdB");
  int units = 0;
  for (size_t p = b.find("Grid unit"); p != std::string::npos; p = b.find("Grid unit", p + 1)) ++units;
  EXPECT_GT(units, 1);
  EXPECT_TRUE(kortest::exists("abcdB_init_" + std::to_string(units) + ".pdb"));
}

}  // namespace

namespace {

int blocks_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

}  // namespace

// With the local correlation a unit beside the density scores below 0,
// and a whole-grid start still searches from every unit, the best first.
TEST(EmGridSearch, WholeGridStartsFromUnitsOfNegativeLocalCorrelation) {
  ScratchDir dir;
  kortest::InDirectory in(dir.path());
  const int n = 16;
  auto blob = [](int i, int j, int k) {
    const double r2 = std::pow(i - 8.5, 2) + std::pow(j - 8.5, 2) + std::pow(k - 8.5, 2);
    return float(std::exp(-r2 / 8.0));
  };
  Map map(n, 2.0f, 4.0f, 2, 2, blob);
  write_file("rod.pdb", chain(12) + "END\n");
  ASSERT_EQ(run_search(*map, {"rod.pdb"}, "ENTIRE", "NONE", 0, 30.0f, 1, "MRC"), 0);
  // 8 units of a rod 16.5 A long in a map 32 A wide, each away from the
  // blob in the middle.
  const std::string best = kortest::read_file("bestCC_rod");
  EXPECT_EQ(blocks_of(best, "Grid unit"), 8) << best;
  EXPECT_EQ(blocks_of(kortest::read_file("report.log"), "Start docking in grid unit"), 8);
  EXPECT_NE(best.find("Solution  1        -0."), std::string::npos) << best;
  EXPECT_TRUE(kortest::exists("rod_init_8.pdb"));
}
