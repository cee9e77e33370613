// Run log, error slot, exit path and assertions.
#include <gtest/gtest.h>

#include "exported/finish.h"
#include "exported/kor_error.h"
#include "exported/kor_log.h"
#include "exported/assert_routines.h"
#include "exported/log_routines.h"
#include "exported/include/ftext.h"
#include "test_support.h"

using kortest::LogCapture;

namespace {

// Holds the five log switches from construction to destruction and writes them back even when an
// ASSERT leaves the test early. A test that sets a switch needs one, because SwitchesAtLoad
// expects the start values and shares the process.
struct SwitchGuard {
  int saved[5];
  SwitchGuard() {
    for (int i = 0; i < 5; ++i) saved[i] = kor_log_get(i);
  }
  ~SwitchGuard() {
    for (int i = 0; i < 5; ++i) kor_log_set(i, saved[i]);
  }
};

// kor_error_get hands out a copy that the caller must free, so the text is moved to a string
// first. Reading does not empty the slot; tests clear it themselves.
std::string slot_message() {
  GError* e = kor_error_get();
  if (!e) return "<empty>";
  std::string m = e->message;
  g_error_free(e);
  return m;
}

}  // namespace

TEST(ErrorSlot, GetClearSetCopies) {
  kor_error_clear();
  EXPECT_EQ(kor_error_get(), nullptr);
  GError* mine = g_error_new_literal(kor_error_quark(), 6, "index");
  kor_error_set(mine);
  // Freed before the slot is read: the later checks pass only if kor_error_set took a copy of its
  // own.
  g_error_free(mine);
  GError* a = kor_error_get();
  GError* b = kor_error_get();
  ASSERT_NE(a, nullptr);
  // Two reads give two separate objects with equal contents, so both are freed below.
  ASSERT_NE(a, b);
  EXPECT_EQ(a->domain, g_quark_from_string("korvanel-error-quark"));
  EXPECT_EQ(a->code, 6);
  EXPECT_STREQ(a->message, b->message);
  g_error_free(a);
  g_error_free(b);
  kor_error_clear();
  EXPECT_EQ(kor_error_get(), nullptr);
}

TEST(ErrorSlot, SetKorErrorFlattensLinesAndStopsAtNul) {
  // The break characters are replaced one for one: "\n" becomes one blank and "\r\n" two, so the
  // ten bytes stay ten characters.
  set_kor_error(4, std::string_view("one\ntwo\r\nx", 10));
  EXPECT_EQ(slot_message(), "one two  x");
  // The explicit length 5 carries the NUL and "cd" into the call; a plain literal would already
  // end at "ab".
  set_kor_error(1, std::string_view("ab\0cd", 5));
  EXPECT_EQ(slot_message(), "ab");
  set_kor_error(2, "second");
  EXPECT_EQ(slot_message(), "second");
  kor_error_clear();
}

TEST(RunLog, SwitchesAtLoad) {
  // Index 0 output, 1 note, 2 warning, 3 error, 4 memory.
  EXPECT_EQ(kor_log_get(0), 1);
  EXPECT_EQ(kor_log_get(1), 0);
  EXPECT_EQ(kor_log_get(2), 1);
  EXPECT_EQ(kor_log_get(3), 1);
  EXPECT_EQ(kor_log_get(4), 0);
}

TEST(RunLog, PrefixedLines) {
  LogCapture cap;
  struct Case {
    const char* routine;
    const char* prefix;
  } cases[] = {
      {"rdmsg", "rdmsg______E> "},
      {"a_routine_name_of_22ch", "a_routine__E> "},
      {"", "___________E> "},
  };
  // The prefix has 11 characters before the level letter: the name, cut to 10, is padded with
  // underscores. "rdmsg" gets 6 of them, the long name keeps "a_routine_" and gets 1, and an empty
  // name gives 11.
  for (auto& c : cases) {
    cap.clear();
    kor_logerror(c.routine, 10, "text %d", 5);
    ASSERT_EQ(cap.lines().size(), 1u);
    EXPECT_EQ(cap.lines()[0], std::string(c.prefix) + "text 5\n");
    // The slot receives the whole line, prefix and final newline included, whereas set_kor_error
    // turns newlines into blanks.
    EXPECT_EQ(slot_message(), std::string(c.prefix) + "text 5\n");
  }
  cap.clear();
  kor_logwarning("check", "w");
  EXPECT_EQ(cap.lines().at(0), "check______W> w\n");
  kor_error_clear();
}

TEST(RunLog, ErrorOffStillFillsSlot) {
  SwitchGuard guard;
  LogCapture cap;
  // Switch 3 silences the line only; callers that look at the error slot still find the message.
  kor_log_set(3, 0);
  kor_logerror("r", 7, "bad");
  EXPECT_TRUE(cap.lines().empty());
  EXPECT_EQ(slot_message(), "r__________E> bad\n");
  kor_error_clear();
}

TEST(RunLog, NumericalEntriesTrimAndExpandEscapes) {
  SwitchGuard guard;
  LogCapture cap;
  char buf[80];
  kor::ftext(buf).assign("twelve chars");
  // The view covers all 80 bytes of the buffer, yet the logged line ends after the 12 characters
  // of text.
  log_routines::logout(std::string_view(buf, 80));
  // A blank text is still logged, as an empty line, which is why five lines are expected.
  log_routines::logout("          ");
  // The argument is four characters, with a backslash and an "n". log_routines::logout turns that
  // pair into a newline; kor_logout and kor_log_write pass it on as it is.
  log_routines::logout("a\\nb");
  kor_logout("a\\nb");
  kor_log_write("c\\nd");
  ASSERT_EQ(cap.lines().size(), 5u);
  EXPECT_EQ(cap.lines()[0], "twelve chars");
  EXPECT_EQ(cap.lines()[1], "");
  EXPECT_EQ(cap.lines()[2], "a\nb");
  EXPECT_EQ(cap.lines()[3], "a\\nb");
  EXPECT_EQ(cap.lines()[4], "c\\nd");
}

