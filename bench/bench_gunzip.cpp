// The decoders of gzip files side by side on one file: zlib's streaming
// inflate (the file layer's one road), libdeflate's whole-file decoder in
// memory (when it is installed), libarchive's gzip filter, the file layer's
// whole road (kor_uncompress_to_buffer, into memory) and
// "zcat FILE" as the peer. The file is real structure text: the PDB files of tests/data
// uncompressed and repeated to about 150 MB (made in /tmp on first use, or
// BENCH_FILE). Each figure is the best of three, output thrown away.
#include <archive.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#ifdef KOR_BENCH_LIBDEFLATE
#include <libdeflate.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "exported/kor_compress.h"
#include "exported/kor_file.h"
#include "exported/kor_log.h"

namespace {

using clock_type = std::chrono::steady_clock;

// Returns the shortest of the timed runs in seconds; bytes keeps what the last run returned.
double best_of(int runs, const std::function<size_t()>& f, size_t& bytes) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    auto t0 = clock_type::now();
    bytes = f();
    best = std::min(best, std::chrono::duration<double>(clock_type::now() - t0).count());
  }
  return best;
}

// The whole file in memory; a file that cannot be opened gives an empty vector, just as an empty
// file does.
std::vector<unsigned char> slurp(const std::string& path) {
  std::vector<unsigned char> d;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return d;
  unsigned char b[1 << 16];
  size_t k;
  while ((k = std::fread(b, 1, sizeof b, f)) > 0) d.insert(d.end(), b, b + k);
  std::fclose(f);
  return d;
}

// The test data's PDB text (gzip files uncompressed by zlib) repeated.
void make_file(const std::string& path, size_t target) {
  // The text is gathered once in memory and then written repeatedly. Directory order is
  // unspecified, so the order of the structures may differ between machines.
  std::string text;
  for (const auto& e : std::filesystem::directory_iterator(KOR_TEST_DATA)) {
    const std::string p = e.path().string();
    if (p.ends_with(".pdb")) {
      auto d = slurp(p);
      text.append(d.begin(), d.end());
    } else if (p.ends_with(".pdb.gz")) {
      gzFile g = gzopen(p.c_str(), "rb");
      char b[1 << 16];
      int k;
      while ((k = gzread(g, b, sizeof b)) > 0) text.append(b, static_cast<size_t>(k));
      gzclose(g);
    }
  }
  // All copies go through one handle and so form a single gzip member, compressed at level 6.
  // by_zlib relies on this, as it stops at the end of the first member.
  gzFile out = gzopen(path.c_str(), "wb6");
  // Whole copies only, so the size is rounded up: 40 MB of text and a target of 150 MB give four
  // copies, 160 MB.
  for (size_t n = 0; n < target; n += text.size()) gzwrite(out, text.data(), static_cast<unsigned>(text.size()));
  gzclose(out);
}

#ifdef KOR_BENCH_LIBDEFLATE
size_t by_libdeflate(const std::string& path) {
  auto in = slurp(path);
  const size_t n = in.size();
  // A gzip file ends with its uncompressed length modulo 2^32, lowest byte first: 00 00 60 09
  // reads as 0x09600000, which is 157286400 bytes or 150 MB. The output buffer is sized from it
  // before decoding.
  const size_t size = static_cast<size_t>(in[n - 4]) | static_cast<size_t>(in[n - 3]) << 8 |
                      static_cast<size_t>(in[n - 2]) << 16 | static_cast<size_t>(in[n - 1]) << 24;
  std::vector<unsigned char> out(size + 1);
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  size_t got = 0;
  // got receives the true length, which lets the buffer be one byte larger than needed. A failed
  // decode is reported as 0 bytes.
  if (libdeflate_gzip_decompress(d, in.data(), n, out.data(), out.size(), &got) != LIBDEFLATE_SUCCESS) got = 0;
  libdeflate_free_decompressor(d);
  return got;
}
#endif

