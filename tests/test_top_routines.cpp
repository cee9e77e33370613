// Start-up's own routines: the environment lookup, the line syntax of
// libs.lib, the two halves of start-up and the residue range of a model.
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
#include "test_support.h"

using kortest::LogCapture;
using kortest::TempFile;

namespace {

// Sets or unsets an environment variable for the life of the object.
class EnvGuard {
 public:
  // A null value means the variable must be absent while the object lives, which differs from an
  // empty one. The old text is copied into old_ before the environment changes, since the pointer
  // from getenv may not outlive g_setenv or g_unsetenv.
  EnvGuard(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value) g_setenv(name, value, TRUE);
    else g_unsetenv(name);
  }
  // had_ separates a variable that was unset from one that was set but empty: the first is removed
  // again, the second gets its empty value back.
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
  // The copies are taken on construction, so a test must declare the guard before its first call
  // of inienv or its first assignment to these variables.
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
  // Holds just the seven path fields of top_common, so the destructor puts these back one by one
  // and leaves the other fields of top_common as the test left them.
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

// Gives exactly n characters: n blanks are appended first, so the cut at n can never run short.
// With n = 4, "ab" becomes "ab  " and "abcdef" becomes "abcd".
std::string pad(const std::string& s, size_t n) { return (s + std::string(n, ' ')).substr(0, n); }

}  // namespace

TEST(Mygetenv, WholeNameValueCutAndPadded) {
  EnvGuard set("KORTEST_MYGETENV", "/opt/korvanel");
  EnvGuard unset("KORTEST_MYGETENV_UNSET", nullptr);
  kor::fchar<20> v;
  top_routines::mygetenv("KORTEST_MYGETENV", v);
  EXPECT_EQ(std::string(v.view()), pad("/opt/korvanel", 20));
  // The value has 13 characters, so a 5-column target keeps just "/opt/" and has no room for
  // padding.
  kor::fchar<5> shortv;
  top_routines::mygetenv("KORTEST_MYGETENV", shortv);
  EXPECT_EQ(std::string(shortv.view()), "/opt/");
  // Old contents are put in first, so that the check shows an unset variable blanks the target
  // rather than leaving it alone.
  v = "junk";
  top_routines::mygetenv("KORTEST_MYGETENV_UNSET", v);
  EXPECT_EQ(std::string(v.view()), pad("", 20));
  // The name is taken at its full length: trailing blanks are part of it.
  top_routines::mygetenv("KORTEST_MYGETENV ", v);
  EXPECT_EQ(std::string(v.view()), pad("", 20));
}

