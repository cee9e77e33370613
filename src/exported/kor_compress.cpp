// In-process compression for the file layer.
#include "exported/kor_compress.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "exported/kor_replace.h"
#include "korvanel.h"

namespace {

constexpr size_t kBlock = 1 << 16;

// libarchive's reason, with the system's error text when it has one; a
// reader that gives none has met the end of the data too early or bytes it
// cannot decode.
std::string archive_text(archive* a) {
  const char* e = archive_error_string(a);
  std::string why = e ? e : "the file is truncated or damaged";
  int err = archive_errno(a);
  // libarchive's own codes for bad data and misuse are not system errors.
  if (e && err > 0 && err != EILSEQ && err != EINVAL) {
    const char* sys = g_strerror(err);
    if (!std::strstr(e, sys)) why = why + ": " + sys;
  }
  return why;
}

// Writes all n bytes to fd; false on failure (errno set).
bool write_all(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Where uncompressed data go: an open descriptor, or a buffer in memory.
struct byte_sink {
  int fd = -1;
  std::string* mem = nullptr;
  bool put(const char* p, size_t n) {
    if (!mem) return write_all(fd, p, n);
    mem->append(p, n);
    return true;
  }
};

// Copies every data block of the current entry to the sink.
bool copy_entry(archive* a, byte_sink& out, std::string& why) {
  for (;;) {
    const void* buf;
    size_t size;
    la_int64_t offset;
    int r = archive_read_data_block(a, &buf, &size, &offset);
    if (r == ARCHIVE_EOF) return true;
    if (r != ARCHIVE_OK) {
      why = archive_text(a);
      return false;
    }
    if (size && !out.put(static_cast<const char*>(buf), size)) {
      why = g_strerror(errno);
      return false;
    }
  }
}

// The input of the gzip reader: a window of the file that can be refilled
// while keeping the bytes not yet used.
struct byte_source {
  FILE* f;
  unsigned char buf[kBlock];
  size_t pos = 0, end = 0;
  bool eof = false, failed = false;

  size_t avail() const { return end - pos; }
  // Makes at least n bytes available unless the file ends first.
  void fill(size_t n) {
    if (avail() >= n || eof) return;
    std::memmove(buf, buf + pos, avail());
    end -= pos;
    pos = 0;
    while (end < n && !eof) {
      size_t k = std::fread(buf + end, 1, sizeof buf - end, f);
      if (k == 0) {
        failed = std::ferror(f) != 0;
        eof = true;
      }
      end += k;
    }
  }
};

// Every member of gzip data, each checked against its trailer (CRC-32 and
// length), as gzip -t checks them. Zero bytes after the last member are
// padding; other bytes that do not start a member are ignored with a warning.
bool gunzip_to(const char* src, byte_sink& sink, std::string& why) {
  FILE* in = std::fopen(src, "rb");
  if (!in) {
    why = g_strerror(errno);
    return false;
  }
  auto source = std::make_unique<byte_source>();
  source->f = in;
  z_stream z{};
  if (inflateInit2(&z, 15 + 16) != Z_OK) {
    std::fclose(in);
    why = "out of memory";
    return false;
  }
  std::string out(kBlock, '\0');
  bool ok = true, in_member = true;
  while (ok) {
    if (!in_member) {
      source->fill(2);
      if (source->avail() == 0) break;
      const unsigned char* p = source->buf + source->pos;
      if (source->avail() >= 2 && p[0] == 0x1f && p[1] == 0x8b) {
        in_member = true;
        inflateReset(&z);
        continue;
      }
      bool zeros = true;
      while (zeros && source->avail() > 0) {
        for (size_t i = source->pos; i < source->end && zeros; ++i) zeros = source->buf[i] == 0;
        source->pos = source->end;
        source->fill(1);
      }
      if (!zeros) kor_logwarning("kor_file_prep", "Data after the last gzip member of %s ignored", src);
      break;
    }
    source->fill(1);
    if (source->failed) {
      why = g_strerror(errno);
      ok = false;
      break;
    }
    if (source->avail() == 0) {
      why = "the file is truncated (the gzip data end before their trailer)";
      ok = false;
      break;
    }
    z.next_in = source->buf + source->pos;
    z.avail_in = static_cast<uInt>(source->avail());
    int rc;
    do {
      z.next_out = reinterpret_cast<Bytef*>(out.data());
      z.avail_out = static_cast<uInt>(out.size());
      rc = inflate(&z, Z_NO_FLUSH);
      const size_t got = out.size() - z.avail_out;
      if (got && !sink.put(out.data(), got)) {
        why = g_strerror(errno);
        ok = false;
        break;
      }
    } while (rc == Z_OK && z.avail_out == 0);
    source->pos = source->end - z.avail_in;
    if (!ok) break;
    if (rc == Z_STREAM_END) {
      in_member = false;
    } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
      why = std::string("the data are damaged (") + (z.msg ? z.msg : "undecodable gzip data") + ")";
      ok = false;
    }
  }
  inflateEnd(&z);
  std::fclose(in);
  return ok;
}

// True when the file starts with the gzip magic bytes.
bool is_gzip(const char* src) {
  FILE* f = std::fopen(src, "rb");
  if (!f) return false;
  unsigned char m[2];
  bool yes = std::fread(m, 1, 2, f) == 2 && m[0] == 0x1f && m[1] == 0x8b;
  std::fclose(f);
  return yes;
}

// The counts a 7z header claims (pack streams, folders, coders, substreams,
// files), each bounded by the bytes of the header that must describe them,
// and the size a compressed header claims, bounded by the file's size: the
// decoder sizes its tables from these claims before it reads what they
// describe, so a file of a hundred bytes could make it ask for gigabytes.
class sevenzip_header {
 public:
  sevenzip_header(const unsigned char* p, size_t n, unsigned long long file_size)
      : p_(p), end_(p + n), n_(n), file_size_(file_size) {}

