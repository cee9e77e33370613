// The residue-type library reader on the installation's library and on
// broken libraries, and the registry that finds and appends residue types.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/residues_common.h"
#include "memory/memory_libraries.h"
#include "memory_fixtures.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/residues/residue_type_routines.h"
#include "test_support.h"

using memory_libraries::libraries;
using residue_type_routines::add_residue_type;
using residue_type_routines::find_residue_type;
using residue_type_routines::read_restyp_lib;

namespace {

// Owns one library set for the length of a test. Members are built in declaration order, so init
// is ready before new_libraries() runs, and the destructor body frees the set while init still
// exists. Hand it on by reference: a copy would hold the same pointer and free it a second time.
struct Libs {
  kortest::Initialized init;
  libraries* libs = memory_libraries::new_libraries();
  ~Libs() { memory_libraries::free_libraries(libs); }
  libraries& operator*() { return *libs; }
  libraries* operator->() { return libs; }
};

std::string installed() { return kortest::source_dir() + "/korlib/restyp.lib"; }

// The header of catalogue message n written under routine at error level.
std::string error_tag(std::string routine, int n) {
  // The routine name is cut or padded to exactly seven characters and the number to four, so
  // read_restyp_lib with 321 gives "read_re_321E> ". The number may have at most four digits,
  // since the padding length is an unsigned subtraction.
  routine.resize(7, '_');
  std::string num = std::to_string(n);
  return routine + std::string(4 - num.size(), '_') + num + "E> ";
}

// One record line.
std::string rec(const std::string& kw, const std::string& names, const std::string& code,
                const std::string& std = "", const std::string& charmm = "") {
  // Writes five separators. An empty charmm argument repeats the names field, so a record with
  // several names should pass its CHARMM name explicitly, as the water record does.
  return kw + " | " + names + " | " + code + " | " + std + " | " + (charmm.empty() ? names : charmm) + " |\n";
}

// The 20 amino acids and the gap (DEFATM).
std::string standard21() {
  // Codes and names run in parallel, and their order fixes the type numbers that the tests expect:
  // G at index 5 becomes type 6, N type 12, P type 13. DEFATM follows as record 21.
  const std::string codes = "ACDEFGHIKLMNPQRSTVWY";
  const char* names[] = {"ALA", "CYS", "ASP", "GLU", "PHE", "GLY", "HIS", "ILE", "LYS", "LEU",
                         "MET", "ASN", "PRO", "GLN", "ARG", "SER", "THR", "VAL", "TRP", "TYR"};
  std::string s;
  for (int i = 0; i < 20; ++i) s += rec("ATOM", names[i], codes.substr(i, 1), codes.substr(i, 1));
  return s + rec("DEFATM", "GAP", "-", "-");
}

// The specials beyond the 21 standard types.
std::string specials() {
  // Placed directly after standard21(), these become types 22, 23 and 24. None of them gives a
  // standard code.
  return rec("ATOM", "BRK", "/") + rec("HETATM", "BLK", ".") + rec("HETATM", "HOH WAT", "w", "", "TIP3");
}

// The flag starts at -1, which is neither success (0) nor failure (1), so a read that never sets
// it fails either comparison.
struct Read {
  int ierr = -1;
  std::string log;
};

// The capture is opened before the read and its text copied out afterwards, so the log holds the
// messages of this read and the caller can examine them once the capture is gone.
Read read_text(libraries& libs, const std::string& text) {
  kortest::TempFile f(text);
  kortest::LogCapture cap;
  Read r;
  read_restyp_lib(f.path(), libs, r.ierr);
  r.log = cap.joined();
  return r;
}

}  // namespace

