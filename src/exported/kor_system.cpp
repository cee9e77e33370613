// Installation names, job name and system commands.
#include "exported/kor_system.h"

#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
char* g_libdir = nullptr;
char* g_surflib = nullptr;
char* g_pairlib = nullptr;
char* g_bindir = nullptr;
char* g_inifil = nullptr;
char* g_jobname = nullptr;
}  // namespace

void set_libs_c(const char* libdir, const char* surflib, const char* pairlib, const char* bindir,
                const char* inifil) {
  // Earlier copies are deliberately kept: callers may still hold them.
  g_libdir = g_strdup(libdir);
  g_surflib = g_strdup(surflib);
  g_pairlib = g_strdup(pairlib);
  g_bindir = g_strdup(bindir);
  g_inifil = g_strdup(inifil);
}

const char* stored_bindir() { return g_bindir; }
const char* stored_inifil() { return g_inifil; }

void get_jobname(kor::ftext name) { name.assign(g_jobname ? g_jobname : ""); }

extern "C" {

const char* kor_libdir_get(void) { return g_libdir; }

void kor_pszlibs_get(const char** surflib, const char** pairlib) {
  if (surflib) *surflib = g_surflib;
  if (pairlib) *pairlib = g_pairlib;
}

int kor_debug_get(void) { return 0; }

void kor_jobname_set(const char* name) {
  g_free(g_jobname);
  g_jobname = g_strdup(name);
}

const char* kor_jobname_get(void) { return g_jobname ? g_jobname : "(stdin)"; }

void kor_system(const char* command, const char* outfile, int* status) {
  if (!command) command = "";
  std::string line = command;
  if (outfile && *outfile) {
    // Single-quoted for the shell: every character of the name stands for itself.
    char* quoted = g_shell_quote(outfile);
    line += " > ";
    line += quoted;
    g_free(quoted);
  }
  std::fflush(nullptr);
  int r = std::system(line.c_str());
  int st = r;
  if (r < 0) {
    kor_logerror("kor_system", 10, "Could not run system command (probable fork failure)");
  } else if ((r & 0xff) == 0) {
    st = (r >> 8) & 0xff;
    if (st != 0) kor_logerror("kor_system", 10, "System command failed with code %d: %s", st, command);
  } else if (((r >> 8) & 0xff) == 0) {
    kor_logerror("kor_system", 10, "System command failed with signal %d: %s", r & 0x7f, command);
    st = 1;
  } else {
    st = 0;
  }
  if (status) *status = st;
}

}  // extern "C"
