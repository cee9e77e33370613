#include "outputs.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "korvanel.h"

namespace outputs {

namespace {

const clock_type::time_point g_start = clock_type::now();

// The run log: in memory until it opens, then a temporary file beside its
// final name.
std::string g_kept;
FILE* g_log = nullptr;
std::string g_log_temporary, g_log_path;
bool g_commit_log = false;

// The lock on the output directory, taken at the first commit.
int g_lock = -1;

// The library handles open for writing, with the names of the descriptors
// they write through and of their files (for the library's messages).
struct written_file {
  kor_file* fh;
  std::string descriptor, file;
};
std::vector<written_file> g_written;

// Temporaries to remove when the program ends without success, and the
// model processes to end with it. Both lists change only while the signals
// that end the program are held, so that its handler sees them whole.
std::vector<std::string> g_temporaries;
std::vector<pid_t> g_children;

// The signals that end the program with its temporaries removed.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

sigset_t ending_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kEndingSignals) sigaddset(&set, s);
  return set;
}

// Holds the ending signals for its lifetime.
class signals_held {
 public:
  signals_held() {
    const sigset_t set = ending_signals();
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~signals_held() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  signals_held(const signals_held&) = delete;
  signals_held& operator=(const signals_held&) = delete;

 private:
  sigset_t old_;
};

void add_temporary(const std::string& path) {
  signals_held held;
  g_temporaries.push_back(path);
}

void drop_temporary(const std::string& path) {
  signals_held held;
  std::erase(g_temporaries, path);
}

// Only what a signal handler may call: the model processes are ended and
// waited for (so that none writes after this), then the temporaries go,
// newest first (the files of a scratch directory before the directory).
void end_children_and_remove_temporaries() {
  for (pid_t p : g_children) kill(p, SIGTERM);
  for (pid_t p : g_children)
    while (waitpid(p, nullptr, 0) < 0 && errno == EINTR) {
    }
  g_children.clear();
  for (auto t = g_temporaries.rbegin(); t != g_temporaries.rend(); ++t)
    if (unlink(t->c_str()) != 0 && errno == EISDIR) rmdir(t->c_str());
  g_temporaries.clear();
}

void on_ending_signal(int sig) {
  const int saved = errno;
  end_children_and_remove_temporaries();
  // The signal's own ending (its status), now that nothing is left.
  std::signal(sig, SIG_DFL);
  raise(sig);
  errno = saved;
}

void log_to_memory(void*, const char* text) {
  if (!text) return;
  g_kept += text;
  g_kept += '\n';
}

void log_to_file(void* data, const char* text) {
  auto* fp = static_cast<FILE*>(data);
  if (fp && text) {
    std::fputs(text, fp);
    std::fputc('\n', fp);
  }
}

void remove_temporaries() {
  signals_held held;
  end_children_and_remove_temporaries();
}

// At the end of the process: the run log takes its name after a checked
// close when the run ended well; otherwise every temporary goes.
void at_exit() {
  if (g_commit_log && g_log) {
    g_commit_log = false;
    const bool written = std::fflush(g_log) == 0 && !std::ferror(g_log) && fsync(fileno(g_log)) == 0;
    const int saved = errno;
    const bool closed = std::fclose(g_log) == 0;
    g_log = nullptr;
    if (written && closed && g_rename(g_log_temporary.c_str(), g_log_path.c_str()) == 0) {
      drop_temporary(g_log_temporary);
    } else {
      std::fprintf(stderr, "korvanel-model: error: writing the run log %s: %s\n", g_log_path.c_str(),
                   g_strerror(written && closed ? errno : saved));
      remove_temporaries();
      std::fflush(stderr);
      _exit(1);
    }
  }
  remove_temporaries();
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Takes the lock on dir (once; held until the process ends).
void lock_directory(const std::string& dir) {
  if (g_lock >= 0) return;
  // The lock goes with the process. Where a file system has no such locks
  // the files still take their names, one by one.
  g_lock = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (g_lock >= 0)
    while (flock(g_lock, LOCK_EX) != 0 && errno == EINTR) {
    }
}

// The run log of a failed run, so that its diagnostics survive: under its
// name, or beside an older log (TARGET.1.log, TARGET.2.log, ...) rather
// than over it; nothing when it cannot be written whole.
void commit_failed_run_log() {
  if (!g_log) return;
  FILE* log = g_log;
  g_log = nullptr;
  kor_log_function_set(log_to_memory, nullptr, nullptr);
  const bool written = std::fflush(log) == 0 && !std::ferror(log) && fsync(fileno(log)) == 0;
  const bool closed = std::fclose(log) == 0;
  if (!written || !closed) return;
  char* dir = g_path_get_dirname(g_log_path.c_str());
  lock_directory(dir);
  g_free(dir);
  const std::string stem = g_log_path.substr(0, g_log_path.size() - std::string(".log").size());
  signals_held held;
  for (int n = 0; n < 1000; ++n) {
    const std::string name = n == 0 ? g_log_path : stem + "." + std::to_string(n) + ".log";
    // A hard link takes the name only where there is none.
    if (link(g_log_temporary.c_str(), name.c_str()) == 0) {
      std::fprintf(stderr, "korvanel-model: the run log of the failed run is %s\n", name.c_str());
      return;
    }
    if (errno != EEXIST) return;
  }
}

}  // namespace

double seconds_since(clock_type::time_point t0) {
  return std::chrono::duration<double>(clock_type::now() - t0).count();
}

void progress(const char* format, ...) {
  std::fprintf(stderr, "korvanel-model: [%7.2f s] ", seconds_since(g_start));
  va_list ap;
  va_start(ap, format);
  std::vfprintf(stderr, format, ap);
  va_end(ap);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

void fail(const std::string& what, const std::string& why) {
  std::fprintf(stderr, "korvanel-model: error: %s: %s\n", what.c_str(), why.c_str());
  fail_quietly();
}

void fail_quietly() {
  g_commit_log = false;
  commit_failed_run_log();
  std::fflush(stderr);
  std::exit(1);
}

void check_standard_output() {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  if (flushed && !std::ferror(stdout)) return;
  fail("writing the model lines and tables to standard output",
       errno != 0 ? g_strerror(errno) : "a write to it failed");
}

void check_run_log() {
  if (!g_log) return;
  errno = 0;
  if (std::fflush(g_log) == 0 && !std::ferror(g_log) && fsync(fileno(g_log)) == 0) return;
  fail("writing the run log " + g_log_path, errno != 0 ? g_strerror(errno) : "a write to it failed");
}

std::string library_error() {
  GError* e = kor_error_get();
  if (!e) return "the library reported a failure without an error text";
  std::string text = e->message ? e->message : "";
  g_error_free(e);
  // The run log's tag of the library's message ("read_te___2E> ": the
  // routine and the message number) says nothing to the user.
  if (text.size() > 14 && text.compare(11, 3, "E> ") == 0 &&
      std::all_of(text.begin(), text.begin() + 11, [](char c) { return g_ascii_isalnum(c) || c == '_'; }))
    text.erase(0, 14);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text.empty() ? "the library reported a failure without an error text" : text;
}

void check(int ierr, const std::string& what) {
  if (ierr != 0) fail(what, library_error());
}

std::string in_dir(const std::string& dir, const std::string& name) {
  char* p = g_build_filename(dir.c_str(), name.c_str(), nullptr);
  std::string s = p;
  g_free(p);
  return s;
}

// ---- the run log ---------------------------------------------------------------

void keep_run_log_in_memory() {
  static bool registered = false;
  if (!registered) {
    std::atexit(at_exit);
    struct sigaction action {};
    action.sa_handler = on_ending_signal;
    action.sa_mask = ending_signals();
    for (int s : kEndingSignals) {
      struct sigaction old {};
      // A signal ignored when the program started (nohup) stays ignored.
      if (sigaction(s, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) sigaction(s, &action, nullptr);
    }
    registered = true;
  }
  kor_log_function_set(log_to_memory, nullptr, nullptr);
}

void open_run_log(const std::string& path) {
  g_log_temporary = temporary_for(path);
  g_log_path = path;
  g_log = std::fopen(g_log_temporary.c_str(), "w");
  if (!g_log) fail("run log " + path, g_strerror(errno));
  std::fputs(g_kept.c_str(), g_log);
  g_kept.clear();
  g_kept.shrink_to_fit();
  kor_log_function_set(log_to_file, nullptr, g_log);
}

void log_to(FILE* fp) { kor_log_function_set(log_to_file, nullptr, fp); }

void append_to_run_log(FILE* fp) {
  if (!g_log) return;
  std::fflush(fp);
  std::rewind(fp);
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, fp)) > 0) std::fwrite(buffer, 1, n, g_log);
}

