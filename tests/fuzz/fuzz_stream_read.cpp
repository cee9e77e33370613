// The stream layer of the exported functions: kor_file_open_stream over the
// input's bytes, and the readers on it that a front end calls
// (kor_file_read_buffer, kor_unserialize_int, kor_unserialize_float,
// kor_unserialize_double, kor_libraries_unserialize), in an order and with
// counts the input chooses. The first byte holds the number of reads (low
// four bits) and whether the stream fails once its bytes are used up (high
// bit); two bytes per read follow (which reader, how many values), then the
// stream's bytes. A reader returns 1 exactly when it clears the flag, never
// takes more bytes than the stream has, and the stream closes once.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "korvanel.h"

namespace {

struct source {
  const uint8_t* data;
  size_t size, at;
  bool fail_at_end;
  int closed;
};

size_t read_bytes(void* d, char* buffer, size_t length, int* ierr) {
  auto* s = static_cast<source*>(d);
  const size_t k = std::min(length, s->size - s->at);
  if (k) std::memcpy(buffer, s->data + s->at, k);
  s->at += k;
  *ierr = 0;
  if (k < length && s->fail_at_end) {
    kor_logerror("fuzz_stream", 1, "the stream failed");
    *ierr = 1;
  }
  return k;
}

void close_stream(void* d) { ++static_cast<source*>(d)->closed; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kor_fuzz::setup();
  void* libs = kor_fuzz::exported_residue_libraries();
  static const bool order_known = [] {
    kor_serialize_setup();
    return true;
  }();
  (void)order_known;
  if (size < 1) return 0;
  const int nreads = data[0] & 15;
  const size_t head = 1 + 2 * size_t(nreads);
  if (size < head) return 0;
  source src{data + head, size - head, 0, (data[0] & 128) != 0, 0};
  kor_file* fh = kor_file_open_stream(read_bytes, nullptr, close_stream, &src);
  if (!fh) std::abort();
  for (int r = 0; r < nreads; ++r) {
    const int which = data[1 + 2 * r] % 5;
    const size_t n = data[2 + 2 * r];
    const size_t before = src.at;
    int ierr = -1, ok = 0;
    size_t width = 1;
    if (which == 0) {
      std::vector<char> b(n + 1);
      ok = kor_file_read_buffer(fh, b.data(), n, &ierr);
    } else if (which == 1) {
      std::vector<int32_t> v(n + 1);
      ok = kor_unserialize_int(fh, v.data(), n, &ierr);
      width = 4;
    } else if (which == 2) {
      std::vector<float> v(n + 1);
      ok = kor_unserialize_float(fh, v.data(), n, &ierr);
      width = 4;
    } else if (which == 3) {
      std::vector<double> v(n + 1);
      ok = kor_unserialize_double(fh, v.data(), n, &ierr);
      width = 8;
    } else {
      ok = kor_libraries_unserialize(fh, libs, &ierr);
    }
    if ((ok == 1) != (ierr == 0) || (ok != 0 && ok != 1)) std::abort();
    if (which < 4 && src.at - before > n * width) std::abort();
    if (src.at > src.size) std::abort();
  }
  int ierr = 1;  // a failed run writes nothing back
  kor_file_close(fh, &ierr);
  if (src.closed != 1) std::abort();
  return 0;
}