size_t by_zlib(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  z_stream z{};
  // 15 is the largest window, 32 KB, and the added 16 makes zlib expect a gzip header and trailer.
  // The zeroed z selects zlib's default allocator and must be set before this call.
  inflateInit2(&z, 15 + 16);
  std::vector<unsigned char> in(1 << 16), out(1 << 16);
  size_t total = 0;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    z.avail_in = static_cast<uInt>(std::fread(in.data(), 1, in.size(), f));
    // The file ended before the stream did; the bytes decoded so far are returned.
    if (z.avail_in == 0) break;
    z.next_in = in.data();
    // A full output buffer may mean that more is waiting, so inflate runs again before in is
    // refilled; otherwise unread input would be overwritten. If the output had ended exactly at
    // the buffer's edge, the extra call returns Z_BUF_ERROR with nothing added and the outer loop
    // reads on.
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      rc = inflate(&z, Z_NO_FLUSH);
      total += out.size() - z.avail_out;
    } while (rc == Z_OK && z.avail_out == 0);
  }
  inflateEnd(&z);
  std::fclose(f);
  return total;
}

size_t by_libarchive(const std::string& path) {
  archive* a = archive_read_new();
  archive_read_support_filter_gzip(a);
  // The raw format presents the decompressed stream as a single entry, so one header must be read
  // before the data.
  archive_read_support_format_raw(a);
  size_t total = 0;
  archive_entry* e;
  if (archive_read_open_filename(a, path.c_str(), 1 << 16) == ARCHIVE_OK && archive_read_next_header(a, &e) == ARCHIVE_OK) {
    std::vector<char> out(1 << 16);
    la_ssize_t k;
    while ((k = archive_read_data(a, out.data(), out.size())) > 0) total += static_cast<size_t>(k);
  }
  archive_read_free(a);
  return total;
}

// The string is new in each call, so its allocation is part of the time, as the output buffer is
// in by_libdeflate.
size_t by_file_layer(const std::string& path) {
  std::string data;
  if (!kor_uncompress_to_buffer("bench", path.c_str(), KOR_COMPRESSION_GZ, data)) return 0;
  return data.size();
}

// Returns 1 for success and 0 for failure, not a length, which is why main prints no byte count in
// the zcat row.
size_t by_zcat(const std::string& path) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    execlp("zcat", "zcat", path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 1 : 0;
}

}  // namespace

int main() {
  kor_set_log_handler();
  kor_log_set(1, 0);
  const char* env = std::getenv("BENCH_FILE");
  const std::string gz = env ? env : "/tmp/kor_bench_gunzip.pdb.gz";
  if (!std::filesystem::exists(gz)) {
    std::printf("making %s (about 150 MB of PDB text)\n", gz.c_str());
    make_file(gz, 150u << 20);
  }
  size_t bytes = 0;
  const double t_zcat = best_of(3, [&] { return by_zcat(gz); }, bytes);
  std::printf("%-36s %8s %8s %12s\n", "decoder", "seconds", "/ zcat", "bytes out");
  std::printf("%-36s %8.3f %8.2f\n", "zcat FILE > /dev/null", t_zcat, 1.0);
  // Every decoder has the same signature, path in and bytes out, so another one needs only a row
  // here.
  const struct {
    const char* name;
    size_t (*run)(const std::string&);
  } ways[] = {
#ifdef KOR_BENCH_LIBDEFLATE
      {"libdeflate, whole file in memory", by_libdeflate},
#endif
      {"zlib inflate, streaming", by_zlib},
              {"libarchive gzip filter", by_libarchive},
              {"file layer (kor_uncompress_to_buffer)", by_file_layer}};
  for (const auto& w : ways) {
    // The byte counts of the rows should agree, as all decode the same file; a 0 marks a decoder
    // that failed.
    const double t = best_of(3, [&] { return w.run(gz); }, bytes);
    std::printf("%-36s %8.3f %8.2f %12zu\n", w.name, t, t / t_zcat, bytes);
  }
  return 0;
}
