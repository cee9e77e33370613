// Process-wide names of the run-time layer and system commands: the
// installation's directory and file names handed over by start-up, the job
// name that file names may refer to, and running a command line with its
// outcome decoded and reported (kor_system).
#pragma once

#include "korvanel.h"
#include "exported/include/ftext.h"

// Stores new copies of the five names; called by start-up at every
// kor_start. The library directory is stored expanded (kor_libdir_get hands
// it out, "${LIB}" stands for it); the others as given. Copies stored by an
// earlier call are kept and stay valid.
void set_libs_c(const char* libdir, const char* surflib, const char* pairlib, const char* bindir,
                const char* inifil);
// The stored bin directory and initialisation file, unexpanded; null before
// start-up (kor_bindir_get and kor_inifil_get expand them).
const char* stored_bindir();
const char* stored_inifil();
// Copies the stored job name into the text, blank-padded; all blanks when
// no job name is set.
void get_jobname(kor::ftext name);