  // False, with the reason, when a claim is beyond what the file can hold;
  // true also for a header this parse does not follow (the decoder then
  // judges it).
  bool fits(std::string& why) {
    if (p_ == end_) return true;
    const unsigned char id = *p_++;
    if (id == kHeader) walk_header();
    else if (id == kEncodedHeader) walk_streams(true);
    if (!too_large_.empty()) why = "the file is truncated or damaged (its header claims " + too_large_ + ")";
    return too_large_.empty();
  }

 private:
  static constexpr unsigned char kEnd = 0x00, kHeader = 0x01, kArchiveProperties = 0x02,
                                 kAdditionalStreamsInfo = 0x03, kMainStreamsInfo = 0x04, kFilesInfo = 0x05,
                                 kPackInfo = 0x06, kUnpackInfo = 0x07, kSubStreamsInfo = 0x08, kSize = 0x09,
                                 kCRC = 0x0a, kFolder = 0x0b, kCodersUnpackSize = 0x0c, kNumUnpackStream = 0x0d,
                                 kEncodedHeader = 0x17;

  const unsigned char* p_;
  const unsigned char* end_;
  size_t n_;
  unsigned long long file_size_;
  bool broken_ = false;        // the parse lost its way: the decoder judges
  std::string too_large_;      // the first claim beyond its bound

  bool stop() const { return broken_ || !too_large_.empty(); }

  // A number as 7z codes it: the leading one bits of the first byte give the
  // count of bytes that follow.
  unsigned long long number() {
    if (p_ >= end_) return broken_ = true, 0;
    const unsigned char first = *p_++;
    unsigned char mask = 0x80;
    unsigned long long v = 0;
    for (int i = 0; i < 8; ++i) {
      if (!(first & mask)) return v | (static_cast<unsigned long long>(first & (mask - 1)) << (8 * i));
      if (p_ >= end_) return broken_ = true, 0;
      v |= static_cast<unsigned long long>(*p_++) << (8 * i);
      mask >>= 1;
    }
    return v;
  }
  unsigned char byte() {
    if (p_ >= end_) return broken_ = true, 0;
    return *p_++;
  }
  void skip(unsigned long long k) {
    if (k > static_cast<unsigned long long>(end_ - p_)) broken_ = true;
    else p_ += k;
  }
  // A count of items that each take at least one byte of the header.
  unsigned long long count(const char* what) {
    const unsigned long long c = number();
    if (!broken_ && too_large_.empty() && c > n_)
      too_large_ = std::to_string(c) + " " + what + " in a header of " + std::to_string(n_) + " bytes";
    return stop() ? 0 : c;
  }
  void skip_digests(unsigned long long k) {
    const unsigned char all = byte();
    unsigned long long defined = k;
    if (!all) {
      defined = 0;
      for (unsigned long long i = 0; i < (k + 7) / 8 && !stop(); ++i)
        defined += static_cast<unsigned long long>(__builtin_popcount(byte()));
    }
    skip(4 * defined);
  }

  void walk_pack_info() {
    number();  // pack position
    const unsigned long long streams = count("pack streams");
    for (unsigned char id = byte(); !stop() && id != kEnd; id = byte()) {
      if (id == kSize) {
        for (unsigned long long i = 0; i < streams && !stop(); ++i) number();
      } else if (id == kCRC) {
        skip_digests(streams);
      } else {
        skip(number());
      }
    }
  }

