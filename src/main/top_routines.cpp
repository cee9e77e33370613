#include "main/top_routines.h"

#include <glib.h>

#include <cstdlib>
#include <string>

#include "common/assess_common.h"
#include "common/cmpcsr_common.h"
#include "common/dihlib_common.h"
#include "common/equiv_common.h"
#include "common/lib_common.h"
#include "common/mdt_dat_common.h"
#include "common/mdt_mdt_common.h"
#include "common/radii_common.h"
#include "common/resgrp_common.h"
#include "common/sched_common.h"
#include "common/sigma_common.h"
#include "common/special_common.h"
#include "common/sstruc_common.h"
#include "common/top_common.h"
#include "exported/dstr.h"
#include "exported/finish.h"
#include "exported/kor_error.h"
#include "exported/kor_file.h"
#include "exported/kor_filename.h"
#include "exported/kor_log.h"
#include "exported/kor_serialize.h"
#include "exported/kor_system.h"
#include "exported/kor_timer.h"
#include "exported/kor_version.h"
#include "main/top_kor_routines.h"
#include "memory/alloc_routines.h"
#include "routines/text/file_routines.h"
#include "common/io_routines.h"
#include "exported/log_routines.h"
#include "routines/text/string_routines.h"

namespace top_routines {

namespace {

// Steps of the once-per-process part that are done for good.
struct once_state {
  bool done = false;           // the whole part succeeded
  bool log_handler = false;    // the run log's handler is installed
  bool timers = false;         // the global timers run
};
once_state g_once;

// The keys of libs.lib in the order they are compared, with their variables.
struct libs_key {
  const char* key;
  kor::fchar<600>* var;
};
const libs_key kLibsKeys[] = {
    {"MESSAGES_LIB", &top_common.msglib},
    {"RESDIH_LIB", &dihlib_common.dihfnam},
    {"RESGRP_LIB", &resgrp_common.grpfil},
    {"RR_MAT", &mdt_dat_common.rrfil},
    {"MNCHDEF_LIB", &mdt_mdt_common.fnwilmot},
    {"FEATS_LIB", &lib_common.matfnam},
    {"RADII_LIB", &radii_common.vdwfnam},
    {"RADII14_LIB", &radii_common.vdwfnam14},
    {"MNCH_LIB", &cmpcsr_common.mnchf},
    {"MNCH1_LIB", &cmpcsr_common.mnchf1},
    {"MNCH2_LIB", &cmpcsr_common.mnchf2},
    {"MNCH3_LIB", &cmpcsr_common.mnchf3},
    {"MNCH4_LIB", &cmpcsr_common.mnchf4},
    {"KORPRM_LIB", &sigma_common.modfil},
    {"MODELS_LIB", &lib_common.korlib},
    {"ATMEQV_LIB", &equiv_common.eqvlib},
    {"SCHED_LIB", &sched_common.schlib},
    {"SSTRUC_LIB", &sstruc_common.sslib},
    {"MDT_LIB", &mdt_mdt_common.mdtlib},
    {"BIN_KORVANEL", &top_common.bindir},
    {"PAIR_LIB", &assess_common.pairlib},
    {"SURF_LIB", &assess_common.surflib},
    {"PSZ_LIB", &assess_common.pszlib},
    {"LIB_KORVANEL", &top_common.libdir},
    {"LIB_KORVANEL", &top_common.topdir},
    {"INCLUDE", &top_common.incdir},
    {"DYNLIB", &top_common.dynlibdir},
};

// text := text without its trailing blanks followed by tail, cut and padded.
void append_text(kor::ftext text, std::string_view tail) {
  std::string t(text.trimmed());
  t += tail;
  text.assign(t);
}

std::string short_version() {
  kor::fchar<80> v;
  get_kor_short_version(v);
  return v.str();
}

}  // namespace

void mygetenv(std::string_view name, kor::ftext value) {
  const char* v = std::getenv(std::string(name).c_str());
  value.assign(v ? std::string_view(v) : std::string_view());
}

void inienv(int& ierr) {
  ierr = 0;
  const std::string v = short_version();
  top_common.libslib = "";
  for (const libs_key& k : kLibsKeys) *k.var = "";

  mygetenv("LIBS_LIB" + v, top_common.libslib);
  if (top_common.libslib.trimmed().empty()) {
    mygetenv("KORINSTALL" + v, top_common.libslib);
    if (!top_common.libslib.trimmed().empty()) append_text(top_common.libslib, "/korlib/libs.lib");
  }
  if (top_common.libslib.trimmed().empty()) {
    kor::fchar<500> text("FATAL ERROR: KORINSTALL" + v +
                         " environment variable not set: incomplete KORVANEL installation");
    log_routines::logerror(text);
    set_kor_error(10, text.trimmed());
    ierr = 1;
    return;
  }

  kor_file* fh = nullptr;
  file_routines::openf(fh, top_common.libslib, "r", ierr);
  if (ierr != 0) return;
  static kor::fchar<16384> line;
  // Words have room past the limit, so that a longer value is seen and
  // refused instead of being cut into the name of another file.
  constexpr size_t kMaxValue = 128;
  kor::fchar<kMaxValue + 1> words[2];
  for (;;) {
    bool eof = false;
    file_routines::readdatalinef(fh, line, eof, ierr);
    if (ierr != 0 || eof) break;
    string_routines::str_sn(line, kor::ftext_array(words, 2));
    const std::string_view key = words[0].trimmed();
    for (const libs_key& k : kLibsKeys) {
      if (key != k.key) continue;
      if (words[1].trimmed().size() > kMaxValue) {
        const std::string file = top_common.libslib.str();
        kor_logerror("inienv", 10, "The value of %s in %s is longer than %zu characters", k.key, file.c_str(),
                     kMaxValue);
        ierr = 1;
        break;
      }
      *k.var = words[1].trimmed();
    }
    if (ierr != 0) break;
  }
  file_routines::closef(fh, ierr);
}

void korvanel_init(int& ierr) {
  ierr = 0;
  if (g_once.done) return;
  if (!g_once.log_handler) {
    kor_set_log_handler();
    g_once.log_handler = true;
  }
  if (!g_once.timers) {
    init_global_timers();
    g_once.timers = true;
  }
  kor_serialize_setup_();
  inienv(ierr);
  if (ierr != 0) return;
  io_routines::rdmsg(top_common.msglib, kor_maxmsg, kor_maxmsgchr, top_common.msg_level, top_common.msg_err_type,
                     top_common.msg_i1, top_common.msgs, top_common.msg_len, ierr);
  if (ierr != 0) return;
  alloc_routines::nulalloc();
  g_once.done = true;
}

void read_libraries(int& ierr) {
  ierr = 0;
  special_common.korvanel_initialized = false;
  if (top_common.topdir.trimmed().empty()) {
    io_routines::wrtmsg(576, "read_libraries");
    ierr = 1;
    return;
  }
  append_text(top_common.topdir, "/");
  append_text(top_common.bindir, "/");
  append_text(top_common.libdir, "/");
  top_common.inifil = std::string(top_common.topdir.trimmed()) + "top.ini";
  io_routines::wrtmsg(578, "read_libraries", {.S = {"kor"}});

  char* names[5] = {cstring_from_fortran(top_common.libdir), cstring_from_fortran(assess_common.surflib),
                    cstring_from_fortran(assess_common.pairlib), cstring_from_fortran(top_common.bindir),
                    cstring_from_fortran(top_common.inifil)};
  set_libs_c(names[0], names[1], names[2], names[3], names[4]);
  for (char* s : names) g_free(s);

  // The names are handed over before the fixed libraries are read, so that
  // their file names may refer to the library directory ("${LIB}").
  top_kor_routines::topinit(ierr);

  // Objects may be made only on a completely read installation.
  if (ierr == 0) special_common.korvanel_initialized = true;
}

void usage() {
  const std::string v = short_version();
  // The short version in a field of 3: cut, or right-aligned.
  std::string field = v.size() >= 3 ? v.substr(0, 3) : std::string(3 - v.size(), ' ') + v;
  kor::fchar<200> text("usage: kor" + field + " script [...]\\n");
  finish_error(text);
}

void korvanel_finish() { finish_ok(); }

char* dynlibdir_with_exe_type() {
  kor::fchar<600> exe;
  get_exe_type(exe);
  std::string stored(top_common.dynlibdir.trimmed());
  char* dir = kor_file_expand(stored.c_str());
  std::string s = dir;
  g_free(dir);
  s += '/';
  s += exe.trimmed();
  return g_strdup(s.c_str());
}

}  // namespace top_routines

void finish_ok() {
  alloc_routines::mem_allocated(1, "finish");
  close_global_timers();
  finish(0);
}
