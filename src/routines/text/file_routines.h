// Line and data-line input and output of the numerical code: opening and
// closing by handle variable, data lines (lines starting with "#" are
// comments), the fixed-length text writers, wrtln and chomp. Plain line
// reading, positions and the null-terminated writers are in cio_routines.
#pragma once

#include <glib.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "exported/kor_file.h"
#include "exported/include/ftext.h"

namespace file_routines {

// Opens the file (name and mode lose their trailing blanks); fh is null and
// ierr 1 on failure (already reported).
void openf(kor_file*& fh, std::string_view name, std::string_view mode, int& ierr);
void openf_c(kor_file*& fh, const char* name, std::string_view mode, int& ierr);
// Closes and nulls fh. With ierr 0 on entry a pending error or a failed
// close is reported; with ierr already set the file is closed silently,
// ierr is kept and a compressed file is not written back.
void closef(kor_file*& fh, int& ierr);
bool isopenf(const kor_file* fh);
// A file opened for writing ("w", "wb") is written under a new name beside
// its own and takes its name at a clean close (the file layer's rule,
// exported/kor_replace.h): a failed write, or ierr set on entry to closef,
// leaves the file at the name as it was; a symbolic link at the name is
// replaced, never followed.
//
// The library's writers hold the files they open in an output_file: the
// owner closes its file when it goes out of scope, and a file that
// closef_replace did not close cleanly (a writer that returned on an error,
// or a failed allocation that unwound it) is closed without being kept: its
// new file is removed and a file at the name stays as it was. The owner
// converts to the handle the writing routines take.
class output_file {
 public:
  output_file() = default;
  output_file(const output_file&) = delete;
  output_file& operator=(const output_file&) = delete;
  ~output_file() { discard(); }
  operator kor_file*() const { return fh_; }
  // Closes the file without keeping it; nothing when none is open.
  void discard();

 private:
  friend void openf_replace(output_file& out, std::string_view name, int& ierr);
  friend void closef_replace(output_file& out, std::string_view name, int& ierr);
  kor_file* fh_ = nullptr;
};
// openf with mode "w" into the owner (a file it still holds is discarded
// first), and closef of its file: with ierr 0 on entry and a clean close the
// file takes its name.
void openf_replace(output_file& out, std::string_view name, int& ierr);
void closef_replace(output_file& out, std::string_view name, int& ierr);
// A whole file made in memory (an HDF5 file image, say) written as
// openf_replace and closef_replace write a file.
void write_file_replace(std::string_view name, const char* bytes, size_t size, int& ierr);
// Closes an HDF5 file made in memory (kor_hdf_create_image: file is its
// identifier) and, with ierr 0 on entry and a clean close, writes its bytes
// under the name as write_file_replace does. A failed close is logged
// (kor_hdf_handle_error) and sets ierr; after any error nothing is written
// and a file at the name is left as it was.
void write_hdf_image_replace(int64_t file, std::string_view name, int& ierr);
// True when the two names (expanded as openf expands them) lead to one
// existing file (the same device and inode, through links too): a writer
// that copies a file checks this so as never to write over its input.
bool same_file(std::string_view a, std::string_view b);
// A writer's check before it writes: true, with message 988 logged under the
// routine's name and ierr 1, when the output name leads to the input file.
bool output_is_input(std::string_view output, std::string_view input, std::string_view routine, int& ierr);
// The name as given to openf, as a 600-character text.
kor::fchar<600> get_filename(const kor_file* fh);

// The next data line (a longer line is cut). Without eof the end of the
// file is an error (catalogue message 261); with it, eof is set instead.
void readdatalinef(kor_file* fh, kor::ftext line, int& ierr);
void readdatalinef(kor_file* fh, kor::ftext line, bool& eof, int& ierr);
void dstr_readdataline(kor_file* fh, GString* line, int& ierr);
void dstr_readdataline(kor_file* fh, GString* line, bool& eof, int& ierr);

// Fixed-length texts are written at their full length, trailing blanks
// included; the format is printf-style with one conversion per value.
void writetextf(kor_file* fh, std::string_view text);
void writelinef(kor_file* fh, std::string_view text);
void writestringf(kor_file* fh, std::string_view format, std::string_view text);
void writefloat_arrayf(kor_file* fh, std::string_view format, const float* values, int n);
void writeint_arrayf(kor_file* fh, std::string_view format, const int* values, int n);

// The text to the run log (output level, trailing blanks removed) or as one
// line to the file.
void wrtln(kor_file* fh, bool tolog, std::string_view text);
// Blanks a carriage return or line feed that is the last non-blank character.
void chomp(kor::ftext text);

}  // namespace file_routines
