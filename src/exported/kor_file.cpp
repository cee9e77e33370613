// File handles and streams.
#include "exported/kor_file.h"

#include <glib/gstdio.h>
#include <stdio_ext.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "exported/include/line_end.h"
#include "exported/kor_filename.h"
#include "exported/kor_replace.h"

namespace {

constexpr size_t kIoBuffer = 1 << 16;
// Longest stretch searched for a line ending at once; keeps the search
// linear for files whose lines end in lone carriage returns.
constexpr size_t kWindow = 512;

// The characters already read into the stream's buffer. glibc exposes its
// buffer pointers (getc_unlocked is built on them); elsewhere lines are
// read one character at a time.
#if defined(__GLIBC__)
inline size_t buffered(FILE* fp) { return static_cast<size_t>(fp->_IO_read_end - fp->_IO_read_ptr); }
inline const char* buffer_at(FILE* fp) { return fp->_IO_read_ptr; }
inline void consume(FILE* fp, size_t n) { fp->_IO_read_ptr += n; }
#else
inline size_t buffered(FILE*) { return 0; }
inline const char* buffer_at(FILE*) { return nullptr; }
inline void consume(FILE*, size_t) {}
#endif


// After a carriage return: a following line feed belongs to the same ending.
inline void fold_cr(FILE* fp) {
  int c = getc_unlocked(fp);
  if (c != '\n' && c != EOF) ungetc(c, fp);
}

bool valid_mode(const char* m) {
  return std::strcmp(m, "r") == 0 || std::strcmp(m, "rb") == 0 || std::strcmp(m, "w") == 0 ||
         std::strcmp(m, "wb") == 0;
}

void free_record(kor_file* fh) {
  g_free(fh->fpos);
  g_free(fh->realname);
  g_free(fh->name);
  g_free(fh->mode);
  g_free(fh->iobuf);
  g_free(fh->temporary);
  g_free(fh);
}

// A file opened for writing under its own name: a new file beside it that
// takes the name at a clean close (kor_replace.h); a device, pipe or socket
// is written directly.
FILE* open_for_writing(kor_file* fh) {
  switch (kor_replace_kind_of(fh->realname)) {
    case kor_replace_kind::folder: return nullptr;
    case kor_replace_kind::in_place: return std::fopen(fh->realname, "wb");
    case kor_replace_kind::replace: break;
  }
  char* temporary = nullptr;
  const int fd = kor_replace_open(fh->realname, &temporary);
  if (fd < 0) return nullptr;
  FILE* fp = fdopen(fd, "wb");
  if (!fp) {
    const int e = errno;
    ::close(fd);
    kor_replace_discard(temporary);
    g_free(temporary);
    errno = e;
    return nullptr;
  }
  fh->temporary = temporary;
  return fp;
}

constexpr char kPlainText[] =
    "Korvanel will probably be unable to read it correctly. To correct this, save it in plain text format "
    "(also termed \"ANSI encoding\" on Windows systems).";

// Warns about word-processor and Unicode files opened as text.
void sniff_format(kor_file* fh) {
  unsigned char b[kor_file_head];
  size_t n = std::fread(b, 1, sizeof b, fh->fp);
  kor_file_format_warnings(b, n, fh->realname);
  std::clearerr(fh->fp);
  std::fsetpos(fh->fp, fh->fpos);
}

}  // namespace

void kor_file_note_open(const char* name) { kor_lognote("openf___224_> Open           %s", name); }

