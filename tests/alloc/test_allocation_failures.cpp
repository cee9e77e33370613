// A failed allocation never ends the host: commands whose work needs more
// memory than the process may have return the error flag and one message
// that names the bytes asked for, and leave their objects as they were.
// Exported functions that allocate, run while every request of 64 bytes or
// more fails, return the flag and a memory message, and the writers among
// them leave neither a temporary nor an open descriptor beside the file
// they were to write.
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

#include <dirent.h>
#include <dlfcn.h>
#include <algorithm>
#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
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
size_t g_fail_from = 0;  // set in a child: every request of this many bytes or more fails
}  // namespace

// Under the sanitizer, a request above the limit fails; in a child of the
// table below, every request of g_fail_from bytes or more.
bool admit(std::size_t n) { return !(g_limited && n > kLimit) && !(g_fail_from > 0 && n >= g_fail_from); }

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

int progressive(void* aln, void*, void* libs) {
  const float gaps[2] = {-450.0f, -50.0f};
  int ierr = -1;
  kor_malign(aln, libs, "${LIB}/rq1.sim.mat", 100, 0, 0.0f, 0, 1, gaps, &ierr);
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

// Runs child() in a child process, which hands the text it returns back
// through a pipe and ends; the text in text, false when the child did not
// end normally with its report.
bool in_child(const std::function<std::string()>& child, std::string& text) {
  int fd[2];
  if (pipe(fd) != 0) return false;
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    close(fd[0]);
    const std::string report = child();
    if (write(fd[1], report.data(), report.size()) != static_cast<ssize_t>(report.size())) _exit(4);
    _exit(0);
  }
  close(fd[1]);
  text.clear();
  char buf[512];
  for (ssize_t k; (k = read(fd[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(k));
  close(fd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    ADD_FAILURE() << "the child ended with status " << status << ": " << text;
    return false;
  }
  return true;
}

// Runs the command in a child under the limit; false when the child did not
// end normally with its report.
bool run_limited(command cmd, int n, outcome& out) {
  std::string text;
  const bool ended = in_child(
      [&] {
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
        return std::to_string(ierr) + " " + std::to_string(static_cast<const int32_t*>(aln)[2] == naln) + " " +
               std::to_string(g_error_lines) + " " + e2e::slot_text();
      },
      text);
  if (!ended) return false;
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
      {"progressive alignment", progressive, 30000},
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

// ---- exported functions while requests of 64 bytes or more fail ----------------

bool g_fail_after_open = false;  // set in a child: requests fail once a file is opened for writing

}  // namespace

// The library makes the stream of a file it writes with fdopen once the new
// file beside the name exists: from then on, in a child that asks for it,
// every request of 64 bytes or more fails.
extern "C" FILE* fdopen(int fd, const char* mode) {
  using open_fn = FILE* (*)(int, const char*);
  static const open_fn real = reinterpret_cast<open_fn>(dlsym(RTLD_NEXT, "fdopen"));
  FILE* f = real(fd, mode);
  if (g_fail_after_open && mode && mode[0] == 'w') g_fail_from = 64;
  return f;
}

namespace {

// The growable arrays' storage while requests of g_fail_from bytes or more fail.
void* failing_storage(size_t bytes) { return g_fail_from > 0 && bytes >= g_fail_from ? nullptr : std::calloc(bytes, 1); }

// The names in the folder, in order.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) out.push_back(e->d_name);
    closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The process's descriptors open on a file in the folder.
int descriptors_into(const std::string& dir) {
  int n = 0;
  for (const std::string& fd : names_in("/proc/self/fd")) {
    char target[4096];
    const ssize_t k = readlink(("/proc/self/fd/" + fd).c_str(), target, sizeof target - 1);
    if (k > 0 && std::string(target, static_cast<size_t>(k)).rfind(dir + "/", 0) == 0) ++n;
  }
  return n;
}

// What a child reports of one call.
struct report {
  int ierr = -1;
  bool memory = false;      // the slot holds a memory message (162 or 163)
  std::string files;        // the folder's names after the call, joined
  int descriptors = -1;     // open on the folder's files after the call
  std::string message;
};

// The objects of a call, made before the requests start to fail.
struct objects {
  void* libs = nullptr;
  io_data* io = nullptr;
  void* edat = nullptr;
  void* mdl = nullptr;
  void* aln = nullptr;
  void* sdb = nullptr;
  std::string dir;  // a folder with the earlier file "earlier.out" (and its ".cav" twin)
  std::string out;  // the earlier file's name
  std::vector<int> atoms;
  std::string text;
};

// Runs set_up, then call while every request of 64 bytes or more fails (from
// the start, or once the call has opened a file for writing), in a child;
// false when the child did not end normally with its report.
bool run_failing(const std::function<void(objects&)>& set_up, const std::function<int(objects&)>& call,
                 bool after_open, report& out) {
  const std::string dir = e2e::make_temp_dir("kor_nomem_table");
  if (dir.empty()) return false;
  std::string text;
  const bool ended = in_child(
      [&] {
        objects o;
        o.dir = dir;
        o.out = dir + "/earlier.out";
        o.atoms.resize(200);
        for (size_t k = 0; k < o.atoms.size(); ++k) o.atoms[k] = static_cast<int>(k) + 1;
        o.text.assign(400, 'A');
        e2e::start_with_libraries(o.libs, {0, 0, 0, 1, 0});
        o.io = static_cast<io_data*>(kor_io_data_new());
        o.edat = kor_energy_data_new();
        static_cast<energy_data*>(o.edat)->radii_factor = 1.0f;
        o.mdl = kor_model_new(nullptr);
        o.aln = kor_alignment_new(nullptr);
        o.sdb = kor_sequence_db_new(nullptr);
        for (const char* name : {"/earlier.out", "/earlier.out.cav"}) std::ofstream(dir + name) << "an earlier file\n";
        set_up(o);
        kor_error_clear();
        kor::detail::set_storage_alloc(failing_storage);
        if (after_open)
          g_fail_after_open = true;
        else
          g_fail_from = 64;
        const int ierr = call(o);
        g_fail_from = 0;
        g_fail_after_open = false;
        kor::detail::set_storage_alloc(nullptr);
        const std::string slot = e2e::slot_text();
        std::string files;
        for (const std::string& n : names_in(dir)) files += n + " ";
        std::ostringstream r;
        r << ierr << "\n"
          << (slot.find("There is no memory for") != std::string::npos) << "\n"
          << files << "\n"
          << descriptors_into(dir) << "\n"
          << slot;
        return r.str();
      },
      text);
  std::string earlier;
  std::ifstream in(dir + "/earlier.out");
  std::getline(in, earlier);
  e2e::remove_temp_dir(dir);
  if (!ended) return false;
  std::istringstream lines(text);
  std::string l;
  std::getline(lines, l);
  out.ierr = std::atoi(l.c_str());
  std::getline(lines, l);
  out.memory = l == "1";
  std::getline(lines, out.files);
  std::getline(lines, l);
  out.descriptors = std::atoi(l.c_str());
  std::getline(lines, out.message, '\0');
  if (earlier != "an earlier file") out.files += "(earlier.out changed)";
  return true;
}

int read_model(objects& o, const std::string& file) {
  int ierr = 1;
  kor_model_read(o.mdl, o.io, o.libs, file.c_str(), "PDB", "FIRST:@LAST:  ", 7, &ierr);
  return ierr;
}

// The test files, named before the requests start to fail.
const std::string& structure_file() {
  static const std::string f = e2e::test_data("3c0c.pdb.gz");
  return f;
}
const std::string& database_file() {
  static const std::string f = e2e::test_data("seqdb/small.pir");
  return f;
}

void with_topology(objects& o) {
  if (read_model(o, structure_file()) != 0) _exit(5);
  int ierr = 1;
  void* tpl = kor_libraries_topology_get(o.libs);
  kor_topology_read(tpl, o.libs, "${LIB}/topology.lib", &ierr);
  if (ierr == 0) kor_topology_model_make(tpl, &ierr);
  if (ierr != 0) _exit(5);
}

void with_sequences(objects& o) {
  int ierr = 0;
  for (const char* s : {"GHWKLMVNDACGHWKLMVNDACGHWKLMVNDAC", "GHWLMVNDACGHWKLMVNDACGHWLMVNDAC",
                        "GHWKLMVDACGHWKLMVNDACGHWKLMVNDACK"})
    kor_alignment_append_sequence(o.aln, s, o.libs, &ierr);
  if (ierr != 0) _exit(5);
}

void with_database(objects& o) {
  const int window[2] = {0, 99999};
  int ierr = 1;
  kor_sequence_db_read(o.sdb, o.libs, "all", database_file().c_str(), "PIR", 0, window, &ierr);
  if (ierr != 0) _exit(5);
}

void nothing(objects&) {}

}  // namespace

TEST(AllocationFailure, ExportedFunctionsThatAllocateReturnTheFlagAndKeepNoTemporary) {
  const float gaps[2] = {-600.0f, -100.0f};
  const struct {
    const char* what;
    std::function<void(objects&)> set_up;
    std::function<int(objects&)> call;
    bool after_open = false;  // the writers: requests fail once the new file beside the name exists
  } cases[] = {
      {"kor_model_read", nothing, [](objects& o) { return read_model(o, structure_file()); }},
      {"kor_selection_mutate", [](objects& o) { if (read_model(o, structure_file()) != 0) _exit(5); },
       [](objects& o) {
         int ierr = 0;
         kor_selection_mutate(o.mdl, o.libs, o.atoms.data(), static_cast<int>(o.atoms.size()), "ALA", &ierr);
         return ierr;
       }},
      {"kor_alignment_append_sequence", nothing,
       [](objects& o) {
         int ierr = 0;
         kor_alignment_append_sequence(o.aln, o.text.c_str(), o.libs, &ierr);
         return ierr;
       }},
      {"kor_malign", with_sequences,
       [&](objects& o) {
         int ierr = 0;
         kor_malign(o.aln, o.libs, "${LIB}/rq1.sim.mat", 100, 0, 0.0f, 0, 1, gaps, &ierr);
         return ierr;
       }},
      {"kor_align", with_sequences,
       [&](objects& o) {
         int ierr = 0;
         kor_align(o.aln, o.libs, 100, 0, 0.0f, gaps, 0, 0, 1, 0.0f, 0, 0.0f, "BLOCK", "SIMILAR", nullptr, nullptr,
                   "${LIB}/rq1.sim.mat", 0, 2, &ierr);
         return ierr;
       }},
      {"kor_sequence_db_read", nothing,
       [](objects& o) {
         const int window[2] = {0, 99999};
         int ierr = 0;
         kor_sequence_db_read(o.sdb, o.libs, "all", database_file().c_str(), "PIR", 0, window, &ierr);
         return ierr;
       }},
      {"kor_sequence_db_write FASTA", with_database,
       [](objects& o) {
         int ierr = 0;
         kor_sequence_db_write(o.sdb, o.libs, "", o.out.c_str(), "FASTA", &ierr);
         return ierr;
       },
       true},
      {"kor_sequence_db_write PIR", with_database,
       [](objects& o) {
         int ierr = 0;
         kor_sequence_db_write(o.sdb, o.libs, "", o.out.c_str(), "PIR", &ierr);
         return ierr;
       },
       true},
      {"kor_volume", with_topology,
       [](objects& o) {
         int ierr = 0;
         kor_volume(o.mdl, o.edat, o.libs, o.out.c_str(), "CROSS-SECTIONS", 1.0f, 1, 0, &ierr);
         return ierr;
       },
       true},
      {"kor_volume_cavity", with_topology,
       [](objects& o) {
         int ierr = 0;
         kor_volume_cavity(o.mdl, o.edat, o.libs, o.out.c_str(), "SURF INNER-CAVITY", 1.0f, 1,
                           1.4f, 4.0f, 8.0f, 0.0f, 1.0f, 0, 0, &ierr);
         return ierr;
       },
       true},
      {"kor_model_write", [](objects& o) { if (read_model(o, structure_file()) != 0) _exit(5); },
       [](objects& o) {
         kor_file* fh = kor_file_open(o.out.c_str(), "w");
         int ierr = 0;
         kor_model_write(o.mdl, o.libs, nullptr, 0, fh, "PDB", 0, 1, &ierr);
         int closed = ierr;
         kor_file_close(fh, &closed);
         return ierr;
       },
       true},
  };
  structure_file();
  database_file();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    report r;
    ASSERT_TRUE(run_failing(c.set_up, c.call, c.after_open, r));
    EXPECT_EQ(r.ierr, 1) << r.message;
    EXPECT_TRUE(r.memory) << r.message;
    EXPECT_EQ(r.files, "earlier.out earlier.out.cav ");
    EXPECT_EQ(r.descriptors, 0);
  }
}