TEST(ReadRestypLib, InstalledLibrary) {
  Libs l;
  kortest::LogSwitches sw;
  kor_log_set(1, 1);  // notes on
  kortest::LogCapture cap;
  int ierr = -1;
  read_restyp_lib(installed(), *l, ierr);
  ASSERT_EQ(ierr, 0) << cap.joined();
  EXPECT_NE(cap.joined().find("31 residue types read from"), std::string::npos) << cap.joined();
  const libraries& b = *l.libs;
  ASSERT_EQ(b.nrestyp, 31);
  EXPECT_EQ(b.maxrestyp, 90);
  const std::string codes = "ACDEFGHIKLMNPQRSTVWY";
  for (int i = 1; i <= 20; ++i) {
    EXPECT_EQ(b.modres(i)[0], codes[i - 1]);
    // Each of the twenty is its own standard type. Types count from 1, the code string from 0.
    EXPECT_EQ(b.stdres(i), i);
    EXPECT_FALSE(b.hetatm(i));
    EXPECT_EQ(atom_residue_routines::ichr2int(codes[i - 1], b), i);
  }
  EXPECT_EQ(b.idefatm, 21);
  EXPECT_EQ(b.igaptyp, 21);
  EXPECT_EQ(residues_common.iglytyp, 6);
  EXPECT_EQ(residues_common.icystyp, 2);
  EXPECT_EQ(residues_common.iprotyp, 13);
  EXPECT_EQ(residues_common.ibrktyp, 22);
  EXPECT_EQ(b.iblktyp, 23);
  EXPECT_EQ(b.iwattyp, 24);
  EXPECT_EQ(residues_common.gap1, '-');
  EXPECT_EQ(residues_common.brk1, '/');
  // Water and BLK are HETATM types counting as the gap; CSS counts as CYS,
  // B as N and Z as Q.
  EXPECT_TRUE(b.hetatm(23) && b.hetatm(24));
  EXPECT_EQ(b.stdres(24), 21);
  for (const char* w : {"HOH", "WAT", "H2O", "DOD", "TIP3", "SOL"}) EXPECT_EQ(atom_residue_routines::istr2int(w, b), 24);
  const int css = atom_residue_routines::icrm2int("CSS", b);
  // Later lines use css as a subscript, so a failed lookup has to stop the test here. A value
  // above 21 also shows that CSS has a row of its own and is not merely an alias of CYS.
  ASSERT_GT(css, 21);
  EXPECT_EQ(b.stdres(css), 2);
  // The name returned is that of the standard type, so going from number to name and back turns
  // css into 2.
  EXPECT_EQ(atom_residue_routines::int2str(css, b), "CYS");
  EXPECT_EQ(atom_residue_routines::istr2int("CYS", b), 2);
  EXPECT_EQ(b.stdres(atom_residue_routines::ichr2int('B', b)), 12);
  EXPECT_EQ(b.stdres(atom_residue_routines::ichr2int('Z', b)), 14);
  EXPECT_EQ(atom_residue_routines::istr2int("HSE", b), 7);
  EXPECT_EQ(atom_residue_routines::ichr2int('.', b), 23);
}

// Broken and borderline libraries: the flag and the message of each.
TEST(ReadRestypLib, RecordsAndRules) {
  // Some cases differ only in position or count. Code m belongs to an existing type, number 25,
  // but a standard code has to name one of the first 21. A missing DEFATM is an error in the case
  // with 24 records, yet passes in the last one, which has only seven.
  struct Case {
    const char* what;
    std::string text;
    int ierr;
    int msg;  // 0: none expected
    std::string arg;
  } cases[] = {
      {"blank line", standard21() + "\n" + specials(), 1, 273, ""},
      {"four separators", standard21() + "ATOM | BRK | / | | BRK\n" + specials(), 1, 273, "BRK"},
      {"hash not in column 1", standard21() + " # ATOM | X | x | | X |\n" + specials(), 1, 273, "#"},
      {"lower-case keyword", standard21() + rec("atom", "BRK", "/") + specials(), 1, 273, "atom"},
      {"unknown keyword", standard21() + rec("ATOMS", "BRK", "/") + specials(), 1, 273, ""},
      {"DEFATM as the 22nd record", standard21() + rec("DEFATM", "BRK", "/") + specials(), 1, 227, "BRK"},
      {"21 records without DEFATM",
       standard21().substr(0, standard21().rfind("DEFATM")) + rec("ATOM", "GAP", "-", "-") + specials(), 1, 219, "21"},
      {"standard code of a later type", standard21() + specials() + rec("ATOM", "MSE", "m") + rec("ATOM", "XXX", "x", "m"),
       1, 217, "m"},
      {"no HOH and no BLK", standard21() + rec("ATOM", "BRK", "/"), 1, 255, "HOH"},
      {"keyword with blanks and more words",
       standard21() + "   ATOM extra | BRK | / | | BRK |\n" + rec("HETATM", "BLK", ".") + rec("HETATM", "HOH", "w"), 0, 0, ""},
      {"seven specials without DEFATM", rec("ATOM", "GLY", "G") + rec("ATOM", "CYS", "C") + rec("ATOM", "PRO", "P") +
                                            rec("ATOM", "GAP", "-") + specials(), 0, 0, ""},
  };
  // Each case gets a fresh library set, so rows left by a failed read cannot affect the next one.
  for (const Case& c : cases) {
    Libs l;
    Read r = read_text(*l, c.text);
    EXPECT_EQ(r.ierr, c.ierr) << c.what << "\n" << r.log;
    if (c.msg != 0) {
      // The underscore is the padding before a three-digit number, which makes the pattern "_273E>
      // " match the whole number in the header.
      EXPECT_NE(r.log.find("_" + std::to_string(c.msg) + "E> "), std::string::npos) << c.what << "\n" << r.log;
      EXPECT_NE(r.log.find(c.arg), std::string::npos) << c.what << "\n" << r.log;
    } else {
      EXPECT_EQ(r.log, "") << c.what;
    }
  }
}

