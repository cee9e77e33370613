// Entry routines of start-up and shut-down.
#include <glib.h>

#include "api/entry_routines_gen.h"
#include "common/top_common.h"
#include "exported/dstr.h"
#include "exported/kor_filename.h"
#include "main/top_routines.h"

namespace {
// A stored directory as the front end can use it: expanded as the file
// layer expands a name (the stored text itself is kept as libs.lib gave it).
char* expanded_dir(std::string_view stored) {
  char* text = cstring_from_fortran(stored);
  char* e = kor_file_expand(text);
  g_free(text);
  return e;
}
}  // namespace

void kor_start_f(int& ierr) {
  ierr = 0;
  top_routines::korvanel_init(ierr);
  if (ierr == 0) top_routines::read_libraries(ierr);
}

void kor_init_cmdline_f(const int& argc, char** libdir, char** dynlibdir, int& ierr) {
  ierr = 0;
  if (libdir) *libdir = nullptr;
  if (dynlibdir) *dynlibdir = nullptr;
  top_routines::korvanel_init(ierr);
  if (ierr != 0) return;
  if (argc < 2) top_routines::usage();
  if (libdir) *libdir = expanded_dir(top_common.libdir);
  if (dynlibdir) *dynlibdir = top_routines::dynlibdir_with_exe_type();
}

void kor_end_f() { top_routines::korvanel_finish(); }

char* kor_incdir_get_f() { return expanded_dir(top_common.incdir); }

char* kor_dynlibdir_get_f() { return top_routines::dynlibdir_with_exe_type(); }
