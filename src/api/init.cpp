// Entry routines of start-up and shut-down.
#include <glib.h>

#include "api/entry_routines_gen.h"
#include "common/top_common.h"
#include "exported/dstr.h"
#include "main/top_routines.h"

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
  if (libdir) *libdir = cstring_from_fortran(top_common.libdir);
  if (dynlibdir) *dynlibdir = top_routines::dynlibdir_with_exe_type();
}

void kor_end_f() { top_routines::korvanel_finish(); }

char* kor_incdir_get_f() { return cstring_from_fortran(top_common.incdir); }

char* kor_dynlibdir_get_f() { return top_routines::dynlibdir_with_exe_type(); }
