// The parameter library and atom-class readers: every section of a small
// library in both passes with exact counts, the line rules (comments,
// titles, section words, continuation lines, END), the group restraints
// with their class tables, and the broken lines that stop a pass.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "api/entry_routines_gen.h"
#include "commands/residues/read_atom_classes_module.h"
#include "commands/residues/read_parameters_module.h"
#include "commands/restraints/spline_restraints_module.h"
#include "main/top_kor_routines.h"
#include "memory/memory_group_restraints.h"
#include "memory/memory_libraries.h"
#include "memory/memory_parameters.h"
#include "memory_fixtures.h"
#include "memory/alloc_routines.h"
#include "test_support.h"

using kortest::LogCapture;
using kortest::TempFile;
using memory_group_restraints::group_restraints;
using memory_libraries::libraries;
using memory_parameters::parameters;

namespace {

std::string data(const std::string& name) { return kortest::data_dir() + "/" + name; }

std::vector<int> numbers(const LogCapture& cap, const std::string& routine) {
  return kortest::message_numbers(cap, routine);
}

std::string trimmed(std::string_view v) { return std::string(kor::trim_right(v)); }

// A libraries object whose CHARMM atom types are the given names, with
// group restraints and atom classes of their own.
struct fixture {
  kortest::Initialized initialized;
  libraries* libs = memory_libraries::new_libraries();
  group_restraints* grp = memory_group_restraints::new_group_restraints();
  parameters& prm = libs->prm;
  explicit fixture(std::vector<std::string> types = {"CT1", "CT2", "CT3", "NH1"}) {
    libs->natmtyp = static_cast<int>(types.size());
    alloc_routines::amaxlibraries(*libs);
    for (size_t i = 0; i < types.size(); ++i) libs->chmatm(static_cast<int>(i) + 1).assign(types[i]);
  }
  ~fixture() {
    memory_group_restraints::free_group_restraints(grp);
    memory_libraries::free_libraries(libs);
  }
  int read(const std::string& file, bool with_prm, bool with_grp) {
    int ierr = -1;
    top_kor_routines::act_read_parameters(prm, *grp, file, with_prm, with_grp, *libs, ierr);
    return ierr;
  }
  int classes(const std::string& file) {
    int ierr = -1;
    read_atom_classes_module::read_atom_classes(grp->atc, true, file, ierr);
    if (ierr != 0) return ierr;
    alloc_routines::amaxgroup_restraints(*grp);
    read_atom_classes_module::read_atom_classes(grp->atc, false, file, ierr);
    return ierr;
  }
};

}  // namespace

TEST(ReadParameters, EverySectionInTwoPasses) {
  fixture f;
  kortest::LogSwitches switches;
  kor_log_set(1, 1);  // notes: the closing count line
  LogCapture cap;
  ASSERT_EQ(f.read(data("params_sections.prm"), true, false), 0) << cap.joined();
  parameters& p = f.prm;
  EXPECT_EQ(p.nbnd, 3);
  EXPECT_EQ(p.nang, 3);
  EXPECT_EQ(p.ndih, 2);
  EXPECT_EQ(p.nimp, 1);
  // The counting pass grew the arrays to exactly the counts.
  EXPECT_EQ(p.maxbnd, 3);
  EXPECT_EQ(p.maxang, 3);
  EXPECT_EQ(p.maxdih, 2);
  EXPECT_EQ(p.maximp, 1);
  EXPECT_EQ(trimmed(p.bnd(1, 1)), "CT1");
  EXPECT_EQ(trimmed(p.bnd(2, 3)), "C");
  EXPECT_FLOAT_EQ(p.fbnd(1), 222.5f);
  EXPECT_FLOAT_EQ(p.abnd(1), 1.538f);
  EXPECT_FLOAT_EQ(p.abnd(3), 1.345f);
  EXPECT_EQ(trimmed(p.ang(3, 2)), "CT1");
  EXPECT_FLOAT_EQ(p.aang(2), 120.0f);
  // The angle after the ignored sections, under ANGLES.
  EXPECT_EQ(trimmed(p.ang(1, 3)), "CT2");
  EXPECT_FLOAT_EQ(p.fang(3), 70.0f);
  EXPECT_EQ(trimmed(p.dih(1, 1)), "X");
  EXPECT_EQ(p.idih(1), 3);
  EXPECT_FLOAT_EQ(p.fdih(2), 1.8f);
  EXPECT_FLOAT_EQ(p.adih(2), 180.0f);
  EXPECT_EQ(trimmed(p.imp(4, 1)), "C");
  EXPECT_FLOAT_EQ(p.fimp(1), 120.0f);
  EXPECT_EQ(p.iimp(1), 0);
  // Non-bonded values by atom type: given 1-4 values, copied ones, and a
  // type given again overwriting its first values (also the 1-4 ones).
  EXPECT_FLOAT_EQ(p.eminat(1), -0.03f);
  EXPECT_FLOAT_EQ(p.rminat(1), 2.2f);
  EXPECT_FLOAT_EQ(p.eminat2(1), -0.03f);
  EXPECT_FLOAT_EQ(p.rminat2(1), 2.2f);
  EXPECT_FLOAT_EQ(p.eminat(2), -0.055f);
  EXPECT_FLOAT_EQ(p.eminat2(2), -0.055f);
  EXPECT_FLOAT_EQ(p.rminat2(2), 2.175f);
  EXPECT_FLOAT_EQ(p.rminat(4), 1.85f);
  EXPECT_FLOAT_EQ(p.eminat(3), 0.0f);
  // One closing line with the five counts in (10x,6i8).
  EXPECT_EQ(numbers(cap, "rdparf"), std::vector<int>{232});
  EXPECT_NE(cap.joined().find("\n                                3       3       2       1       0\n"), std::string::npos)
      << cap.joined();
}