void kor_file_format_warnings(const unsigned char* b, size_t n, const char* realname) {
  static const unsigned char kOffice[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  if (n >= 1 && (b[0] == 0xFF || b[0] == 0xFE))
    kor_logwarning("check_for_unicode", "This file (%s) appears to be in Unicode format; %s", realname, kPlainText);
  if (n >= 8 && std::memcmp(b, kOffice, 8) == 0)
    kor_logwarning("check_for_msoffice", "This file (%s) appears to be in Microsoft Office format; %s", realname,
                   kPlainText);
  if (n >= 5 && std::memcmp(b, "{\\rtf", 5) == 0)
    kor_logwarning("check_for_rtf", "This file (%s) appears to be in Rich Text Format; %s", realname, kPlainText);
  // Compressed data under a name without its ending (or with it in capitals)
  // are read as text, which no reader makes sense of.
  static const struct {
    const char* magic;
    size_t size;
    const char* kind;
  } kPacked[] = {{"\x1f\x8b", 2, "gzip-compressed data (ending .gz)"},
                 {"BZh", 3, "bzip2-compressed data (ending .bz2)"},
                 {"\x1f\x9d", 2, "compress (LZW) data (ending .Z)"},
                 {"7z\xbc\xaf\x27\x1c", 6, "a 7-Zip archive (ending .7z)"},
                 {"PK\x03\x04", 4, "a ZIP archive (as a .docx or .xlsx document is)"}};
  for (const auto& p : kPacked) {
    // bzip2 data go on with the block size, a digit 1 to 9.
    const bool bzip2_size = p.magic[0] != 'B' || (n > 3 && b[3] >= '1' && b[3] <= '9');
    if (n >= p.size && std::memcmp(b, p.magic, p.size) == 0 && bzip2_size)
      kor_logwarning("check_for_compressed",
                     "This file (%s) appears to hold %s; it is read as plain text. Compressed files are read "
                     "when their names end in .gz, .bz2, .Z or .7z",
                     realname, p.kind);
  }
}

bool kor_file_identify(const char* name, kor_file_identity& id, std::string* head) {
  id = kor_file_identity{};
  char* expanded = kor_file_expand(name ? name : "");
  id.path = expanded;
  g_free(expanded);
  // The compression step reads a file that exists under its name as it
  // stands unless the name ends as a compressed file's (else it looks for
  // a compressed one beside it): only the plain regular file is known.
  struct stat st;
  if (kor_file_compressed_name(id.path.c_str()) || ::stat(id.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return false;
  id.dev = st.st_dev;
  id.ino = st.st_ino;
  id.size = st.st_size;
  id.mtime_s = st.st_mtim.tv_sec;
  id.mtime_ns = st.st_mtim.tv_nsec;
  id.ctime_s = st.st_ctim.tv_sec;
  id.ctime_ns = st.st_ctim.tv_nsec;
  if (!head) return true;
  // The first bytes, of the same file.
  const int fd = ::open(id.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  char b[kor_file_head];
  const ssize_t n = ::pread(fd, b, sizeof b, 0);
  const bool same = n >= 0 && fstat(fd, &st) == 0 && st.st_dev == id.dev && st.st_ino == id.ino &&
                    st.st_ctim.tv_sec == id.ctime_s && st.st_ctim.tv_nsec == id.ctime_ns;
  ::close(fd);
  if (same) head->assign(b, static_cast<size_t>(n));
  return same;
}

double kor_file_clock() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

bool kor_file_settled(const kor_file_identity& id, double t) {
  return static_cast<double>(id.ctime_s) + 1e-9 * static_cast<double>(id.ctime_ns) < t - 2.0;
}

kor_line_result kor_file_scan_line(FILE* fp, char* buf, size_t cap, bool whole) {
  kor_line_result r{0, 0, false, false};
  for (;;) {
    if (!whole && r.stored >= cap) break;
    size_t avail = buffered(fp);
    if (avail == 0) {
      int c = getc_unlocked(fp);
      if (c == EOF) {
        r.at_end = true;
        break;
      }
      if (c == '\n' || c == '\r') {
        if (c == '\r') fold_cr(fp);
        r.ended = true;
        break;
      }
      if (r.stored < cap) buf[r.stored++] = static_cast<char>(c);
      ++r.counted;
      continue;
    }
    const char* p = buffer_at(fp);
    size_t window = whole ? std::min(avail, std::max(kWindow, cap - std::min(cap, r.stored)))
                          : std::min(avail, cap - r.stored);
    const char* e = kor::find_line_end(p, window);
    size_t n = e ? static_cast<size_t>(e - p) : window;
    size_t take = std::min(n, cap - std::min(cap, r.stored));
    if (take) std::memcpy(buf + r.stored, p, take);
    r.stored += take;
    r.counted += n;
    if (e) {
      consume(fp, n + 1);
      if (*e == '\r') fold_cr(fp);
      r.ended = true;
      break;
    }
    consume(fp, n);
  }
  return r;
}

size_t file_readfunc(void* data, char* buffer, size_t length, int* ierr) {
  FILE* fp = static_cast<FILE*>(data);
  errno = 0;
  size_t n = std::fread(buffer, 1, length, fp);
  *ierr = 0;
  if (n < length && !std::feof(fp)) {
    kor_logerror("file_readfunc", 1, "Error encountered on file read: %s", g_strerror(errno));
    *ierr = 1;
  }
  return n;
}

void file_writefunc(void* data, const char* buffer, size_t length, int* ierr) {
  FILE* fp = static_cast<FILE*>(data);
  errno = 0;
  size_t n = std::fwrite(buffer, 1, length, fp);
  *ierr = 0;
  if (n < length) {
    kor_logerror("file_writefunc", 1, "Error encountered on file write: %s", g_strerror(errno ? errno : EBADF));
    *ierr = 1;
  }
}

void kor_file_record_error(kor_file* fh) {
  if (fh->errnum == 0) fh->errnum = errno ? errno : EBADF;
}

namespace {

kor_file* open_file(const char* name, const char* mode, bool replace) {
  if (!mode) mode = "";
  if (!valid_mode(mode)) {
    kor_logerror("check_mode", 7, "Invalid file mode '%s': must be 'r' or 'w' (optionally with a 'b' suffix)", mode);
    return nullptr;
  }
  if (!name || !*name) {
    kor_logerror("openf", 1, "Cannot open a file: no file name was given");
    return nullptr;
  }
  kor_file* fh = static_cast<kor_file*>(g_malloc0(sizeof(kor_file)));
  fh->name = g_strdup(name);
  fh->mode = g_strdup(mode);
  char* expanded = nullptr;
  int ierr = 0, copy = -1;
  try {
    expanded = kor_file_expand(name);
    fh->realname = mode[0] == 'r' ? kor_file_prep_read(expanded, &fh->compressed, &copy, &ierr)
                                  : kor_file_prep(expanded, mode, &fh->compressed, &ierr);
  } catch (...) {
    g_free(expanded);
    free_record(fh);
    throw;
  }
  g_free(expanded);
  if (ierr) {
    free_record(fh);
    return nullptr;
  }
  const char sysmode[3] = {mode[0], 'b', '\0'};
  if (copy >= 0) {
    // The copy that is read has no name left: nothing stays behind however
    // the process ends.
    fh->fp = fdopen(copy, sysmode);
    if (fh->fp) fh->unlinked = 1;
    else ::close(copy);
  } else if (mode[0] == 'w' && !fh->compressed && replace) {
    fh->fp = open_for_writing(fh);
  } else {
    fh->fp = std::fopen(fh->realname, sysmode);
  }
  // A folder opens for reading but cannot be read: it is refused here, where
  // the message can name it.
  struct stat st;
  if (fh->fp && mode[0] == 'r' && fstat(fileno(fh->fp), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(fh->fp);
    fh->fp = nullptr;
    errno = EISDIR;
  }
  if (!fh->fp) {
    int e = errno;
    kor_logerror("openf", 1, "Cannot open file %s: %s", fh->realname, g_strerror(e));
    if (fh->compressed) g_remove(fh->realname);
    free_record(fh);
    return nullptr;
  }
  // One thread uses a handle at a time: no stream locking, and a large buffer.
#if defined(__GLIBC__)
  __fsetlocking(fh->fp, FSETLOCKING_BYCALLER);
#endif
  fh->iobuf = static_cast<char*>(g_malloc(kIoBuffer));
  std::setvbuf(fh->fp, fh->iobuf, _IOFBF, kIoBuffer);
  fh->data = fh->fp;
  fh->readfunc = file_readfunc;
  fh->writefunc = file_writefunc;
  fh->fpos = g_new0(fpos_t, 1);
  std::fgetpos(fh->fp, fh->fpos);
  kor_file_note_open(fh->name);
  if (std::strcmp(mode, "r") == 0) sniff_format(fh);
  return fh;
}

}  // namespace

extern "C" {

// A failed allocation while the name is expanded or a compressed file
// prepared is an error of the open, never an exception out of the library.
kor_file* kor_file_open(const char* name, const char* mode) {
  try {
    return open_file(name, mode, true);
  } catch (const std::exception&) {
    kor_logerror("openf", 2, "Cannot open file %s: no memory", name ? name : "");
  }
  return nullptr;
}

}  // extern "C"

kor_file* kor_file_open_in_place(const char* name) { return open_file(name, "w", false); }

kor_file* kor_file_open_memory(const char* name, const char* data, size_t size) {
  if (!name) name = "";
  // fmemopen only reads the bytes of a stream opened "r" (empty data: a
  // buffer of its own that ends at once).
  static char empty = 0;
  FILE* fp = fmemopen(size > 0 ? const_cast<char*>(data) : &empty, size, "r");
  if (!fp) {
    kor_logerror("openf", 1, "Cannot open file %s: %s", name, g_strerror(errno));
    return nullptr;
  }
  kor_file* fh = static_cast<kor_file*>(g_malloc0(sizeof(kor_file)));
  fh->name = g_strdup(name);
  fh->realname = g_strdup(name);
  fh->mode = g_strdup("r");
  fh->fp = fp;
#if defined(__GLIBC__)
  __fsetlocking(fh->fp, FSETLOCKING_BYCALLER);
#endif
  fh->iobuf = static_cast<char*>(g_malloc(kIoBuffer));
  std::setvbuf(fh->fp, fh->iobuf, _IOFBF, kIoBuffer);
  fh->data = fh->fp;
  fh->readfunc = file_readfunc;
  fh->writefunc = file_writefunc;
  fh->fpos = g_new0(fpos_t, 1);
  std::fgetpos(fh->fp, fh->fpos);
  // A positioning makes the stream keep its offset, so that the position
  // taken before every line costs no system call.
  std::fsetpos(fh->fp, fh->fpos);
  kor_file_note_open(fh->name);
  return fh;
}

extern "C" {

kor_file* kor_file_open_stream(kor_file_readfunc readfunc, kor_file_writefunc writefunc, kor_file_closefunc closefunc,
                               void* data) {
  kor_file* fh = static_cast<kor_file*>(g_malloc0(sizeof(kor_file)));
  fh->readfunc = readfunc;
  fh->writefunc = writefunc;
  fh->closefunc = closefunc;
  fh->data = data;
  return fh;
}

void kor_file_close(kor_file* fh, int* ierr) {
  int dummy = 0;
  if (!ierr) ierr = &dummy;
  if (!fh) return;
  if (*ierr == 0) kor_file_check_errors(fh, ierr);
  g_free(fh->fpos);
  fh->fpos = nullptr;
  if (fh->fp) {
    errno = 0;
    if (fh->temporary && *ierr == 0 && (std::fflush(fh->fp) != 0 || !kor_replace_sync(fileno(fh->fp)))) {
      kor_logerror("kor_file_close", 1, "Cannot write file %s: %s", fh->realname, g_strerror(errno ? errno : EIO));
      *ierr = 1;
    }
    errno = 0;
    if (std::fclose(fh->fp) != 0 && *ierr == 0) {
      kor_logerror("kor_file_close", 1, "Cannot close file %s: %s", fh->realname, g_strerror(errno ? errno : EBADF));
      *ierr = 1;
    }
    if (fh->temporary) {
      // Written under a new name: it takes the file's name only when complete.
      if (*ierr != 0) {
        kor_replace_discard(fh->temporary);
      } else if (!kor_replace_commit(fh->temporary, fh->realname)) {
        kor_logerror("kor_file_close", 1, "Cannot write file %s: %s", fh->realname, g_strerror(errno));
        *ierr = 1;
      }
    } else if (fh->unlinked) {
      // The copy went when the file was opened.
    } else if (*ierr == 0) {
      // The write-back of a compressed copy; without the memory it needs,
      // nothing is written back and the copy goes (no exception leaves the
      // library).
      try {
        kor_file_unprep(fh->name, fh->realname, fh->mode, fh->compressed, ierr);
      } catch (const std::exception&) {
        kor_logerror("kor_file_close", 2, "Cannot write file %s: no memory", fh->name);
        if (fh->compressed) g_remove(fh->realname);
        *ierr = 1;
      }
    } else if (fh->compressed) {
      // After an error nothing is written back; the temporary copy goes.
      g_remove(fh->realname);
    }
  }
  if (fh->closefunc) fh->closefunc(fh->data);
  fh->fp = nullptr;
  free_record(fh);
}

void kor_file_check_errors(kor_file* fh, int* ierr) {
  int dummy = 0;
  if (!ierr) ierr = &dummy;
  if (fh && fh->errnum != 0) {
    kor_logerror("kor_file_check_errors", 1, "File %s encountered an error: %s", fh->realname ? fh->realname : "",
                 g_strerror(fh->errnum));
    fh->errnum = 0;
    *ierr = 1;
  } else {
    *ierr = 0;
  }
}

int kor_file_read_buffer(kor_file* fh, char* buffer, size_t length, int* ierr) {
  int dummy = 0;
  if (!ierr) ierr = &dummy;
  if (!fh) {
    kor_logerror("kor_file_read_buffer", 1, "No open file was given");
    *ierr = 1;
    return 0;
  }
  if (!buffer && length > 0) {
    kor_logerror("kor_file_read_buffer", 1, "No buffer was given for %ld bytes", static_cast<long>(length));
    *ierr = 1;
    return 0;
  }
  *ierr = 0;
  size_t n = fh->readfunc ? fh->readfunc(fh->data, buffer, length, ierr) : 0;
  if (n < length && *ierr == 0) {
    kor_logerror("kor_file_read_buffer", 1, "Unexpected end of file while trying to read buffer of size %ld",
                 static_cast<long>(length));
    *ierr = 1;
  }
  return *ierr == 0;
}

int kor_file_write_buffer(kor_file* fh, const char* buffer, size_t length, int* ierr) {
  int dummy = 0;
  if (!ierr) ierr = &dummy;
  if (!fh) {
    kor_logerror("kor_file_write_buffer", 1, "No open file was given");
    *ierr = 1;
    return 0;
  }
  if (!buffer && length > 0) {
    kor_logerror("kor_file_write_buffer", 1, "No buffer was given for %ld bytes", static_cast<long>(length));
    *ierr = 1;
    return 0;
  }
  *ierr = 0;
  if (fh->writefunc) fh->writefunc(fh->data, buffer, length, ierr);
  else *ierr = 1;
  return *ierr == 0;
}

void kor_file_read_line(FILE* fp, GString* line, int* ierr, int* eof) {
  *ierr = 0;
  *eof = 0;
  if (!fp || !line) {
    kor_logerror("kor_file_read_line", 1, "No open stream or no line was given");
    *ierr = 1;
    return;
  }
  g_string_truncate(line, 0);
  char chunk[kWindow];
  size_t counted = 0;
  for (;;) {
    kor_line_result r = kor_file_scan_line(fp, chunk, sizeof chunk, false);
    if (r.stored) g_string_append_len(line, chunk, static_cast<gssize>(r.stored));
    counted += r.counted;
    if (r.ended) return;
    if (r.at_end) break;
  }
  if (std::ferror(fp)) {
    kor_logerror("dstr_readline", 1, "Error encountered on file read: %s", g_strerror(errno ? errno : EIO));
    *ierr = 1;
    return;
  }
  if (counted == 0) *eof = 1;
}

void kor_file_read_contents(FILE* fp, char** text, size_t* length, int* ierr) {
  if (!fp) {
    kor_logerror("kor_file_read_contents", 1, "No open stream was given");
    *text = nullptr;
    *length = 0;
    *ierr = 1;
    return;
  }
  // Grown by doubling with the allocator that may fail, so that a file too
  // large for memory is an error and not the end of the process.
  size_t cap = 4096, len = 0;
  char* buf = static_cast<char*>(g_try_malloc(cap));
  errno = 0;
  bool failed = !buf;
  while (!failed) {
    if (cap - len < 2) {
      char* grown = cap <= SIZE_MAX / 2 ? static_cast<char*>(g_try_realloc(buf, cap * 2)) : nullptr;
      cap = cap <= SIZE_MAX / 2 ? cap * 2 : SIZE_MAX;
      failed = !grown;
      if (failed) break;
      buf = grown;
    }
    const size_t n = std::fread(buf + len, 1, cap - len - 1, fp);
    if (n == 0) break;
    len += n;
  }
  if (failed || std::ferror(fp)) {
    if (failed)
      kor_logerror("kor_file_read_contents", 2,
                   "There is no memory for the contents of the file: %zu bytes were asked for", cap);
    else
      kor_logerror("kor_file_read_contents", 1, "Could not read file: %s", g_strerror(errno ? errno : EIO));
    g_free(buf);
    *text = nullptr;
    *length = 0;
    *ierr = 1;
    return;
  }
  buf[len] = '\0';
  *length = len;
  *text = buf;
  *ierr = 0;
}

void kor_file_name_get(const kor_file* fh, char* text, int len) {
  if (len <= 0 || !text) return;  // a negative length counts as 0
  const char* n = fh && fh->name ? fh->name : "";
  size_t k = std::min(std::strlen(n), static_cast<size_t>(len));
  if (k) std::memcpy(text, n, k);
  if (static_cast<size_t>(len) > k) std::memset(text + k, ' ', static_cast<size_t>(len) - k);
}

int kor_file_linenum_get(const kor_file* fh) { return fh ? fh->linenum : 0; }

}  // extern "C"
