// Parameter files, group restraints and atom classes through the public
// interface, as a front end reads them: the parameters record of a
// libraries object, reading, clearing, and the error slot on a bad file.
#include <gtest/gtest.h>

#include <glib.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "e2e_support.h"
#include "korvanel.h"

namespace {

std::string data(const std::string& name) { return std::string(KOR_TEST_DATA) + "/" + name; }

std::string scratch(const std::string& name, const std::string& text) {
  std::string path = e2e::temp_path(name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

struct Started {
  Started() {
    int ierr = 1;
    kor_start(&ierr);
    EXPECT_EQ(ierr, 0);
  }
};

}  // namespace

TEST(E2eParameters, ReadClearAndInMemory) {
  Started started;
  void* libs = kor_libraries_new(nullptr);
  void* prm = kor_libraries_parameters_pt(libs);
  ASSERT_NE(prm, nullptr);
  EXPECT_EQ(kor_parameters_in_memory(prm), 0);
  const std::string file = scratch("e2e_force_field.prm",
                                   "* force field\nBONDS\nCT1 CT2 222.5 1.538\nTHETAS\nCT1 CT2 CT3 58.35 113.5\n"
                                   "PHI\nX CT1 CT2 X 0.2 3 0.0\nIMPHI\nO X X C 120.0 0 0.0\nEND\n");
  int ierr = 1;
  kor_parameters_read(prm, libs, file.c_str(), &ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(kor_parameters_in_memory(prm), 1);
  kor_parameters_clear(prm);
  EXPECT_EQ(kor_parameters_in_memory(prm), 0);
  // A non-bonded type the libraries do not know: the error and the slot.
  const std::string bad = scratch("e2e_bad.prm", "NONBONDED\nZZZ 0.0 -0.1 2.0\n");
  kor_error_clear();
  kor_parameters_read(prm, libs, bad.c_str(), &ierr);
  EXPECT_EQ(ierr, 1);
  GError* e = kor_error_get();
  ASSERT_NE(e, nullptr);
  EXPECT_NE(std::string(e->message).find("ZZZ"), std::string::npos) << e->message;
  g_error_free(e);
  kor_libraries_free(libs);
  std::remove(file.c_str());
  std::remove(bad.c_str());
}

TEST(E2eParameters, GroupRestraintsAndAtomClasses) {
  Started started;
  void* libs = kor_libraries_new(nullptr);
  void* grp = kor_group_restraints_new(nullptr);
  int ierr = 1;
  kor_atom_classes_read(grp, data("atom_classes.lib").c_str(), &ierr);
  EXPECT_EQ(ierr, 0);
  kor_group_restraints_read(grp, libs, data("group_restraints.prm").c_str(), &ierr);
  EXPECT_EQ(ierr, 0);
  kor_group_restraints_read(grp, libs, data("params_sections.prm").c_str(), &ierr);
  EXPECT_EQ(ierr, 1);  // force-field data in a group-restraint reading
  kor_group_restraints_clear(grp);
  kor_group_restraints_read(grp, libs, data("group_restraints.prm").c_str(), &ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(kor_parameters_in_memory(kor_libraries_parameters_pt(libs)), 0);
  kor_atom_classes_read(grp, data("no_such_classes.lib").c_str(), &ierr);
  EXPECT_EQ(ierr, 1);
  kor_group_restraints_free(grp);
  kor_libraries_free(libs);
}