TEST(Inienv, LineSyntax) {
  InstallationGuard keep;
  // Longer than the 128 characters kept, so the SURF_LIB line tests the cut: 12 of the 140
  // characters must be lost.
  const std::string long_value(140, 'v');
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
      "SURF_LIB " + long_value + "\n"         // values are cut to 128 characters
      "\n"
      "MNCH4_LIB ${LIB}/mnch4.lib\n";         // stored unexpanded
  TempFile libs(text);
  // Naming the file in this variable makes inienv read it directly, without the installation
  // directory.
  EnvGuard env("LIBS_LIB3v0", libs.path().c_str());
  // A value left from before is not kept when libs.lib does not name it.
  top_common.incdir = "/stale";
  // The text has only near misses of ATMEQV_LIB, one in lower case and one with an extra letter.
  // The stale value must therefore end up blank; a looser key comparison would store one of the
  // two paths instead.
  equiv_common.eqvlib = "/stale";
  // Starts at the failure value, so the check for 0 holds only if inienv itself sets the flag.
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
      {"SURF_LIB", assess_common.surflib.str(), long_value.substr(0, 128)},
      {"MNCH4_LIB", cmpcsr_common.mnchf4.str(), "${LIB}/mnch4.lib"},
      {"INCLUDE", top_common.incdir.str(), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(Inienv, InstallationDirectoryGivesItsLibsLib) {
  InstallationGuard keep;
  // LIBS_LIB3v0 has to be absent here, because a value in it would be used in place of the path
  // built from KORINSTALL3v0.
  EnvGuard no_libs("LIBS_LIB3v0", nullptr);
  EnvGuard install("KORINSTALL3v0", kortest::source_dir().c_str());
  int ierr = 1;
  top_routines::inienv(ierr);
  ASSERT_EQ(ierr, 0);
  // The path of libs.lib itself is stored with the directory filled in, as the file has to be
  // opened, while the values read from it keep their ${...} references.
  EXPECT_EQ(top_common.libslib.str(), kortest::source_dir() + "/korlib/libs.lib");
  EXPECT_EQ(top_common.libdir.str(), "${KORINSTALL3v0}/korlib");
  EXPECT_EQ(sigma_common.modfil.str(), "${LIB}/korprm.lib");
}

TEST(Inienv, NoInstallationVariable) {
  InstallationGuard keep;
  // Unset, empty and all-blank values must all count as not set. The cast gives the list one
  // element type; a bare nullptr beside string literals would not compile.
  for (const char* blank : {static_cast<const char*>(nullptr), "", "   "}) {
    EnvGuard no_libs("LIBS_LIB3v0", blank);
    EnvGuard no_install("KORINSTALL3v0", blank);
    // Drops the error of the previous round, so that the one fetched below comes from this call.
    clear_kor_error();
    LogCapture log;
    int ierr = 0;
    top_routines::inienv(ierr);
    EXPECT_EQ(ierr, 1);
    const std::string text =
        "FATAL ERROR: KORINSTALL3v0 environment variable not set: incomplete KORVANEL installation";
    // Stops the test unless there is exactly one line, which keeps the index below in range.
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
  EXPECT_NE(ierr, 0);
  // The log must name the path that could not be opened; the wording and the exact error flag are
  // left open.
  EXPECT_NE(log.joined().find("/nonexistent/korvanel/libs.lib"), std::string::npos) << log.joined();
  clear_kor_error();
}

// ---- residue range of a model -------------------------------------------------

namespace {
struct RangeModel {
  memory_model::model m;
  RangeModel() { memory_model::init_model(m); }
  ~RangeModel() { memory_model::dealloc_model(m); }
  // Fills the model from pairs of a chain name and its residue numbers. Residues are counted from
  // 1 through all chains: with three in A and three in B, A spans 1 to 3 and B spans 4 to 6.
  void residues(const std::vector<std::pair<std::string, std::vector<std::string>>>& chains) {
    int n = 0;
    for (auto& c : chains) n += static_cast<int>(c.second.size());
    m.seq.nres = n;
    m.seq.nseg = static_cast<int>(chains.size());
    m.seq.maxres = n;
    m.seq.maxseg = m.seq.nseg;
    // The counts and maxima above must be set first, since the allocation is given nothing but
    // m.seq to take its sizes from.
    memory_sequence::alloc_sequence(m.seq);
    memory_array::alloc1chr(m.cd.resnum, 1, n, false, "test", "resnum");
    int r = 0, k = 0;
    for (auto& c : chains) {
      m.seq.segid(++k).assign(c.first);
      // Taken before the inner loop advances r, which then stands at the chain's last residue for
      // iress2.
      m.seq.iress1(k) = r + 1;
      for (auto& num : c.second) m.cd.resnum(++r).assign(num);
      m.seq.iress2(k) = r;
    }
  }
  // Uses view() to keep the padding, so the expected texts show the full width of one column for a
  // chain and five for a residue number.
  std::string range() const {
    return std::string(m.seq.chnrng[0].view()) + "|" + std::string(m.seq.resrng[0].view()) + "|" +
           std::string(m.seq.chnrng[1].view()) + "|" + std::string(m.seq.resrng[1].view());
  }
};
}  // namespace

TEST(Getchnrng, StoresResolvedOrSplitSpecifiers) {
  // In the last two rows "$" adds an offset to a position in the model. "1$1:B" starts at position
  // 4 and moves to 5, numbered 10A. "2$5:A" would reach 7, but the model ends at 6, numbered 11 in
  // chain B.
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
  // The flag is process-wide and start-up sets it, so its value is kept for the other tests and
  // put back at the end.
  const bool was_initialized = special_common::korvanel_initialized;
  int ierr = 1;
  top_routines::korvanel_init(ierr);
  ASSERT_EQ(ierr, 0);
  top_routines::read_libraries(ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_TRUE(special_common::korvanel_initialized);
  EXPECT_EQ(top_common.topdir.str(), "${KORINSTALL3v0}/korlib/");
  EXPECT_EQ(top_common.inifil.str(), "${KORINSTALL3v0}/korlib/top.ini");
  EXPECT_EQ(std::string(stored_inifil()), "${KORINSTALL3v0}/korlib/top.ini");
  EXPECT_EQ(restr_common.maxresf, 2);
  ASSERT_NE(residues_common.strpool, nullptr);
  // Puts an entry in the pool, so that the zero count after the second start shows a renewed pool
  // and not one that was never filled.
  strpool_addn(residues_common.strpool, "ALA");
  // The once-per-process part does not run again: the directories keep
  // their slash, and the second start adds one more.
  top_routines::korvanel_init(ierr);
  top_routines::read_libraries(ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(top_common.topdir.str(), "${KORINSTALL3v0}/korlib//");
  EXPECT_EQ(top_common.libdir.str(), "${KORINSTALL3v0}/korlib//");
  EXPECT_EQ(top_common.bindir.str(), "${KORINSTALL3v0}/bin//");
  EXPECT_EQ(top_common.inifil.str(), "${KORINSTALL3v0}/korlib//top.ini");
  EXPECT_EQ(residues_common.strpool->count, 0u);
  // An index of 0 means the name is not in the pool.
  EXPECT_EQ(strpool_get_idn(residues_common.strpool, "ALA"), 0);
  special_common::korvanel_initialized = was_initialized;
}
