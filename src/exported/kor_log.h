// The run log: a glib log domain "KORVANEL" with six levels of the library's
// own (0 fatal, 1 output, 2 note, 3 warning, 4 error, 5 memory), per-level
// switches, and one handler that writes to standard output or to the front
// end's log function. Exported as kor_log*; the numerical code writes through
// cwrtlog and the entries of log_routines.
#pragma once

#include <glib.h>

#include <string_view>

#include "korvanel.h"

// Installs the handler for every level of the domain; once per process.
void kor_set_log_handler();
// Writes text (taken unchanged, length bytes) as one line at library level
// 0..5; backslash-n pairs become line feeds.
void cwrtlog(int level, std::string_view text);
void cwrtlog_dstr(int level, const GString* d);
// The switch of library level 0..5 (0 for level 0 and out of range).
int get_log(int level);

// Prefixed warning and error lines of the run-time layer, va_list forms.
void kor_logwarning_v(const char* routine, const char* format, va_list ap);
void kor_logerror_v(const char* routine, int code, const char* format, va_list ap);
