// Start-up's own routines: the environment lookup, the line syntax of
// libs.lib, the readers of the fixed library files, the two halves of
// start-up and the residue range of a model.
#include <gtest/gtest.h>

#include <glib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/assess_common.h"
#include "common/cmpcsr_common.h"
#include "common/equiv_common.h"
#include "common/lib_common.h"
#include "common/mdt_mdt_common.h"
#include "common/residues_common.h"
#include "common/restr_common.h"
#include "common/sched_common.h"
#include "common/sigma_common.h"
#include "common/special_common.h"
#include "common/top_common.h"
#include "exported/kor_error.h"
#include "exported/kor_system.h"
#include "exported/strpool.h"
#include "main/top_kor_routines.h"
#include "main/top_routines.h"
#include "memory/memory_array.h"
#include "memory/memory_model.h"
#include "routines/residues/rdlib_routines.h"
#include "test_support.h"

using kortest::LogCapture;
using kortest::TempFile;

namespace {

// Sets or unsets an environment variable for the life of the object.
class EnvGuard {
 public:
  // Copies the old value, because the next g_setenv may invalidate the pointer from getenv, and
  // records in had_ whether there was one: an unset variable must be unset again, not left empty.
  // A null value unsets the name for the life of the guard.
  EnvGuard(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value) g_setenv(name, value, TRUE);
    else g_unsetenv(name);
  }
  // Guards on the same name may be nested: destructors run in reverse order, so the outermost one
  // puts the first value back last.
  ~EnvGuard() {
    if (had_) g_setenv(name_.c_str(), old_.c_str(), TRUE);
    else g_unsetenv(name_.c_str());
  }

 private:
  std::string name_, old_;
  bool had_ = false;
};

// Keeps the variables that inienv sets and puts them back afterwards, so
// that the rest of the program sees the installation as it was.
class InstallationGuard {
 public:
  // Saves at construction, so it has to be declared before the first call of inienv or
  // korvanel_init in a test. lib_common and assess_common are copied whole; of top_common just the
  // seven names in dirs are kept.
  InstallationGuard() : saved_(top_common), sigma_(sigma_common.modfil), lib_(lib_common), assess_(assess_common) {}
  ~InstallationGuard() {
    top_common.libslib = saved_.libslib;
    top_common.msglib = saved_.msglib;
    top_common.topdir = saved_.topdir;
    top_common.libdir = saved_.libdir;
    top_common.bindir = saved_.bindir;
    top_common.incdir = saved_.incdir;
    top_common.dynlibdir = saved_.dynlibdir;
    sigma_common.modfil = sigma_;
    lib_common = lib_;
    assess_common = assess_;
  }

 private:
  struct dirs {
    kor::fchar<600> libslib, msglib, topdir, libdir, bindir, incdir, dynlibdir;
    explicit dirs(const top_common_t& t)
        : libslib(t.libslib), msglib(t.msglib), topdir(t.topdir), libdir(t.libdir), bindir(t.bindir),
          incdir(t.incdir), dynlibdir(t.dynlibdir) {}
  } saved_;
  kor::fchar<600> sigma_;
  lib_common_t lib_;
  assess_common_t assess_;
};

// Gives exactly n characters: the n blanks added first make substr long enough for a short s, and
// a longer s is cut. pad("Angle", 40) is the name and 35 blanks.
std::string pad(const std::string& s, size_t n) { return (s + std::string(n, ' ')).substr(0, n); }

}  // namespace

TEST(Mygetenv, WholeNameValueCutAndPadded) {
  EnvGuard set("KORTEST_MYGETENV", "/opt/korvanel");
  EnvGuard unset("KORTEST_MYGETENV_UNSET", nullptr);
  kor::fchar<20> v;
  top_routines::mygetenv("KORTEST_MYGETENV", v);
  EXPECT_EQ(std::string(v.view()), pad("/opt/korvanel", 20));
  kor::fchar<5> shortv;
  top_routines::mygetenv("KORTEST_MYGETENV", shortv);
  EXPECT_EQ(std::string(shortv.view()), "/opt/");
  // Old content, so the blanks below prove that an unset name clears the whole text.
  v = "junk";
  top_routines::mygetenv("KORTEST_MYGETENV_UNSET", v);
  EXPECT_EQ(std::string(v.view()), pad("", 20));
  // The name is taken at its full length: trailing blanks are part of it.
  top_routines::mygetenv("KORTEST_MYGETENV ", v);
  EXPECT_EQ(std::string(v.view()), pad("", 20));
}

