// File-layer entries of the numerical code.
#include "routines/text/cio_routines.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "exported/assert_routines.h"
#include "exported/format_routines.h"
#include "exported/include/line_end.h"

namespace cio_routines {

namespace {

// Failures are not returned: they are recorded on the handle, so callers can issue a run of writes
// and check once at the end. A handle without a stream is recorded as EBADF.
void write_bytes(kor_file* fh, const char* p, size_t n) {
  if (!fh->fp) {
    errno = EBADF;
    kor_file_record_error(fh);
    return;
  }
  // Cleared first, so that a short write which sets no errno is not recorded with the code of some
  // earlier call.
  errno = 0;
  if (n && std::fwrite(p, 1, n, fh->fp) != n) kor_file_record_error(fh);
}

void write_string(kor_file* fh, const std::string& s) { write_bytes(fh, s.data(), s.size()); }

// Line reading needs a system stream; a stream handle has none.
bool no_stream(kor_file* fh, const char* routine, int& ierr) {
  // Unlike the writers, a reader reports the missing stream at once, through the log and ierr, and
  // leaves nothing pending.
  if (fh->fp) return false;
  kor_logerror(routine, 1, "Error encountered on file read: %s", g_strerror(EBADF));
  ierr = 1;
  return true;
}

}  // namespace

void iserrorf(kor_file* fh, int& ierr) { kor_file_check_errors(fh, &ierr); }

namespace {

// The warning for a line longer than the text that holds it: for the first
// five such lines of the file, then once that no more follow.
void note_cut_line(kor_file* fh, int len) {
  if (fh->ntrunc < 5)
    kor_logwarning("readlinef",
                   "File: %s, Line: %d\n              Korvanel will only read the first %d characters of this line.",
                   fh->name, fh->linenum, len);
  else if (fh->ntrunc == 5)
    kor_logwarning("readlinef",
                   "File: %s, Line: %d\n              No more warnings will be printed for truncated lines in this "
                   "file.",
                   fh->name, fh->linenum);
  // Counting goes on past the sixth cut line, which keeps both branches above from matching again.
  ++fh->ntrunc;
}

}  // namespace

void readlinef(kor_file* fh, kor::ftext line, bool whole, bool& eof, int& ierr, size_t* length, size_t blank_to) {
  ierr = 0;
  eof = false;
  if (length) *length = 0;
  if (no_stream(fh, "readlinef", ierr)) return;
  // The position is taken before anything is read, since unreadlinef goes back to it. A handle
  // whose fpos is null skips this and cannot be unread.
  if (fh->fpos && std::fgetpos(fh->fp, fh->fpos) != 0) {
    kor_logerror("readlinef", 1, "Unable to get file position: %s", g_strerror(errno));
    ierr = 1;
    return;
  }
  // partial is set when the previous call stopped without reaching a line end, so a further piece
  // of the same line keeps its number.
  if (!fh->partial) ++fh->linenum;
  size_t cap = static_cast<size_t>(line.len);
  kor_line_result r = kor_file_scan_line(fh->fp, line.s, cap, whole);
  // With a text of 80, blank_to 10 and 4 characters stored, positions 4 to 9 are blanked and 10 to
  // 79 keep their old contents.
  const size_t blank_end = std::min(cap, blank_to);
  if (r.stored < blank_end) std::memset(line.s + r.stored, ' ', blank_end - r.stored);
  if (length) *length = r.counted;
  fh->partial = 0;
  // Must come before the end-of-file test: a read error also ends the scan and would otherwise
  // pass for a normal end.
  if (r.at_end && std::ferror(fh->fp)) {
    kor_logerror("readlinef", 1, "Error encountered on file read: %s", g_strerror(errno ? errno : EIO));
    ierr = 1;
    return;
  }
  // A last line without a line end still has characters and is returned as a line; eof follows on
  // the next call.
  if (r.at_end && r.counted == 0) {
    eof = true;
    return;
  }
  if (!r.ended) {
    fh->partial = 1;
    return;
  }
  if (r.counted > cap) note_cut_line(fh, line.len);
}

void readline_text(kor_file* fh, std::string_view& text, kor::ftext line, bool& eof, size_t* length,
                   size_t blank_to) {
  eof = false;
  if (length) *length = 0;
  // The same numbering rule as in readlinef. After a last line without an ending, the call that
  // finds eof does not raise the count.
  if (!fh->partial) ++fh->linenum;
  fh->partial = 0;
  if (text.empty()) {
    eof = true;
    return;
  }
  const size_t cap = static_cast<size_t>(line.len);
  const char* e = kor::find_line_end(text.data(), text.size());
  const size_t n = e ? static_cast<size_t>(e - text.data()) : text.size();
  const size_t stored = std::min(n, cap);
  std::memcpy(line.s, text.data(), stored);
  const size_t blank_end = std::min(cap, blank_to);
  if (stored < blank_end) std::memset(line.s + stored, ' ', blank_end - stored);
  if (length) *length = n;
  size_t used = n;
  if (e) {
    ++used;
    // A CR LF pair is one ending: for "ab\r\ncd", n is 2, used becomes 4 and the text left is
    // "cd".
    if (*e == '\r' && used < text.size() && text[used] == '\n') ++used;
  } else {
    fh->partial = 1;
  }
  text.remove_prefix(used);
  if (e && n > cap) note_cut_line(fh, line.len);
}

void dstr_readline(kor_file* fh, GString* line, bool& eof, int& ierr) {
  eof = false;
  ierr = 0;
  // Counts a line on every call and does not save fpos, so unreadlinef does not return to a line
  // read here.
  ++fh->linenum;
  if (no_stream(fh, "dstr_readline", ierr)) return;
  int e = 0;
  kor_file_read_line(fh->fp, line, &ierr, &e);
  eof = e != 0;
}

long long remaining_bytes(kor_file* fh) {
  if (!fh || !fh->fp) return 0;
  struct stat st;
  const long at = std::ftell(fh->fp);
  if (at < 0 || fstat(fileno(fh->fp), &st) != 0) return 0;
  // A position beyond the end of the file gives 0, not a negative count.
  return std::max<long long>(0, static_cast<long long>(st.st_size) - at);
}

void unreadlinef(kor_file* fh, int& ierr) {
  ierr = 0;
  KOR_ASSERT(fh->fpos != NULL);
  if (std::fsetpos(fh->fp, fh->fpos) != 0) {
    kor_logerror("unreadlinef", 1, "Cannot set file position: %s", g_strerror(errno));
    ierr = 1;
  }
}

fpos_t* getposf(kor_file* fh) {
  fpos_t* t = g_new0(fpos_t, 1);
  errno = 0;
  if (!fh->fp || std::fgetpos(fh->fp, t) != 0) {
    // fgetpos was not called in this case, so errno has to be set by hand before it is recorded.
    if (!fh->fp) errno = EBADF;
    kor_file_record_error(fh);
    g_free(t);
    return nullptr;
  }
  return t;
}

void setposf(kor_file* fh, fpos_t*& token) {
  errno = 0;
  if (!fh->fp || !token) {
    errno = fh->fp ? EINVAL : EBADF;
    kor_file_record_error(fh);
  } else if (std::fsetpos(fh->fp, token) != 0) {
    kor_file_record_error(fh);
  }
  // The token is used up on failure too, so a caller must take a new one with getposf before
  // moving again.
  g_free(token);
  token = nullptr;
}

void rewindf(kor_file* fh) {
  if (!fh->fp) return;
  std::rewind(fh->fp);
  fh->linenum = 0;
}

void cwritetext(kor_file* fh, std::string_view text) { write_bytes(fh, text.data(), text.size()); }

void cwritestring(kor_file* fh, std::string_view format, std::string_view text) {
  write_string(fh, format_routines::cformat_str(format, text));
}

void cwritefloat_array(kor_file* fh, std::string_view format, const float* values, int n) {
  // Values are written back to back, so any separator has to be part of the format.
  for (int i = 0; i < n; ++i) write_string(fh, format_routines::cformat_float(format, static_cast<double>(values[i])));
}

void cwriteint_array(kor_file* fh, std::string_view format, const int* values, int n) {
  for (int i = 0; i < n; ++i) write_string(fh, format_routines::cformat_int(format, values[i]));
}

void endlinef(kor_file* fh) { write_bytes(fh, "\n", 1); }

void dstr_writetext(kor_file* fh, const GString* text) { write_bytes(fh, text->str, text->len); }

int* cintarrdup(const int* values, int n) {
  // Negative counts also give null; converted to size_t they would ask for a huge copy.
  if (n <= 0) return nullptr;
  return static_cast<int*>(g_memdup2(values, sizeof(int) * static_cast<size_t>(n)));
}

float* crealarrdup(const float* values, int n) {
  if (n <= 0) return nullptr;
  return static_cast<float*>(g_memdup2(values, sizeof(float) * static_cast<size_t>(n)));
}

}  // namespace cio_routines
