// The numerical code's entries to file handles (exported/kor_file.h): line
// reading, positions, pending errors, the null-terminated writers, and
// handing arrays to the front end.
//
// A handle variable (kor_file*) is null when no file is open. Writers do not
// report failures at once: the first failure becomes the handle's pending
// error, reported by iserrorf or closef.
#pragma once

#include <glib.h>

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "exported/kor_file.h"
#include "exported/include/ftext.h"

namespace cio_routines {

// Reports and clears the pending I/O error (ierr 1 when there was one).
void iserrorf(kor_file* fh, int& ierr);
// Reads the next line, or the next piece of it, into the text (rest blank).
// Without whole, a line longer than the text comes in pieces (one line
// number); with it, the rest is dropped with a warning for the first five
// cut lines of the file. eof is set at the end of the file. length, when
// given, receives the number of characters the line had (before the padding,
// also those dropped). With blank_to, the rest is blank up to that many
// characters only (those beyond keep what they held): for a reader that
// looks at the start of its lines.
void readlinef(kor_file* fh, kor::ftext line, bool whole, bool& eof, int& ierr, size_t* length = nullptr,
               size_t blank_to = SIZE_MAX);
// Reads the next line of text held in memory as readlinef reads one of the
// stream with whole set (the line counted in fh, the same warnings for cut
// lines): text starts at the line and is moved past it and its ending. For a
// reader that has the whole file in memory; the stream itself is not moved.
void readline_text(kor_file* fh, std::string_view& text, kor::ftext line, bool& eof, size_t* length = nullptr,
                   size_t blank_to = SIZE_MAX);
// Reads the next line of any length into the dynamic string.
void dstr_readline(kor_file* fh, GString* line, bool& eof, int& ierr);
// Moves back to the start of the line (or piece) that readlinef read last.
void unreadlinef(kor_file* fh, int& ierr);
// A new token of the stream's position (null when it cannot be taken: the
// failure is then pending); setposf moves there, frees the token and nulls it.
fpos_t* getposf(kor_file* fh);
void setposf(kor_file* fh, fpos_t*& token);
// Start of the file; the line counter becomes 0.
void rewindf(kor_file* fh);
// The bytes of the file after the current position; 0 when unknown (a
// stream without a system file). Readers check counts read from a file
// against it before they allocate for them.
long long remaining_bytes(kor_file* fh);

// Writers: the text unchanged; one value per printf-style conversion of the
// format (formatted by format_routines, never by the C library); a line feed.
void cwritetext(kor_file* fh, std::string_view text);
void cwritestring(kor_file* fh, std::string_view format, std::string_view text);
void cwritefloat_array(kor_file* fh, std::string_view format, const float* values, int n);
void cwriteint_array(kor_file* fh, std::string_view format, const int* values, int n);
void endlinef(kor_file* fh);
void dstr_writetext(kor_file* fh, const GString* text);

// New copies of the first n values (null when n is 0); the receiver frees them.
int* cintarrdup(const int* values, int n);
float* crealarrdup(const float* values, int n);
// The address of the argument, unchanged.
template <class T>
T* addrof(T& v) {
  return &v;
}
inline int* addrof_int(int& v) { return &v; }
inline float* addrof_float(float& v) { return &v; }
inline double* addrof_double(double& v) { return &v; }
inline unsigned char* addrof_uchar(unsigned char& v) { return &v; }
inline char* addrof_string(kor::ftext v) { return v.s; }

}  // namespace cio_routines
