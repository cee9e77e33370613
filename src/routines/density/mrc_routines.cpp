// MRC map files.
#include "routines/density/mrc_routines.h"

#include <glib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "exported/kor_file.h"
#include "exported/no_memory.h"
#include "korvanel.h"
#include "routines/text/file_routines.h"
#include "common/io_routines.h"

// Reads the lowest-addressed byte of the number 1: a little-endian host keeps the 1 there and
// gives 0, a big-endian host has a 0 there and gives 1.
extern "C" int kor_is_bigendian(void) {
  const uint32_t one = 1;
  unsigned char b;
  std::memcpy(&b, &one, 1);
  return b == 0 ? 1 : 0;
}

// The stamp tells a reader the byte order of the file's numbers: 11 11 00 00 in hex on a
// big-endian host, 44 44 00 00 on a little-endian one. The buffer needs room for four bytes; a
// null pointer is ignored.
extern "C" void get_machine_stamp(unsigned char* stamp) {
  if (!stamp) return;
  const bool big = kor_is_bigendian() != 0;
  stamp[0] = stamp[1] = big ? 0x11 : 0x44;
  stamp[2] = stamp[3] = 0x00;
}

namespace mrc_routines {

namespace {

constexpr int kHeaderBytes = 1024;
// The words from 56 on hold text labels, which have no byte order, so the swap stops before them.
constexpr int kSwappedWords = 56;  // words 0..55; the machine stamp (53) keeps its bytes
constexpr int kStampWord = 53;

// Reverses each of n four-byte words in place, 1 2 3 4 to 4 3 2 1, for integers and floats alike.
void swap_words(void* p, int64_t n) {
  unsigned char* b = static_cast<unsigned char*>(p);
  for (int64_t i = 0; i < n; ++i, b += 4) {
    std::swap(b[0], b[3]);
    std::swap(b[1], b[2]);
  }
}

// The copy by memcpy is needed because the byte buffer promises no alignment for an int32_t.
int32_t word_i(const unsigned char* h, int w) {
  int32_t v;
  std::memcpy(&v, h + 4 * w, 4);
  return v;
}
void put_i(unsigned char* h, int w, int32_t v) { std::memcpy(h + 4 * w, &v, 4); }
void put_f(unsigned char* h, int w, float v) { std::memcpy(h + 4 * w, &v, 4); }

// The reason of a failed read: the end of the file or the system's text.
const char* read_reason(FILE* fp) { return std::feof(fp) ? "end of file" : g_strerror(errno ? errno : EIO); }

// start counts along the file's columns, rows and sections, while cell and origin belong to x, y
// and z; placement_of joins the two through mapc, mapr and maps.
struct header {
  int32_t nx, ny, nz, mode, mapc, mapr, maps, nsymbt, nversion;
  int32_t start[3], sampling[3];  // along columns, rows, sections
  float cell[3], origin[3];       // along x, y, z
  bool swapped;  // the file's byte order is not the host's
};

int read_mrc_header(FILE* fp, const char* name, int n, header& hd) {
  unsigned char h[kHeaderBytes];
  errno = 0;
  if (std::fread(h, 1, kHeaderBytes, fp) != size_t(kHeaderBytes)) {
    kor_logerror("read_mrc_header", 1, "Error reading MRC header from file %s: %s", name, read_reason(fp));
    return 1;
  }
  // The first word is NX. For 64 a big-endian file starts 00 00 00 40 and a little-endian one 40
  // 00 00 00, so two leading zero bytes mean big-endian. This holds for sizes from 1 to 65535.
  const bool file_big = h[0] == 0 && h[1] == 0;
  hd.swapped = file_big != (kor_is_bigendian() != 0);
  if (hd.swapped) {
    unsigned char stamp[4];
    std::memcpy(stamp, h + 4 * kStampWord, 4);
    swap_words(h, kSwappedWords);
    std::memcpy(h + 4 * kStampWord, stamp, 4);
  }
  hd.nx = word_i(h, 0);
  hd.ny = word_i(h, 1);
  hd.nz = word_i(h, 2);
  hd.mode = word_i(h, 3);
  hd.mapc = word_i(h, 16);
  hd.mapr = word_i(h, 17);
  hd.maps = word_i(h, 18);
  hd.nsymbt = word_i(h, 23);
  hd.nversion = word_i(h, 27);
  for (int a = 0; a < 3; ++a) {
    hd.start[a] = word_i(h, 4 + a);
    hd.sampling[a] = word_i(h, 7 + a);
    std::memcpy(&hd.cell[a], h + 4 * (10 + a), 4);
    std::memcpy(&hd.origin[a], h + 4 * (49 + a), 4);
  }
  if (hd.nx != n || hd.ny != n || hd.nz != n) {
    kor_logerror("read_mrc_header", 10,
                 "Density map must be cubic, and of dimension em_map_size (%d): actual dimensions (%d, %d, %d)", n,
                 hd.nx, hd.ny, hd.nz);
    return 1;
  }
  // read_mrc_data and placement_of use these numbers minus 1 as array indices, so a value outside
  // 1..3 would read out of bounds, and a repeated axis would send several file values to one grid
  // point.
  const bool permutation = hd.mapc >= 1 && hd.mapc <= 3 && hd.mapr >= 1 && hd.mapr <= 3 && hd.maps >= 1 &&
                           hd.maps <= 3 && hd.mapc != hd.mapr && hd.mapc != hd.maps && hd.mapr != hd.maps;
  if (!permutation) {
    kor_logerror("read_mrc_header", 10,
                 "MRC file %s: column, row, section axes (%d,%d,%d) are not a permutation of (1,2,3)", name,
                 hd.mapc, hd.mapr, hd.maps);
    return 1;
  }
  if (hd.mapc != 1 || hd.mapr != 2 || hd.maps != 3)
    kor_lognote("MRC file %s: columns, rows and sections run along axes (%d,%d,%d)", name, hd.mapc, hd.mapr,
                hd.maps);
  return 0;
}

// Checks the mode, finds the data and checks that the file holds every
// value the header claims before anything is allocated for them.
int find_mrc_data(FILE* fp, const char* name, int n, const header& hd) {
  const char* routine = hd.mode == 0 ? "read_mrc8_data" : "read_mrc32_data";
  if (hd.mode != 0 && hd.mode != 2) {
    kor_logerror("read_mrc_data", 10,
                 "Can only read MRC files in 8 bit (mode 0) or 32 bit (mode 2); this file is mode %d", hd.mode);
    return 1;
  }
  errno = 0;
  // The values start after the fixed header and nsymbt further bytes; a negative count would seek
  // back into the header, so it is refused as EINVAL.
  if (hd.nsymbt < 0 || fseeko(fp, off_t(kHeaderBytes) + hd.nsymbt, SEEK_SET) != 0) {
    kor_logerror(routine, 10, "Cannot find MRC data: %s", g_strerror(hd.nsymbt < 0 ? EINVAL : errno));
    return 1;
  }
  // The bytes after the data's start, where the stream is a plain file
  // (a stream of unknown length is read and fails at its end instead).
  struct stat st;
  const int fd = fileno(fp);
  const off_t at = ftello(fp);
  if (fd < 0 || at < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  const size_t item = hd.mode == 0 ? 1 : 4;
  const auto room = static_cast<unsigned __int128>(st.st_size > at ? st.st_size - at : 0);
  // 128-bit arithmetic keeps the product from wrapping for a huge n. With n 100 in mode 2 the need
  // is 4000000 bytes, so without an extended header the file must hold at least 4001024; extra
  // bytes at the end are accepted.
  const auto need = static_cast<unsigned __int128>(unsigned(n)) * unsigned(n) * unsigned(n) * item;
  if (need > room) {
    const std::string side = std::to_string(n);
    const std::string claim = side + " x " + side + " x " + side + " = " +
                              no_memory::product_text({size_t(n), size_t(n), size_t(n)}) + " values of " +
                              std::to_string(item) + (item == 1 ? " byte" : " bytes") + " after " +
                              std::to_string(kHeaderBytes + int64_t(hd.nsymbt)) + " header bytes";
    io_routines::wrtmsg(164, routine, {.S = {"grid (NX, NY, NZ)", name, claim, std::to_string(st.st_size)}});
    return 1;
  }
  return 0;
}

int read_mrc_data(FILE* fp, const char* name, int n, const header& hd, float* grid) {
  const char* routine = hd.mode == 0 ? "read_mrc8_data" : "read_mrc32_data";
  const int64_t count = int64_t(n) * n * n;
  const size_t item = hd.mode == 0 ? 1 : 4;
  // All values go to a separate buffer first, so a short read cannot leave the caller's grid half
  // filled.
  void* buf = g_try_malloc(size_t(count) * item);
  if (!buf) {
    kor_logerror(routine, 2, "Cannot take %lld bytes for the MRC data of file %s", (long long)(count * item), name);
    return 1;
  }
  errno = 0;
  if (std::fread(buf, item, size_t(count), fp) != size_t(count)) {
    kor_logerror("read_mrc_grid", 1, "Error reading MRC data from file %s: %s", name, read_reason(fp));
    g_free(buf);
    return 1;
  }
  // Single bytes have no order, so only mode 2 is swapped, and this must come before the finite
  // check, which would otherwise judge scrambled numbers.
  if (hd.mode == 2 && hd.swapped) swap_words(buf, count);
  // A value that is no finite number (a damaged file) would make every sum
  // over the map NaN; the grid is left as it was.
  if (hd.mode == 2) {
    const float* v = static_cast<const float*>(buf);
    for (int64_t m = 0; m < count; ++m)
      if (!std::isfinite(v[m])) {
        kor_logerror(routine, 10, "MRC file %s: value %lld of the data (column %d, row %d, section %d) is %s", name,
                     (long long)(m + 1), int(m % n) + 1, int(m / n % n) + 1, int(m / (int64_t(n) * n)) + 1,
                     std::isnan(v[m]) ? "not a number" : "infinite");
        g_free(buf);
        return 1;
      }
  }
  // File value (c, r, s) goes to the grid's axes named by MAPC, MAPR, MAPS.
  const int64_t axis_stride[3] = {int64_t(n) * n, n, 1};  // x, y, z in the grid
  // With n 10 and axes 1,2,3 the strides are 100, 10 and 1: the 0-based column 2, row 3, section
  // 4, at buffer index 432, lands at grid index 234. With mapc 3 the columns run along z and fill
  // adjacent grid points.
  const int64_t sc = axis_stride[hd.mapc - 1], sr = axis_stride[hd.mapr - 1], ss = axis_stride[hd.maps - 1];
  // Mode 0 bytes count as signed for the format versions 20140 to 20149 and as unsigned otherwise:
  // the byte FF becomes -1 or 255.
  const bool signed_bytes = hd.nversion >= 20140 && hd.nversion <= 20149;
  int64_t f = 0;
  for (int s = 0; s < n; ++s)
    for (int r = 0; r < n; ++r) {
      float* row = grid + s * ss + r * sr;
      if (hd.mode == 2) {
        const float* v = static_cast<const float*>(buf) + f;
        for (int c = 0; c < n; ++c) row[c * sc] = v[c];
      } else if (signed_bytes) {
        const signed char* v = static_cast<const signed char*>(buf) + f;
        for (int c = 0; c < n; ++c) row[c * sc] = float(v[c]);
      } else {
        const unsigned char* v = static_cast<const unsigned char*>(buf) + f;
        for (int c = 0; c < n; ++c) row[c * sc] = float(v[c]);
      }
      f += n;
    }
  g_free(buf);
  kor_lognote("MRC file %s read in %s mode: grid %dx%dx%d", name, hd.mode == 0 ? "8-bit" : "32-bit", hd.nx, hd.ny,
              hd.nz);
  return 0;
}

// The header's placement of the first grid point (see mrc_placement).
mrc_placement placement_of(const header& hd, float voxel_size) {
  mrc_placement p;
  // An origin with any nonzero component wins, and the start indices are then ignored.
  const bool by_origin = hd.origin[0] != 0.0f || hd.origin[1] != 0.0f || hd.origin[2] != 0.0f;
  const int along[3] = {hd.mapc, hd.mapr, hd.maps};  // the axis (1 x, 2 y, 3 z) of each file direction
  p.given = by_origin;
  for (int d = 0; d < 3 && !by_origin; ++d) {
    const int a = along[d] - 1;
    // The grid spacing on axis a: a cell of 100 sampled 50 times gives 2, so a start of -25 puts
    // the first point at -50. Without a positive cell and sampling the caller's voxel size is
    // used.
    const float step = hd.cell[a] > 0.0f && hd.sampling[a] > 0 ? hd.cell[a] / float(hd.sampling[a]) : voxel_size;
    p.first[a] = float(hd.start[d]) * step;
    p.given = p.given || hd.start[d] != 0;
  }
  if (by_origin)
    for (int a = 0; a < 3; ++a) p.first[a] = hd.origin[a];
  return p;
}

// The header and the size checked, then (with a grid) the values read and
// the header's placement given.
void mrc_file(const char* filename, int n, float* grid, int& ierr, mrc_placement* placement, float voxel_size) {
  ierr = 0;
  kor_file* fh = kor_file_open(filename, "rb");
  if (!fh) {
    ierr = 1;
    return;
  }
  header hd{};
  // The order matters: each step relies on what the one before has checked, and the first failure
  // skips the rest. Without a grid the values are not read. Every path from here on reaches the
  // close.
  if (read_mrc_header(fh->fp, filename, n, hd) != 0 || find_mrc_data(fh->fp, filename, n, hd) != 0 ||
      (grid && read_mrc_data(fh->fp, filename, n, hd, grid) != 0))
    ierr = 1;
  if (ierr == 0 && placement) *placement = placement_of(hd, voxel_size);
  kor_file_close(fh, &ierr);
}

}  // namespace

// The null grid limits the check to header, mode and file size; the test for finite values belongs
// to read_mrc_c.
void check_mrc_c(const char* filename, int n, int& ierr) { mrc_file(filename, n, nullptr, ierr, nullptr, 0.0f); }

void read_mrc_c(float* grid, const char* filename, int n, int& ierr, mrc_placement* placement, float voxel_size) {
  mrc_file(filename, n, grid, ierr, placement, voxel_size);
}

void write_mrc_c(const float* grid, const char* filename, int n, float voxel_size, const float origin[3],
                 int& ierr) {
  ierr = 0;
  const int64_t count = int64_t(n) * n * n;
  float* buf = count > 0 ? static_cast<float*>(g_try_malloc(size_t(count) * 4)) : nullptr;
  if (!buf) {
    kor_logerror("write_mrc_data", 2, "Cannot write MRC file %s: no memory for %lld values", filename,
                 (long long)count);
    ierr = 1;
    return;
  }
  // File order: column (x) fastest, then row (y), then section (z).
  double sum = 0, sum2 = 0;
  float dmin = count > 0 ? grid[0] : 0.0f, dmax = dmin;
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        // In the grid z varies fastest, in the file x does, so the copy transposes: with n 10 the
        // point x 2, y 3, z 4 moves from grid index 234 to buffer index 432.
        float v = grid[k + int64_t(j) * n + int64_t(i) * n * n];
        buf[i + int64_t(j) * n + int64_t(k) * n * n] = v;
        dmin = std::fmin(dmin, v);
        dmax = std::fmax(dmax, v);
        sum += v;
      }
  const double mean = sum / double(count);
  for (int64_t m = 0; m < count; ++m) sum2 += (buf[m] - mean) * (buf[m] - mean);

