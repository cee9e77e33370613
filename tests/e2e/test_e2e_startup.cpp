// Start-up and shut-down through the public interface. kor_end ends the
// process, and the once-per-process part of start-up runs once in a process,
// so every case runs in a child process of its own. The run log goes to
// standard error there, where the expected lines are matched.
#include <gtest/gtest.h>

#include <glib.h>
#include <glib/gstdio.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "korvanel.h"

namespace {

void log_to_stderr() {
  kor_log_function_set([](void*, const char* text) { std::fprintf(stderr, "%s\n", text); }, nullptr, nullptr);
}

// The flag and the error slot's code and text as one line on standard error.
void report(int ierr) {
  GError* e = kor_error_get();
  std::fprintf(stderr, "ierr=%d code=%d text=[%s]\n", ierr, e ? e->code : -1, e ? e->message : "");
  if (e) g_error_free(e);
}

// The text as a pattern of the death tests that matches exactly it.
std::string literal(const std::string& text) {
  std::string r;
  for (char c : text) {
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) r += '\\';
    r += c;
  }
  return r;
}

// The installation of the tests (KORINSTALL3v0), as a pattern.
std::string install_rx() { return literal(KOR_SOURCE_DIR); }

// Creating an object must be refused (status 1); a created object ends the
// child with status 7.
[[noreturn]] void try_to_create() {
  void* aln = kor_alignment_new(nullptr);
  std::fprintf(stderr, "created\n");
  kor_alignment_free(aln);
  std::_Exit(7);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Files in a fresh temporary directory, removed with the object and all it
// holds. Made in the test's own process, outside the child that ends without
// running destructors, so that the files the child writes go too.
class Fixture {
 public:
  Fixture() {
    char* d = g_dir_make_tmp("kore2e_XXXXXX", nullptr);
    dir_ = d ? d : "";
    g_free(d);
  }
  ~Fixture() {
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  Fixture(const Fixture&) = delete;
  Fixture& operator=(const Fixture&) = delete;
  std::string write(const std::string& name, const std::string& text) const {
    std::string path = dir_ + "/" + name;
    std::ofstream(path) << text;
    return path;
  }

 private:
  std::string dir_;
};

// The installation's libs.lib with the line of key replaced (removed when
// line is empty).
std::string libs_lib_with(const std::string& key, const std::string& line) {
  std::istringstream in(read_file(KOR_SOURCE_DIR "/korlib/libs.lib"));
  std::string out, l;
  while (std::getline(in, l)) {
    if (l.compare(0, key.size() + 1, key + " ") == 0) {
      if (!line.empty()) out += line + "\n";
    } else {
      out += l + "\n";
    }
  }
  return out;
}

// Starts with libs.lib replaced by the text through LIBS_LIB3v0 and reports.
void start_with_libs_lib(const Fixture& fx, const std::string& text) {
  g_setenv("LIBS_LIB3v0", fx.write("libs.lib", text).c_str(), TRUE);
  log_to_stderr();
  int ierr = -1;
  kor_start(&ierr);
  report(ierr);
}

}  // namespace

TEST(E2eStartupDeathTest, StartHeaderAndEnd) {
  EXPECT_EXIT(
      {
        log_to_stderr();
        int ierr = -1;
        kor_start(&ierr);
        report(ierr);
        kor_write_header();
        void* aln = kor_alignment_new(nullptr);  // objects can be made now
        kor_alignment_free(aln);
        kor_end();
        std::_Exit(9);  // kor_end returned
      },
      testing::ExitedWithCode(0),
      "ierr=0 code=-1 text=\\[\\]\n(.|\n)*KORVANEL executable type(.|\n)*Total CPU time \\[seconds\\] +: +[0-9.]+");
}

TEST(E2eStartupDeathTest, MemoryLineAtTheEnd) {
  // Off by default: only the CPU line.
  EXPECT_EXIT(
      {
        log_to_stderr();
        int ierr = -1;
        kor_start(&ierr);
        std::fprintf(stderr, "started %d\n", ierr);
        kor_end();
      },
      testing::ExitedWithCode(0), "^started 0\nTotal CPU time[^\n]*\n$");
  EXPECT_EXIT(
      {
        log_to_stderr();
        int ierr = -1;
        kor_start(&ierr);
        kor_log_set(4, 1);
        void* aln = kor_alignment_new(nullptr);  // still alive at the end: counted
        (void)aln;
        kor_end();
      },
      testing::ExitedWithCode(0),
      "\nDynamically allocated memory at +finish \\[B,KiB,MiB\\]: +[1-9][0-9]* +[0-9]+\\.[0-9]{3} +[0-9]+\\.[0-9]{3}"
      "\nTotal CPU time");
}

TEST(E2eStartupDeathTest, NoInstallationVariableAndRetry) {
  EXPECT_EXIT(
      {
        const std::string install = std::getenv("KORINSTALL3v0") ? std::getenv("KORINSTALL3v0") : "";
        g_unsetenv("KORINSTALL3v0");
        g_unsetenv("LIBS_LIB3v0");
        log_to_stderr();
        int ierr = -1;
        kor_start(&ierr);
        report(ierr);
        // Once the variable is there, a new start does the whole start-up.
        g_setenv("KORINSTALL3v0", install.c_str(), TRUE);
        kor_error_clear();
        kor_start(&ierr);
        report(ierr);
        void* aln = kor_alignment_new(nullptr);
        kor_alignment_free(aln);
        std::_Exit(0);
      },
      testing::ExitedWithCode(0),
      "FATAL ERROR: KORINSTALL3v0 environment variable not set: incomplete KORVANEL installation\n"
      "ierr=1 code=10 text=\\[FATAL ERROR: KORINSTALL3v0 environment variable not set: incomplete KORVANEL "
      "installation\\]\n(.|\n)*ierr=0 code=-1");
}

TEST(E2eStartupDeathTest, LibsLibWithoutLibraryDirectory) {
  Fixture fx;
  EXPECT_EXIT(
      {
        start_with_libs_lib(fx, libs_lib_with("LIB_KORVANEL", ""));
        try_to_create();
      },
      testing::ExitedWithCode(1), "read_li_576E> [^\n]*LIB_KORVANEL[^\n]*\nierr=1 code=10 text=\\[[^]]*LIB_KORVANEL");
}

TEST(E2eStartupDeathTest, UnreadableCatalogue) {
  Fixture fx;
  EXPECT_EXIT(
      {
        std::string bad = fx.write("messages.lib", "1 Output 'one'\n2 NoSuchType 'two'\n");
        start_with_libs_lib(fx, libs_lib_with("MESSAGES_LIB", "MESSAGES_LIB " + bad));
        try_to_create();
      },
      testing::ExitedWithCode(1), "ierr=1 code=10 text=\\[[^\n]*messages.lib");
}

TEST(E2eStartupDeathTest, BadWidthModelLine) {
  Fixture fx;
  EXPECT_EXIT(
      {
        std::string bad = fx.write("korprm.lib", "# widths\n3 2 0.5 1.5\n3 3 0.5 1.5\n");
        start_with_libs_lib(fx, libs_lib_with("KORPRM_LIB", "KORPRM_LIB " + bad));
        // The names were still handed over.
        const char* libdir = kor_libdir_get();
        std::fprintf(stderr, "libdir=%s\n", libdir ? libdir : "(null)");
        try_to_create();
      },
      testing::ExitedWithCode(1),
      "rdamod__259E> [^\n]*\n +3 3 0.5 1.5\nierr=1 code=8 text=\\[[^\n]*3 3 0.5 1.5\\]\n"
      "libdir=" + install_rx() + "/korlib/\n$");
}

TEST(E2eStartupDeathTest, UsageWithOneArgument) {
  for (int count : {1, 0, -3}) {
    EXPECT_EXIT(
        {
          log_to_stderr();
          char* libdir = nullptr;
          char* dynlibdir = nullptr;
          int ierr = -1;
          kor_init_cmdline(count, &libdir, &dynlibdir, &ierr);
          std::_Exit(9);
        },
        testing::ExitedWithCode(1), "^usage: kor3v0 script \\[\\.\\.\\.\\]\n")
        << count;
  }
}

TEST(E2eStartupDeathTest, CommandLineThenTwoStarts) {
  EXPECT_EXIT(
      {
        char* libdir = nullptr;
        char* dynlibdir = nullptr;
        int ierr = -1;
        kor_init_cmdline(2, &libdir, &dynlibdir, &ierr);
        std::fprintf(stderr, "ierr=%d libdir=%s dynlibdir=%s\n", ierr, libdir, dynlibdir);
        free(libdir);
        free(dynlibdir);
        char* inc = kor_incdir_get();
        std::fprintf(stderr, "incdir=%s\n", inc);
        free(inc);
        kor_start(&ierr);
        std::fprintf(stderr, "ierr=%d libdir=%s\n", ierr, kor_libdir_get());
        kor_start(&ierr);
        std::fprintf(stderr, "ierr=%d libdir=%s\n", ierr, kor_libdir_get());
        std::_Exit(0);
      },
      testing::ExitedWithCode(0),
      // The directories come expanded, usable as paths.
      "ierr=0 libdir=" + install_rx() + "/korlib dynlibdir=" + install_rx() + "/lib/[^/\n]+\n"
      "incdir=" + install_rx() + "/include\n"
      "ierr=0 libdir=" + install_rx() + "/korlib/\n"
      "ierr=0 libdir=" + install_rx() + "/korlib//\n");
}
