// A failed allocation never ends the host: commands whose work needs more
// memory than the process may have return the error flag and one message
// that names the bytes asked for, and leave their objects as they were.
//
// The commands run in a child process with a limit of 2 GB. Without the
// address sanitizer the limit is the kernel's (RLIMIT_AS), so the library
// meets real failures of malloc and operator new. The sanitizer reserves
// terabytes of address space and ends the process itself when operator new
// fails, so under it this program stands in for the limit where the library
// takes its memory: its own operator new throws std::bad_alloc, and the
// growable arrays' storage source returns null, for any request above 2 GB.
// Both are the failures the library gets from an exhausted address space;
// what is tested is the library's handling of them.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "korvanel.h"
#include "malloc_new.h"
#include "common/garray.h"

#if defined(__SANITIZE_ADDRESS__)
#define KOR_LIMIT_IN_PROCESS 1
#else
#define KOR_LIMIT_IN_PROCESS 0
#endif

namespace {
constexpr size_t kLimit = size_t{2} << 30;
bool g_limited = false;  // set in the child under the sanitizer
}  // namespace

// Under the sanitizer, a request above the limit fails.
bool admit(std::size_t n) { return !(g_limited && n > kLimit); }

namespace {

#if KOR_LIMIT_IN_PROCESS
void* limited_storage(size_t bytes) { return bytes > kLimit ? nullptr : std::calloc(bytes, 1); }
#endif

// Applies the limit of 2 GB to this (child) process.
bool limit_memory() {
#if KOR_LIMIT_IN_PROCESS
  g_limited = true;
  kor::detail::set_storage_alloc(limited_storage);
  return true;
#else
  const rlimit r{kLimit, kLimit};
  return setrlimit(RLIMIT_AS, &r) == 0;
#endif
}

std::string long_sequence(int n, unsigned seed) {
  static const char kResidues[] = "ACDEFGHIKLMNPQRSTVWY";
  std::string s(static_cast<size_t>(n), 'A');
  for (auto& c : s) {
    seed = seed * 1103515245u + 12345u;
    c = kResidues[(seed >> 16) % 20];
  }
  return s;
}

struct outcome {
  int ierr;
  std::string message;
  bool unchanged;  // the alignment kept its length
  int errors;      // error lines of the run log
};

int g_error_lines = 0;
void count_errors(void*, const char* line) {
  if (std::strstr(line, "E> ")) ++g_error_lines;
}

// One command on an alignment of two sequences of n residues; the outcome
// as the child reports it.
using command = int (*)(void* aln, void* io, void* libs);

int pairwise(void* aln, void*, void* libs) {
  const float gaps[2] = {-450.0f, -50.0f};
  int ierr = -1;
  kor_align(aln, libs, 100, 0, 0.0f, gaps, 0, 0, 1, 0.0f, 0, 0.0f, "BLOCK", "SIMILAR", nullptr, nullptr,
            "${LIB}/rq1.sim.mat", 0, 2, &ierr);
  return ierr;
}

int multiple(void* aln, void* io, void* libs) {
  float gaps1d[2] = {-450.0f, -50.0f};
  float gaps2d[8] = {0.35f, 1.2f, 0.9f, 1.2f, 0.6f, 8.6f, 1.2f, 0.0f};
  float gaps3d[2] = {0.0f, 3.5f};
  float weights[6] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  float fix_offsets[5] = {0.0f, -1.0f, -2.0f, -3.0f, -4.0f};
  float score = 0.0f, quality = 0.0f;
  int ierr = -1;
  const int fit = 1;  // realign: the matrix of the two sequences is the work
  kor_qalign(aln, io, libs, "", 0, 0, 100, 0.0f, gaps1d, gaps2d, gaps3d, weights, 3.5f, fit, 1, 0, 0, 1, 999999,
             "BLOCK", 0, 0, "", "", 0, 1.0f, fix_offsets, 0, "PSSM", "CC", "PROGRESSIVE", ".pdb.fit", 4, "SIMILAR",
             &score, 0, "", "", "", 0.0055f, 0, 0.4f, 60, 0, 0, "CA", "", 1, 1, 0, 1, "${LIB}/rq1.sim.mat", 1, 0.0f,
             0, 0, 0.0f, 0.0f, &quality, 2, 0.0f, &ierr);
  return ierr;
}

// Runs the command in a child under the limit; false when the child did not
// end normally with its report.
bool run_limited(command cmd, int n, outcome& out) {
  int fd[2];
  if (pipe(fd) != 0) return false;
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    close(fd[0]);
    void* libs = nullptr;
    e2e::start_with_libraries(libs, {0, 0, 0, 1, 0});  // error lines only
    io_data* io = static_cast<io_data*>(kor_io_data_new());
    void* aln = kor_alignment_new(nullptr);
    int ierr = 0;
    kor_alignment_append_sequence(aln, long_sequence(n, 1).c_str(), libs, &ierr);
    kor_alignment_append_sequence(aln, long_sequence(n, 2).c_str(), libs, &ierr);
    const int naln = static_cast<const int32_t*>(aln)[2];
    if (ierr != 0 || !limit_memory()) _exit(3);
    kor_log_function_set(count_errors, nullptr, nullptr);
    ierr = cmd(aln, io, libs);
    const std::string report = std::to_string(ierr) + " " +
                               std::to_string(static_cast<const int32_t*>(aln)[2] == naln) + " " +
                               std::to_string(g_error_lines) + " " + e2e::slot_text();
    if (write(fd[1], report.data(), report.size()) != static_cast<ssize_t>(report.size())) _exit(4);
    _exit(0);
  }
  close(fd[1]);
  std::string text;
  char buf[512];
  for (ssize_t k; (k = read(fd[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(k));
  close(fd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    ADD_FAILURE() << "the child ended with status " << status << ": " << text;
    return false;
  }
  const size_t a = text.find(' '), b = text.find(' ', a + 1), c = text.find(' ', b + 1);
  out = {std::atoi(text.c_str()), text.substr(c + 1), text.substr(a + 1, b - a - 1) == "1",
         std::atoi(text.c_str() + b + 1)};
  return true;
}

TEST(AllocationFailure, CommandsReturnTheFlagAndNameTheBytes) {
  const struct {
    const char* what;
    command cmd;
    int residues;
  } cases[] = {
      {"pairwise alignment", pairwise, 50000},
      {"multiple alignment", multiple, 30000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    outcome o{};
    ASSERT_TRUE(run_limited(c.cmd, c.residues, o));
    EXPECT_EQ(o.ierr, 1);
    EXPECT_NE(o.message.find("There is no memory for"), std::string::npos) << o.message;
    EXPECT_NE(o.message.find(" bytes were asked for"), std::string::npos) << o.message;
    EXPECT_TRUE(o.unchanged);
    EXPECT_EQ(o.errors, 1) << o.message;
  }
}

}  // namespace
