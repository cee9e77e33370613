// Versions, the run header and CPU timers.
#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "exported/kor_timer.h"
#include "exported/kor_version.h"
#include "routines/text/timer_routines.h"
#include "test_support.h"

using kortest::LogCapture;

namespace {
// Spins until its own timer has counted the given CPU seconds, so the caller's timer is left alone
// and time spent waiting for the processor does not count. start adds up the increments between
// marks; the last batch of additions may carry the result past the target.
void burn_cpu(double seconds) {
  double start = 0, inc = 0, tot = 0;
  kor_timer* t = kor_timer_new();
  kor_timer_start(t);
  // volatile keeps the compiler from dropping a sum whose value is not used.
  volatile double x = 0;
  do {
    for (int i = 0; i < 200000; ++i) x = x + 1e-9 * i;
    kor_timer_mark(t, &inc, &tot);
    start += inc;
  } while (start < seconds);
  kor_timer_free(t);
}
// True when text has the shape of the pattern: 'd' stands for a digit,
// '*' for one or more digits, every other character for itself.
bool shaped(const std::string& text, const std::string& pattern) {
  size_t i = 0;
  for (char c : pattern) {
    if (c == 'd' || c == '*') {
      // The cast matters: isdigit is undefined for a negative char.
      if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
      ++i;
      // One digit is already taken, so "r*" accepts "r7" and "r123" but not "r".
      if (c == '*')
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    } else {
      if (i >= text.size() || text[i] != c) return false;
      ++i;
    }
  }
  // Text left over after the pattern fails too.
  return i == text.size();
}
constexpr const char* kDateShape = "dddd/dd/dd dd:dd:dd";
// Takes ownership of a string that its getter allocated with malloc: copies it, then frees it.
// Null becomes a visible "<null>", so a check fails instead of crashing.
std::string take(char* s) {
  std::string r = s ? s : "<null>";
  free(s);
  return r;
}
}  // namespace

TEST(Versions, TextsAndFixedLengthCompanions) {
  EXPECT_EQ(take(kor_short_version_get()), "3v0");
  std::string lv = take(kor_long_version_get());
  EXPECT_TRUE(shaped(lv, "KORVANEL 3v0, dddd/dd/dd, r*")) << lv;
  EXPECT_TRUE(shaped(kor_build_date_get(), kDateShape)) << kor_build_date_get();
  EXPECT_STREQ(kor_exe_type_get(), KOR_PLATFORM);
  char buf[6];
  get_kor_short_version(kor::ftext(buf));
  EXPECT_EQ(std::string(buf, 6), "3v0   ");
  char two[2];
  get_build_date(kor::ftext(two));
  EXPECT_EQ(std::string(two, 2), std::string(kor_build_date_get(), 2));
  kor::fchar<80> lt;
  get_kor_long_version(lt);
  EXPECT_EQ(lt.str(), lv);
  kor::fchar<40> et;
  get_exe_type(et);
  EXPECT_EQ(et.str(), KOR_PLATFORM);
}

TEST(Versions, InstallDirGoesIntoTheEnvironment) {
  const char* old = std::getenv("KORINSTALL3v0");
  // Copied before the change, since setting the variable may invalidate the pointer from getenv.
  std::string saved = old ? old : "";
  kor_install_dir_set("/opt/kor dir");
  ASSERT_NE(std::getenv("KORINSTALL3v0"), nullptr);
  EXPECT_STREQ(std::getenv("KORINSTALL3v0"), "/opt/kor dir");
  kor_install_dir_set(saved.c_str());
  EXPECT_EQ(std::string(std::getenv("KORINSTALL3v0")), saved);
}

TEST(Versions, UnameMatchesTheCommand) {
  std::string text = take(kor_uname());
  struct utsname u;
  ASSERT_EQ(uname(&u), 0);
  EXPECT_EQ(text, std::string(u.sysname) + " " + u.nodename + " " + u.release + " " + u.machine);
  gchar* out = nullptr;
  gint status = 0;
  // The option order is irrelevant: uname prints its fields in a fixed order, system, node,
  // release, machine. Where the command cannot be started, the comparison is left out and out
  // stays null, which g_free accepts.
  const gchar* argv[] = {"uname", "-rnsm", nullptr};
  if (g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out,
                   nullptr, &status, nullptr)) {
    EXPECT_EQ(text, std::string(g_strchomp(out)));
  }
  g_free(out);
}

