// The volume and cavity commands through the shared library, as a front end
// drives them: the output file named by the front end's name with ".cav",
// the radii of the topology's sub-model, and the refusals before any work.
#include <gtest/gtest.h>

#include <glib.h>

#include <fstream>
#include <sstream>
#include <string>

#include "e2e_support.h"
#include "korvanel.h"

namespace {

struct E2eVolume : e2e::ModelTest {
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(start("volume"));
    static_cast<energy_data*>(edat)->radii_factor = 1.0f;
  }
  void topology(void* into = nullptr, const char* file = "${LIB}/topology.lib") {
    if (!into) into = libs;
    int ierr = 1;
    void* tpl = kor_libraries_topology_get(into);
    kor_topology_read(tpl, into, file, &ierr);
    ASSERT_EQ(ierr, 0) << e2e::slot_text();
    kor_topology_model_make(tpl, &ierr);
    ASSERT_EQ(ierr, 0) << e2e::slot_text();
  }
  // The test structure with its topology, and the run log's output lines
  // collected in log (until the test sets the handler back).
  std::string log;
  void read_with_log() {
    ASSERT_EQ(read_model(e2e::test_data("3c0c.pdb.gz")), 0) << e2e::slot_text();
    ASSERT_NO_FATAL_FAILURE(topology());
    kor_log_set(0, 1);
    kor_log_function_set(
        [](void* data, const char* text) { *static_cast<std::string*>(data) += std::string(text) + "\n"; }, nullptr,
        &log);
  }
};

bool exists(const std::string& path) { return g_file_test(path.c_str(), G_FILE_TEST_EXISTS); }