TEST(ReadRestypLib, FieldsAndStandardTypes) {
  Libs l;
  const std::string names26 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string text = standard21() + specials() +
                     "ATOM | ASX | B | N | ASX | more | fields | ignored\n" +  // six separators
                     rec("HETATM", "MSE", "m") +                               // blank code: the DEFATM type
                     rec("HETATM", "SEP", "S", "  S") +                        // code left-adjusted
                     rec("HETATM", names26 + " LONG", "l") +                   // cut at 25 characters
                     rec("HETATM", "   " + names26.substr(0, 24) + " FAR", "f");
  Read r = read_text(*l, text);
  ASSERT_EQ(r.ierr, 0) << r.log;
  const libraries& b = *l.libs;
  // 21 standard types, 3 specials and the 5 records above, which are therefore types 25 to 29.
  ASSERT_EQ(b.nrestyp, 29);
  EXPECT_EQ(b.stdres(25), 12);
  EXPECT_EQ(kor::trim_right(b.chmres(25)), "ASX");
  EXPECT_EQ(b.stdres(26), 21);
  EXPECT_TRUE(b.hetatm(26));
  EXPECT_EQ(b.stdres(27), 16);
  // Two types coded S: the one-letter index finds the lower one.
  EXPECT_EQ(atom_residue_routines::ichr2int('S', b), 16);
  // The 26 letters are all different, so the stored text shows exactly where the cut falls: Y is
  // kept and Z is dropped.
  EXPECT_EQ(std::string(b.brkres(28)), names26.substr(0, 25));
  // LONG starts after 27 characters and FAR after 28, so both lie wholly beyond the cut and
  // neither becomes a name of its type.
  EXPECT_EQ(atom_residue_routines::istr2int("LONG", b), 0);
  // A name past column 25 of the field is lost.
  EXPECT_EQ(atom_residue_routines::istr2int("FAR", b), 0);
}

TEST(ReadRestypLib, RefusedOrFailingRead) {
  {
    Libs l;
    // A nonzero count here makes the reader refuse before it stores a row, hence nrestyp stays 0.
    // The next block does the same with prm.nbnd.
    l->tpl.nresdef = 1;
    Read r = read_text(*l, standard21() + specials());
    EXPECT_EQ(r.ierr, 1);
    EXPECT_NE(r.log.find(error_tag("read_restyp_lib", 321)), std::string::npos) << r.log;
    EXPECT_EQ(l->nrestyp, 0);
  }
  {
    Libs l;
    l->prm.nbnd = 3;
    EXPECT_EQ(read_text(*l, standard21() + specials()).ierr, 1);
  }
  {
    Libs l;
    kortest::LogCapture cap;
    int ierr = 0;
    read_restyp_lib("/nonexistent/restyp.lib", *l, ierr);
    EXPECT_EQ(ierr, 1);
  }
  // A failed read keeps the rows read so far but not the special types.
  {
    Libs l;
    Read good = read_text(*l, standard21() + specials());
    ASSERT_EQ(good.ierr, 0);
    // The first record is valid and the second line has no separators, so the read fails after one
    // row. That row replaces the 24 of the good read.
    Read bad = read_text(*l, rec("ATOM", "ALA", "A") + "broken\n");
    EXPECT_EQ(bad.ierr, 1);
    EXPECT_EQ(l->nrestyp, 1);
    // This is still the value of the good read, although only one row is left. Callers have to
    // check ierr before using the special type numbers.
    EXPECT_EQ(l->igaptyp, 21);
  }
}

