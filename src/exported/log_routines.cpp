/*
 * Trims each text and hands it to cwrtlog with the number of its level; lognote_dstr passes its
 * GString on as it is, and write_stdout goes to stdio directly.
 */
#include "exported/log_routines.h"

#include <cstdio>

#include "exported/kor_log.h"
#include "exported/include/ftext.h"

namespace log_routines {

void logfatal(std::string_view text) { cwrtlog(0, kor::trim_right(text)); }
void logout(std::string_view text) { cwrtlog(1, kor::trim_right(text)); }
void lognote(std::string_view text) { cwrtlog(2, kor::trim_right(text)); }
void lognote_dstr(const GString* d) { cwrtlog_dstr(2, d); }
void logwarning(std::string_view text) { cwrtlog(3, kor::trim_right(text)); }
void logerror(std::string_view text) { cwrtlog(4, kor::trim_right(text)); }
void logmemory(std::string_view text) { cwrtlog(5, kor::trim_right(text)); }

void write_stdout(std::string_view text) {
  const std::string_view t = kor::trim_right(text);
  // Written by length, since a string_view need not end in a null byte.
  std::fwrite(t.data(), 1, t.size(), stdout);
  std::fputc('\n', stdout);
}

}  // namespace log_routines
