// Compressed files read through the file layer. The first byte chooses the
// ending (".Z", ".gz", ".bz2", ".7z"); the rest is the file. gzip data read as
// good must be exactly what an independent decompression of every member
// (zlib, trailer checked) gives.
#include <zlib.h>

#include <string>

#include "exported/kor_file.h"
#include "fuzz_support.h"

namespace {

// Every gzip member from the start; bytes after the last member that do not
// start another one are ignored. False when a member is damaged or cut.
bool gunzip(const uint8_t* data, size_t size, std::string& out) {
  size_t at = 0;
  bool first = true;
  while (first || (size - at >= 2 && data[at] == 0x1f && data[at + 1] == 0x8b)) {
    first = false;
    z_stream z{};
    if (inflateInit2(&z, 15 + 16) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(data + at);
    z.avail_in = static_cast<uInt>(size - at);
    int rc = Z_OK;
    unsigned char buf[16384];
    while (rc == Z_OK) {
      z.next_out = buf;
      z.avail_out = sizeof buf;
      rc = inflate(&z, Z_NO_FLUSH);
      out.append(reinterpret_cast<char*>(buf), sizeof buf - z.avail_out);
      if (rc == Z_BUF_ERROR && z.avail_in == 0) break;
      if (rc == Z_BUF_ERROR) rc = Z_OK;
    }
    at = size - z.avail_in;
    inflateEnd(&z);
    if (rc != Z_STREAM_END) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1u << 20)) return 0;
  kor_fuzz::setup();
  static const char* const kEndings[4] = {".Z", ".gz", ".bz2", ".7z"};
  const int form = data[0] & 3;
  const std::string path = kor_fuzz::put_file(std::string("data") + kEndings[form], data + 1, size - 1);
  kor_file* fh = kor_file_open(path.c_str(), "r");
  if (fh) {
    char* text = nullptr;
    size_t length = 0;
    int ierr = 0;
    kor_file_read_contents(fh->fp, &text, &length, &ierr);
    std::string got(text ? text : "", text ? length : 0);
    g_free(text);
    int cerr = 0;
    kor_file_close(fh, &cerr);
    const bool gzip_data = size >= 3 && data[1] == 0x1f && data[2] == 0x8b;
    if (gzip_data && ierr == 0) {
      std::string want;
      if (!gunzip(data + 1, size - 1, want) || want != got) {
        std::fprintf(stderr, "a gzip file read as good differs from its members' data\n");
        std::abort();
      }
    }
  }
  kor_error_clear();
  kor_fuzz::clear_scratch();
  return 0;
}