TEST(ReadRestypLib, CapacityGrowsByHalf) {
  Libs l;
  std::string text = standard21() + specials();
  // 24 + 70 = 94 types exceed the initial room for 90, which grows once to 90 + 45 = 135. The
  // names run from H100 to H169, so the last one is type 94. They all share the code of BLK, which
  // the reader accepts.
  for (int i = 0; i < 70; ++i) text += rec("HETATM", "H" + std::to_string(100 + i), ".");
  Read r = read_text(*l, text);
  ASSERT_EQ(r.ierr, 0) << r.log;
  EXPECT_EQ(l->nrestyp, 94);
  EXPECT_EQ(l->maxrestyp, 135);
  EXPECT_EQ(atom_residue_routines::istr2int("H169", *l), 94);
  EXPECT_EQ(l->stdres(94), 21);
}

TEST(ResidueRegistry, FindAndAdd) {
  Libs l;
  int ierr = 0;
  kortest::LogCapture cap;
  read_restyp_lib(installed(), *l, ierr);
  ASSERT_EQ(ierr, 0);
  libraries& b = *l;
  // All four descriptors count; the names field is compared whole.
  EXPECT_EQ(find_residue_type(b, "A", "ALA", "ALA", false), 1);
  EXPECT_EQ(find_residue_type(b, "A", "ALA", "ALA", true), 0);
  EXPECT_EQ(find_residue_type(b, "w", "HOH", "TIP3", true), 0);
  EXPECT_EQ(find_residue_type(b, "w", "HOH WAT H2O DOD TIP3 SOL  ", "TIP3", true), 24);
  // The code is that of type 7 and the HETATM flag agrees, so the installed record must differ in
  // its names or CHARMM field.
  EXPECT_EQ(find_residue_type(b, "H", "HIS", "HIS", false), 0);
  // A HETATM twin of ALA is a new type; found again afterwards.
  const int twin = add_residue_type(b, ".", "ALA", "ALA", true, b.idefatm);
  EXPECT_EQ(twin, 32);
  EXPECT_EQ(find_residue_type(b, ".", "ALA", "ALA", true), twin);
  EXPECT_EQ(find_residue_type(b, "A", "ALA", "ALA", false), 1);
  // "." already names BLK: the index stays with BLK.
  EXPECT_EQ(atom_residue_routines::ichr2int('.', b), b.iblktyp);
  // A new code enters the index.
  const int q = add_residue_type(b, "!", "QQQ", "QQQ", true, 3);
  EXPECT_EQ(atom_residue_routines::ichr2int('!', b), q);
  EXPECT_EQ(b.stdres(q), 3);
  EXPECT_EQ(b.maxrestyp, 90);
}

TEST(ResidueRegistry, CapacityAndStandardTypeCheck) {
  Libs l;
  libraries& b = *l;
  // The capacity is set before the allocation, because no library is read here to size the arrays.
  b.maxrestyp = 100;
  memory_libraries::alloc_libraries(b);
  // Exactly 100 additions fill the arrays without growing them; the 101st raises the capacity to
  // 100 + 50 = 150.
  for (int i = 0; i < 100; ++i) add_residue_type(b, ".", "R" + std::to_string(i), "R", true, 1);
  EXPECT_EQ(b.maxrestyp, 100);
  add_residue_type(b, ".", "NEW", "NEW", true, 1);
  EXPECT_EQ(b.nrestyp, 101);
  EXPECT_EQ(b.maxrestyp, 150);
  // R49 was the fiftieth type added, so finding it in row 50 shows that growing kept the existing
  // rows.
  EXPECT_EQ(kor::trim_right(b.brkres(50)), "R49");
  // The statement runs in a child process, so the log redirection and the rejected type do not
  // reach this one. The log has to go to stderr, since that is where the death test looks for the
  // message.
  EXPECT_DEATH(
      {
        kortest::log_to_stderr();
        add_residue_type(b, ".", "BAD", "BAD", true, 0);
      },
      "assertion stdres >= 1 .AND. stdres <= nrtyp failed in residue_type_routines");
}