TEST(Inienv, LineSyntax) {
  InstallationGuard keep;
  // Exactly the longest value accepted; the next test has one character more.
  const std::string long_value(128, 'v');
  // The lines try the rules of the syntax one by one, and the wanted values below follow from
  // them. In "\x01/w" the escape ends at the slash; a hexadecimal digit right after it would be
  // read as part of the escape.
  const std::string text =
      "# comment line\n"
      "#KORPRM_LIB /commented\n"
      "KORPRM_LIB /w/korprm.lib\n"
      "  \tMDT_LIB\t/w/mdt.lib   trailing words are ignored\n"
      "FEATS_LIB\x01/w/feats.lib\n"          // a control character separates words
      "atmeqv_lib /lower/case/key\n"          // keys are case-sensitive
      "ATMEQV_LIBX /longer/key\n"             // and compared whole
      "SCHED_LIB\n"                           // a key without a value
      "LIB_KORVANEL /w/lib\n"                 // one line, two variables
      "PAIR_LIB /first\n"
      "PAIR_LIB /second\n"                    // the last line wins
      "SURF_LIB " + long_value + "\n"         // values of 128 characters are whole
      "\n"
      "MNCH4_LIB ${LIB}/mnch4.lib\n";         // stored unexpanded
  TempFile libs(text);
  EnvGuard env("LIBS_LIB3v0", libs.path().c_str());
  // A value left from before is not kept when libs.lib does not name it.
  top_common.incdir = "/stale";
  equiv_common.eqvlib = "/stale";
  int ierr = 1;
  top_routines::inienv(ierr);
  ASSERT_EQ(ierr, 0);
  struct Case {
    const char* what;
    std::string got, want;
  } cases[] = {
      {"libslib", top_common.libslib.str(), libs.path()},
      {"KORPRM_LIB", sigma_common.modfil.str(), "/w/korprm.lib"},
      {"MDT_LIB", mdt_mdt_common.mdtlib.str(), "/w/mdt.lib"},
      {"FEATS_LIB", lib_common.matfnam.str(), "/w/feats.lib"},
      {"ATMEQV_LIB", equiv_common.eqvlib.str(), ""},
      {"SCHED_LIB", sched_common.schlib.str(), ""},
      {"LIB_KORVANEL libdir", top_common.libdir.str(), "/w/lib"},
      {"LIB_KORVANEL topdir", top_common.topdir.str(), "/w/lib"},
      {"PAIR_LIB", assess_common.pairlib.str(), "/second"},
      {"SURF_LIB", assess_common.surflib.str(), long_value},
      {"MNCH4_LIB", cmpcsr_common.mnchf4.str(), "${LIB}/mnch4.lib"},
      {"INCLUDE", top_common.incdir.str(), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(Inienv, ValueLongerThanTheLimitIsRefused) {
  InstallationGuard keep;
  const std::string value = "/a/" + std::string(126, 'v');  // 129 characters
  // The refused line stands between two good ones: the reader keeps /first and stops before
  // /later.
  TempFile libs("KORPRM_LIB /first\nMDT_LIB " + value + "\nFEATS_LIB /later\n");
  EnvGuard env("LIBS_LIB3v0", libs.path().c_str());
  kor_error_clear();
  LogCapture cap;
  int ierr = 0;
  top_routines::inienv(ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(cap.joined().find("inienv_____E> The value of MDT_LIB in " + libs.path() +
                              " is longer than 128 characters"),
            std::string::npos)
      << cap.joined();
  GError* e = kor_error_get();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->code, 10);
  g_error_free(e);
  EXPECT_EQ(sigma_common.modfil.str(), "/first");   // lines before stay read
  EXPECT_EQ(mdt_mdt_common.mdtlib.str(), "");       // never a cut name
  EXPECT_EQ(lib_common.matfnam.str(), "");          // nothing after
  // A long value under a key that is not in the table is never looked at.
  TempFile other("OTHER_KEY " + value + "\nKORPRM_LIB /ok\n");
  EnvGuard env2("LIBS_LIB3v0", other.path().c_str());
  top_routines::inienv(ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(sigma_common.modfil.str(), "/ok");
}

TEST(Inienv, InstallationDirectoryGivesItsLibsLib) {
  InstallationGuard keep;
  // With no LIBS_LIB3v0 the path is built from KORINSTALL3v0. The path of libs.lib itself is
  // stored expanded, while the names read from the file keep their variables, such as ${LIB}.
  EnvGuard no_libs("LIBS_LIB3v0", nullptr);
  EnvGuard install("KORINSTALL3v0", kortest::source_dir().c_str());
  int ierr = 1;
  top_routines::inienv(ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(top_common.libslib.str(), kortest::source_dir() + "/korlib/libs.lib");
  EXPECT_EQ(top_common.libdir.str(), "${KORINSTALL3v0}/korlib");
  EXPECT_EQ(sigma_common.modfil.str(), "${LIB}/korprm.lib");
}

TEST(Inienv, NoInstallationVariable) {
  InstallationGuard keep;
  // Unset, empty and blank are to be treated alike. The cast is needed because nullptr and string
  // literals have no common type from which the list could be deduced.
  for (const char* blank : {static_cast<const char*>(nullptr), "", "   "}) {
    EnvGuard no_libs("LIBS_LIB3v0", blank);
    EnvGuard no_install("KORINSTALL3v0", blank);
    // Cleared in each round, so the error read below belongs to this round and not to the one
    // before.
    clear_kor_error();
    LogCapture log;
    int ierr = 0;
    top_routines::inienv(ierr);
    EXPECT_EQ(ierr, 1);
    const std::string text =
        "FATAL ERROR: KORINSTALL3v0 environment variable not set: incomplete KORVANEL installation";
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], text);
    GError* e = kor_error_get();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->code, 10);
    EXPECT_EQ(std::string(e->message), text);
    g_error_free(e);
  }
  clear_kor_error();
}

TEST(Inienv, MissingLibsLibIsTheFileLayersError) {
  InstallationGuard keep;
  EnvGuard env("LIBS_LIB3v0", "/nonexistent/korvanel/libs.lib");
  LogCapture log;
  int ierr = 0;
  top_routines::inienv(ierr);
  // Any nonzero code will do here: the error comes from opening the file, and the test asks just
  // that its text names the path.
  EXPECT_NE(ierr, 0);
  EXPECT_NE(log.joined().find("/nonexistent/korvanel/libs.lib"), std::string::npos) << log.joined();
  clear_kor_error();
}

// ---- the fixed library files ------------------------------------------------

namespace {
// Holds what one rdamod call fills. nmod starts at -1, so a case that expects 0 fails unless the
// reader stored a count, and a new object per case keeps values of earlier reads out. kor_maxamod
// and kor_maxna size the arrays, so the limits have to be checked before a value is stored.
struct Amod {
  int nx[kor_maxamod] = {}, na[kor_maxamod] = {}, nmod = -1;
  float a[kor_maxamod][kor_maxna] = {};
  int read(const std::string& text) {
    TempFile f(text);
    int ierr = 0;
    rdlib_routines::rdamod(kor::fchar<600>(f.path()), nx, na, a, nmod, ierr);
    return ierr;
  }
};
// Supplies as many values as the count of a line asks for, so that "1 51" is refused for the limit
// MAXNA and not for missing values.
std::string ones(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += " 1";
  return s;
}
std::string model_lines(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "1 1 0.5\n";
  return s;
}
}  // namespace

TEST(Rdamod, LinesAndLimits) {
  LogCapture log;
  // nmod counts the models read completely: nine lines leave 8 with MAXAMOD reported, and "1 0"
  // before a blank line leaves 1. "3 3 0.5 1.5" promises three values and has two. 1e30 does not
  // fit an int, so the range has to be tested before the conversion.
  struct Case {
    std::string text;
    int ierr, nmod;
    const char* message;  // part of the error line
  } cases[] = {
      {"3 2 0.5 1.5 trailing text\n", 0, 1, nullptr},
      {"# comment\n3 2.0 0.5 1.5\n2 0\n", 0, 2, nullptr},
      {"3 3 0.5 1.5\n", 1, 0, "3 3 0.5 1.5"},
      {"1 0\n\n", 1, 1, "Invalid line"},  // a blank line is a data line
      {"7\n", 1, 0, "Invalid line"},
      {model_lines(8), 0, 8, nullptr},
      {model_lines(9), 1, 8, "MAXAMOD"},
      {"11 0\n", 1, 0, "MAXNX"},
      {"1e30 0\n", 1, 0, "MAXNX"},
      {"1 51" + ones(51) + "\n",
       1, 0, "MAXNA"},
  };
  for (const Case& c : cases) {
    log.clear();
    Amod m;
    EXPECT_EQ(m.read(c.text), c.ierr) << c.text;
    EXPECT_EQ(m.nmod, c.nmod) << c.text;
    if (c.message) {
      EXPECT_NE(log.joined().find(c.message), std::string::npos) << log.joined();
    }
  }
  Amod m;
  ASSERT_EQ(m.read("3 2 0.5 1.5 x\n4 3 1 2 3\n"), 0);
  EXPECT_EQ(m.nx[0], 3);
  EXPECT_EQ(m.na[0], 2);
  EXPECT_EQ(m.a[0][0], 0.5f);
  EXPECT_EQ(m.a[0][1], 1.5f);
  EXPECT_EQ(m.nx[1], 4);
  EXPECT_EQ(m.a[1][2], 3.0f);
  clear_kor_error();
}

TEST(Rdmdtfil, EntriesAndLimit) {
  LogCapture log;
  auto read = [](const std::string& text, int& n) {
    TempFile f(text);
    int ierr = 0;
    rdlib_routines::rdmdtfil(kor::fchar<600>(f.path()), mdt_mdt_common.mdtfiles, n, ierr);
    return ierr;
  };
  // Ten lines fill the table exactly. The first two words of a line are passed over, the third and
  // fourth are stored, and anything after them is ignored.
  std::string ten;
  for (int i = 1; i <= 10; ++i) ten += std::to_string(i) + " T t" + std::to_string(i) + ".mdt b.lib extra\n";
  int n = -1;
  ASSERT_EQ(read("# list\n" + ten, n), 0);
  EXPECT_EQ(n, 10);
  EXPECT_EQ(mdt_mdt_common.mdtfiles[9][0].str(), "t10.mdt");
  EXPECT_EQ(mdt_mdt_common.mdtfiles[9][1].str(), "b.lib");
  EXPECT_EQ(read(ten + "11 T t.mdt b.lib\n", n), 1);
  EXPECT_NE(log.joined().find("MAX_MDTFILES"), std::string::npos);
  EXPECT_EQ(read("1 T only-three\n", n), 0);  // a missing word is blank
  EXPECT_EQ(n, 1);
  EXPECT_EQ(mdt_mdt_common.mdtfiles[0][0].str(), "only-three");
  // Earlier reads left "b.lib" in this field, so the empty text shows that the reader blanks it
  // when the word is missing.
  EXPECT_EQ(mdt_mdt_common.mdtfiles[0][1].str(), "");
  clear_kor_error();
}

namespace {
// An equivalence file: every pair with no atoms except the given first block.
std::string equivalences(const std::string& first_block) {
  // 20 residue types make 20 * 19 / 2 = 190 pairs, and the loop adds the 189 after the first. A
  // block is a heading and two atom lines. The repeated heading "ALA CYS" does no harm, as the
  // reader goes by the position of the block: the zero counts that follow do not overwrite pair
  // (1, 2).
  std::string s = "# equivalences\n" + first_block;
  for (int k = 1; k < 190; ++k) s += "ALA CYS      0\n  \n  \n";
  return s;
}
int read_equivalences(const std::string& text) {
  TempFile f(text);
  int ierr = 0;
  rdlib_routines::rdatmeqv(kor::fchar<600>(f.path()), equiv_common.natmeqv_, equiv_common.atmeqv_, ierr);
  return ierr;
}
}  // namespace

TEST(Rdatmeqv, DashesDropPairs) {
  LogCapture log;
  // Three pairs, the second atom of residue 1 without an equivalent.
  ASSERT_EQ(read_equivalences(equivalences("ALA CYS      3\n  N    -    CB  \n  N    CA   SG  \n")), 0);
  EXPECT_EQ(equiv_common.natmeqv(1, 2), 2);
  EXPECT_EQ(equiv_common.natmeqv(2, 1), 2);
  EXPECT_EQ(equiv_common.atmeqv(1, 1, 2).str(), "N");
  EXPECT_EQ(equiv_common.atmeqv(2, 1, 2).str(), "CB");
  EXPECT_EQ(equiv_common.atmeqv(2, 2, 1).str(), "SG");
  // The dash on the other side.
  ASSERT_EQ(read_equivalences(equivalences("ALA CYS      2\n  N    CA  \n  -    CA  \n")), 0);
  EXPECT_EQ(equiv_common.natmeqv(1, 2), 1);
  EXPECT_EQ(equiv_common.atmeqv(1, 2, 1).str(), "CA");
  EXPECT_EQ(equiv_common.natmeqv(19, 20), 0);
  // Refused: a count above the room, an unreadable count, a missing line.
  EXPECT_EQ(read_equivalences(equivalences("ALA CYS     31\n\n\n")), 1);
  EXPECT_EQ(read_equivalences(equivalences("ALA CYS     x1\n\n\n")), 1);
  // The file ends after one atom line of the first block.
  EXPECT_EQ(read_equivalences("ALA CYS      0\n  \n"), 1);
  EXPECT_NE(log.joined().find("Unexpected end of file"), std::string::npos) << log.joined();
  clear_kor_error();
}

TEST(Rdfeats, CountsAndNames) {
  LogCapture log;
  auto read = [](const std::string& text) {
    TempFile f(text);
    int ierr = 0;
    rdlib_routines::rdfeats(kor::fchar<600>(f.path()), ierr);
    return ierr;
  };
  // Three counts come first, with text after a number ignored, then a heading line, then as many
  // names as the third count says. A name line has its number in the first 5 columns and the name
  // after them.
  ASSERT_EQ(read("# feats\n10 forms\n12\n2\nheading\n    1Bond length potential\n    2Angle\n"), 0);
  EXPECT_EQ(restr_common.nmthcns, 10);
  EXPECT_EQ(restr_common.nfeats, 12);
  EXPECT_EQ(restr_common.nphycns, 2);
  EXPECT_EQ(restr_common.maxphycns, 2);
  EXPECT_EQ(std::string(restr_common.csrnam(1)), pad("Bond length potential", 40));
  EXPECT_EQ(std::string(restr_common.csrnam(2)), pad("Angle", 40));
  // No groups: no names, only the heading is read after the counts.
  ASSERT_EQ(read("1\n2\n0\nheading\n"), 0);
  EXPECT_EQ(restr_common.maxphycns, 0);
  // The third count asks for three names and the file has one.
  EXPECT_EQ(read("1\n2\n3\nheading\n    1one\n"), 1);  // names missing
  EXPECT_EQ(read("1\nmany\n"), 1);                     // not a number
  clear_kor_error();
}

TEST(FixedLibraries, InstallationFilesRead) {
  const std::string lib = kortest::source_dir() + "/korlib/";
  // ierr starts at 1, so a reader that left it alone would fail.
  int nx[kor_maxamod], na[kor_maxamod], nmod = 0, n = 0, ierr = 1;
  float a[kor_maxamod][kor_maxna];
  rdlib_routines::rdamod(kor::fchar<600>(lib + "korprm.lib"), nx, na, a, nmod, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_GT(nmod, 0);
  rdlib_routines::rdmdtfil(kor::fchar<600>(lib + "mdt.lib"), mdt_mdt_common.mdtfiles, n, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_GT(n, 0);
  rdlib_routines::rdatmeqv(kor::fchar<600>(lib + "atmeqv.lib"), equiv_common.natmeqv_, equiv_common.atmeqv_, ierr);
  EXPECT_EQ(ierr, 0);
  rdlib_routines::rdfeats(kor::fchar<600>(lib + "feats.lib"), ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(restr_common.maxphycns, restr_common.nphycns);
}

// ---- residue range of a model -------------------------------------------------

namespace {
// A model with just enough in it for getchnrng. Without a call of residues() it stays as
// init_model left it, which is the case of a model with no residues.
struct RangeModel {
  memory_model::model m;
  RangeModel() { memory_model::init_model(m); }
  ~RangeModel() { memory_model::dealloc_model(m); }
  void residues(const std::vector<std::pair<std::string, std::vector<std::string>>>& chains) {
    int n = 0;
    for (auto& c : chains) n += static_cast<int>(c.second.size());
    // The sizes have to be set before alloc_sequence, which takes its dimensions from m.seq.
    m.seq.nres = n;
    m.seq.nseg = static_cast<int>(chains.size());
    m.seq.maxres = n;
    m.seq.maxseg = m.seq.nseg;
    memory_sequence::alloc_sequence(m.seq);
    memory_array::alloc1chr(m.cd.resnum, 1, n, false, "test", "resnum");
    int r = 0, k = 0;
    for (auto& c : chains) {
      m.seq.segid(++k).assign(c.first);
      // r counts on across the chains: with three residues in each, A covers 1 to 3 and B 4 to 6.
      // A chain's first index is set before its residues are added, its last one after.
      m.seq.iress1(k) = r + 1;
      for (auto& num : c.second) m.cd.resnum(++r).assign(num);
      m.seq.iress2(k) = r;
    }
  }
  std::string range() const {
    // Whole fields with their blanks, joined by "|", so the padding is checked as well.
    return std::string(m.seq.chnrng[0].view()) + "|" + std::string(m.seq.resrng[0].view()) + "|" +
           std::string(m.seq.chnrng[1].view()) + "|" + std::string(m.seq.resrng[1].view());
  }
};
}  // namespace

TEST(Getchnrng, StoresResolvedOrSplitSpecifiers) {
  struct Case {
    const char* first;
    const char* last;
    bool residues;
    const char* range;
  } cases[] = {
      {"1:A", "20:B", false, "A|1    |B|20   "},      // no residues: the parts as split
      {"1234567:A", "FIRST", false, "A|12345| |FIRST"},  // cut to 5; no ":" is a blank chain
      {"2:A", "1$1:B", true, "A|2    |B|10A  "},
      {"2$5:A", "$0:B", true, "B|11   |B|     "},    // the offset crosses into chain B, held at the last residue
  };
  for (const Case& c : cases) {
    RangeModel rm;
    // "1$1:B" starts at index 4 and goes on 1 to index 5, numbered 10A. "2$5:A" is 2 + 5 = 7,
    // beyond the 6 residues, so it is held at 6, number 11 of chain B.
    if (c.residues) rm.residues({{"A", {"1", "2", "3"}}, {"B", {"1", "10A", "11"}}});
    top_kor_routines::getchnrng(kor::fchar<20>(c.first), kor::fchar<20>(c.last), rm.m);
    EXPECT_EQ(rm.range(), c.range) << c.first << " " << c.last;
  }
}

// ---- the two halves of start-up ----------------------------------------------

TEST(StartUp, EveryStartAppendsADirectorySlashAndRenewsThePool) {
  InstallationGuard keep;
  EnvGuard no_libs("LIBS_LIB3v0", nullptr);
  EnvGuard install("KORINSTALL3v0", kortest::source_dir().c_str());
  // Kept apart from InstallationGuard, which does not cover this flag; the last line puts it back
  // for the tests that follow.
  const bool was_initialized = special_common.korvanel_initialized;
  int ierr = 1;
  top_routines::korvanel_init(ierr);
  ASSERT_EQ(ierr, 0);
  top_routines::read_libraries(ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_TRUE(special_common.korvanel_initialized);
  EXPECT_EQ(top_common.topdir.str(), "${KORINSTALL3v0}/korlib/");
  EXPECT_EQ(top_common.inifil.str(), "${KORINSTALL3v0}/korlib/top.ini");
  EXPECT_EQ(std::string(stored_inifil()), "${KORINSTALL3v0}/korlib/top.ini");
  EXPECT_EQ(restr_common.maxresf, 2);
  ASSERT_NE(residues_common.strpool, nullptr);
  // A mark in the pool: after the second start neither the count nor the lookup may know it.
  strpool_addn(residues_common.strpool, "ALA");
  // The once-per-process part does not run again: the directories keep
  // their slash, and the second start adds one more.
  top_routines::korvanel_init(ierr);
  top_routines::read_libraries(ierr);
  ASSERT_EQ(ierr, 0);
  // The path now has two slashes, and POSIX resolves it to the same directory as with one.
  EXPECT_EQ(top_common.topdir.str(), "${KORINSTALL3v0}/korlib//");
  EXPECT_EQ(top_common.libdir.str(), "${KORINSTALL3v0}/korlib//");
  EXPECT_EQ(top_common.bindir.str(), "${KORINSTALL3v0}/bin//");
  EXPECT_EQ(top_common.inifil.str(), "${KORINSTALL3v0}/korlib//top.ini");
  EXPECT_EQ(residues_common.strpool->count, 0u);
  EXPECT_EQ(strpool_get_idn(residues_common.strpool, "ALA"), 0);
  special_common.korvanel_initialized = was_initialized;
}
