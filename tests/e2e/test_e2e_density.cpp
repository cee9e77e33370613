// Density maps through the shared library only: a map read, attached to the
// energy data, its term evaluated on its own and in the objective function,
// and the grid search.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "korvanel.h"

namespace {

using e2e::slot_text;

constexpr int kEdge = 28;
constexpr float kVoxel = 1.5f;
const float kOrigin[3] = {-20.0f, -20.0f, -20.0f};

// The C-alpha atoms of a PDB file.
std::vector<std::array<float, 3>> calpha(const std::string& file) {
  std::ifstream in(file);
  std::vector<std::array<float, 3>> ca;
  for (std::string l; std::getline(in, l);)
    if (l.compare(0, 4, "ATOM") == 0 && l.substr(12, 4) == " CA ")
      ca.push_back({std::stof(l.substr(30, 8)), std::stof(l.substr(38, 8)), std::stof(l.substr(46, 8))});
  return ca;
}

// A little-endian MRC map (mode 2) of Gaussian blobs at the points.
void write_blob_map(const std::string& file, const std::vector<std::array<float, 3>>& points) {
  const int n = kEdge;
  std::vector<int32_t> h(256, 0);
  h[0] = h[1] = h[2] = n;
  h[3] = 2;
  h[16] = 1;
  h[17] = 2;
  h[18] = 3;
  std::vector<float> v(size_t(n) * n * n, 0.0f);
  for (int z = 0; z < n; ++z)
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        double s = 0;
        for (const auto& p : points) {
          double dx = kOrigin[0] + x * kVoxel - p[0], dy = kOrigin[1] + y * kVoxel - p[1],
                 dz = kOrigin[2] + z * kVoxel - p[2];
          s += std::exp(-(dx * dx + dy * dy + dz * dz) / 8.0);
        }
        v[size_t(x + n * y + n * n * z)] = float(s);
      }
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(h.data()), 1024);
  out.write(reinterpret_cast<const char*>(v.data()), std::streamsize(v.size() * 4));
}

// The bytes of a file.
std::string bytes_of(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct E2eDensity : e2e::ModelTest {
  void* den = nullptr;
  std::string here;
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(start("density"));
    ASSERT_EQ(read_model(e2e::test_data("1znf.pdb")), 0) << slot_text();
    den = kor_density_new(nullptr);
    char buf[4096];
    here = getcwd(buf, sizeof buf) ? buf : "";
    ASSERT_EQ(chdir(tmp.c_str()), 0);
  }
  void TearDown() override {
    EXPECT_EQ(chdir(here.c_str()), 0);
    kor_density_free(den);
    e2e::ModelTest::TearDown();
  }
  int read(const char* file, const char* format = "MRC") {
    const float fv[2] = {0.0f, 0.0f};
    int ierr = 1;
    kor_density_read(den, file, format, kEdge, "NONE", kVoxel, 5.0f, fv, "GAUSS", kOrigin[0], kOrigin[1],
                     kOrigin[2], "CCF", &ierr);
    return ierr;
  }
  float objective(int& ierr) {
    const std::vector<float> scale(39, 1.0f);
    const int span[2] = {0, 99999};
    // Every atom (the coordinates record begins with the atom count).
    const int natm = *static_cast<const int*>(kor_model_coordinates_pt(mdl));
    std::vector<int> all(static_cast<size_t>(natm));
    for (int i = 0; i < natm; ++i) all[size_t(i)] = i + 1;
    float v = 0;
    kor_selection_objfunc(mdl, edat, libs, all.data(), natm, span, &v, scale.data(), 39, &ierr);
    return v;
  }
  int search(const std::string& report, const std::vector<std::string>& files, int nfiles, int nruns) {
    const int w = 100;
    std::string names;
    for (const std::string& f : files) names += f + std::string(size_t(w) - f.size(), ' ');
    std::vector<int> runs(files.size(), 1);
    int ierr = 1;
    kor_density_grid_search(den, "MRC", int(files.size()), "INPUT", "CENTER", "NONE", 0, 20.0f, 10.0f, 2,
                            report.c_str(), names.data(), w, nfiles, runs.data(), nruns, &ierr);
    return ierr;
  }
};

