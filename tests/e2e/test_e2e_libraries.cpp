// Reading the installation's libraries into a libraries object and the
// residue-type name and code conversions, through the shared library as the
// front end calls them.
#include <gtest/gtest.h>

#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "korvanel.h"

namespace {

// The string, freed.
std::string take(char* s) {
  std::string r = s ? s : "<null>";
  std::free(s);
  return r;
}

using e2e::slot_text;

struct E2eLibraries : ::testing::Test {
  void* libs = nullptr;
  void SetUp() override {
    int ierr = 1;
    kor_start(&ierr);
    ASSERT_EQ(ierr, 0);
    libs = kor_libraries_new(nullptr);
  }
  void TearDown() override { kor_libraries_free(libs); }
};

}  // namespace

TEST_F(E2eLibraries, ReadLibsAndConvertResidueTypes) {
  int ierr = 1;
  kor_libraries_read_libs(libs, "${LIB}/restyp.lib", &ierr);
  ASSERT_EQ(ierr, 0) << slot_text();
  EXPECT_EQ(take(kor_residue_name_from_type(1, libs)), "ALA");
  EXPECT_EQ(take(kor_residue_name_from_type(24, libs)), "TIP3");
  EXPECT_EQ(take(kor_residue_pdbnam_from_type(24, libs)), "HOH");
  EXPECT_EQ(take(kor_residue_code_from_type(21, libs)), "-");
  for (int t : {0, 32, -1}) {
    EXPECT_EQ(take(kor_residue_name_from_type(t, libs)), "BLK") << t;
    EXPECT_EQ(take(kor_residue_pdbnam_from_type(t, libs)), "BLK") << t;
    EXPECT_EQ(take(kor_residue_code_from_type(t, libs)), ".") << t;
  }
  EXPECT_EQ(kor_residue_is_hetatm(24, libs), 1);
  EXPECT_EQ(kor_residue_is_hetatm(1, libs), 0);
  EXPECT_EQ(kor_residue_type_from_name("GLY", libs), 6);
  EXPECT_EQ(kor_residue_type_from_name("GLY ", libs), 6);
  EXPECT_EQ(kor_residue_type_from_name("gly", libs), 0);
  EXPECT_EQ(kor_residue_type_from_name("CSS", libs), 25);
  EXPECT_EQ(kor_residue_type_from_name(nullptr, libs), 0);
  EXPECT_EQ(kor_residue_type_from_pdbnam("WAT", libs), 24);
  EXPECT_EQ(kor_residue_type_from_pdbnam("XYZ", libs), 0);
  struct Code {
    const char* code;
    int type;
  } codes[] = {{"A", 1}, {"Y", 20}, {"A  ", 1}, {" A", 0}, {"AB", 0}, {"", 0}, {"J", 0}, {"-", 21}, {".", 23}};
  for (const Code& c : codes) EXPECT_EQ(kor_residue_type_from_code(c.code, libs), c.type) << "[" << c.code << "]";
  // Every type's names lead back to it, or to the first type of that name.
  for (int t = 1; t <= 31; ++t) {
    const std::string name = take(kor_residue_name_from_type(t, libs));
    EXPECT_EQ(kor_residue_type_from_name(name.c_str(), libs), t) << name;
    const std::string pdb = take(kor_residue_pdbnam_from_type(t, libs));
    const int back = kor_residue_type_from_pdbnam(pdb.c_str(), libs);
    EXPECT_LE(back, t) << pdb;
    EXPECT_EQ(take(kor_residue_pdbnam_from_type(back, libs)), pdb);
  }
}

