// The script units of the exported functions: the input as a file opened on
// a unit with kor_top_open (which counts its lines), every line read with
// kor_top_read, and kor_top_close. The reads give exactly the counted lines,
// none holding a line feed, and then an error; closing after reading leaves
// the file as it was.
#include <cstdlib>
#include <cstring>
#include <string>

#include <glib.h>

#include "fuzz_support.h"
#include "korvanel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kor_fuzz::setup();
  kor_fuzz::exported_residue_libraries();  // the library started
  kor_fuzz::clear_scratch();
  kor_fuzz::put_file("in.txt", data, size);
  const std::string before = kor_fuzz::file_text(kor_fuzz::scratch_dir() + "/in.txt");
  int nlines = -1, ierr = 1;
  kor_top_open(30, "in.txt", kor_fuzz::scratch_dir().c_str(), "OLD", "SEQUENTIAL", &nlines, &ierr);
  if (ierr != 0) {
    kor_top_close(30);
    return 0;
  }
  if (nlines < 0) std::abort();
  for (int i = 0; i <= nlines; ++i) {
    char* line = nullptr;
    kor_top_read(30, &line, &ierr);
    if ((ierr == 0) != (i < nlines)) std::abort();
    if (ierr == 0 && (!line || std::strchr(line, '\n'))) std::abort();
    g_free(line);
  }
  kor_top_close(30);
  if (kor_fuzz::file_text(kor_fuzz::scratch_dir() + "/in.txt") != before) std::abort();
  return 0;
}
