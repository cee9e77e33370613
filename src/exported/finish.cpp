#include "exported/finish.h"

#include <cstdio>
#include <cstdlib>

#include "exported/include/ftext.h"
#include "exported/log_routines.h"

namespace {
kor_exit_function_t g_exit = nullptr;

constexpr const char* kNotice[4] = {
    "*** ABNORMAL TERMINATION of Korvanel. This is a bug",
    "    in Korvanel. Please report it to the Korvanel",
    "    developers, including any input files necessary",
    "    to reproduce the problem.",
};

constexpr const char* kInvalidInput[2] = {
    "*** ABNORMAL TERMINATION of Korvanel. The input was invalid",
    "    (see the message above); correct it and run again.",
};
}  // namespace

void set_exit_function(kor_exit_function_t f) { g_exit = f; }

void myexit(int status) {
  std::fflush(stdout);
  if (g_exit) g_exit(status);
  std::exit(status);
}

void finish(int status) { myexit(status); }

void finish_error(std::string_view text) {
  if (!kor::trim_right(text).empty()) log_routines::logfatal(text);
  finish(1);
}

void finish_abort(std::string_view text) {
  if (!kor::trim_right(text).empty()) log_routines::logfatal(text);
  for (const char* line : kNotice) log_routines::logfatal(line);
  finish(1);
}

void finish_invalid_input(std::string_view text) {
  if (!kor::trim_right(text).empty()) log_routines::logfatal(text);
  for (const char* line : kInvalidInput) log_routines::logfatal(line);
  finish(1);
}