TEST(RunLog, LevelSwitchesAndNegativeValues) {
  SwitchGuard guard;
  LogCapture cap;
  log_routines::lognote("hidden note");
  kor_log_set(1, 1);
  log_routines::lognote("shown note");
  // Switch 0 governs logfatal as well as logout, so even a fatal message is dropped while it is 0.
  kor_log_set(0, 0);
  log_routines::logfatal("fatal hidden");
  log_routines::logout("out hidden");
  kor_log_set(0, 1);
  log_routines::logfatal("fatal shown");
  // A negative switch passes the handler but stops cwrtlog.
  kor_log_set(2, -1);
  log_routines::logwarning("numerical warning");
  kor_logwarning("rt", "runtime warning");
  // Comparing the whole list also proves that the hidden texts are absent: with switch 2 at -1 the
  // runtime warning appears and the numerical one does not.
  std::vector<std::string> want = {"shown note", "fatal shown", "rt_________W> runtime warning\n"};
  EXPECT_EQ(cap.lines(), want);
}

namespace {
int g_destroyed = 0;
void* g_destroyed_with = nullptr;
void count_destroy(void* d) {
  ++g_destroyed;
  g_destroyed_with = d;
}
void sink(void*, const char*) {}
}  // namespace

// Installing a function leaves its data alone; replacing it calls the destroy callback once with
// the old pointer. The replacement must come before token goes out of scope.
TEST(RunLog, ReplacingFunctionDestroysOldData) {
  int token = 0;
  kor_log_function_set(sink, count_destroy, &token);
  EXPECT_EQ(g_destroyed, 0);
  kor_log_function_set(nullptr, nullptr, nullptr);
  EXPECT_EQ(g_destroyed, 1);
  EXPECT_EQ(g_destroyed_with, &token);
}

TEST(RunLog, StandardOutputLayout) {
  testing::internal::CaptureStdout();
  kor_logwarning("w", "x");
  kor_logout("plain");
  kor_logout("\n");
  std::string out = testing::internal::GetCapturedStdout();
  // Standard output adds a newline after each text. The warning already ends in one, so a blank
  // line follows it, and the lone "\n" comes out as two.
  EXPECT_EQ(out, "w__________W> x\n\nplain\n\n\n");
}

// Each statement runs in a child process, so the exits do not end the test run. finish_error gives
// status 1, also for a blank message, while finish passes its argument on.
TEST(ExitPathDeathTest, FinishErrorAndAbort) {
  EXPECT_EXIT(finish_error("cannot go on"), testing::ExitedWithCode(1), "");
  EXPECT_EXIT(
      {
        testing::internal::CaptureStdout();
        fflush(stdout);
        finish_error("     ");
      },
      testing::ExitedWithCode(1), "");
  EXPECT_EXIT(finish(3), testing::ExitedWithCode(3), "");
  EXPECT_EXIT(finish(0), testing::ExitedWithCode(0), "");
}

// The final lines go to standard output; check them in a child writing to
// stderr through a log function.
namespace {
// The brackets show where each text starts and ends, so leading blanks and the split into calls
// can be matched.
void to_stderr(void*, const char* t) { fprintf(stderr, "[%s]\n", t); }
}  // namespace

TEST(ExitPathDeathTest, AbortNoticeLines) {
  EXPECT_EXIT(
      {
        kor_log_function_set(to_stderr, nullptr, nullptr);
        finish_abort("internal");
      },
      testing::ExitedWithCode(1),
      "\\[internal\\]\n\\[\\*\\*\\* ABNORMAL TERMINATION of Korvanel. This is a bug\\]\n"
      "\\[    in Korvanel. Please report it to the Korvanel\\]\n"
      "\\[    developers, including any input files necessary\\]\n"
      "\\[    to reproduce the problem.\\]\n$");
  // With switch 0 off the child prints nothing, neither the message nor the notice, but the status
  // is still 1. No SwitchGuard is needed, as the change dies with the child.
  EXPECT_EXIT(
      {
        kor_log_function_set(to_stderr, nullptr, nullptr);
        kor_log_set(0, 0);
        finish_abort("internal");
      },
      testing::ExitedWithCode(1), "^$");
}

TEST(ExitPathDeathTest, AssertionMessage) {
  EXPECT_EXIT(
      {
        kor_log_function_set(to_stderr, nullptr, nullptr);
        assert_routines::assert_fail("n <= max  ", "file.cpp   ", 42);
      },
      testing::ExitedWithCode(1), "^\\[ FATAL error: assertion n <= max   failed in file.cpp, line 42\\]\n\\[\\*\\*\\*");
  // The macro passes on the source text of the condition, and the file name appears without a
  // directory. The pattern stops before the line number, so edits above do not break it.
  EXPECT_EXIT(
      {
        kor_log_function_set(to_stderr, nullptr, nullptr);
        int n = 3;
        KOR_ASSERT(n < 2);
      },
      testing::ExitedWithCode(1), "assertion n < 2 failed in test_run_log.cpp, line");
}
