// The line and token readers. The first byte chooses how the file is read
// (whole lines or pieces, the width of the line text, data lines, positions);
// the rest is the file. Every line is then taken apart by the token readers.
#include <glib.h>

#include <string>

#include "exported/dstr.h"
#include "fuzz_support.h"
#include "routines/text/cio_routines.h"
#include "routines/text/file_routines.h"
#include "routines/text/token_routines.h"

namespace {

void tokens(const GString* line) {
  int pos = 0, ierr = 0;
  kor::fchar<8> word;
  token_routines::dstr_token(line, word, pos);
  pos = 0;
  (void)token_routines::dstr_token_int(line, pos, ierr);
  pos = 0;
  ierr = 0;
  (void)token_routines::dstr_token_float(line, pos, ierr);
  int ints[4];
  float reals[4];
  int16_t shorts[4];
  pos = 0;
  ierr = 0;
  token_routines::dstr_tokens_int(line, ints, 4, pos, ierr);
  pos = 0;
  ierr = 0;
  token_routines::dstr_tokens_float(line, reals, 4, pos, ierr);
  pos = 0;
  ierr = 0;
  token_routines::dstr_tokens_short(line, shorts, 4, pos, ierr);
  char texts[3 * 6];
  int count = 0;
  pos = 0;
  ierr = 0;
  token_routines::dstr_tokens_str(line, texts, 6, 3, pos, count, ierr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  kor_fuzz::setup();
  const uint8_t mode = data[0];
  const std::string path = kor_fuzz::put_file("lines.txt", data + 1, size - 1);
  kor_file* fh = nullptr;
  int ierr = 0;
  file_routines::openf_c(fh, path.c_str(), "r", ierr);
  if (ierr != 0) return 0;
  GString* line = g_string_new(nullptr);
  const int width = 1 + (mode >> 4);  // 1..16 characters
  char buf[16];
  kor::ftext text{buf, width};
  fpos_t* mark = nullptr;
  for (int n = 0; n < 100000; ++n) {
    bool eof = false;
    ierr = 0;
    switch (mode & 7) {
      case 0: cio_routines::readlinef(fh, text, false, eof, ierr); break;
      case 1: cio_routines::readlinef(fh, text, true, eof, ierr); break;
      case 2: cio_routines::dstr_readline(fh, line, eof, ierr); break;
      case 3: file_routines::readdatalinef(fh, text, eof, ierr); break;
      case 4: file_routines::dstr_readdataline(fh, line, eof, ierr); break;
      case 5: {
        // Every line read twice: back to its start and again.
        cio_routines::readlinef(fh, text, false, eof, ierr);
        if (!eof && ierr == 0) {
          cio_routines::unreadlinef(fh, ierr);
          if (ierr == 0) cio_routines::readlinef(fh, text, false, eof, ierr);
        }
        break;
      }
      case 6: {
        // A position taken at the first line and returned to once.
        if (n == 0) mark = cio_routines::getposf(fh);
        cio_routines::dstr_readline(fh, line, eof, ierr);
        if ((eof || ierr != 0) && mark) {
          cio_routines::setposf(fh, mark);
          eof = false;
          ierr = 0;
        }
        break;
      }
      default: {
        int values[3];
        token_routines::dstr_readintsline(fh, line, values, 3, ierr);
        eof = ierr != 0;
        break;
      }
    }
    if (eof || ierr != 0) break;
    if (mode & 8) {
      g_string_assign(line, "");
      g_string_append_len(line, text.s, text.len);
    }
    tokens(line);
  }
  g_free(mark);
  g_string_free(line, TRUE);
  ierr = 0;
  file_routines::closef(fh, ierr);
  kor_error_clear();
  return 0;
}