TEST(Header, BannerAndMachineLines) {
  LogCapture cap;
  kor_write_header();
  ASSERT_EQ(cap.lines().size(), 2u);
  const std::string& banner = cap.lines()[0];
  std::vector<std::string> lines;
  size_t p = 0;
  // The banner arrives as one log entry with embedded newlines. A final newline gives one more
  // empty element, and that element counts among the 22.
  while (true) {
    size_t q = banner.find('\n', p);
    lines.push_back(banner.substr(p, q == std::string::npos ? std::string::npos : q - p));
    if (q == std::string::npos) break;
    p = q + 1;
  }
  ASSERT_EQ(lines.size(), 22u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], std::string(25, ' ') + take(kor_long_version_get()));
  EXPECT_EQ(lines[3].substr(0, 5), "     ");
  EXPECT_EQ(lines[3].size(), 70u);
  for (char c : lines[3].substr(5)) EXPECT_TRUE(!std::islower(static_cast<unsigned char>(c)));
  // The sum is empty only when all five lines are.
  EXPECT_EQ(lines[4] + lines[5] + lines[8] + lines[20] + lines[21], "");
  for (int i = 6; i < 20; ++i) {
    if (i != 8) {
      EXPECT_EQ(lines[i][0], ' ') << i;
    }
  }
  const std::string& info = cap.lines()[1];
  std::string mach = take(kor_uname());
  EXPECT_EQ(info.substr(0, info.find('\n')), "Kind, OS, HostName, Kernel, Processor: 4, " + mach);
  // Walks the lines that end in a newline and finds the first ": " of each in column 37, the
  // length of "Kind, OS, HostName, Kernel, Processor"; shorter labels are padded to it.
  for (size_t a = 0; a < info.size();) {
    size_t b = info.find('\n', a);
    if (b == std::string::npos) break;
    EXPECT_EQ(info.find(": ", a) - a, 37u) << info.substr(a, b - a);
    a = b + 1;
  }
  EXPECT_NE(info.find("KORVANEL executable type             : " KOR_PLATFORM "\n"), std::string::npos);
}

TEST(Timers, NewStoppedAndRestartedTimers) {
  double inc = -1, tot = -1;
  kor_timer* t = kor_timer_new();
  kor_timer_mark(t, &inc, &tot);
  EXPECT_EQ(inc, 0.0);
  EXPECT_EQ(tot, 0.0);
  // Started, stopped, marked twice: same total, no increment the second time.
  kor_timer_start(t);
  burn_cpu(0.05);
  kor_timer_stop(t);
  kor_timer_mark(t, &inc, &tot);
  double first = tot;
  EXPECT_GT(tot, 0.0);
  // Nothing was counted before this mark, so increment and total are the same number.
  EXPECT_EQ(inc, tot);
  kor_timer_mark(t, &inc, &tot);
  EXPECT_EQ(tot, first);
  EXPECT_EQ(inc, 0.0);
  kor_timer_free(t);
}

TEST(Timers, StartWhileRunningResetsTheIncrementOnly) {
  kor_timer* t = kor_timer_new();
  double inc, tot;
  kor_timer_start(t);
  // The three runs add up to about 0.13 s, the last one to 0.03 s. The checks ask for no more than
  // a total above 0.05 and an increment below the total, so a slow or busy machine does not upset
  // them.
  burn_cpu(0.05);
  kor_timer_stop(t);
  kor_timer_start(t);
  burn_cpu(0.05);
  kor_timer_start(t);  // running: the increment so far is dropped
  burn_cpu(0.03);
  kor_timer_mark(t, &inc, &tot);
  EXPECT_LT(inc, tot);
  EXPECT_GT(tot, 0.05);
  kor_timer_free(t);
}

TEST(Timers, CounterAndFixedLengthDateTime) {
  kor_timer* h = nullptr;
  timer_routines::new_timer(h);
  timer_routines::timer_start(h);
  burn_cpu(0.02);
  float a = timer_routines::timer_counter(h);
  float b = timer_routines::timer_counter(h);
  EXPECT_GE(b, a);
  double inc, tot;
  timer_routines::timer_stop(h);
  timer_routines::timer_mark(h, inc, tot);
  EXPECT_GE(tot, b);
  timer_routines::free_timer(h);
  // Freeing leaves the handle's value in place, so a null test cannot tell that the timer is gone.
  EXPECT_NE(h, nullptr);
  kor::fchar<24> d;
  timer_routines::dattim(d);
  EXPECT_TRUE(shaped(d.str(), kDateShape)) << d.str();
  // The date takes 19 characters; the other 5 of the 24 are padding.
  EXPECT_EQ(std::string(d.s + 19, 5), "     ");
}

