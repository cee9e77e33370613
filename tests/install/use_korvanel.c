/* A small program of a library user: starts the library, prints the
 * directories it names, and ends the run (kor_end writes the closing report
 * and ends the process with status 0). */
#include <korvanel.h>
#include <stdio.h>

int main(void) {
  int ierr = 0;
  kor_start(&ierr);
  if (ierr != 0) {
    fprintf(stderr, "kor_start failed\n");
    return 2;
  }
  char* incdir = kor_incdir_get();
  char* dynlibdir = kor_dynlibdir_get();
  printf("libdir=%s\nincdir=%s\ndynlibdir=%s\n", kor_libdir_get(), incdir, dynlibdir);
  g_free(incdir);
  g_free(dynlibdir);
  fflush(stdout);
  kor_end();
  return 3; /* not reached */
}
