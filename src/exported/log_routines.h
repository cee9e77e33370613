// Run-log entries of the numerical code: each takes a fixed-length text,
// removes its trailing blanks and writes it as one line at its level
// (an all-blank text becomes an empty line). logerror writes the line only;
// it does not touch the error slot.
#pragma once

#include <glib.h>

#include <string_view>

namespace log_routines {

void logfatal(std::string_view text);   // level 0
void logout(std::string_view text);     // level 1
void lognote(std::string_view text);    // level 2
void lognote_dstr(const GString* d);    // level 2, whole text, untrimmed
void logwarning(std::string_view text); // level 3
void logerror(std::string_view text);   // level 4
void logmemory(std::string_view text);  // level 5
// One line (trailing blanks removed) straight to standard output, beside
// the run log: neither its switches nor a front end's log function see it.
void write_stdout(std::string_view text);

}  // namespace log_routines
