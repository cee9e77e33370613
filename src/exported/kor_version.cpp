// Versions, build information and the run header.
#include "exported/kor_version.h"

#include <sys/utsname.h>

#include <cstdlib>
#include <cstring>

#include "exported/dstr.h"
#include "exported/kor_timer.h"
#include "korvanel.h"

#ifndef KOR_PLATFORM
#define KOR_PLATFORM "unknown"
#endif

namespace {

// Release constants: the release number, the revision, the release date and
// the source revision. Changed only when a release is made.
#define KOR_SHORT_VERSION "3v0"
#define KOR_RELEASE_TEXT "2026/12/27, r1"

constexpr const char kShortVersion[] = KOR_SHORT_VERSION;
constexpr const char kLongVersion[] = "KORVANEL " KOR_SHORT_VERSION ", " KOR_RELEASE_TEXT;
constexpr const char kInstallVariable[] = "KORINSTALL" KOR_SHORT_VERSION;
constexpr const char kExeType[] = KOR_PLATFORM;

// The build date "YYYY/MM/DD HH:MM:SS" made at compile time from the
// compiler's date ("Mmm dd yyyy") and time ("hh:mm:ss").
struct build_date_text {
  char s[20];
};

constexpr int month_number(const char* d) {
  const char* names = "JanFebMarAprMayJunJulAugSepOctNovDec";
  for (int m = 0; m < 12; ++m)
    if (d[0] == names[3 * m] && d[1] == names[3 * m + 1] && d[2] == names[3 * m + 2]) return m + 1;
  return 0;
}

constexpr build_date_text make_build_date(const char* d, const char* t) {
  build_date_text r{};
  int m = month_number(d);
  r.s[0] = d[7];
  r.s[1] = d[8];
  r.s[2] = d[9];
  r.s[3] = d[10];
  r.s[4] = '/';
  r.s[5] = static_cast<char>('0' + m / 10);
  r.s[6] = static_cast<char>('0' + m % 10);
  r.s[7] = '/';
  r.s[8] = d[4] == ' ' ? '0' : d[4];
  r.s[9] = d[5];
  r.s[10] = ' ';
  for (int i = 0; i < 8; ++i) r.s[11 + i] = t[i];
  r.s[19] = '\0';
  return r;
}

constexpr build_date_text kBuildDate = make_build_date(__DATE__, __TIME__);

// The banner: 22 lines, the long version string in line 2.
constexpr const char kBanner[] =
    "\n"
    "                         %s\n"
    "\n"
    "     COMPARATIVE MODELLING OF PROTEIN STRUCTURE FROM ALIGNED TEMPLATES\n"
    "\n"
    "\n"
    "                   Copyright (c) 2026 The Korvanel developers\n"
    "                              All rights reserved\n"
    "\n"
    "              Korvanel builds three-dimensional models of proteins\n"
    "           from their alignment with structures of related proteins,\n"
    "              by deriving spatial restraints on the model from the\n"
    "          templates and optimizing an objective function made of them.\n"
    "               It also aligns sequences, profiles and structures,\n"
    "                         compares and assesses models,\n"
    "             and fits them to density maps and scattering profiles.\n"
    "            This program is distributed in the hope that it will be\n"
    "               useful, but WITHOUT ANY WARRANTY; see the licence\n"
    "                       that comes with this distribution.\n"
    "                   Please cite Korvanel in work that uses it.\n"
    "\n";

}  // namespace

const char* kor_short_version() { return kShortVersion; }
const char* kor_long_version() { return kLongVersion; }

void get_kor_short_version(kor::ftext text) { cstring_to_fortran(kShortVersion, -1, text.s, text.len); }
void get_kor_long_version(kor::ftext text) { cstring_to_fortran(kLongVersion, -1, text.s, text.len); }
void get_build_date(kor::ftext text) { cstring_to_fortran(kBuildDate.s, -1, text.s, text.len); }
void get_exe_type(kor::ftext text) { cstring_to_fortran(kExeType, -1, text.s, text.len); }

extern "C" {

void kor_install_dir_set(const char* directory) {
  if (!directory) return;
  // setenv keeps its own copy of the entry.
  g_setenv(kInstallVariable, directory, TRUE);
}

char* kor_short_version_get(void) { return g_strdup(kShortVersion); }
char* kor_long_version_get(void) { return g_strdup(kLongVersion); }
const char* kor_build_date_get(void) { return kBuildDate.s; }
const char* kor_exe_type_get(void) { return kExeType; }

// The text of `uname -rnsm` ("system host release processor"), taken from
// the uname system call rather than from a child process.
char* kor_uname(void) {
  struct utsname u;
  if (uname(&u) != 0) return g_strdup("unknown machine type");
  char* text = g_strdup_printf("%s %s %s %s", u.sysname, u.nodename, u.release, u.machine);
  return g_strchomp(text);
}

void kor_write_header(void) {
  const char* exe_type = kor_exe_type_get();
  const char* build_date = kor_build_date_get();
  char* long_version = kor_long_version_get();
  char* machine = kor_uname();
  const char* started = kor_job_start_time();
  kor_logout(kBanner, long_version);
  kor_logout(
      "Kind, OS, HostName, Kernel, Processor: %d, %s\n"
      "Date and time of compilation         : %s\n"
      "KORVANEL executable type             : %s\n"
      "Job starting time (YY/MM/DD HH:MM:SS): %s\n",
      4, machine, build_date, exe_type, started ? started : "Unknown");
  g_free(long_version);
  g_free(machine);
}

void kor_top_pre(void) {}
void kor_top_post(void) {}

}  // extern "C"
