// Serialisation of typed arrays and of the random-number state.
#include "exported/kor_serialize.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

int g_order[3] = {2, 2, 2};

template <class T, size_t N>
int host_order(T value, const unsigned char (&big)[N], const unsigned char (&little)[N], int current) {
  static_assert(sizeof(T) == N);
  unsigned char bytes[N];
  std::memcpy(bytes, &value, N);
  if (std::memcmp(bytes, big, N) == 0) return 0;
  if (std::memcmp(bytes, little, N) == 0) return 1;
  return current;
}

template <size_t W>
void reverse_each(unsigned char* p, size_t n) {
  for (size_t i = 0; i < n; ++i, p += W)
    for (size_t a = 0, b = W - 1; a < b; ++a, --b) {
      unsigned char t = p[a];
      p[a] = p[b];
      p[b] = t;
    }
}

template <size_t W>
int write_values(kor_file* fh, const void* values, size_t n, int* ierr, int order) {
  if (n > SIZE_MAX / W) {
    kor_logerror("kor_serialize", 10, "Too many values to write: %zu", n);
    *ierr = 1;
    return 0;
  }
  if (n == 0) {
    *ierr = 0;
    return 1;
  }
  if (!values) {
    kor_logerror("kor_serialize", 1, "No values were given for %zu numbers", n);
    *ierr = 1;
    return 0;
  }
  size_t bytes = n * W;
  if (order == 1) return kor_file_write_buffer(fh, static_cast<const char*>(values), bytes, ierr);
  // Reversed through a fixed buffer, so that no size of the caller's needs
  // memory of its own.
  unsigned char copy[4096 / W * W];
  const auto* from = static_cast<const unsigned char*>(values);
  int ok = 1;
  for (size_t done = 0; done < bytes && ok; done += sizeof copy) {
    const size_t k = std::min(sizeof copy, bytes - done);
    std::memcpy(copy, from + done, k);
    reverse_each<W>(copy, k / W);
    ok = kor_file_write_buffer(fh, reinterpret_cast<const char*>(copy), k, ierr);
  }
  return ok;
}

template <size_t W>
int read_values(kor_file* fh, void* values, size_t n, int* ierr, int order) {
  if (n > SIZE_MAX / W) {
    kor_logerror("kor_unserialize", 10, "Too many values to read: %zu", n);
    *ierr = 1;
    return 0;
  }
  if (n == 0) {
    *ierr = 0;
    return 1;
  }
  if (!kor_file_read_buffer(fh, static_cast<char*>(values), n * W, ierr)) return 0;
  if (order == 0) reverse_each<W>(static_cast<unsigned char*>(values), n);
  return 1;
}

}  // namespace

int kor_serialize_order(kor_serialize_kind kind) { return g_order[kind]; }

extern "C" {

void kor_serialize_setup(void) {
  static const unsigned char d_big[8] = {0x43, 0x3F, 0xFF, 0x01, 0x02, 0x03, 0x04, 0x05};
  static const unsigned char d_little[8] = {0x05, 0x04, 0x03, 0x02, 0x01, 0xFF, 0x3F, 0x43};
  static const unsigned char f_big[4] = {0x4B, 0x7F, 0x01, 0x02};
  static const unsigned char f_little[4] = {0x02, 0x01, 0x7F, 0x4B};
  static const unsigned char i_big[4] = {0x13, 0x08, 0x22, 0x0C};
  static const unsigned char i_little[4] = {0x0C, 0x22, 0x08, 0x13};
  g_order[KOR_SER_DOUBLE] = host_order(9006104071832581.0, d_big, d_little, g_order[KOR_SER_DOUBLE]);
  g_order[KOR_SER_FLOAT] = host_order(16711938.0f, f_big, f_little, g_order[KOR_SER_FLOAT]);
  g_order[KOR_SER_INT] = host_order(int32_t{319300108}, i_big, i_little, g_order[KOR_SER_INT]);
}

void kor_serialize_setup_(void) { kor_serialize_setup(); }

int kor_serialize_int(kor_file* fh, const int32_t* values, size_t n, int* ierr) {
  return write_values<4>(fh, values, n, ierr, g_order[KOR_SER_INT]);
}
int kor_serialize_float(kor_file* fh, const float* values, size_t n, int* ierr) {
  return write_values<4>(fh, values, n, ierr, g_order[KOR_SER_FLOAT]);
}
int kor_serialize_double(kor_file* fh, const double* values, size_t n, int* ierr) {
  return write_values<8>(fh, values, n, ierr, g_order[KOR_SER_DOUBLE]);
}
int kor_unserialize_int(kor_file* fh, int32_t* values, size_t n, int* ierr) {
  return read_values<4>(fh, values, n, ierr, g_order[KOR_SER_INT]);
}
int kor_unserialize_float(kor_file* fh, float* values, size_t n, int* ierr) {
  return read_values<4>(fh, values, n, ierr, g_order[KOR_SER_FLOAT]);
}
int kor_unserialize_double(kor_file* fh, double* values, size_t n, int* ierr) {
  return read_values<8>(fh, values, n, ierr, g_order[KOR_SER_DOUBLE]);
}

}  // extern "C"

namespace {

// The eight runs of the state, in the serialised order.
struct run {
  int32_t* values;
  size_t n;
};

void state_runs(rand_state& s, run (&r)[8]) {
  r[0] = {&s.seed, 1};
  r[1] = {&s.next_index, 1};
  r[2] = {&s.lag_index, 1};
  r[3] = {&s.table_ready, 1};
  r[4] = {s.table, 55};
  r[5] = {&s.shuffle_last, 1};
  r[6] = {&s.shuffle_ready, 1};
  r[7] = {s.shuffle_table, 97};
}

}  // namespace

int serialize_rand_state(kor_file* fh, const rand_state& state, int* ierr) {
  run r[8];
  state_runs(const_cast<rand_state&>(state), r);
  for (const run& x : r)
    if (!kor_serialize_int(fh, x.values, x.n, ierr)) return 0;
  return 1;
}

int unserialize_rand_state(kor_file* fh, rand_state& state, int* ierr) {
  // Read into a copy: the state is replaced only by a whole, valid one, so a
  // short or damaged file leaves the generators where they stood.
  rand_state read = state;
  run r[8];
  state_runs(read, r);
  for (const run& x : r)
    if (!kor_unserialize_int(fh, x.values, x.n, ierr)) return 0;
  if (!ranlib_routines::rand_state_valid(read)) {
    kor_logerror("kor_libraries_unserialize", 8,
                 "The random-number state read is damaged (an index, flag or table entry out of range)");
    *ierr = 1;
    return 0;
  }
  state = read;
  return 1;
}