TEST_F(E2eLibraries, ResidueTypeLibraryErrors) {
  // A record without its separators: the flag and the catalogue text.
  const std::string path = e2e::temp_path("broken_restyp.lib");
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("# a residue-type library\nATOM | ALA | A | A ALA\n", f);
  std::fclose(f);
  int ierr = 0;
  kor_read_restyp_lib(libs, path.c_str(), &ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(slot_text().find("Invalid record of a residue-type library"), std::string::npos);
  ierr = 0;
  kor_libraries_read_libs(libs, path.c_str(), &ierr);
  EXPECT_EQ(ierr, 1);
  std::remove(path.c_str());
  ierr = 0;
  kor_libraries_read_libs(libs, "/nonexistent/restyp.lib", &ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(slot_text().find("/nonexistent/restyp.lib"), std::string::npos);
  // The entry routine clears the flag before reading.
  ierr = 7;
  kor_read_restyp_lib(libs, "${LIB}/restyp.lib", &ierr);
  EXPECT_EQ(ierr, 0);
}

// Every file the installation's libs.lib names exists (a library may ship
// compressed under its name) and is read by the road that reads it: the
// start, the per-environment libraries, the topology and parameter
// libraries and their sub-model, the schedules, the assessment's tables. A
// key that no road reads is a fault of the list.
TEST_F(E2eLibraries, EveryFileOfTheListExistsAndIsRead) {
  const std::string root = std::getenv("KORINSTALL3v0") ? std::getenv("KORINSTALL3v0") : KOR_SOURCE_DIR;
  const std::string list = root + "/korlib/libs.lib";
  FILE* f = std::fopen(list.c_str(), "r");
  ASSERT_NE(f, nullptr) << list;
  // The keys of files and the roads below that read them.
  const std::set<std::string> read = {
      "MESSAGES_LIB", "KORPRM_LIB",   "MDT_LIB",      "ATMEQV_LIB",     "FEATS_LIB",         "RESDIH_LIB",
      "RESGRP_LIB",   "RR_MAT",       "MNCHDEF_LIB",  "RADII_LIB",      "RADII14_LIB",       "MNCH_LIB",
      "MNCH1_LIB",    "MNCH2_LIB",    "MNCH3_LIB",    "MNCH4_LIB",      "SSTRUC_LIB",        "MODELS_LIB",
      "TOPOLOGY_LIB", "TOPOLOGY_ALLH_LIB", "PARAMETERS_LIB", "SCHED_LIB", "PAIR_LIB",         "SURF_LIB",
      "PSZ_LIB"};
  const std::set<std::string> directories = {"LIB_KORVANEL", "BIN_KORVANEL", "INCLUDE", "DYNLIB"};
  char line[1024];
  int files = 0;
  while (std::fgets(line, sizeof line, f)) {
    char key[256], value[768];
    if (line[0] == '#' || std::sscanf(line, "%255s %767s", key, value) != 2) continue;
    if (directories.count(key)) continue;
    ++files;
    EXPECT_TRUE(read.count(key)) << key << " names a file that nothing reads";
    char* path = kor_file_expand(value);
    EXPECT_TRUE(kor_file_exists_z(path)) << key << ": " << path << " does not exist";
    g_free(path);
  }
  std::fclose(f);
  EXPECT_EQ(files, static_cast<int>(read.size()));
  // The roads (kor_start has read the catalogue, the width models, the
  // feature-table list, the atom equivalences and the features).
  int ierr = 1;
  kor_libraries_read_libs(libs, "${LIB}/restyp.lib", &ierr);
  ASSERT_EQ(ierr, 0) << slot_text();
  void* tpl = kor_libraries_topology_get(libs);
  kor_topology_read(tpl, libs, "${LIB}/topology_allh.lib", &ierr);
  ASSERT_EQ(ierr, 0) << slot_text();
  kor_topology_clear(tpl, libs);
  kor_topology_read(tpl, libs, "${LIB}/topology.lib", &ierr);
  ASSERT_EQ(ierr, 0) << slot_text();
  kor_topology_model_make(tpl, &ierr);
  ASSERT_EQ(ierr, 0) << slot_text();
  kor_parameters_read(kor_libraries_parameters_pt(libs), libs, "${LIB}/parameters.lib", &ierr);
  ASSERT_EQ(ierr, 0) << slot_text();
  void* mdl = kor_model_new(nullptr);
  io_data* io = static_cast<io_data*>(kor_io_data_new());
  // The zinc finger with the sequence identity the assessment takes from a
  // REMARK line.
  const std::string with_identity = e2e::temp_path("znf_identity.pdb");
  {
    std::ifstream in(e2e::test_data("1znf.pdb"));
    std::ofstream out(with_identity);
    out << "REMARK   6 KORVANEL BEST TEMPLATE % SEQ ID:  45.000\n" << in.rdbuf();
  }
  ASSERT_EQ(e2e::read_model(mdl, io, libs, with_identity), 0) << slot_text();
  std::remove(with_identity.c_str());
  const int span[2] = {0, 99999};
  const std::vector<float> ones(39, 1.0f);
  kor_top_make_schedule(mdl, 2, span, ones.data(), 39, &ierr);
  EXPECT_EQ(ierr, 0) << slot_text();
  float score = -1.0f;
  kor_assess_model(mdl, libs, "PSZ", &score, &ierr);
  EXPECT_EQ(ierr, 0) << slot_text();
  EXPECT_TRUE(score >= 0.0f && score <= 1.0f);
  kor_io_data_free(io);
  kor_model_free(mdl);
}