TEST_F(E2eDensity, ReadTermObjectiveAndSearch) {
  write_blob_map("blobs.mrc", calpha(e2e::test_data("1znf.pdb")));
  ASSERT_EQ(read("blobs.mrc"), 0) << slot_text();
  EXPECT_TRUE(g_file_test("EM_map.MRC", G_FILE_TEST_EXISTS));
  // The term alone needs an evaluation's set-up first.
  float value = 1.0f;
  int ierr = 0;
  kor_density_forces(den, mdl, &value, &ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(slot_text().find("no set-up"), std::string::npos);
  // In the objective function (no restraints): minus the weighted score.
  kor_energy_data_density_set(edat, den);
  float obj = objective(ierr);
  ASSERT_EQ(ierr, 0) << slot_text();
  EXPECT_LT(obj, 0.0f);
  kor_density_forces(den, mdl, &value, &ierr);
  ASSERT_EQ(ierr, 0) << slot_text();
  EXPECT_FLOAT_EQ(value, -obj);
  float again = 0.0f;
  kor_density_forces(den, mdl, &again, &ierr);
  EXPECT_EQ(again, value);
  kor_energy_data_density_unset(edat);
  EXPECT_EQ(objective(ierr), 0.0f);
  // The grid search: a report in a missing folder fails first; a run
  // leaves its files; afterwards the term's set-up is gone.
  std::ofstream("one.pdb") << std::ifstream(e2e::test_data("1znf.pdb")).rdbuf();
  EXPECT_EQ(search("no/such/folder/report", {"one.pdb"}, 1, 1), 1);
  EXPECT_FALSE(g_file_test("one_init_1.pdb", G_FILE_TEST_EXISTS));
  EXPECT_EQ(search("report", {"one.pdb"}, 1, 0), 1);  // no run count
  ASSERT_EQ(search("report", {"one.pdb"}, 1, 1), 0) << slot_text();
  for (const char* f : {"report", "bestCC_one", "one_init_1.pdb", "one_init.MRC", "one_1_1.pdb", "one_best.MRC"})
    EXPECT_TRUE(g_file_test(f, G_FILE_TEST_EXISTS)) << f;
  kor_density_forces(den, mdl, &value, &ierr);
  EXPECT_EQ(ierr, 1);
  // A format of ALL is no format.
  EXPECT_EQ(read("blobs.mrc", "ALL"), 1);
  EXPECT_NE(slot_text().find("ALL is not accepted"), std::string::npos);
}

// A map read from the name its filtered copy takes (EM_map.<format> in the
// working directory, under any name that leads to that file) keeps its
// file: the copy is not written over it. A map read from another name gets
// its copy, the filtered map.
TEST_F(E2eDensity, AMapReadFromTheNameOfItsCopyKeepsItsFile) {
  const float fv[2] = {0.3f, 0.0f};
  auto read_filtered = [&](const char* file, const char* format) {
    int ierr = 1;
    kor_density_read(den, file, format, kEdge, "THRESHOLD", kVoxel, 5.0f, fv, "GAUSS", kOrigin[0], kOrigin[1],
                     kOrigin[2], "CCF", &ierr);
    return ierr;
  };
  write_blob_map("blobs.mrc", calpha(e2e::test_data("1znf.pdb")));
  const std::string map = bytes_of("blobs.mrc");
  ASSERT_EQ(read_filtered("blobs.mrc", "MRC"), 0) << slot_text();
  const std::string filtered = bytes_of("EM_map.MRC");
  ASSERT_EQ(filtered.size(), map.size());
  ASSERT_NE(filtered.substr(1024), map.substr(1024));  // values below 0.3 are 0

  struct Case {
    const char* copy;  // the name of the copy, where the map is put
    const char* read;  // the name the map is read under
    const char* format;
  };
  const Case cases[] = {{"EM_map.MRC", "EM_map.MRC", "MRC"},
                        {"EM_map.MRC", "./EM_map.MRC", "MRC"},
                        {"EM_map.MRC", "linked.mrc", "MRC"},
                        {"EM_map.mrc", "EM_map.mrc", "mrc"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.read);
    std::remove("linked.mrc");
    std::remove(c.copy);
    std::ofstream(c.copy, std::ios::binary) << map;
    ASSERT_EQ(link(c.copy, "linked.mrc"), 0);
    EXPECT_EQ(read_filtered(c.read, c.format), 0) << slot_text();
    EXPECT_TRUE(bytes_of(c.copy) == map) << "the map read was replaced by its filtered copy";
  }
  std::remove("linked.mrc");
}

}  // namespace
