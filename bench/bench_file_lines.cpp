// Line reading through the file layer against the shell tools: a 200 MB
// text file of PDB-like lines (made in /tmp on first use, or BENCH_FILE),
// read with readlinef into a 132-character text and with dstr_readline,
// plain and gzip-compressed, timed against "cat FILE | wc -l" and
// "zcat FILE | wc -l" on the same files. Each figure is the best of three.
#include <glib.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "exported/kor_file.h"
#include "exported/kor_log.h"
#include "routines/text/cio_routines.h"
#include "routines/text/file_routines.h"

namespace {

using clock_type = std::chrono::steady_clock;

// Calls f runs times and returns the shortest time in seconds. Each call overwrites result, so the
// caller gets the count of the last one; with runs at 0 the return is 1e30 and result stays as it
// was.
double best_of(int runs, const std::function<long()>& f, long& result) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    auto t0 = clock_type::now();
    result = f();
    double s = std::chrono::duration<double>(clock_type::now() - t0).count();
    if (s < best) best = s;
  }
  return best;
}

// Runs "first | second" without a shell; returns the seconds taken.
double pipeline(const std::vector<const char*>& first, const std::vector<const char*>& second) {
  // The clock starts before the pipe and the forks, so starting both programs counts in the peer's
  // time.
  auto t0 = clock_type::now();
  int p[2];
  if (pipe(p) != 0) return -1;
  pid_t a = fork();
  if (a == 0) {
    dup2(p[1], 1);
    close(p[0]);
    close(p[1]);
    std::vector<const char*> v = first;
    v.push_back(nullptr);
    execvp(v[0], const_cast<char* const*>(v.data()));
    // Reached only when execvp fails. _exit skips the flush of stdio buffers copied from the
    // parent, whose pending text would otherwise be printed twice.
    _exit(127);
  }
  pid_t b = fork();
  if (b == 0) {
    dup2(p[0], 0);
    // wc sees the end of its input only when every write end of the pipe is closed, so this child
    // must drop its own copy of p[1].
    close(p[0]);
    close(p[1]);
    int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) dup2(devnull, 1);
    std::vector<const char*> v = second;
    v.push_back(nullptr);
    execvp(v[0], const_cast<char* const*>(v.data()));
    _exit(127);
  }
  // The parent closes its ends for the same reason: with p[1] still open here, wc would wait for
  // more input and the second waitpid would not return.
  close(p[0]);
  close(p[1]);
  int st;
  waitpid(a, &st, 0);
  waitpid(b, &st, 0);
  return std::chrono::duration<double>(clock_type::now() - t0).count();
}

// The counterpart of best_of for a pair of programs, with the number of runs fixed at three.
double best_pipeline(const std::vector<const char*>& first, const std::vector<const char*>& second) {
  double best = 1e30;
  for (int i = 0; i < 3; ++i) best = std::min(best, pipeline(first, second));
  return best;
}

// Writes whole lines until at least bytes are out, so the file may run over by part of a line. The
// text depends on the line number alone, so the same size gives the same file.
void make_file(const std::string& path, size_t bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::perror(path.c_str());
    std::exit(1);
  }
  size_t written = 0;
  const char* names[] = {"N  ", "CA ", "C  ", "O  ", "CB "};
  const char* res[] = {"ALA", "GLY", "LEU", "SER", "VAL", "LYS"};
  char line[128];
  for (long i = 1; written < bytes; ++i) {
    // Five lines share a residue: i = 7 gives atom C of GLY 1 in chain A, with x = 7 * 0.137 - 50
    // = -49.041. The remainders keep the numbers within their columns; the chain letter moves on
    // at every 50000 lines, just as the residue number returns to 0. A line has 78 characters and
    // the newline, which fits both line and the 132-character text of read_fixed.
    int n = std::snprintf(line, sizeof line, "ATOM  %5ld  %s %s %c%4ld    %8.3f%8.3f%8.3f  1.00%6.2f           %c\n",
                          i % 100000, names[i % 5], res[(i / 5) % 6], 'A' + static_cast<int>((i / 50000) % 4),
                          (i / 5) % 10000, (i % 977) * 0.137 - 50.0, (i % 491) * 0.291 - 60.0,
                          (i % 733) * 0.173 - 40.0, (i % 37) * 1.5, names[i % 5][0]);
    std::fwrite(line, 1, static_cast<size_t>(n), f);
    written += static_cast<size_t>(n);
  }
  std::fclose(f);
}