void log_line(const std::string& text) {
  if (g_log) {
    std::fputs(text.c_str(), g_log);
    std::fputc('\n', g_log);
  }
}

void commit_run_log_at_exit() { g_commit_log = true; }

// ---- output files ----------------------------------------------------------------

std::string temporary_for(const std::string& path) {
  char* dir = g_path_get_dirname(path.c_str());
  char* base = g_path_get_basename(path.c_str());
  std::string name = in_dir(dir, std::string(".") + base + ".XXXXXX");
  g_free(dir);
  g_free(base);
  const int fd = g_mkstemp(name.data());
  if (fd < 0) fail("writing " + path, std::string("cannot make a file beside it: ") + g_strerror(errno));
  // The permissions of a file made in the usual way, not those of a
  // temporary.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  close(fd);
  add_temporary(name);
  return name;
}

kor_file* open_for_writing(const std::string& file) {
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    GError* e = g_error_new(g_quark_from_static_string("korvanel-model"), 1, "Cannot open file %s: %s",
                            file.c_str(), g_strerror(errno));
    kor_error_set(e);
    g_error_free(e);
    return nullptr;
  }
  // The library writes a name of /proc where it leads.
  const std::string own = "/proc/self/fd/" + std::to_string(fd);
  kor_file* fh = kor_file_open(own.c_str(), "w");
  close(fd);
  if (fh) g_written.push_back({fh, own, file});
  return fh;
}