  // The folders (their number into folders_out).
  void walk_unpack_info(bool encoded, unsigned long long& folders_out) {
    folders_out = 0;
    unsigned long long outputs = 0;
    if (byte() != kFolder) return void(broken_ = true);
    const unsigned long long folders = count("folders");
    if (byte() != 0) return void(broken_ = true);  // folders held elsewhere: not followed
    for (unsigned long long f = 0; f < folders && !stop(); ++f) {
      const unsigned long long coders = count("coders");
      unsigned long long in = 0, out = 0;
      for (unsigned long long c = 0; c < coders && !stop(); ++c) {
        const unsigned char flags = byte();
        skip(flags & 0x0f);
        unsigned long long cin = 1, cout = 1;
        if (flags & 0x10) {
          cin = count("coder inputs");
          cout = count("coder outputs");
        }
        if (flags & 0x20) skip(number());
        in += cin;
        out += cout;
      }
      if (out == 0 || stop()) return void(broken_ = broken_ || out == 0);
      for (unsigned long long b = 0; b + 1 < out && !stop(); ++b) number(), number();
      const unsigned long long packed = in - (out - 1);
      if (packed > 1)
        for (unsigned long long k = 0; k < packed && !stop(); ++k) number();
      outputs += out;
    }
    if (byte() != kCodersUnpackSize) return void(broken_ = true);
    for (unsigned long long k = 0; k < outputs && !stop(); ++k) {
      const unsigned long long size = number();
      // A compressed header decodes into memory whole: its size is bounded
      // by what a file of this size can hold.
      const unsigned long long limit = (16ull << 20) + 1024ull * file_size_;
      if (encoded && !stop() && size > limit)
        too_large_ = "a compressed header of " + std::to_string(size) + " bytes in a file of " +
                     std::to_string(file_size_) + " bytes";
    }
    for (unsigned char id = byte(); !stop() && id != kEnd; id = byte()) {
      if (id == kCRC) skip_digests(folders);
      else skip(number());
    }
    folders_out = folders;  // the substreams info goes by folders
  }

  void walk_substreams(unsigned long long folders) {
    unsigned long long streams = folders;
    unsigned char id = byte();
    if (id == kNumUnpackStream) {
      streams = 0;
      for (unsigned long long f = 0; f < folders && !stop(); ++f) streams += count("substreams");
      if (!stop() && streams > n_) too_large_ = std::to_string(streams) + " substreams";
      id = byte();
    }
    for (; !stop() && id != kEnd; id = byte()) {
      if (id == kSize) {
        for (unsigned long long i = 0; i < streams && !stop(); ++i) number();
      } else if (id == kCRC) {
        skip_digests(streams);
      } else {
        skip(number());
      }
    }
  }

  void walk_streams(bool encoded) {
    unsigned long long folders = 0;
    for (unsigned char id = byte(); !stop() && id != kEnd; id = byte()) {
      if (id == kPackInfo) walk_pack_info();
      else if (id == kUnpackInfo) walk_unpack_info(encoded, folders);
      else if (id == kSubStreamsInfo) walk_substreams(folders);
      else broken_ = true;
    }
  }

