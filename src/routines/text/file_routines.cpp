// Line and data-line input and output.
#include "routines/text/file_routines.h"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <type_traits>
#include <vector>

#include "routines/text/cio_routines.h"
#include "common/io_routines.h"
#include "exported/kor_filename.h"
#include "exported/kor_hdf.h"
#include "exported/log_routines.h"

namespace file_routines {

namespace {
// End of file where a data line was expected.
void report_eof(const kor_file* fh, const char* routine, int& ierr) {
  kor::fchar<600> name = get_filename(fh);
  io_routines::wrtmsg(261, routine, {.S = {name.trimmed()}});
  ierr = 1;
}
}  // namespace

void openf(kor_file*& fh, std::string_view name, std::string_view mode, int& ierr) {
  std::string n(kor::trim_right(name));
  openf_c(fh, n.c_str(), mode, ierr);
}

void openf_c(kor_file*& fh, const char* name, std::string_view mode, int& ierr) {
  ierr = 0;
  std::string m(kor::trim_right(mode));
  fh = kor_file_open(name, m.c_str());
  if (!fh) ierr = 1;
}

void closef(kor_file*& fh, int& ierr) {
  if (fh) kor_file_close(fh, &ierr);
  fh = nullptr;
}

bool isopenf(const kor_file* fh) { return fh != nullptr; }

void output_file::discard() {
  int failed = 1;
  closef(fh_, failed);
}

void openf_replace(output_file& out, std::string_view name, int& ierr) {
  out.discard();
  openf(out.fh_, name, "w", ierr);
}

void closef_replace(output_file& out, std::string_view, int& ierr) { closef(out.fh_, ierr); }

void write_file_replace(std::string_view name, const char* bytes, size_t size, int& ierr) {
  output_file fh;
  openf_replace(fh, name, ierr);
  if (ierr != 0) return;
  kor_file_write_buffer(fh, bytes, size, &ierr);
  closef_replace(fh, name, ierr);
}

static_assert(std::is_same_v<hid_t, int64_t>, "HDF5 file identifiers are 64-bit integers");

void write_hdf_image_replace(int64_t file, std::string_view name, int& ierr) {
  std::vector<char> image;
  if (kor_hdf_close_image(file, ierr == 0 ? &image : nullptr) < 0 && ierr == 0) {
    kor_hdf_handle_error();
    ierr = 1;
  }
  if (ierr == 0) write_file_replace(name, image.data(), image.size(), ierr);
}

bool same_file(std::string_view a, std::string_view b) {
  auto expanded = [](std::string_view n) {
    const std::string t(kor::trim_right(n));
    char* e = kor_file_expand(t.c_str());
    std::string r(e ? e : "");
    g_free(e);
    return r;
  };
  GStatBuf sa, sb;
  return g_stat(expanded(a).c_str(), &sa) == 0 && g_stat(expanded(b).c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool output_is_input(std::string_view output, std::string_view input, std::string_view routine, int& ierr) {
  if (!same_file(output, input)) return false;
  io_routines::wrtmsg(988, routine, {.S = {kor::trim_right(output), kor::trim_right(input)}});
  ierr = 1;
  return true;
}

kor::fchar<600> get_filename(const kor_file* fh) {
  kor::fchar<600> n;
  kor_file_name_get(fh, n.s, n.size());
  return n;
}

void readdatalinef(kor_file* fh, kor::ftext line, bool& eof, int& ierr) {
  do {
    cio_routines::readlinef(fh, line, true, eof, ierr);
  } while (!eof && ierr == 0 && line.len > 0 && line.s[0] == '#');
}

void readdatalinef(kor_file* fh, kor::ftext line, int& ierr) {
  bool eof = false;
  readdatalinef(fh, line, eof, ierr);
  if (eof && ierr == 0) report_eof(fh, "readdatalinef", ierr);
}

void dstr_readdataline(kor_file* fh, GString* line, bool& eof, int& ierr) {
  do {
    cio_routines::dstr_readline(fh, line, eof, ierr);
  } while (!eof && ierr == 0 && line->len > 0 && line->str[0] == '#');
}

void dstr_readdataline(kor_file* fh, GString* line, int& ierr) {
  bool eof = false;
  dstr_readdataline(fh, line, eof, ierr);
  if (eof && ierr == 0) report_eof(fh, "dstr_readdataline", ierr);
}

void writetextf(kor_file* fh, std::string_view text) { cio_routines::cwritetext(fh, text); }

void writelinef(kor_file* fh, std::string_view text) {
  cio_routines::cwritetext(fh, text);
  cio_routines::endlinef(fh);
}

void writestringf(kor_file* fh, std::string_view format, std::string_view text) {
  cio_routines::cwritestring(fh, format, text);
}

void writefloat_arrayf(kor_file* fh, std::string_view format, const float* values, int n) {
  cio_routines::cwritefloat_array(fh, format, values, n);
}

void writeint_arrayf(kor_file* fh, std::string_view format, const int* values, int n) {
  cio_routines::cwriteint_array(fh, format, values, n);
}

void wrtln(kor_file* fh, bool tolog, std::string_view text) {
  if (tolog) log_routines::logout(text);
  else writelinef(fh, text);
}

void chomp(kor::ftext text) {
  int n = kor::len_trim(text);
  if (n > 0 && (text.s[n - 1] == '\r' || text.s[n - 1] == '\n')) text.s[n - 1] = ' ';
}

}  // namespace file_routines