void close_written(kor_file* fh, int ierr, const std::string& what) {
  std::string descriptor, file;
  for (auto w = g_written.begin(); w != g_written.end(); ++w)
    if (w->fh == fh) {
      descriptor = w->descriptor;
      file = w->file;
      g_written.erase(w);
      break;
    }
  int closed = 0;
  kor_file_close(fh, &closed);
  if (ierr == 0 && closed == 0) return;
  // The library names the descriptor it was given; the message names the
  // file behind it.
  std::string why = library_error();
  for (size_t at; !descriptor.empty() && (at = why.find(descriptor)) != std::string::npos;)
    why.replace(at, descriptor.size(), file);
  fail(what, why);
}

std::string scratch_directory(bool optional) {
  GError* error = nullptr;
  char* dir = g_dir_make_tmp("korvanel-model-XXXXXX", &error);
  if (!dir) {
    const std::string why = error->message;
    g_error_free(error);
    if (optional) return "";
    fail("making a scratch directory", why);
  }
  std::string path = dir;
  g_free(dir);
  add_temporary(path);
  return path;
}

std::string scratch_file(const std::string& dir, const std::string& name) {
  std::string path = in_dir(dir, name);
  add_temporary(path);
  return path;
}

void start_final_commits(const std::string& dir) {
  lock_directory(dir);
  // From here the run's last files take their names: a signal no longer
  // ends it halfway (the process ends with these held).
  const sigset_t set = ending_signals();
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

void commit(const std::string& temporary, const std::string& path) {
  char* dir = g_path_get_dirname(path.c_str());
  lock_directory(dir);
  g_free(dir);
  const int fd = open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
  const bool synced = fd >= 0 && fsync(fd) == 0;
  const int saved = errno;
  if (fd >= 0) close(fd);
  if (!synced) fail("writing " + path, g_strerror(saved));
  // The temporary leaves the list as it takes its name: a signal in between
  // neither removes the file nor leaves a name behind.
  signals_held held;
  if (g_rename(temporary.c_str(), path.c_str()) != 0) fail("writing " + path, g_strerror(errno));
  std::erase(g_temporaries, temporary);
}

void discard(const std::string& temporary) {
  g_remove(temporary.c_str());
  drop_temporary(temporary);
}

void add_child(pid_t pid) {
  signals_held held;
  g_children.push_back(pid);
}

void drop_child(pid_t pid) {
  signals_held held;
  std::erase(g_children, pid);
}

void forget_temporaries() {
  signals_held held;
  g_temporaries.clear();
  g_children.clear();
  g_commit_log = false;
  g_log = nullptr;
}

void refuse_outputs_that_are_inputs(const std::vector<std::string>& outputs,
                                    const std::vector<std::string>& inputs) {
  // A directory under an output's name would end the run when its files
  // take their names, after the first of them had.
  for (const std::string& out : outputs) {
    struct stat so;
    if (lstat(out.c_str(), &so) == 0 && S_ISDIR(so.st_mode))
      fail("output file " + out, "it is a directory; remove it or choose another --out-dir");
  }
  for (const std::string& in : inputs) {
    struct stat si;
    if (stat(in.c_str(), &si) != 0) continue;
    for (const std::string& out : outputs) {
      struct stat so;
      if (stat(out.c_str(), &so) == 0 && same_file(si, so))
        fail("output file " + out,
             "it is the input file " + in + "; writing it would destroy the input: choose another --out-dir");
    }
  }
}

}  // namespace outputs