  unsigned char h[kHeaderBytes];
  std::memset(h, 0, sizeof h);
  for (int w : {0, 1, 2, 7, 8, 9}) put_i(h, w, n);
  put_i(h, 3, 2);
  // With n 64 and voxels of 1.5 the cell is 96. A voxel size of 0 or less writes 0, which
  // placement_of takes as no usable cell.
  const float cell = voxel_size > 0 ? float(n) * voxel_size : 0.0f;
  for (int w : {10, 11, 12}) put_f(h, w, cell);
  for (int w : {13, 14, 15}) put_f(h, w, 90.0f);
  put_i(h, 16, 1);
  put_i(h, 17, 2);
  put_i(h, 18, 3);
  put_f(h, 19, dmin);
  put_f(h, 20, dmax);
  put_f(h, 21, float(mean));
  put_i(h, 22, 1);  // a single volume
  put_i(h, 27, 20140);
  for (int c = 0; c < 3; ++c) put_f(h, 49 + c, origin[c]);
  std::memcpy(h + 208, "MAP ", 4);
  get_machine_stamp(h + 212);
  put_f(h, 54, float(std::sqrt(sum2 / double(count))));
  put_i(h, 55, 1);
  const char* label = "Generated by Kor-EM";
  std::memcpy(h + 224, label, std::strlen(label));

  file_routines::output_file fh;
  file_routines::openf_replace(fh, filename, ierr);
  if (ierr != 0) {
    g_free(buf);
    return;
  }
  int werr = 0;
  if (!kor_file_write_buffer(fh, reinterpret_cast<const char*>(h), kHeaderBytes, &werr)) {
    kor_logerror("write_mrc_header", 1, "Error writing MRC header to file %s: %s", filename,
                 g_strerror(errno ? errno : EIO));
    ierr = 1;
  } else if (!kor_file_write_buffer(fh, reinterpret_cast<const char*>(buf), size_t(count) * 4, &werr)) {
    kor_logerror("write_mrc_data", 1, "Error writing MRC data to file %s: %s", filename,
                 g_strerror(errno ? errno : EIO));
    ierr = 1;
  }
  g_free(buf);
  // Reached after a failed write too, with ierr already 1, so the output is still closed; the note
  // below appears only when ierr is 0.
  file_routines::closef_replace(fh, filename, ierr);
  if (ierr == 0) kor_lognote("MRC file %s written: grid %dx%dx%d", filename, n, n, n);
}

}  // namespace mrc_routines
