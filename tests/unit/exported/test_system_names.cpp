// Installation names, the job name and system commands.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "exported/kor_system.h"
#include "file_support.h"
#include "test_support.h"

using kortest::LogCapture;
using kortest::ScratchDir;

TEST(JobName, SetGetAndUnset) {
  EXPECT_STREQ(kor_jobname_get(), "(stdin)");
  // The buffer has no room for a terminator: ftext carries the length 8 and the result is padded
  // with blanks to fill it, so the checks build a string of exactly 8 characters.
  char buf[8];
  get_jobname(kor::ftext(buf));
  EXPECT_EQ(std::string(buf, 8), std::string(8, ' '));
  kor_jobname_set("run1");
  EXPECT_STREQ(kor_jobname_get(), "run1");
  get_jobname(kor::ftext(buf));
  EXPECT_EQ(std::string(buf, 8), "run1    ");
  kor_jobname_set("a-much-longer-job");
  get_jobname(kor::ftext(buf));
  EXPECT_EQ(std::string(buf, 8), "a-much-l");
  // Null puts the name back to unset, which the two getters report differently: the C string is
  // "(stdin)", the fixed-length text is blank.
  kor_jobname_set(nullptr);
  EXPECT_STREQ(kor_jobname_get(), "(stdin)");
  get_jobname(kor::ftext(buf));
  EXPECT_EQ(std::string(buf, 8), std::string(8, ' '));
}

namespace {
// Runs in the child of the death test and answers through its exit status. The two names start as
// "x", so a null afterwards proves that the call wrote them; the binary directory differs from the
// others in being an empty string, not null.
[[noreturn]] void check_fresh_names() {
  const char* s = "x";
  const char* p = "x";
  kor_pszlibs_get(&s, &p);
  char* b = kor_bindir_get();
  bool fresh = !kor_libdir_get() && !s && !p && b && !*b && kor_debug_get() == 0;
  std::_Exit(fresh ? 0 : 1);
}
}  // namespace

TEST(InstallationNamesDeathTest, NullBeforeStartUpAndKeptAcrossStarts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: nothing handed over yet
  EXPECT_EXIT(check_fresh_names(), testing::ExitedWithCode(0), "");
  set_libs_c("/lib1/", "surf1", "pair1", "/bin1/", "ini1");
  // The first pointers are held across the second call: readers that took a name earlier must
  // still find its old text.
  const char* old = kor_libdir_get();
  const char *surf, *pair;
  kor_pszlibs_get(&surf, &pair);
  set_libs_c("/lib2/", "surf2", "pair2", "/bin2/", "ini2");
  EXPECT_STREQ(kor_libdir_get(), "/lib2/");
  EXPECT_STREQ(old, "/lib1/");  // still valid
  EXPECT_STREQ(surf, "surf1");
  kor_pszlibs_get(&surf, &pair);
  EXPECT_STREQ(surf, "surf2");
  EXPECT_STREQ(pair, "pair2");
  EXPECT_EQ(kor_debug_get(), 0);
}

TEST(SystemCommand, ExitCodesAndSignalsAreDecoded) {
  struct Case {
    const char* command;
    int status;
    const char* message;  // null: no error line
  } cases[] = {
      {"exit 3", 3, "kor_system_E> System command failed with code 3: exit 3"},
      {"true", 0, nullptr},
      {"kill -9 $$", 1, "kor_system_E> System command failed with signal 9: kill -9 $$"},
      {"exit 255", 255, "failed with code 255"},
  };
  for (auto& c : cases) {
    LogCapture log;
    // Drops the error of the case before; otherwise "true", which follows a failing command, would
    // not find a null error.
    kor_error_clear();
    // A value no case expects, so a status left unwritten shows.
    int status = -7;
    kor_system(c.command, "", &status);
    EXPECT_EQ(status, c.status) << c.command;
    if (c.message) {
      ASSERT_EQ(log.lines().size(), 1u) << c.command;
      EXPECT_NE(log.lines()[0].find(c.message), std::string::npos) << log.lines()[0];
      ASSERT_NE(kor_error_get(), nullptr);
      EXPECT_EQ(kor_error_get()->code, 10);
    } else {
      EXPECT_TRUE(log.lines().empty()) << c.command;
      EXPECT_EQ(kor_error_get(), nullptr);
    }
  }
}

TEST(SystemCommand, OutputFileNamesStandForThemselves) {
  ScratchDir dir;
  const char* names[] = {"plain.txt", "with blank.txt", "it's.txt", "dq\".txt", "semi;touch injected.txt",
                         "$(touch injected2).txt", "-lead.txt", "back\\slash `x`.txt"};
  for (const char* n : names) {
    std::string path = dir / n;
    int status = -1;
    kor_system("echo hello", path.c_str(), &status);
    EXPECT_EQ(status, 0) << n;
    EXPECT_EQ(kortest::read_file(path), "hello\n") << n;
  }
  // Eight names, eight files: a shell that took "semi;touch injected.txt" apart would leave
  // another one.
  EXPECT_EQ(dir.entries().size(), sizeof names / sizeof names[0]);  // nothing else was made
  // A relative name with a leading "-".
  char* cwd = g_get_current_dir();
  // Paths made with dir / n begin with the directory, so a name that starts with "-" reaches the
  // command as such only when relative.
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  int status = -1;
  kor_system("printf x", "-n", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(kortest::read_file(dir / "-n"), "x");
  ASSERT_EQ(chdir(cwd), 0);
  g_free(cwd);
}
