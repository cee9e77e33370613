// Start-up and shut-down of the library: the environment and the
// installation's list of library files (inienv, mygetenv), the
// once-per-process part of start-up (korvanel_init), the part that runs at
// every start (read_libraries), the usage line and the normal end.
#pragma once

#include <string_view>

#include "exported/include/ftext.h"

namespace top_routines {

// The environment variable named by the whole text name into value, cut
// and blank-padded; all blanks when it is not set.
void mygetenv(std::string_view name, kor::ftext value);

// Finds libs.lib ("LIBS_LIB" + short version, else "KORINSTALL" + short
// version followed by /korlib/libs.lib) and stores the value of each known
// key in its block variable, unexpanded. Every variable that libs.lib can
// set is blanked first. Without either variable the error names the
// KORINSTALL variable, at error level and in the error slot (type 10).
void inienv(int& ierr);

// The once-per-process part: log handler, global timers, serialisation,
// inienv, the message catalogue, the empty object lists. Runs again at the
// next call while it has not succeeded; the log handler and the timers are
// set up only at the first call.
void korvanel_init(int& ierr);

// The part of kor_start that runs at every call: directories, the
// initialisation file, the fixed libraries (topinit), the names handed to
// the run-time layer. The library is marked initialised only when all of it
// succeeded.
void read_libraries(int& ierr);

// Writes the usage line at the fatal level and ends the process with status 1.
[[noreturn]] void usage();

// Normal shut-down: finish_ok.
[[noreturn]] void korvanel_finish();

// The dynamic-library directory, "/" and the executable type: a new string
// the caller frees.
char* dynlibdir_with_exe_type();

}  // namespace top_routines

// The closing report (the memory total at the memory level, the timers'
// closing lines) and the end of the process with status 0.
[[noreturn]] void finish_ok();
