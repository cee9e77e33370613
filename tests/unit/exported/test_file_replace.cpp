// Files written whole take their names only when complete: a write, sync or
// close that fails leaves the file at the name byte for byte and nothing
// beside it; permissions of the file replaced are kept; a pipe at the name
// is written, not replaced.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "exported/kor_file.h"
#include "file_support.h"
#include "routines/text/file_routines.h"
#include "test_support.h"

namespace {
// While nonzero, fsync fails with this error (the device lost the data).
std::atomic<int> g_fsync_error{0};
}  // namespace

// Every fsync of the test program comes here first.
extern "C" int fsync(int fd) {
  if (const int e = g_fsync_error.load()) {
    errno = e;
    return -1;
  }
  using fsync_fn = int (*)(int);
  static const auto real = reinterpret_cast<fsync_fn>(dlsym(RTLD_NEXT, "fsync"));
  return real ? real(fd) : 0;
}

namespace {

using kortest::ScratchDir;

// The ways a writer of the library writes a file by name: a handle of the
// file layer, the replacing entries, a whole buffer; ierr as they give it.
struct Writer {
  const char* what;
  std::function<int(const std::string&, const std::string&)> write;
};

const std::vector<Writer>& writers() {
  static const std::vector<Writer> w = {
      {"file handle",
       [](const std::string& name, const std::string& bytes) {
         kor_file* fh = kor_file_open(name.c_str(), "w");
         if (!fh) return 1;
         int ierr = 0;
         kor_file_write_buffer(fh, bytes.data(), bytes.size(), &ierr);
         kor_file_close(fh, &ierr);
         return ierr;
       }},
      {"replacing entries",
       [](const std::string& name, const std::string& bytes) {
         file_routines::output_file fh;
         int ierr = 0;
         file_routines::openf_replace(fh, name, ierr);
         if (ierr != 0) return ierr;
         file_routines::writetextf(fh, bytes);
         file_routines::closef_replace(fh, name, ierr);
         return ierr;
       }},
      {"whole buffer",
       [](const std::string& name, const std::string& bytes) {
         int ierr = 0;
         file_routines::write_file_replace(name, bytes.data(), bytes.size(), ierr);
         return ierr;
       }},
  };
  return w;
}

TEST(ReplaceFaults, AFailedWriteSyncOrCloseLeavesTheFileAtTheName) {
  const std::string fresh(300000, 'n');
  struct Fault {
    const char* what;
    const char* message;  // in the error logged
    std::function<int(const Writer&, const std::string&)> run;
  };
  const std::vector<Fault> faults = {
      {"a full device (file-size limit)", "File too large",
       [&](const Writer& w, const std::string& name) {
         kortest::FileSizeLimit limit(fresh.size() / 2);
         if (!limit.set()) return -1;
         return w.write(name, fresh);
       }},
      {"data lost on the device (fsync)", "Input/output error",
       [&](const Writer& w, const std::string& name) {
         g_fsync_error = EIO;
         const int ierr = w.write(name, fresh);
         g_fsync_error = 0;
         return ierr;
       }},
  };
  for (const Writer& w : writers())
    for (const Fault& f : faults)
      for (const char* file : {"keep.dat", "keep.dat.gz"}) {
        SCOPED_TRACE(std::string(w.what) + ", " + f.what + ", " + file);
        ScratchDir dir;
        const std::string name = dir / file;
        const std::string before = "the file a user keeps\n";
        kortest::write_file(name, before);
        kortest::LogCapture log;
        EXPECT_EQ(f.run(w, name), 1);
        EXPECT_TRUE(kortest::read_file(name) == before) << "the file at the name changed";
        EXPECT_EQ(dir.entries(), std::vector<std::string>{file});
        bool named = false;
        for (const std::string& l : log.lines()) named = named || l.find(f.message) != std::string::npos;
        EXPECT_TRUE(named) << "no error says: " << f.message;
      }
}

// The new file has the permissions of the file it replaces (a private file
// stays private), and a new name those of a new file; a symbolic link at the
// name is replaced, its target left as it was.
TEST(ReplaceFaults, PermissionsAreKeptAndLinksReplaced) {
  for (const Writer& w : writers()) {
    SCOPED_TRACE(w.what);
    ScratchDir dir;
    const std::string name = dir / "private.dat";
    kortest::write_file(name, "old\n");
    ASSERT_EQ(chmod(name.c_str(), 0600), 0);
    ASSERT_EQ(w.write(name, "new\n"), 0);
    struct stat st;
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(kortest::read_file(name), "new\n");

    const std::string other = dir / "other.dat", link = dir / "link.dat";
    kortest::write_file(other, "other\n");
    ASSERT_EQ(symlink(other.c_str(), link.c_str()), 0);
    ASSERT_EQ(w.write(link, "through the link\n"), 0);
    EXPECT_EQ(kortest::read_file(other), "other\n");
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(kortest::read_file(link), "through the link\n");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"link.dat", "other.dat", "private.dat"}));
  }
}

// A pipe at the name (as /dev/stdout often is) gets the data; it is not
// replaced by a file that nobody reads.
TEST(ReplaceFaults, APipeAtTheNameIsWrittenNotReplaced) {
  for (const Writer& w : writers()) {
    SCOPED_TRACE(w.what);
    ScratchDir dir;
    const std::string pipe = dir / "pipe", got = dir / "got";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::fflush(nullptr);
    const pid_t reader = fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
      alarm(20);  // a pipe that nobody opens for writing
      FILE* in = std::fopen(pipe.c_str(), "rb");
      FILE* out = std::fopen(got.c_str(), "wb");
      if (!in || !out) _exit(2);
      char buf[4096];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) std::fwrite(buf, 1, n, out);
      _exit(std::fclose(out) == 0 ? 0 : 3);
    }
    const int ierr = w.write(pipe, "down the pipe\n");
    struct stat st;
    const bool still_pipe = lstat(pipe.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
    if (!still_pipe) {
      // Let the reader go.
      kill(reader, SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(reader, &status, 0), reader);
    EXPECT_EQ(ierr, 0);
    EXPECT_TRUE(still_pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(kortest::read_file(got), "down the pipe\n");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"got", "pipe"}));
  }
}

}  // namespace