// Writes a copy of from under the name to (compressed by its ending).
void copy_file(const std::string& from, const std::string& to) {
  int ierr = 0;
  kor_file* in = kor_file_open(from.c_str(), "rb");
  kor_file* out = kor_file_open(to.c_str(), "wb");
  if (!in || !out) std::exit(1);
  std::vector<char> buf(1 << 16);
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), in->fp)) > 0) kor_file_write_buffer(out, buf.data(), n, &ierr);
  kor_file_close(in, &ierr);
  kor_file_close(out, &ierr);
  // Looked at after both closes, so that an error they report stops the program too.
  if (ierr) std::exit(1);
}

// Opening and closing lie inside the timed call, as they do for the peer programs.
long read_fixed(const std::string& path) {
  int ierr = 0;
  kor_file* fh = nullptr;
  file_routines::openf_c(fh, path.c_str(), "r", ierr);
  if (ierr) std::exit(1);
  char buf[132];
  kor::ftext line(buf);
  long n = 0;
  bool eof = false;
  for (;;) {
    cio_routines::readlinef(fh, line, true, eof, ierr);
    // Tested before counting, so the call that reports the end of the file adds no line.
    if (eof || ierr) break;
    ++n;
  }
  file_routines::closef(fh, ierr);
  return n;
}

// The same loop as read_fixed, but into one growable string that is reused for every line.
long read_dstr(const std::string& path) {
  int ierr = 0;
  kor_file* fh = nullptr;
  file_routines::openf_c(fh, path.c_str(), "r", ierr);
  if (ierr) std::exit(1);
  GString* d = g_string_sized_new(256);
  long n = 0;
  bool eof = false;
  for (;;) {
    cio_routines::dstr_readline(fh, d, eof, ierr);
    if (eof || ierr) break;
    ++n;
  }
  g_string_free(d, TRUE);
  file_routines::closef(fh, ierr);
  return n;
}

}  // namespace

int main() {
  kor_set_log_handler();
  kor_log_set(1, 0);  // no notes
  const char* env = std::getenv("BENCH_FILE");
  std::string plain = env ? env : "/tmp/kor_bench_lines.pdb";
  std::string gz = plain + ".gz";
  if (!g_file_test(plain.c_str(), G_FILE_TEST_EXISTS)) {
    std::printf("making %s (200 MB)\n", plain.c_str());
    make_file(plain, 200u << 20);
  }
  // Only the presence of the file is tested: after a change to the plain file its .gz must be
  // removed by hand, or the two sets of figures come from different text.
  if (!g_file_test(gz.c_str(), G_FILE_TEST_EXISTS)) {
    std::printf("making %s through the file layer\n", gz.c_str());
    copy_file(plain, gz);
  }
  long lines = 0;
  double t_cat = best_pipeline({"cat", plain.c_str()}, {"wc", "-l"});
  double t_fixed = best_of(3, [&] { return read_fixed(plain); }, lines);
  std::printf("plain: %ld lines\n", lines);
  double t_dstr = best_of(3, [&] { return read_dstr(plain); }, lines);
  double t_zcat = best_pipeline({"zcat", gz.c_str()}, {"wc", "-l"});
  // Overwrites lines, so the count printed next belongs to the compressed file and can be compared
  // with the plain one.
  double t_gz_fixed = best_of(3, [&] { return read_fixed(gz); }, lines);
  std::printf("gzip:  %ld lines\n", lines);
  double t_gz_dstr = best_of(3, [&] { return read_dstr(gz); }, lines);
  std::printf("%-34s %8s %8s\n", "", "seconds", "ratio");
  std::printf("%-34s %8.3f\n", "cat FILE | wc -l", t_cat);
  std::printf("%-34s %8.3f %8.2f\n", "readlinef, 132-character text", t_fixed, t_fixed / t_cat);
  std::printf("%-34s %8.3f %8.2f\n", "dstr_readline", t_dstr, t_dstr / t_cat);
  std::printf("%-34s %8.3f\n", "zcat FILE.gz | wc -l", t_zcat);
  // The gzip rows are divided by the zcat time, so that decompression is on both sides of the
  // ratio; above 1 means slower than the peer.
  std::printf("%-34s %8.3f %8.2f\n", "readlinef, 132-character text, gz", t_gz_fixed, t_gz_fixed / t_zcat);
  std::printf("%-34s %8.3f %8.2f\n", "dstr_readline, gz", t_gz_dstr, t_gz_dstr / t_zcat);
  return 0;
}
