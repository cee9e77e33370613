// The library's error slot: one process-wide GError holding the last error
// reported. Exported as kor_error_*; the numerical code fills it through
// set_kor_error and the error lines of the run log.
#pragma once

#include <string_view>

#include "korvanel.h"

// Makes an error of the library's domain with the code and the text (cut at
// a null byte; every line feed and carriage return becomes a blank) and puts
// it into the slot in place of what was there.
void set_kor_error(int code, std::string_view text);
// Empties the slot.
void clear_kor_error();
// True while the slot holds an error.
bool kor_error_present();