  void walk_header() {
    for (unsigned char id = byte(); !stop() && id != kEnd; id = byte()) {
      if (id == kArchiveProperties) {
        for (unsigned char t = byte(); !stop() && t != kEnd; t = byte()) skip(number());
      } else if (id == kAdditionalStreamsInfo || id == kMainStreamsInfo) {
        walk_streams(false);
      } else if (id == kFilesInfo) {
        count("files");
        return;  // the files' properties follow: nothing more is claimed
      } else {
        broken_ = true;
      }
    }
  }
};

// The start header of a 7z archive names where its next header lies and how
// long it is; the decoder allocates that length before reading it. A header
// that reaches past the end of the file is refused first, then one whose
// claims exceed what the file can hold (sevenzip_header).
bool sevenzip_header_fits(const char* src, std::string& why) {
  FILE* f = std::fopen(src, "rb");
  if (!f) return true;  // the decoder reports it
  unsigned char h[32];
  const bool whole = std::fread(h, 1, sizeof h, f) == sizeof h;
  struct stat st;
  const bool sized = fstat(fileno(f), &st) == 0;
  static const unsigned char kMagic[6] = {'7', 'z', 0xbc, 0xaf, 0x27, 0x1c};
  if (!whole || !sized || std::memcmp(h, kMagic, 6) != 0) {
    std::fclose(f);
    return true;
  }
  auto le64 = [&h](int at) {
    unsigned long long v = 0;
    for (int k = 7; k >= 0; --k) v = (v << 8) | h[at + k];
    return v;
  };
  const unsigned long long offset = le64(12), length = le64(20);
  const unsigned long long room = static_cast<unsigned long long>(st.st_size) - sizeof h;
  if (offset > room || length > room - offset) {
    std::fclose(f);
    why = "the file is truncated or damaged (its header lies past the end of the file)";
    return false;
  }
  // The header itself, when it is of a size to hold in memory (a larger one
  // is left to the decoder, which reads it in any case).
  constexpr unsigned long long kHeaderLimit = 64ull << 20;
  std::vector<unsigned char> header;
  if (length <= kHeaderLimit && fseeko(f, static_cast<off_t>(sizeof h + offset), SEEK_SET) == 0) {
    header.resize(static_cast<size_t>(length));
    if (std::fread(header.data(), 1, header.size(), f) != header.size()) header.clear();
  }
  std::fclose(f);
  sevenzip_header claims(header.data(), header.size(), static_cast<unsigned long long>(st.st_size));
  return claims.fits(why);
}

bool uncompress_to(const char* src, byte_sink& out, int format, std::string& why) {
  // gzip data, under any of the stream endings, are read here so that every
  // member's trailer is checked.
  if (format != KOR_COMPRESSION_7Z && is_gzip(src)) return gunzip_to(src, out, why);
  if (format == KOR_COMPRESSION_7Z && !sevenzip_header_fits(src, why)) return false;
  archive* a = archive_read_new();
  bool ok = false;
  int r;
  if (format == KOR_COMPRESSION_7Z) {
    r = archive_read_support_format_7zip(a);
  } else {
    // ARCHIVE_WARN here would mean an external program: not accepted.
    // (gzip data never reach here: they start with its magic bytes.)
    r = archive_read_support_filter_compress(a);
    if (r == ARCHIVE_OK) r = archive_read_support_filter_bzip2(a);
    if (r == ARCHIVE_OK) r = archive_read_support_format_raw(a);
    if (r == ARCHIVE_OK) r = archive_read_support_format_empty(a);
  }
  if (r != ARCHIVE_OK) {
    why = "format not supported";
  } else if (archive_read_open_filename(a, src, kBlock) != ARCHIVE_OK) {
    why = archive_text(a);
  } else if (format == KOR_COMPRESSION_7Z) {
    archive_entry* e;
    ok = true;
    while (ok && (r = archive_read_next_header(a, &e)) == ARCHIVE_OK)
      if (archive_entry_filetype(e) == AE_IFREG) ok = copy_entry(a, out, why);
    if (ok && r != ARCHIVE_EOF) {
      why = archive_text(a);
      ok = false;
    }
  } else {
    archive_entry* e;
    r = archive_read_next_header(a, &e);
    // The "none" filter is always there: a second one is the compression.
    bool filtered = archive_filter_count(a) >= 2;
    if ((r == ARCHIVE_OK || r == ARCHIVE_EOF) && !filtered) {
      why = "not compressed data";
    } else if (r == ARCHIVE_EOF) {
      ok = true;  // compressed empty data
    } else if (r != ARCHIVE_OK) {
      why = archive_text(a);
    } else {
      ok = copy_entry(a, out, why);
    }
  }
  archive_read_free(a);
  return ok;
}

bool compress_fd(const char* src, int fd, int format, std::string& why) {
  FILE* in = std::fopen(src, "rb");
  if (!in) {
    why = std::string(src) + ": " + g_strerror(errno);
    return false;
  }
  if (format == KOR_COMPRESSION_Z && std::fgetc(in) == EOF && !std::ferror(in)) {
    // libarchive codes empty data as one null byte: write the bare header
    // of an empty stream (16-bit codes, block mode) instead.
    std::fclose(in);
    if (!write_all(fd, "\x1f\x9d\x90", 3)) {
      why = g_strerror(errno);
      return false;
    }
    return true;
  }
  std::rewind(in);
  archive* a = archive_write_new();
  int r = ARCHIVE_FATAL;
  // ARCHIVE_WARN here would mean an external program: not accepted.
  if (format == KOR_COMPRESSION_Z) r = archive_write_add_filter_compress(a);
  else if (format == KOR_COMPRESSION_GZ) r = archive_write_add_filter_gzip(a);
  else if (format == KOR_COMPRESSION_BZ2) r = archive_write_add_filter_bzip2(a);
  bool ok = false;
  archive_entry* e = nullptr;
  if (r != ARCHIVE_OK) {
    why = "format not supported";
  } else if (archive_write_set_format_raw(a) != ARCHIVE_OK ||
             archive_write_set_bytes_in_last_block(a, 1) != ARCHIVE_OK ||
             archive_write_open_fd(a, fd) != ARCHIVE_OK) {
    why = archive_text(a);
  } else {
    e = archive_entry_new();
    archive_entry_set_pathname(e, "data");
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    if (archive_write_header(a, e) != ARCHIVE_OK) {
      why = archive_text(a);
    } else {
      std::string buf(kBlock, '\0');
      ok = true;
      size_t n;
      while (ok && (n = std::fread(buf.data(), 1, buf.size(), in)) > 0) {
        if (archive_write_data(a, buf.data(), n) < 0) {
          why = archive_text(a);
          ok = false;
        }
      }
      if (ok && std::ferror(in)) {
        why = std::string(src) + ": " + g_strerror(errno);
        ok = false;
      }
      if (archive_write_close(a) != ARCHIVE_OK && ok) {
        why = archive_text(a);
        ok = false;
      }
    }
  }
  if (e) archive_entry_free(e);
  archive_write_free(a);
  std::fclose(in);
  return ok;
}

}  // namespace

