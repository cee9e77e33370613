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

// Copies handed out by an earlier start stay valid: callers may still hold them.
GPtrArray* g_earlier = nullptr;

char* replace_kept(char* old, const char* value) {
  if (old) {
    if (!g_earlier) g_earlier = g_ptr_array_new();
    g_ptr_array_add(g_earlier, old);
  }
  return g_strdup(value);
}
}  // namespace

void set_libs_c(const char* libdir, const char* surflib, const char* pairlib, const char* bindir,
                const char* inifil) {
  // The library directory is handed out and substituted for "${LIB}" as a
  // usable path: expanded once, here.
  char* lib = libdir ? kor_file_expand(libdir) : nullptr;
  g_libdir = replace_kept(g_libdir, lib);
  g_free(lib);
  g_surflib = replace_kept(g_surflib, surflib);
  g_pairlib = replace_kept(g_pairlib, pairlib);
  g_bindir = replace_kept(g_bindir, bindir);
  g_inifil = replace_kept(g_inifil, inifil);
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
