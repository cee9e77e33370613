// The one exit path of the library. Every way the library ends the process,
// other than returning to the front end, goes through these routines:
// finish (status), finish_error (final text, status 1) and finish_abort
// (final text, the abnormal-termination notice, status 1), finish_invalid_input
// (final text, a notice that the input was invalid, status 1). myexit calls the
// process-exit function, which tests may replace.
#pragma once

#include <string_view>

[[noreturn]] void finish(int status);
[[noreturn]] void finish_error(std::string_view text);
[[noreturn]] void finish_abort(std::string_view text);
// For a routine without a status that cannot go on from its input (values
// that are not finite numbers): the final text, then a notice that the input
// was invalid (not the notice of a fault in the library), status 1.
[[noreturn]] void finish_invalid_input(std::string_view text);
[[noreturn]] void myexit(int status);

// The function that finally ends the process (std::exit by default). A
// replacement must not return.
using kor_exit_function_t = void (*)(int status);
void set_exit_function(kor_exit_function_t f);
