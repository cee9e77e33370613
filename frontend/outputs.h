// What korvanel-model shows and writes besides the library's own work: the
// progress lines on standard error, the run log that receives the library's
// log lines, the ending on an error (the library's error text, status 1),
// and paths of the output files.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

namespace outputs {

using clock_type = std::chrono::steady_clock;

// Seconds from t0 to now.
double seconds_since(clock_type::time_point t0);

// One progress line on standard error, prefixed with the program's name and
// the seconds since it started.
void progress(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Opens the run log `path` and sends the library's log lines to it; false
// (errno set) when the file cannot be opened.
bool open_run_log(const std::string& path);

// Ends the program: "korvanel-model: error: WHAT: WHY" on standard error,
// status 1.
[[noreturn]] void fail(const std::string& what, const std::string& why);

// The library's error text (its last error), without the trailing line feed.
std::string library_error();

// Ends the program with the library's error text when ierr is set.
void check(int ierr, const std::string& what);

// The path of a file in a directory.
std::string in_dir(const std::string& dir, const std::string& name);

}  // namespace outputs
