// Readers of the fixed library files: the shipped installation files and
// broken files, each of which must give its message and the error flag.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "common/equiv_common.h"
#include "common/mdt_mdt_common.h"
#include "common/restr_common.h"
#include "common/sigma_common.h"
#include "file_support.h"
#include "routines/residues/rdlib_routines.h"
#include "routines/restraints/restraint_routines.h"
#include "test_support.h"

using kortest::LogCapture;

namespace {

std::string korlib(const std::string& name) { return kortest::source_dir() + "/korlib/" + name; }

// Writes a scratch file and returns its path; the directory goes at the end
// of the test program.
std::string scratch(const std::string& name, const std::string& text) {
  // Made on the first call and shared by the later ones, so a name used again overwrites the
  // earlier file.
  static kortest::ScratchDir dir;
  std::string path = dir / name;
  // The stream is a temporary and closes here, so the text is complete on file when the path is
  // returned.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

std::string repeat(const std::string& line, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += line;
  return s;
}

// The results of one reading of width models: for model m, its number of variables nx[m], its
// number of coefficients na[m] and the coefficients a[m]. There is room for 8 models of 50
// coefficients. The counts of -1 show whether the reader set them.
struct widths {
  int nx[8] = {}, na[8] = {}, nmod = -1;
  float a[8][50] = {};
  int ierr = -1;
  std::string log;
};

// Returns whatever the reader left, on failure too, so that a test can check how many models were
// read before the error.
widths read_widths(const std::string& path) {
  widths w;
  LogCapture cap;
  rdlib_routines::rdamod(path, w.nx, w.na, w.a, w.nmod, w.ierr);
  w.log = cap.joined();
  return w;
}

// True when the log holds catalogue message n of the routine.
bool has_message(const std::string& log, const std::string& routine, int n) {
  // Only the first seven characters of the routine's name are sought, so "readdatalinef" is looked
  // for as "readdat". The name and the number are searched for separately, not as one piece of
  // text.
  return log.find(routine.substr(0, 7)) != std::string::npos && log.find(std::to_string(n)) != std::string::npos;
}

}  // namespace

TEST(Rdamod, ReadsTheShippedWidthModels) {
  widths w = read_widths(korlib("korprm.lib"));
  ASSERT_EQ(w.ierr, 0) << w.log;
  ASSERT_EQ(w.nmod, 7);
  // A full quadratic in 3 variables has 1 + 3 + 6 = 10 coefficients, and in 4 variables 1 + 4 + 10
  // = 15. The last model has no variables and a single coefficient, a constant width.
  const int nx[7] = {3, 3, 4, 4, 4, 4, 0}, na[7] = {10, 10, 15, 15, 35, 35, 1};
  for (int m = 0; m < 7; ++m) {
    EXPECT_EQ(w.nx[m], nx[m]) << m + 1;
    EXPECT_EQ(w.na[m], na[m]) << m + 1;
  }
  // Widths grow with distance and accessibility and shrink with identity.
  auto p1 = [&](float f, float s, float d) {
    const float* a = w.a[0];
    // The second and third variables are scaled before use: 30 becomes 0.3 and a distance of 10
    // becomes 1.0.
    float x[3] = {f, 0.01f * s, 0.1f * d};
    float v = a[0] + a[1] * x[0] + a[2] * x[1] + a[3] * x[2];
    // The products begin after the constant and the linear terms. Since j starts at i, each pair
    // is taken once, in the order 00, 01, 02, 11, 12, 22, which uses a[4] to a[9].
    int k = 4;
    for (int i = 0; i < 3; ++i)
      for (int j = i; j < 3; ++j) v += a[k++] * x[i] * x[j];
    return v;
  };
  EXPECT_GT(p1(0.3f, 30, 10), p1(0.9f, 30, 10));
  EXPECT_GT(p1(0.5f, 80, 10), p1(0.5f, 10, 10));
  EXPECT_GT(p1(0.5f, 30, 14), p1(0.5f, 30, 4));
  EXPECT_GT(p1(1.0f, 0, 3.8f), 0.0f);
}

// Checks the line format, which is the number of variables, the number of coefficients and the
// coefficients, and the limit on each count.
TEST(Rdamod, LineRulesAndLimits) {
  struct Case {
    const char* what;
    std::string text;
    // On an error nmod is the number of models read before it: a blank second line leaves 1, a
    // ninth model leaves 8. A message of 0 means that none is looked for.
    int ierr, nmod, message;
  } cases[] = {
      {"trailing text", "3 2 0.5 1.5 and a remark\n", 0, 1, 0},
      {"count as real", "# comment\n3 2.0 0.5 1.5\n", 0, 1, 0},
      {"count mismatch", "3 3 0.5 1.5\n", 1, 0, 259},
      {"blank line", "3 2 0.5 1.5\n\n", 1, 1, 259},
      {"one number", "3\n", 1, 0, 259},
      {"negative variables", "-1 1 0.5\n", 1, 0, 259},
      {"nine models", repeat("0 1 0.3\n", 9), 1, 8, 223},
      {"eleven variables", "11 1 0.5\n", 1, 0, 223},
      {"51 coefficients", "3 51" + repeat(" 0.1", 51) + "\n", 1, 0, 223},
      {"50 coefficients", "3 50" + repeat(" 0.1", 50) + "\n", 0, 1, 0},
      {"101 numbers", "3 99" + repeat(" 0.1", 99) + "\n", 1, 0, 223},
      {"512 numbers", "3 510" + repeat(" 1", 510) + "\n", 1, 0, 223},
  };
  for (const Case& c : cases) {
    widths w = read_widths(scratch("korprm_case.lib", c.text));
    EXPECT_EQ(w.ierr, c.ierr) << c.what << "\n" << w.log;
    EXPECT_EQ(w.nmod, c.nmod) << c.what;
    if (c.message) {
      EXPECT_TRUE(has_message(w.log, "rdamod", c.message)) << c.what << "\n" << w.log;
    }
  }
  widths ok = read_widths(scratch("korprm_ok.lib", "3 2 0.5 1.5 and a remark\n"));
  EXPECT_EQ(ok.nx[0], 3);
  EXPECT_EQ(ok.na[0], 2);
  EXPECT_EQ(ok.a[0][0], 0.5f);
  EXPECT_EQ(ok.a[0][1], 1.5f);
  widths big = read_widths(scratch("korprm_big.lib", "11 1 0.5\n"));
  EXPECT_NE(big.log.find("MAXNX"), std::string::npos);
  // The two counts and 99 coefficients make 101 numbers, over the limit of 100 on a line. This is
  // reported, and not the smaller limit on coefficients that 99 also exceeds.
  widths many = read_widths(scratch("korprm_many.lib", "3 99" + repeat(" 0.1", 99) + "\n"));
  EXPECT_NE(many.log.find("101 >      100 ( MAXN)"), std::string::npos) << many.log;
  widths nine = read_widths(scratch("korprm_nine.lib", repeat("0 1 0.3\n", 9)));
  EXPECT_NE(nine.log.find("MAXAMOD"), std::string::npos);
  widths missing = read_widths(::testing::TempDir() + "/no_such_korprm.lib");
  EXPECT_NE(missing.ierr, 0);
  // For a file that cannot be opened the reader does not touch the model count.
  EXPECT_EQ(missing.nmod, -1);
}

// Checks the list of table files, with the limit of ten entries met exactly and passed by one.
TEST(Rdmdtfil, ShippedListAndLimits) {
  // Ten entries of two names each: the table and the file with its bins.
  kor::fchar<600> files[10][2];
  int n = -1, ierr = -1;
  rdlib_routines::rdmdtfil(korlib("mdt.lib"), files, n, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(n, 9);
  // The variable in the path is stored as written; this reader does not expand it.
  EXPECT_EQ(files[0][0].str(), "${LIB}/mdt/phi_dihedral.mdt");
  EXPECT_EQ(files[8][0].str(), "${LIB}/mdt/phi_psi_binormal.mdt");
  EXPECT_EQ(files[8][1].str(), "${LIB}/mdt/bins.lib");

  // Ten entries just fit, and the word after the two file names is ignored.
  rdlib_routines::rdmdtfil(scratch("mdt10.lib", repeat("1 X table.mdt bins.lib extra\n", 10)), files, n, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(n, 10);
  LogCapture cap;
  rdlib_routines::rdmdtfil(scratch("mdt11.lib", repeat("1 X table.mdt bins.lib\n", 11)), files, n, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_TRUE(has_message(cap.joined(), "rdmdtfil", 223)) << cap.joined();
  EXPECT_NE(cap.joined().find("MAX_MDTFILES"), std::string::npos);
  rdlib_routines::rdmdtfil(scratch("mdt3.lib", "1 X only.mdt\n"), files, n, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(files[0][0].str(), "only.mdt");
  // The second name is missing from the line, so it must be blank and not the "bins.lib" left
  // there by the earlier readings.
  EXPECT_EQ(files[0][1].str(), "");
}

namespace {

// Atom equivalences between pairs of residue types, with up to 30 atom pairs for each. The arrays
// have the second type as their first index; count() and name() take types and atoms from 1 and
// hide this.
struct equivalences {
  int n[20][20] = {};
  kor::fchar<4> names[20][20][30];
  int ierr = -1;
  std::string log;
  int count(int i, int j) const { return n[j - 1][i - 1]; }
  // The atom of type i in pair k between i and j. Its partner in type j is name(k, j, i), so both
  // directions must be stored.
  std::string name(int k, int i, int j) const { return names[j - 1][i - 1][k - 1].str(); }
};

equivalences read_equivalences(const std::string& path) {
  equivalences e;
  LogCapture cap;
  rdlib_routines::rdatmeqv(path, e.n, e.names, e.ierr);
  e.log = cap.joined();
  return e;
}

// A file of all 190 blocks, each with the main-chain atoms, and the first
// block replaced.
std::string equivalence_file(const std::string& first_block) {
  std::string s = "# test\n" + first_block;
  // Twenty types have 20 * 19 / 2 = 190 pairs; the loop adds 189 blocks to the first. XXX and YYY
  // are no residue types: the reader takes the types from the place of a block in the file, not
  // from its names.
  for (int b = 1; b < 190; ++b) s += "XXX  YYY     2\n  N    CA\n  N    CA\n";
  return s;
}

}  // namespace

// Checks selected pairs of the installed file by name, then rules that hold for the whole table.
TEST(Rdatmeqv, ShippedEquivalences) {
  equivalences e = read_equivalences(korlib("atmeqv.lib"));
  ASSERT_EQ(e.ierr, 0) << e.log;
  // A C D E F G H I K L M N P Q R S T V W Y
  const int A = 1, C = 2, F = 5, G = 6, H = 7, I = 8, L = 10, S = 16, T = 17, V = 18, W = 19;
  EXPECT_EQ(e.count(A, C), 5);
  EXPECT_EQ(e.count(C, A), 5);
  EXPECT_EQ(e.count(A, G), 4);
  EXPECT_EQ(e.count(S, T), 6);
  EXPECT_EQ(e.name(6, S, T), "OG");
  EXPECT_EQ(e.name(6, T, S), "OG1");
  // Valine's branches about CB stand crosswise to threonine's and
  // isoleucine's: they match by their places, not by their names.
  EXPECT_EQ(e.count(T, V), 7);
  EXPECT_EQ(e.name(6, T, V), "OG1");
  EXPECT_EQ(e.name(6, V, T), "CG2");
  EXPECT_EQ(e.name(7, T, V), "CG2");
  EXPECT_EQ(e.name(7, V, T), "CG1");
  EXPECT_EQ(e.count(I, V), 7);  // ... CB CG1-CG2 CG2-CG1
  EXPECT_EQ(e.name(6, I, V), "CG1");
  EXPECT_EQ(e.name(6, V, I), "CG2");
  EXPECT_EQ(e.name(7, I, V), "CG2");
  EXPECT_EQ(e.name(7, V, I), "CG1");
  EXPECT_EQ(e.count(I, L), 7);  // ... CB CG1-CG CD1-CD1
  EXPECT_EQ(e.name(6, I, L), "CG1");
  EXPECT_EQ(e.name(6, L, I), "CG");
  EXPECT_EQ(e.count(F, W), 10);
  EXPECT_EQ(e.count(F, H), 10);
  // A ring and a side chain without one share nothing beyond CG.
  EXPECT_EQ(e.count(F, L), 6);
  EXPECT_EQ(e.count(I, F), 6);
  EXPECT_EQ(e.name(6, F, I), "CG");
  EXPECT_EQ(e.name(6, I, F), "CG1");
  // A type is not paired with itself in the file, so the diagonal stays at zero.
  for (int i = 1; i <= 20; ++i) EXPECT_EQ(e.count(i, i), 0);
  for (int i = 1; i <= 20; ++i)
    for (int j = 1; j <= 20; ++j) {
      // Both directions of a pair must have the same number of atoms, at least four, with N and CA
      // first.
      ASSERT_EQ(e.count(i, j), e.count(j, i));
      if (i != j) {
        ASSERT_GE(e.count(i, j), 4);
        EXPECT_EQ(e.name(1, i, j), "N");
        EXPECT_EQ(e.name(2, i, j), "CA");
      }
    }
}

TEST(Rdatmeqv, DashesAndBrokenFiles) {
  // A dash on either side drops the pair and closes up the list.
  equivalences d1 = read_equivalences(
      scratch("eqv_dash_i.lib", equivalence_file("ALA  CYS     4\n  N    CA   -    CB\n  N    CA   C    CB\n")));
  ASSERT_EQ(d1.ierr, 0) << d1.log;
  // The third column pairs a dash with C and is dropped, so CB moves from place 4 to place 3 on
  // both sides.
  EXPECT_EQ(d1.count(1, 2), 3);
  EXPECT_EQ(d1.name(3, 1, 2), "CB");
  EXPECT_EQ(d1.name(3, 2, 1), "CB");
  equivalences d2 = read_equivalences(
      scratch("eqv_dash_j.lib", equivalence_file("ALA  CYS     3\n  N    CA   CB\n  N    CA   -\n")));
  ASSERT_EQ(d2.ierr, 0);
  EXPECT_EQ(d2.count(1, 2), 2);
  // The last of the 190 blocks is still read as it should be, so the dropped pair did not put the
  // reader out of step with the file.
  EXPECT_EQ(d2.count(19, 20), 2);

  // A message of 0 stands for an error without a catalogue number; only the routine's name is then
  // sought in the log. The limit of 30 pairs is passed by one in the second case.
  struct Case {
    const char* what;
    std::string text;
    int message;
    const char* routine;
  } cases[] = {
      {"truncated", equivalence_file("").substr(0, 200), 261, "readdatalinef"},
      {"too many pairs", equivalence_file("ALA  CYS    31\n  N\n  N\n"), 223, "rdatmeqv"},
      {"unreadable count", equivalence_file("ALA  CYS   abc\n  N\n  N\n"), 0, "rdatmeqv"},
  };
  for (const Case& c : cases) {
    equivalences e = read_equivalences(scratch("eqv_case.lib", c.text));
    EXPECT_EQ(e.ierr, 1) << c.what << "\n" << e.log;
    if (c.message) {
      EXPECT_TRUE(has_message(e.log, c.routine, c.message)) << c.what << "\n" << e.log;
    } else {
      EXPECT_NE(e.log.find(c.routine), std::string::npos) << c.what << "\n" << e.log;
    }
  }
}

// Checks the counts in the installed list against the codes that the restraint routines accept, so
// a form or feature added in only one of the two places makes the test fail.
TEST(Rdfeats, ShippedFeatureList) {
  int ierr = -1;
  rdlib_routines::rdfeats(korlib("feats.lib"), ierr);
  ASSERT_EQ(ierr, 0);
  // The library counts the built-in forms, which are the codes 1 .. n.
  int nforms = 0;
  // Counts the accepted codes from -1 up to the first user form, so that codes just outside the
  // built-in range are tried as well. The next loop then shows that they are exactly 1 to nforms,
  // without a hole.
  for (int code = -1; code <= restraint_routines::first_user_form; ++code)
    nforms += restraint_routines::is_builtin_form(code) ? 1 : 0;
  EXPECT_EQ(restr_common.nmthcns, nforms);
  for (int code = -1; code <= restraint_routines::first_user_form; ++code)
    EXPECT_EQ(restraint_routines::is_builtin_form(code), code >= 1 && code <= nforms) << code;
  EXPECT_EQ(restr_common.nfeats, 12);
  // And the built-in features, which are the codes 1 .. nfeats.
  for (int code = -1; code <= restraint_routines::first_user_form; ++code)
    EXPECT_EQ(restraint_routines::is_builtin_feature(code), code >= 1 && code <= restr_common.nfeats) << code;
  ASSERT_GE(restr_common.nphycns, 39);
  // The name array is allocated to the exact number of groups, with no spare places.
  EXPECT_EQ(restr_common.maxphycns, restr_common.nphycns);
  EXPECT_EQ(restr_common.csrnam.ub(), restr_common.nphycns);
  EXPECT_EQ(kor::trim_right(restr_common.csrnam(1)), "Bond length potential");
  EXPECT_EQ(kor::trim_right(restr_common.csrnam(5)), "Soft-sphere overlap restraints");
  EXPECT_EQ(kor::trim_right(restr_common.csrnam(6)), "Lennard-Jones 6-12 potential");
  EXPECT_EQ(kor::trim_right(restr_common.csrnam(7)), "Coulomb point-point electrostatics");
  EXPECT_EQ(kor::trim_right(restr_common.csrnam(31)), "Group-restraint pair potential");
  EXPECT_EQ(kor::trim_right(restr_common.csrnam(32)), "Dynamic solvent potential");
  EXPECT_EQ(kor::trim_right(restr_common.csrnam(39)), "Symmetry restraints");
}

// Checks small lists: three counts on lines of their own, a heading, then one numbered name for
// each restraint group.
TEST(Rdfeats, CountsNamesAndBrokenFiles) {
  int ierr = -1;
  rdlib_routines::rdfeats(scratch("feats0.lib", "# c\n3\n4\n0\nheading\n"), ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(restr_common.nmthcns, 3);
  EXPECT_EQ(restr_common.nphycns, 0);
  // With no groups the array is left unallocated, and the names of an earlier reading are gone.
  EXPECT_FALSE(restr_common.csrnam.allocated());
  rdlib_routines::rdfeats(
      scratch("feats2.lib", "1\n2\n2\nheading\n   1 A name that is longer than forty characters in all\n   2 Two\n"), ierr);
  EXPECT_EQ(ierr, 0);
  // A name is cut after 40 characters, and the number before it is not part of it.
  EXPECT_EQ(std::string(restr_common.csrnam(1)), "A name that is longer than forty charact");
  EXPECT_EQ(kor::trim_right(restr_common.csrnam(2)), "Two");
  {
    LogCapture cap;
    // Three groups are announced but one follows, so the end of the file is met while names are
    // read.
    rdlib_routines::rdfeats(scratch("feats_short.lib", "1\n2\n3\nheading\n   1 One\n"), ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_TRUE(has_message(cap.joined(), "readdatalinef", 261)) << cap.joined();
  }
  {
    LogCapture cap;
    rdlib_routines::rdfeats(scratch("feats_bad.lib", "1\nmany\n3\n"), ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_NE(cap.joined().find("rdfeats"), std::string::npos) << cap.joined();
  }
  // A group count larger than the rest of the file can hold is refused before
  // the names are allocated (60,000,000 names would take 2.4 GB).
  for (const char* count : {"8", "60000000", "2147483647"}) {
    LogCapture cap;
    rdlib_routines::rdfeats(scratch("feats_count.lib", std::string("1\n2\n") + count + "\nhead\n1\n"), ierr);
    EXPECT_EQ(ierr, 1) << count;
    EXPECT_NE(cap.joined().find("More restraint groups than the rest of the file can hold in line 3"),
              std::string::npos)
        << cap.joined();
  }
  // The results are in a global structure, so the installed list is read again to replace what the
  // broken files left.
  rdlib_routines::rdfeats(korlib("feats.lib"), ierr);
  EXPECT_EQ(ierr, 0);
}