TEST(ReadParameters, FirstValuesOfARepeatedTypeWithTheir14Values) {
  fixture f;
  TempFile file("NONB\nCT1 0.0 -0.02 2.275 -0.01 1.9\nCT2 x -0.05 2.1 -0.02 1.8 extra words\n");
  ASSERT_EQ(f.read(file.path(), true, false), 0);
  EXPECT_FLOAT_EQ(f.prm.eminat2(1), -0.01f);
  EXPECT_FLOAT_EQ(f.prm.rminat2(1), 1.9f);
  EXPECT_FLOAT_EQ(f.prm.rminat2(2), 1.8f);  // the second word is skipped whatever it holds
}

TEST(ReadParameters, ReadingTwiceAppendsACopy) {
  fixture f;
  ASSERT_EQ(f.read(data("params_sections.prm"), true, false), 0);
  ASSERT_EQ(f.read(data("params_sections.prm"), true, false), 0);
  EXPECT_EQ(f.prm.nbnd, 6);
  EXPECT_EQ(f.prm.nang, 6);
  EXPECT_EQ(f.prm.ndih, 4);
  EXPECT_EQ(f.prm.nimp, 2);
  EXPECT_EQ(trimmed(f.prm.bnd(1, 4)), "CT1");
  EXPECT_FLOAT_EQ(f.prm.abnd(6), 1.345f);
  EXPECT_FLOAT_EQ(f.prm.abnd(3), 1.345f);
}

