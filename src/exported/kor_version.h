// Versions, build information and the run header: the version texts, the
// build date and the executable type fixed when the library is built, the
// banner the front end writes at the top of a run log, the machine text in
// it, the installation directory that the front end may put into the
// environment before start-up, and the two empty script-command hooks.
// The exported functions are declared in korvanel.h; the fixed-length
// companions below copy the same values into blank-padded texts.
#pragma once

#include "exported/include/ftext.h"

// The short version string ("3v0"), the long one and the installation
// variable name ("KORINSTALL" + short version) as constants of the build.
const char* kor_short_version();
const char* kor_long_version();

void get_kor_short_version(kor::ftext text);
void get_kor_long_version(kor::ftext text);
void get_build_date(kor::ftext text);
void get_exe_type(kor::ftext text);