TEST(Timers, GlobalMarksAndClosing) {
  kor_log_set(1, 1);  // the note switch is off at start; closing writes notes
  {
    LogCapture cap;
    init_global_timers();
    ASSERT_NE(kor_job_start_time(), nullptr);
    burn_cpu(0.02);
    kor_time_mark();
    ASSERT_EQ(cap.lines().size(), 2u);
    double tot = 0, inc = 0;
    ASSERT_EQ(std::sscanf(cap.lines()[0].c_str(), "time_mark___> Total, incremental CPU time [sec]: %lf %lf", &tot,
                          &inc),
              2);
    EXPECT_EQ(tot, inc);  // the first mark after start-up
    EXPECT_EQ(cap.lines()[0].find(':'), 47u);
    EXPECT_EQ(cap.lines()[1].find(':'), 47u);
    // Copied now, because closing the timers resets this pointer to null.
    std::string start = kor_job_start_time();
    // The colon is in column 47 and a blank follows, so the start time begins in column 49.
    EXPECT_EQ(cap.lines()[1].substr(49, start.size() + 2), start + "  ");
    cap.clear();
    close_global_timers();
    ASSERT_EQ(cap.lines().size(), 2u);
    EXPECT_EQ(cap.lines()[0].substr(0, 59), "Starting time                                            : ");
    EXPECT_NE(cap.lines()[0].find("\nClosing time                                             : "),
              std::string::npos);
    EXPECT_EQ(cap.lines()[1].substr(0, 57), "Total CPU time [seconds]                                 ");
    EXPECT_EQ(kor_job_start_time(), nullptr);
  }
  {
    // With the note switch off only the total line shows.
    kor_log_set(1, 0);
    LogCapture cap;
    init_global_timers();
    close_global_timers();
    ASSERT_EQ(cap.lines().size(), 1u);
    EXPECT_EQ(cap.lines()[0].rfind("Total CPU time [seconds]", 0), 0u);
    close_global_timers();  // nothing left to close
    EXPECT_EQ(cap.lines().size(), 1u);
  }
}

// A timer carried into a forked child reports the child's own time there:
// never negative, never its parent's.
TEST(Timers, AForkedChildReportsItsOwnTime) {
  kor_timer* t = kor_timer_new();
  kor_timer_start(t);
  burn_cpu(0.2);
  double inc0 = 0, tot0 = 0;
  kor_timer_mark(t, &inc0, &tot0);  // the reading now holds the parent's 0.2 s and more
  burn_cpu(0.05);
  int fd[2];
  ASSERT_EQ(pipe(fd), 0);
  // Empties the output buffers first; otherwise the child would hold a copy of unwritten text that
  // could be printed twice.
  std::fflush(nullptr);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    double inc = -1, tot = -1;
    // The child's CPU clock starts near zero while the copied timer still holds more than 0.2 s; a
    // plain difference would come out near -0.2.
    kor_timer_mark(t, &inc, &tot);
    // A failed check here would be recorded in the child's memory only, so the numbers go back
    // through the pipe and the parent judges them. _exit skips the exit handlers inherited from
    // the parent.
    double r[2] = {inc, tot};
    ssize_t w = write(fd[1], r, sizeof r);
    _exit(w == static_cast<ssize_t>(sizeof r) ? 0 : 1);
  }
  // With the parent's write end closed, read returns at once if the child dies without writing,
  // instead of blocking.
  close(fd[1]);
  double r[2] = {-1, -1};
  ASSERT_EQ(read(fd[0], r, sizeof r), static_cast<ssize_t>(sizeof r));
  close(fd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_GE(r[0], 0.0);
  EXPECT_GE(r[1], 0.0);
  EXPECT_LE(r[1], 5.0);  // the child's seconds, not the whole test program's
  double inc = 0, tot = 0;
  kor_timer_mark(t, &inc, &tot);
  EXPECT_GE(tot, 0.2);  // the parent's own count goes on
  kor_timer_free(t);
}