TEST(ReadParameters, LineRules) {
  struct Case {
    const char* what;
    const char* text;
    int ierr;
    std::vector<int> msgs;
    int nbnd, nang, ndih, nimp;
  };
  const Case cases[] = {
      {"section word in lower case", "bond\nCT1 CT2 1.0 1.0\n", 1, {233}, 0, 0, 0, 0},
      {"comment after the data", "BONDS\nCT1 CT2 100.0 1.5 ! a comment\n", 0, {}, 1, 0, 0, 0},
      {"THET and THETAS", "THET\nA B C 1 2\nTHETAS\nA B C 1 2\n", 0, {}, 0, 2, 0, 0},
      {"ANGL", "ANGLE\nA B C 1 2\n", 0, {}, 0, 1, 0, 0},
      {"a lone PHI and DIHEDRALS", "PHI\nA B C D 1 2 3\nDIHEDRALS\nA B C D 1 2 3\n", 0, {}, 0, 0, 2, 0},
      {"IMPHI and IMPROPER", "IMPHI\nA B C D 1 2 3\nIMPROPER\nA B C D 1 2 3\n", 0, {}, 0, 0, 0, 2},
      {"END stops", "BOND\nA B 1 2\nEND\nA B 1\n", 0, {}, 1, 0, 0, 0},
      {"ENDS is data", "BOND\nA B 1 2\nENDS\n", 1, {}, 1, 0, 0, 0},
      {"ENDS before a section", "ENDS\n", 1, {233}, 0, 0, 0, 0},
      {"multiplicity 2.0", "PHI\nA B C D 1.0 2.0 180.0\n", 1, {}, 0, 0, 0, 0},
      {"missing word", "BOND\nA B 1.0\n", 1, {}, 0, 0, 0, 0},
      {"bad real", "IMPR\nA B C D x 0 0\n", 1, {}, 0, 0, 0, 0},
      {"a header without data", "BOND\nPHI\nA B C D 1 2 3\n", 0, {}, 0, 0, 1, 0},
      {"header continued once",
       "NONBONDED -\nCT1 garbage\nBOND\nA B 1 2\n", 0, {}, 1, 0, 0, 0},
      {"three continuation lines, the fourth read",
       "NONBONDED -\nx -\ny -\nz -\nCT1 0.0 -0.1 2.0\n", 0, {}, 0, 0, 0, 0},
      {"a continuation line's comment is not cut",
       "NONBONDED -\nx ! - \nZZZ 0.0 -0.1 2.0\n", 0, {}, 0, 0, 0, 0},
      {"a continuation line ending with '-' before its comment",
       "BOND -\nx - ! note\nA B 1 2\n", 0, {}, 1, 0, 0, 0},
      {"end of file while skipping", "BOND -\n", 0, {}, 0, 0, 0, 0},
      {"title and blank lines", "* title\n*\n\n   \nBOND\nA B 1 2\n", 0, {}, 1, 0, 0, 0},
      {"a title needs a lone star", "*title\n", 1, {233}, 0, 0, 0, 0},
      {"ignored sections", "MRFP\n1 2 3\nNBFIX\nA B\nHBOND\nx\nBOND\nA B 1 2\n", 0, {}, 1, 0, 0, 0},
      {"MODE data not wanted", "MODE\nR 3 1 1 1 2 2 1 A B 1 2\n", 1, {233}, 0, 0, 0, 0},
      {"unknown atom type", "NONB\nZZZ 0 -0.1 2.0\n", 1, {231}, 0, 0, 0, 0},
      {"five non-bonded words", "NONB\nCT1 0 -0.1 2.0 -0.05\n", 1, {}, 0, 0, 0, 0},
      {"a fifth word that is no real", "NONB\nCT1 0 -0.1 2.0 nan 2.0\n", 1, {}, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    fixture f;
    TempFile file(c.text);
    LogCapture cap;
    EXPECT_EQ(f.read(file.path(), true, false), c.ierr) << c.what << "\n" << cap.joined();
    EXPECT_EQ(numbers(cap, "rdparf"), c.msgs) << c.what;
    EXPECT_EQ(f.prm.nbnd, c.nbnd) << c.what;
    EXPECT_EQ(f.prm.nang, c.nang) << c.what;
    EXPECT_EQ(f.prm.ndih, c.ndih) << c.what;
    EXPECT_EQ(f.prm.nimp, c.nimp) << c.what;
  }
}

TEST(ReadParameters, ContinuationLinesAreSkippedUnread) {
  // Were the continuation lines read as data, "x -" would be an unknown type.
  fixture f;
  TempFile file("NONBONDED -\nx -\ny -\nz -\nCT2 0.0 -0.1 2.0\n");
  ASSERT_EQ(f.read(file.path(), true, false), 0);
  EXPECT_FLOAT_EQ(f.prm.rminat(2), 2.0f);
}

TEST(ReadParameters, AFailedLineLeavesWhatCameBefore) {
  fixture f;
  TempFile file("BOND\nA B 1 2\nC D 3 4\nE F 5\n");
  LogCapture cap;
  EXPECT_EQ(f.read(file.path(), true, false), 1);
  // The counting pass succeeded; the reading pass keeps the two whole lines.
  EXPECT_EQ(f.prm.nbnd, 2);
  EXPECT_EQ(trimmed(f.prm.bnd(1, 2)), "C");
  EXPECT_NE(cap.joined().find("Could not read"), std::string::npos);
}

TEST(ReadParameters, GroupRestraintsOnlyRefuseForceFieldData) {
  fixture f;
  ASSERT_EQ(f.classes(data("atom_classes.lib")), 0);
  TempFile file("BOND\n\nMODE\nR 3 1 1 1 2 2 1 AC OC 3.5 0.5\nBOND\nA B 1 2\n");
  LogCapture cap;
  EXPECT_EQ(f.read(file.path(), false, true), 1);
  EXPECT_EQ(numbers(cap, "rdparf"), std::vector<int>{233});
  // The counting pass failed: nothing changed.
  EXPECT_EQ(f.grp->nacsr, 0);
  EXPECT_EQ(f.grp->ntacsr, 0);
  EXPECT_EQ(f.grp->nprmacns, 0);
  EXPECT_EQ(f.prm.nbnd, 0);
}

TEST(ReadParameters, GroupRestraintsAndTheirClassTables) {
  fixture f;
  ASSERT_EQ(f.classes(data("atom_classes.lib")), 0);
  LogCapture cap;
  ASSERT_EQ(f.read(data("group_restraints.prm"), false, true), 0) << cap.joined();
  group_restraints& g = *f.grp;
  EXPECT_EQ(g.nacsr, 4);
  EXPECT_EQ(g.ntacsr, 28);
  EXPECT_EQ(g.nattacns, 7);
  EXPECT_EQ(g.nprmacns, 17);
  EXPECT_EQ(g.maxprmacns, 17);
  // Restraint 2: one class; its seventh header word is stored as 1.
  EXPECT_EQ(g.ispec(2), 8);
  EXPECT_EQ(g.itacsr(8), 3);
  EXPECT_EQ(g.itacsr(12), 1);
  EXPECT_EQ(g.itacsr(13), 2);
  EXPECT_EQ(g.itacsr(14), 1);
  EXPECT_EQ(g.iatt(2), 3);
  EXPECT_EQ(g.indatt(3), 3);
  EXPECT_EQ(g.iarsr(3), 2);
  EXPECT_EQ(g.iarsr(1), 0);
  EXPECT_EQ(g.ipacsr(2), 3);
  EXPECT_FLOAT_EQ(g.pacsr(4), 0.3f);
  // Restraint 3: the spline; "N" names the class 'N H' as a word of it.
  EXPECT_EQ(g.indatt(5), 2);
  EXPECT_EQ(g.ipacsr(3), 5);
  EXPECT_FLOAT_EQ(g.pacsr(15), 1.0f);
  EXPECT_EQ(g.iarsr2(1, 2), 3);
  EXPECT_EQ(g.iarsr2(2, 1), 3);
  // Restraint 4 names the pair of restraint 1 in the other order.
  EXPECT_EQ(g.iarsr2(1, 3), 4);
  EXPECT_EQ(g.iarsr2(3, 1), 4);
  ASSERT_EQ(numbers(cap, "rdparf"), std::vector<int>{258});
  // Parameters are untouched.
  EXPECT_EQ(f.prm.nbnd + f.prm.nang + f.prm.ndih + f.prm.nimp, 0);

  // A second reading appends a copy; every pair is reported again.
  cap.clear();
  ASSERT_EQ(f.read(data("group_restraints.prm"), false, true), 0);
  EXPECT_EQ(g.nacsr, 8);
  EXPECT_EQ(g.nprmacns, 34);
  EXPECT_EQ(g.ipacsr(8), 33);
  EXPECT_EQ(g.iarsr2(1, 3), 8);
  EXPECT_EQ(g.iarsr2(2, 1), 7);
  EXPECT_EQ(g.iarsr(3), 6);
  EXPECT_EQ(numbers(cap, "rdparf"), (std::vector<int>{258, 258, 258}));
}

TEST(ReadParameters, DuplicatePairsAreReportedTwentyTimes) {
  fixture f;
  ASSERT_EQ(f.classes(data("atom_classes.lib")), 0);
  std::string text = "MODE\n";
  for (int i = 0; i < 23; ++i) text += "R 3 1 1 1 2 2 1 AC OC 3.5 0.5\n";
  TempFile file(text);
  LogCapture cap;
  ASSERT_EQ(f.read(file.path(), false, true), 0);
  std::vector<int> want(20, 258);
  want.push_back(293);
  EXPECT_EQ(numbers(cap, "rdparf"), want);
  EXPECT_EQ(f.grp->iarsr2(3, 1), 23);
}

TEST(ReadParameters, BrokenGroupRestraints) {
  struct Case {
    const char* what;
    const char* line;
    std::vector<int> msgs;
  };
  const Case cases[] = {
      {"unknown class (reading pass only)", "R 3 1 1 1 2 2 1 AC XX 3.5 0.5", {236}},
      {"spline whose count does not fit", "R 10 5 1 1 2 10 1 AC OC 0 3 7 1 0 0 1 1 1 1", {312}},
      {"spline whose range does not fit", "R 10 5 1 1 2 11 1 AC OC 0 3 8 1 0 0 1 1 1 1 1", {688}},
      {"negative class count", "R 3 1 1 1 -2 2 1 AC OC 3.5 0.5", {751}},
      {"negative parameter count", "R 3 1 1 1 2 -2 1 AC OC 3.5 0.5", {751}},
      {"too few parameters", "R 3 1 1 1 2 2 1 AC OC 3.5", {755}},
      {"a real for an integer", "R 3 1.0 1 1 2 2 1 AC OC 3.5 0.5", {}},
  };
  for (const Case& c : cases) {
    fixture f;
    ASSERT_EQ(f.classes(data("atom_classes.lib")), 0);
    TempFile file(std::string("MODE\nR 3 1 1 1 2 2 1 AC OC 3.5 0.5\n") + c.line + "\n");
    LogCapture cap;
    EXPECT_EQ(f.read(file.path(), false, true), 1) << c.what;
    EXPECT_EQ(numbers(cap, "rdparf"), c.msgs) << c.what << "\n" << cap.joined();
    // Either the counting pass failed (nothing read) or the first restraint
    // stays alone and whole.
    EXPECT_LE(f.grp->nacsr, 1) << c.what;
    EXPECT_EQ(f.grp->ntacsr, 7 * f.grp->nacsr) << c.what;
    EXPECT_EQ(f.grp->nprmacns, 2 * f.grp->nacsr) << c.what;
    EXPECT_EQ(f.grp->nattacns, 2 * f.grp->nacsr) << c.what;
  }
}

TEST(ReadParameters, MissingFile) {
  fixture f;
  LogCapture cap;
  EXPECT_EQ(f.read(data("no_such_parameters.prm"), true, true), 1);
  EXPECT_EQ(f.prm.nbnd, 0);
}

TEST(ReadAtomClasses, ClassesAndTheirEntries) {
  fixture f;
  ASSERT_EQ(f.classes(data("atom_classes.lib")), 0);
  const memory_atom_classes::atom_classes& a = f.grp->atc;
  EXPECT_EQ(a.ngrpatm, 3);
  EXPECT_EQ(a.nattmod, 5);
  EXPECT_EQ(trimmed(a.grpatm(1)), "AC");
  EXPECT_EQ(trimmed(a.grpatm(2)), "N H");  // quoted name with its blank
  EXPECT_EQ(a.iattmod(1), 1);
  EXPECT_EQ(a.iattmod(2), 3);
  EXPECT_EQ(a.iattmod(3), 4);
  EXPECT_EQ(trimmed(a.attmod(1, 2)), "*");  // leading blanks before ATOM
  EXPECT_EQ(trimmed(a.attmod(2, 2)), "CA");
  EXPECT_EQ(trimmed(a.attmod(2, 5)), "OXT");
  EXPECT_EQ(a.iatmgrp(1), 1);
  EXPECT_EQ(a.iatmgrp(3), 2);
  EXPECT_EQ(a.iatmgrp(5), 3);
  // A second file replaces the first.
  TempFile other("ATMGRP X\nATMGRP Y\nATOM GLY CA\n");
  ASSERT_EQ(f.classes(other.path()), 0);
  EXPECT_EQ(a.ngrpatm, 2);
  EXPECT_EQ(a.nattmod, 1);
  EXPECT_EQ(a.iattmod(1), 1);
  EXPECT_EQ(a.iattmod(2), 1);  // the first class has no entries
  EXPECT_EQ(a.iatmgrp(1), 2);
}

TEST(ReadAtomClasses, LineCases) {
  struct Case {
    const char* what;
    std::string text;
    bool count_pass_fails;  // else only the reading pass
    int msg;                // 0: passes
  };
  const Case cases[] = {
      {"entries before any class get class 0", "ATOM ALA CB\nATMGRP A\n", false, 0},
      {"comment with a blank before #", " # note\n", true, 712},
      {"lower-case keyword", "atom ALA CA\n", true, 712},
      {"unknown keyword", "ATMGRP A\nRESIDUE ALA\n", true, 712},
      {"atom +", "ATMGRP A\nATOM * +\n", false, 713},
      {"atom -", "ATMGRP A\nATOM ALA -\n", false, 713},
      {"unpaired quote", "ATMGRP 'A B\n", false, 754},
      {"a keyword alone", "ATMGRP\nATOM\n", false, 0},
  };
  for (const Case& c : cases) {
    fixture f;
    TempFile file(c.text);
    LogCapture cap;
    int ierr = -1;
    read_atom_classes_module::read_atom_classes(f.grp->atc, true, file.path(), ierr);
    EXPECT_EQ(ierr, c.count_pass_fails ? 1 : 0) << c.what;
    if (ierr == 0) {
      alloc_routines::amaxgroup_restraints(*f.grp);
      read_atom_classes_module::read_atom_classes(f.grp->atc, false, file.path(), ierr);
      EXPECT_EQ(ierr, c.msg ? 1 : 0) << c.what;
    }
    EXPECT_EQ(numbers(cap, "read_atom_classes"), c.msg ? std::vector<int>{c.msg} : std::vector<int>{}) << c.what;
  }
  // Entries before the first class line.
  fixture f;
  TempFile file("ATOM ALA CB\nATMGRP A\n");
  ASSERT_EQ(f.classes(file.path()), 0);
  EXPECT_EQ(f.grp->atc.iatmgrp(1), 0);
  EXPECT_EQ(f.grp->atc.iattmod(1), 2);
  // A keyword alone gives blank names.
  TempFile bare("ATMGRP\nATOM\n");
  ASSERT_EQ(f.classes(bare.path()), 0);
  EXPECT_EQ(trimmed(f.grp->atc.grpatm(1)), "");
  EXPECT_EQ(trimmed(f.grp->atc.attmod(1, 1)), "");
}

TEST(ReadAtomClasses, LinesCountToTheirFirst300Characters) {
  fixture f;
  std::string name(320, 'N');
  TempFile file("ATMGRP " + std::string(286, ' ') + name + "\n");
  ASSERT_EQ(f.classes(file.path()), 0);
  // Column 8 on, cut at column 300: 7 characters of the name remain.
  EXPECT_EQ(trimmed(f.grp->atc.grpatm(1)), "NNNNNNN");
}

// ---- entry routines ---------------------------------------------------------


TEST(ParameterEntries, ReadClearAndInMemory) {
  fixture f;
  void* prm = kor_libraries_parameters_pt_f(f.libs);
  ASSERT_EQ(prm, &f.libs->prm);
  EXPECT_EQ(kor_parameters_in_memory_f(prm), 0);
  const std::string file = data("params_sections.prm");
  int ierr = -1;
  kor_parameters_read_f(prm, f.libs, file.c_str(), ierr, static_cast<int>(file.size()));
  ASSERT_EQ(ierr, 0);
  kor_parameters_read_f(prm, f.libs, file.c_str(), ierr, static_cast<int>(file.size()));
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(f.prm.nbnd, 6);
  EXPECT_EQ(f.prm.nimp, 2);
  EXPECT_EQ(kor_parameters_in_memory_f(prm), 1);
  kor_parameters_clear_f(prm);
  EXPECT_EQ(kor_parameters_in_memory_f(prm), 0);
  EXPECT_EQ(f.prm.maxbnd, 6);
  for (int t = 1; t <= f.libs->maxatmtyp; ++t) {
    EXPECT_EQ(f.prm.rminat(t), 0.0f);
    EXPECT_EQ(f.prm.eminat(t), 0.0f);
  }
  EXPECT_FLOAT_EQ(f.prm.rminat2(1), 2.2f);  // the 1-4 values stay
  // Impropers alone are parameters.
  TempFile imp("IMPR\nA B C D 1.0 0 0.0\n");
  kor_parameters_read_f(prm, f.libs, imp.path().c_str(), ierr, static_cast<int>(imp.path().size()));
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(f.prm.nimp, 1);
  EXPECT_EQ(kor_parameters_in_memory_f(prm), 1);
}

TEST(ParameterEntries, GroupRestraintsNeverTouchParametersAndBack) {
  fixture f;
  const std::string classes = data("atom_classes.lib"), groups = data("group_restraints.prm"),
                    params = data("params_sections.prm");
  int ierr = -1;
  kor_atom_classes_read_f(f.grp, classes.c_str(), ierr, static_cast<int>(classes.size()));
  ASSERT_EQ(ierr, 0);
  kor_parameters_read_f(&f.libs->prm, f.libs, params.c_str(), ierr, static_cast<int>(params.size()));
  ASSERT_EQ(ierr, 0);
  kor_group_restraints_read_f(f.grp, f.libs, groups.c_str(), ierr, static_cast<int>(groups.size()));
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(f.grp->nacsr, 4);
  EXPECT_EQ(f.prm.nbnd, 3);
  EXPECT_EQ(f.prm.ndih, 2);
  // A group-restraint file is no parameter file, and the other way round.
  kor_parameters_read_f(&f.libs->prm, f.libs, groups.c_str(), ierr, static_cast<int>(groups.size()));
  EXPECT_EQ(ierr, 1);
  kor_group_restraints_read_f(f.grp, f.libs, params.c_str(), ierr, static_cast<int>(params.size()));
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(f.grp->nacsr, 4);
  EXPECT_EQ(f.prm.nbnd, 3);

  kor_group_restraints_clear_f(f.grp);
  EXPECT_EQ(f.grp->nacsr, 0);
  EXPECT_EQ(f.grp->nattacns, 0);
  EXPECT_EQ(f.grp->nprmacns, 0);
  EXPECT_EQ(f.grp->iarsr2(1, 3), 0);
  EXPECT_EQ(f.grp->atc.ngrpatm, 3);  // the classes stay
  EXPECT_EQ(f.grp->ntacsr, 28);      // and so does the header table
}

TEST(ParameterEntries, AtomClassesReadTwiceAndAFailedRead) {
  fixture f;
  const std::string classes = data("atom_classes.lib");
  int ierr = -1;
  kor_atom_classes_read_f(f.grp, classes.c_str(), ierr, static_cast<int>(classes.size()));
  kor_atom_classes_read_f(f.grp, classes.c_str(), ierr, static_cast<int>(classes.size()));
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(f.grp->atc.ngrpatm, 3);
  EXPECT_EQ(f.grp->atc.nattmod, 5);
  EXPECT_EQ(f.grp->iarsr2.ub(1), 3);
  // A file that fails its counting pass leaves the classes as they were.
  TempFile bad("ATMGRP A\nATOM * CA\nATMGRP B\nnonsense\n");
  LogCapture cap;
  kor_atom_classes_read_f(f.grp, bad.path().c_str(), ierr, static_cast<int>(bad.path().size()));
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(f.grp->atc.ngrpatm, 3);
  EXPECT_EQ(f.grp->atc.nattmod, 5);
  EXPECT_EQ(trimmed(f.grp->atc.grpatm(3)), "OC");
}

TEST(ReadParameters, CountsBeyondTheLineAreRefusedBeforeGrowing) {
  fixture f;
  ASSERT_EQ(f.classes(data("atom_classes.lib")), 0);
  TempFile file("MODE\nR 3 1 1 1 2 2000000000 1 AC OC 3.5 0.5\n");
  LogCapture cap;
  EXPECT_EQ(f.read(file.path(), false, true), 1);
  EXPECT_EQ(numbers(cap, "rdparf"), std::vector<int>{755});
  EXPECT_EQ(f.grp->maxprmacns, 1);
  EXPECT_EQ(f.grp->nacsr, 0);
}

// The installation's protein force field, once it is shipped: every entry
// reads, and the published values arrive where they belong (the normal and
// the 1-4 non-bonded values of every type among them).
TEST(ReadParameters, TheInstallationsForceField) {
  const std::string file = kortest::source_dir() + "/korlib/parameters.lib";
  if (!std::ifstream(file)) GTEST_SKIP() << "no korlib/parameters.lib";
  const std::vector<std::string> types = {"C",   "CA",  "CC",  "CP1", "CP2", "CP3", "CPH1", "CPH2", "CPT", "CT1",
                                          "CT2", "CT3", "CY",  "H",   "HA",  "HB",  "HC",   "HP",   "HR1", "HR2",
                                          "HR3", "HS",  "HT",  "N",   "NC2", "NH1", "NH2",  "NH3",  "NP",  "NR1",
                                          "NR2", "NR3", "NY",  "O",   "OC",  "OH1", "OT",   "S",    "SM"};
  fixture f(types);
  LogCapture cap;
  ASSERT_EQ(f.read(file, true, false), 0) << cap.joined();
  const parameters& p = f.prm;
  EXPECT_GT(p.nbnd, 50);
  EXPECT_GT(p.nang, 150);
  EXPECT_GT(p.ndih, 150);
  EXPECT_GT(p.nimp, 10);
  auto type = [&](const char* name) {
    for (int t = 1; t <= f.libs->natmtyp; ++t)
      if (trimmed(f.libs->chmatm(t)) == name) return t;
    return 0;
  };
  for (int t = 1; t <= f.libs->natmtyp; ++t) {
    EXPECT_LT(p.eminat(t), 0.0f) << trimmed(f.libs->chmatm(t));
    EXPECT_GT(p.rminat(t), 0.0f) << trimmed(f.libs->chmatm(t));
    EXPECT_LT(p.eminat2(t), 0.0f) << trimmed(f.libs->chmatm(t));
    EXPECT_GT(p.rminat2(t), 0.0f) << trimmed(f.libs->chmatm(t));
  }
  // Published CHARMM22 values: aliphatic carbons and the carbonyl oxygen.
  EXPECT_FLOAT_EQ(p.eminat(type("CT1")), -0.02f);
  EXPECT_FLOAT_EQ(p.rminat(type("CT1")), 2.275f);
  EXPECT_FLOAT_EQ(p.eminat2(type("CT1")), -0.01f);
  EXPECT_FLOAT_EQ(p.rminat2(type("CT1")), 1.9f);
  EXPECT_FLOAT_EQ(p.rminat2(type("O")), 1.4f);
  EXPECT_FLOAT_EQ(p.rminat2(type("C")), 2.0f);  // no 1-4 values: the normal ones
  bool peptide = false;
  for (int k = 1; k <= p.nbnd; ++k)
    if (trimmed(p.bnd(1, k)) == "NH1" && trimmed(p.bnd(2, k)) == "C") {
      peptide = true;
      EXPECT_FLOAT_EQ(p.fbnd(k), 370.0f);
      EXPECT_FLOAT_EQ(p.abnd(k), 1.345f);
    }
  EXPECT_TRUE(peptide);
}

// Under KOR5 a one-feature spline arrives as its leading values and grid
// values only; the reader completes it with the derivative values of the
// spline in the room it reserved, exactly as a spline made in memory.
TEST(ReadParameters, CurrentFormatSplinesAreCompleted) {
  fixture f;
  ASSERT_EQ(f.classes(data("atom_classes.lib")), 0);
  TempFile file(
      "KOR5\n"
      "R 3 1 1 1 2 2 1 AC OC 3.5 0.5\n"
      "R 10 5 1 1 2 11 1 AC N 0.0 3.0 7.0 1.0 0.0 0.0 1.0 0.5 0.2 0.5 1.0\n"
      "R 3 1 1 1 2 2 1 OC AC 3.7 0.4\n");
  LogCapture cap;
  ASSERT_EQ(f.read(file.path(), false, true), 0) << cap.joined();
  group_restraints& g = *f.grp;
  ASSERT_EQ(g.nacsr, 3);
  // 2 + (11 + 5) + 2 parameters; the count pass reserved the modality of
  // every restraint of the section (one more for each Gaussian).
  EXPECT_EQ(g.nprmacns, 20);
  EXPECT_EQ(g.maxprmacns, 22);
  EXPECT_EQ(g.itacsr(g.ispec(2) + 5), 16);
  EXPECT_EQ(g.ipacsr(3), 19);
  EXPECT_FLOAT_EQ(g.pacsr(19), 3.7f);

  // The same completion of the same values done directly.
  std::vector<float> want = {0.0f, 3.0f, 7.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.5f, 0.2f, 0.5f, 1.0f,
                             0, 0, 0, 0, 0};
  int32_t header[7] = {10, 5, 1, 1, 2, 11, 1};
  spline_restraints_module::tospl(want.data(), 16, header, 7);
  EXPECT_EQ(header[5], 16);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(g.pacsr(g.ipacsr(2) + k), want[static_cast<size_t>(k)]) << k;
  // A symmetric profile has zero end slopes of opposite sign and positive
  // curvature at its minimum.
  EXPECT_NEAR(g.pacsr(g.ipacsr(2) + 4), -g.pacsr(g.ipacsr(2) + 5), 1e-5f);
  EXPECT_LT(g.pacsr(g.ipacsr(2) + 4), 0.0f);
  EXPECT_GT(g.pacsr(g.ipacsr(2) + 11 + 2), 0.0f);
}