const char* kor_compression_name(int format) {
  switch (format) {
    case KOR_COMPRESSION_Z: return "compress";
    case KOR_COMPRESSION_GZ: return "gzip";
    case KOR_COMPRESSION_BZ2: return "bzip2";
    case KOR_COMPRESSION_7Z: return "7z";
    default: return "none";
  }
}

bool kor_compression_can_write(int format) {
  return format == KOR_COMPRESSION_Z || format == KOR_COMPRESSION_GZ || format == KOR_COMPRESSION_BZ2;
}

bool kor_uncompress_file(const char* routine, const char* src, const char* dst, int format) {
  int fd = ::open(dst, O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) {
    kor_logerror(routine, 1, "Cannot uncompress %s into %s: %s", src, dst, g_strerror(errno));
    return false;
  }
  bool ok = kor_uncompress_to_fd(routine, src, fd, format);
  if (::close(fd) != 0 && ok) {
    kor_logerror(routine, 1, "Cannot uncompress %s: %s", src, g_strerror(errno));
    ok = false;
  }
  return ok;
}

bool kor_uncompress_to_fd(const char* routine, const char* src, int fd, int format) {
  std::string why;
  byte_sink out{fd, nullptr};
  const bool ok = uncompress_to(src, out, format, why);
  if (!ok) kor_logerror(routine, 1, "Cannot uncompress %s: %s", src, why.c_str());
  return ok;
}

bool kor_uncompress_to_buffer(const char* routine, const char* src, int format, std::string& data) {
  data.clear();
  // Room for about what compressed structure files hold, in one go.
  struct stat st;
  if (::stat(src, &st) == 0 && st.st_size > 0)
    data.reserve(static_cast<size_t>(std::min<long long>(5LL * st.st_size, 1LL << 28)));
  std::string why;
  byte_sink out{-1, &data};
  if (!uncompress_to(src, out, format, why)) {
    data.clear();
    kor_logerror(routine, 1, "Cannot uncompress %s: %s", src, why.c_str());
    return false;
  }
  return true;
}

bool kor_compress_file(const char* routine, const char* src, const char* dst, int format) {
  char* tmp = nullptr;
  const int fd = kor_replace_kind_of(dst) == kor_replace_kind::folder ? -1 : kor_replace_open(dst, &tmp);
  if (fd < 0) {
    kor_logerror(routine, 1, "Cannot compress %s into %s: %s", src, dst, g_strerror(errno));
    return false;
  }
  // A failed allocation while compressing leaves the new file as any other
  // failure does: removed, the name as it was.
  bool ok = false, closed = false;
  try {
    std::string why;
    ok = compress_fd(src, fd, format, why);
    if (ok && !kor_replace_sync(fd)) {
      why = g_strerror(errno);
      ok = false;
    }
    closed = true;
    if (::close(fd) != 0 && ok) {
      why = g_strerror(errno);
      ok = false;
    }
    if (ok && !kor_replace_commit(tmp, dst)) {
      why = g_strerror(errno);
      ok = false;
    }
    if (!ok) {
      kor_replace_discard(tmp);
      kor_logerror(routine, 1, "Cannot compress %s into %s: %s", src, dst, why.c_str());
    }
  } catch (const std::exception&) {
    if (!closed) ::close(fd);
    kor_replace_discard(tmp);
    kor_logerror(routine, 2, "Cannot compress %s into %s: no memory", src, dst);
    ok = false;
  }
  g_free(tmp);
  return ok;
}