TEST_F(E2eVolume, OutputFileNamesAndRefusals) {
  int ierr = 0;
  // No atoms: refused before anything is written.
  kor_volume(mdl, edat, libs, (tmp + "/empty").c_str(), "CROSS-SECTIONS", 1.0f, 1, 0, &ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(e2e::slot_text().find("no atoms"), std::string::npos);
  EXPECT_FALSE(exists(tmp + "/empty.cav"));

  ASSERT_EQ(read_model(e2e::test_data("3c0c.pdb.gz")), 0) << e2e::slot_text();
  ASSERT_NO_FATAL_FAILURE(topology());
  // The name loses its trailing blanks before ".cav".
  kor_volume(mdl, edat, libs, (tmp + "/pictures   ").c_str(), "cross-sections", 1.0f, 1, 1, &ierr);
  ASSERT_EQ(ierr, 0) << e2e::slot_text();
  std::ifstream in(tmp + "/pictures.cav");
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first, "New cross-section:     1    1    1");
  kor_volume_cavity(mdl, edat, libs, (tmp + "/cavities").c_str(), "SURF", 1.0f, 1, 1.4f, 4.0f, 8.0f, 0.0f, 1.0f, 0,
                    0, &ierr);
  ASSERT_EQ(ierr, 0) << e2e::slot_text();
  std::ifstream cav(tmp + "/cavities.cav");
  std::getline(cav, first);
  EXPECT_EQ(first, "MODEL             1");
  // A file to write and no name (NULL, empty or blanks): refused, and no
  // file named ".cav" is made.
  for (const char* none : {static_cast<const char*>(nullptr), "", "   "}) {
    ierr = 0;
    kor_volume(mdl, edat, libs, none, "CROSS-SECTIONS", 1.0f, 1, 0, &ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_NE(e2e::slot_text().find("no file name was given"), std::string::npos);
    ierr = 0;
    kor_volume_cavity(mdl, edat, libs, none, "SURF", 1.0f, 1, 1.4f, 4.0f, 8.0f, 0.0f, 1.0f, 0, 0, &ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_NE(e2e::slot_text().find("no file name was given"), std::string::npos);
    EXPECT_FALSE(exists(".cav"));
  }
  // Without an output word no file is made.
  kor_volume_cavity(mdl, edat, libs, (tmp + "/none").c_str(), "", 1.0f, 1, 1.4f, 4.0f, 8.0f, 0.0f, 1.0f, 0, 0, &ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_FALSE(exists(tmp + "/none.cav"));
  // Settings that make no grid.
  kor_volume(mdl, edat, libs, (tmp + "/zero").c_str(), "CROSS-SECTIONS", 0.0f, 1, 0, &ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(e2e::slot_text().find("GRID_UNIT"), std::string::npos);
  kor_volume_cavity(mdl, edat, libs, (tmp + "/steps").c_str(), "SURF", 1.0f, 0, 1.4f, 4.0f, 8.0f, 0.0f, 1.0f, 0, 0,
                    &ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(e2e::slot_text().find("NUMBER_OF_STEPS"), std::string::npos);
  EXPECT_FALSE(exists(tmp + "/zero.cav") || exists(tmp + "/steps.cav"));
}

// The surface closure seals the clefts narrower than the probe's diameter
// between facing border bricks of neighbouring atoms (its bricks are the
// excluded surface); with the closure switch on it takes the bricks within
// one brick edge of the diameter. A probe of radius 0 closes nothing, and
// far less of the structure's inside is then enclosed.
TEST_F(E2eVolume, TheSurfaceClosureEnclosesCavities) {
  ASSERT_NO_FATAL_FAILURE(read_with_log());
  auto figure = [&](const std::string& label) {
    const size_t at = log.find(label);
    EXPECT_NE(at, std::string::npos) << "[" << log << "]";
    return at == std::string::npos ? 0.0 : std::stod(log.substr(log.find(':', at) + 1));
  };
  const struct {
    float probe;
    int closure;
    double cavity, closed;  // A^3, bricks
  } cases[] = {{1.4f, 0, 145.0, 903.0}, {1.4f, 1, 136.0, 1175.0}, {0.0f, 0, 23.0, 0.0}};
  for (const auto& c : cases) {
    log.clear();
    int ierr = 1;
    kor_volume_cavity(mdl, edat, libs, (tmp + "/closure").c_str(), "SURF", 1.0f, 1, c.probe, 4.0f, 8.0f, 0.0f, 1.0f,
                      0, c.closure, &ierr);
    EXPECT_EQ(ierr, 0) << e2e::slot_text();
    EXPECT_EQ(figure("Cavity volume, std.err. [A^3]"), c.cavity) << c.probe << " " << c.closure;
    EXPECT_EQ(figure("Average of excluded-surface bricks"), c.closed) << c.probe << " " << c.closure;
  }
  kor_log_function_set(nullptr, nullptr, nullptr);
}

TEST_F(E2eVolume, TheSubModelChoosesTheRadii) {
  ASSERT_NO_FATAL_FAILURE(read_with_log());
  auto protein = [&](void* with) {
    log.clear();
    int ierr = 1;
    kor_volume(mdl, edat, with, nullptr, "", 0.5f, 1, 0, &ierr);
    EXPECT_EQ(ierr, 0) << e2e::slot_text();
    const size_t at = log.find("Protein volume, std.err. [A^3] :");
    EXPECT_NE(at, std::string::npos) << "[" << log << "]";
    return at == std::string::npos ? 0.0 : std::stod(log.substr(at + 32));
  };
  const double heavy = protein(libs);
  // The all-atom topology declares sub-model 1, whose radii (CHARMM Rmin/2)
  // are larger for carbons than the heavy-atom set.
  void* allh = nullptr;
  ASSERT_NO_FATAL_FAILURE(e2e::start_with_libraries(allh, {1, 0, 0, 0, 0}));
  ASSERT_NO_FATAL_FAILURE(topology(allh, "${LIB}/topology_allh.lib"));
  const double all = protein(allh);
  kor_log_function_set(nullptr, nullptr, nullptr);
  kor_libraries_free(allh);
  EXPECT_GT(all, 1.1 * heavy);
}

}  // namespace
