#include "outputs.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <random>

#include "korvanel.h"

namespace outputs {

namespace {

const clock_type::time_point g_start = clock_type::now();

// The run log: in memory until it opens, then a temporary file beside its
// final name. The signal handler reads the names only while g_log_fd (the
// temporary's descriptor) is set, and writes the name the log takes into
// g_log_name (room for the longest); g_log_error is the errno of the first
// write to the log that failed.
std::string g_kept;
FILE* g_log = nullptr;
std::string g_log_temporary, g_log_path;
std::vector<char> g_log_name;
volatile sig_atomic_t g_log_fd = -1;
volatile sig_atomic_t g_log_error = 0;
bool g_commit_log = false;

// The output directory this run holds, the target whose files go there,
// the directory's lock (held from start-up until the last process of the
// run ends) and the directories made for it (removed again, where empty,
// when the run fails).
std::string g_out_dir, g_target;
int g_lock = -1;
std::vector<std::string> g_made_directories;
// The names of the run's scratch directories (in the system's temporary
// directory) begin with this and end in six random characters: with the
// lock, "korvanel-model-TARGET-DEV-INODE-" of the directory held, which no
// other directory alive has.
std::string g_scratch_prefix = "korvanel-model-";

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

// Only what a signal handler may call (here and below): the model
// processes are ended and waited for, so that none writes after this.
void end_children() {
  for (pid_t p : g_children) kill(p, SIGTERM);
  for (pid_t p : g_children)
    while (waitpid(p, nullptr, 0) < 0 && errno == EINTR) {
    }
  g_children.clear();
}

// The temporaries go, newest first (the files of a scratch directory before
// the directory), then the directories made for a run that kept nothing.
// The lists stay (emptying them frees memory).
void remove_temporaries_now() {
  for (auto t = g_temporaries.rbegin(); t != g_temporaries.rend(); ++t)
    if (unlink(t->c_str()) != 0 && errno == EISDIR) rmdir(t->c_str());
  for (auto d = g_made_directories.rbegin(); d != g_made_directories.rend(); ++d) rmdir(d->c_str());
}

void write_text(const char* text) {
  for (size_t n = std::strlen(text); n > 0;) {
    const ssize_t w = write(STDERR_FILENO, text, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    text += w;
    n -= static_cast<size_t>(w);
  }
}

// n in decimal, into text (of 24 bytes at least).
void decimal(unsigned long n, char* text) {
  char digits[24];
  size_t k = 0;
  do {
    digits[k++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (k > 0) *text++ = digits[--k];
  *text = '\0';
}

// The closed run log of a run that did not end well takes a name where none
// is: TARGET.log, or beside an older log TARGET.1.log, TARGET.2.log, ...
// (a hard link takes a free name only), and a line on standard error says
// which, or that the log cannot be kept and why: error, the errno of a
// failed write (0: none), else of the link (EEXIST: every name is taken).
// `run` names the run in that line.
void keep_run_log(const char* run, int error) {
  char* name = g_log_name.data();
  const size_t stem = g_log_path.size() - std::strlen(".log");
  for (int n = 0; error == 0 && n < 1000; ++n) {
    std::memcpy(name, g_log_path.data(), stem);
    if (n == 0) {
      std::strcpy(name + stem, ".log");
    } else {
      name[stem] = '.';
      decimal(static_cast<unsigned long>(n), name + stem + 1);
      std::strcat(name, ".log");
    }
    if (link(g_log_temporary.c_str(), name) == 0) {
      write_text("korvanel-model: the run log of ");
      write_text(run);
      write_text(" is ");
      write_text(name);
      write_text("\n");
      return;
    }
    if (errno != EEXIST) error = errno;
  }
  write_text("korvanel-model: error: the run log of ");
  write_text(run);
  write_text(", ");
  write_text(g_log_path.c_str());
  write_text(", cannot be kept: ");
  const char* why = error != 0 ? strerrordesc_np(error) : nullptr;
  write_text(error == 0 ? "it and the names beside it, up to .999.log, are all taken" : why ? why : "an error");
  write_text("\n");
}

void on_ending_signal(int sig) {
  const int saved = errno;
  end_children();
  // The run log is kept as at a failure, as far as its lines reached it.
  if (const int fd = g_log_fd; fd >= 0) {
    g_log_fd = -1;
    int error = g_log_error;
    if (error == 0 && fsync(fd) != 0) error = errno;
    char run[64] = "the run ended by signal ";
    decimal(static_cast<unsigned long>(sig), run + std::strlen(run));
    keep_run_log(run, error);
  }
  remove_temporaries_now();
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

// Notes the first write to the run log that failed.
void note_log_write(FILE* fp, bool written) {
  if (!written && fp == g_log && g_log_error == 0) g_log_error = errno != 0 ? errno : EIO;
}

void log_to_file(void* data, const char* text) {
  auto* fp = static_cast<FILE*>(data);
  if (fp && text) note_log_write(fp, std::fputs(text, fp) >= 0 && std::fputc('\n', fp) != EOF);
}

void remove_temporaries() {
  signals_held held;
  end_children();
  remove_temporaries_now();
  g_temporaries.clear();
  g_made_directories.clear();
}

// At the end of the process: the run log takes its name after a checked
// close when the run ended well; otherwise every temporary goes.
void at_exit() {
  if (g_commit_log && g_log) {
    g_commit_log = false;
    g_log_fd = -1;
    const bool written = std::fflush(g_log) == 0 && !std::ferror(g_log) && fsync(fileno(g_log)) == 0;
    const int saved = errno;
    const bool closed = std::fclose(g_log) == 0;
    g_log = nullptr;
    if (written && closed && g_rename(g_log_temporary.c_str(), g_log_path.c_str()) == 0) {
      drop_temporary(g_log_temporary);
    } else {
      std::fprintf(stderr, "korvanel-model: error: writing the run log %s: %s; it is not kept\n", g_log_path.c_str(),
                   g_strerror(written && closed ? errno : saved));
      remove_temporaries();
      std::fflush(stderr);
      _exit(1);
    }
  }
  remove_temporaries();
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The run log of a failed run, so that its diagnostics survive (under its
// name or beside an older log), or a line that says it cannot be kept.
void commit_failed_run_log() {
  if (!g_log) return;
  signals_held held;
  FILE* log = g_log;
  g_log = nullptr;
  g_log_fd = -1;
  kor_log_function_set(log_to_memory, nullptr, nullptr);
  int error = g_log_error;
  errno = 0;
  if (std::fflush(log) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  if (std::ferror(log) && error == 0) error = EIO;
  if (error == 0 && fsync(fileno(log)) != 0) error = errno;
  if (std::fclose(log) != 0 && error == 0) error = errno;
  keep_run_log("the failed run", error);
}

// The process that holds the lock of the directory open as fd, from the
// kernel's table of locks; 0 where it cannot be told.
pid_t lock_holder(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return 0;
  FILE* locks = std::fopen("/proc/locks", "re");
  if (!locks) return 0;
  pid_t holder = 0;
  char line[256];
  while (holder == 0 && std::fgets(line, sizeof line, locks)) {
    // "1: FLOCK  ADVISORY  WRITE 1234 fe:00:10956117 0 EOF" ("->" before
    // the kind for a waiting lock).
    char kind[16];
    long pid = 0;
    unsigned dev_major = 0, dev_minor = 0;
    unsigned long long inode = 0;
    if (std::sscanf(line, "%*d: %15s %*s %*s %ld %x:%x:%llu", kind, &pid, &dev_major, &dev_minor, &inode) == 5 &&
        std::strcmp(kind, "FLOCK") == 0 && dev_major == major(st.st_dev) && dev_minor == minor(st.st_dev) &&
        inode == st.st_ino && pid > 0)
      holder = static_cast<pid_t>(pid);
  }
  std::fclose(locks);
  return holder;
}

// Makes dir where it is missing, with the directories above it, noting
// those it made.
void make_directory(const std::string& dir) {
  std::vector<std::string> missing;
  for (std::string d = dir; !g_file_test(d.c_str(), G_FILE_TEST_EXISTS);) {
    missing.push_back(d);
    char* up = g_path_get_dirname(d.c_str());
    const std::string parent = up;
    g_free(up);
    if (parent == d) break;
    d = parent;
  }
  for (auto d = missing.rbegin(); d != missing.rend(); ++d) {
    if (mkdir(d->c_str(), 0755) == 0) {
      signals_held held;
      g_made_directories.push_back(*d);
    } else if (errno != EEXIST) {
      fail("output directory " + dir, g_strerror(errno));
    }
  }
}

// The characters of a temporary's last six (those of g_mkstemp).
constexpr char kNameLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Whether name ends in six characters of a temporary's, after a "." with
// dot.
bool has_random_end(const std::string& name, bool dot = true) {
  if (name.size() < 7 || (dot && name[name.size() - 7] != '.')) return false;
  for (size_t i = name.size() - 6; i < name.size(); ++i)
    if (name[i] == '\0' || !std::strchr(kNameLetters, name[i])) return false;
  return true;
}

// Whether name is one of the temporaries of target's files that a run
// makes in its output directory: ".TARGET.log.XXXXXX", ".TARGET.ali.XXXXXX",
// ".TARGET.0001.pdb.XXXXXX", and the temporary beside one of these that a
// whole-file write makes (".TARGET.ali.XXXXXX.XXXXXX").
bool is_temporary_of(const std::string& name, const std::string& target) {
  const std::string start = "." + target + ".";
  if (name.compare(0, start.size(), start) != 0 || !has_random_end(name)) return false;
  std::string middle = name.substr(start.size(), name.size() - 7 - std::min(name.size() - 7, start.size()));
  if (has_random_end(middle)) middle.resize(middle.size() - 7);
  if (middle == "log" || middle == "ali") return true;
  const size_t digits = middle.size() < 8 ? 0 : middle.size() - std::strlen(".pdb");
  if (digits < 4 || middle.compare(digits, std::string::npos, ".pdb") != 0) return false;
  for (size_t i = 0; i < digits; ++i)
    if (!g_ascii_isdigit(middle[i])) return false;
  return true;
}

// Removes the files in dir (the scratch files of a run and those the
// library made beside them), then dir.
bool remove_scratch_directory(const std::string& dir) {
  if (GDir* files = g_dir_open(dir.c_str(), 0, nullptr)) {
    while (const char* file = g_dir_read_name(files)) {
      const std::string f = in_dir(dir, file);
      struct stat st;
      if (lstat(f.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) unlink(f.c_str());
    }
    g_dir_close(files);
  }
  return rmdir(dir.c_str()) == 0;
}

// Removes what a run of the target into the directory this run holds left
// when it was ended outright (kill -9): the temporaries of its files there
// and its scratch directories in the temporary directory (theirs are the
// names of this run's).
void remove_leftovers() {
  std::vector<std::string> removed;
  if (GDir* dir = g_dir_open(g_out_dir.c_str(), 0, nullptr)) {
    while (const char* entry = g_dir_read_name(dir)) {
      const std::string path = in_dir(g_out_dir, entry);
      struct stat st;
      if (is_temporary_of(entry, g_target) && lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
          unlink(path.c_str()) == 0)
        removed.push_back(entry);
    }
    g_dir_close(dir);
  }
  std::sort(removed.begin(), removed.end());
  std::vector<std::string> scratch;
  if (GDir* dir = g_dir_open(g_get_tmp_dir(), 0, nullptr)) {
    while (const char* entry = g_dir_read_name(dir)) {
      const std::string name = entry, path = in_dir(g_get_tmp_dir(), entry);
      struct stat st;
      if (name.size() == g_scratch_prefix.size() + 6 &&
          name.compare(0, g_scratch_prefix.size(), g_scratch_prefix) == 0 && has_random_end(name, false) &&
          lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
          remove_scratch_directory(path))
        scratch.push_back(path);
    }
    g_dir_close(dir);
  }
  std::sort(scratch.begin(), scratch.end());
  removed.insert(removed.end(), scratch.begin(), scratch.end());
  if (removed.empty()) return;
  std::string names;
  for (const std::string& r : removed) names += (names.empty() ? "" : ", ") + r;
  progress("removed what an earlier run of %s into %s, ended outright, left: %s", g_target.c_str(), g_out_dir.c_str(),
           names.c_str());
}

// A name beside path for a temporary of it: ".NAME." and six characters.
std::string beside(const std::string& path, const std::string& random) {
  char* dir = g_path_get_dirname(path.c_str());
  char* base = g_path_get_basename(path.c_str());
  std::string name = in_dir(dir, std::string(".") + base + "." + random);
  g_free(dir);
  g_free(base);
  return name;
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
  // A later fsync may pass on data lost here: the log is not kept.
  if (g_log_error == 0) g_log_error = errno != 0 ? errno : EIO;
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
  g_log_name.assign(path.size() + 32, '\0');
  g_log = std::fopen(g_log_temporary.c_str(), "w");
  if (!g_log) fail("run log " + path, g_strerror(errno));
  // Whole lines reach the file as they are written, so that a signal that
  // ends the run keeps them.
  std::setvbuf(g_log, nullptr, _IOLBF, 0);
  std::atomic_signal_fence(std::memory_order_seq_cst);  // the names before the descriptor
  g_log_fd = fileno(g_log);
  note_log_write(g_log, std::fputs(g_kept.c_str(), g_log) >= 0);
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
  while ((n = std::fread(buffer, 1, sizeof buffer, fp)) > 0)
    note_log_write(g_log, std::fwrite(buffer, 1, n, g_log) == n);
}

void log_line(const std::string& text) {
  if (g_log) log_to_file(g_log, text.c_str());
}

void commit_run_log_at_exit() { g_commit_log = true; }

// ---- output files ----------------------------------------------------------------

void hold_directory(const std::string& dir, const std::string& target) {
  g_out_dir = dir;
  g_target = target;
  for (int attempt = 1;; ++attempt) {
    make_directory(dir);
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) fail("output directory " + dir, g_strerror(errno));
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      {
        // Not this run's directory: the directories made stay.
        signals_held held;
        g_made_directories.clear();
      }
      if (error == EWOULDBLOCK) {
        const pid_t other = lock_holder(fd);
        close(fd);
        fail("output directory " + dir,
             "another run" + (other > 0 ? " (process " + std::to_string(other) + ")" : std::string()) +
                 " is writing into it; one output directory holds the files of one run: wait until that run "
                 "has ended or choose another --out-dir");
      }
      close(fd);
      progress("the output directory %s cannot be locked (%s): a second run into it at the same time would "
               "not be refused", dir.c_str(), g_strerror(error));
      return;
    }
    // A run that failed may have removed the directory it made between the
    // opening and the lock: the lock holds the directory of that name.
    struct stat held, named;
    if (fstat(fd, &held) == 0 && stat(dir.c_str(), &named) == 0 && same_file(held, named)) {
      // The model processes inherit the descriptor: the lock goes with the
      // last process of the run.
      g_lock = fd;
      char identity[64];
      std::snprintf(identity, sizeof identity, "-%llx-%llx-", static_cast<unsigned long long>(held.st_dev),
                    static_cast<unsigned long long>(held.st_ino));
      g_scratch_prefix = "korvanel-model-" + target + identity;
      std::replace(g_scratch_prefix.begin(), g_scratch_prefix.end(), G_DIR_SEPARATOR, '_');
      break;
    }
    close(fd);
    if (attempt == 10) fail("output directory " + dir, "it was removed or replaced while the run started");
  }
  remove_leftovers();
}

std::string temporary_for(const std::string& path) {
  std::string name = beside(path, "XXXXXX");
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

std::string temporary_name_for(const std::string& path) {
  std::random_device device;
  std::uniform_int_distribution<int> letter(0, static_cast<int>(std::strlen(kNameLetters)) - 1);
  for (;;) {
    std::string random;
    for (int i = 0; i < 6; ++i) random += kNameLetters[letter(device)];
    std::string name = beside(path, random);
    struct stat st;
    if (lstat(name.c_str(), &st) == 0 || errno != ENOENT) continue;
    add_temporary(name);
    return name;
  }
}

kor_file* open_for_writing(const std::string& file) {
  // A file this process makes is its own temporary (a model's process
  // makes its model's) until it takes its name.
  int fd = -1, error = 0;
  {
    signals_held held;
    fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    error = errno;
    if (fd >= 0 && std::find(g_temporaries.begin(), g_temporaries.end(), file) == g_temporaries.end())
      g_temporaries.push_back(file);
  }
  if (fd < 0 && error == EEXIST)
    fd = open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  else if (fd < 0)
    errno = error;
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
  char* dir = nullptr;
  {
    // Listed as it is made, so that no signal leaves it.
    signals_held held;
    dir = g_dir_make_tmp((g_scratch_prefix + "XXXXXX").c_str(), &error);
    if (dir) g_temporaries.push_back(dir);
  }
  if (!dir) {
    const std::string why = error->message;
    g_error_free(error);
    if (optional) return "";
    fail("making a scratch directory", why);
  }
  std::string path = dir;
  g_free(dir);
  return path;
}

std::string scratch_file(const std::string& dir, const std::string& name) {
  std::string path = in_dir(dir, name);
  add_temporary(path);
  return path;
}

void start_final_commits() {
  // From here the run's last files take their names: a signal no longer
  // ends it halfway (the process ends with these held).
  const sigset_t set = ending_signals();
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

void commit(const std::string& temporary, const std::string& path) {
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
  g_made_directories.clear();
  g_commit_log = false;
  g_log = nullptr;
  g_log_fd = -1;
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
