#include "exported/assert_routines.h"

#include <string>

#include "exported/finish.h"
#include "exported/include/ftext.h"

namespace assert_routines {

void assert_fail(std::string_view condition, std::string_view file, int line) {
  // One free-format record: a leading blank, the texts end to end, and the
  // number set off by a blank.
  std::string msg = " FATAL error: assertion ";
  msg += condition;
  msg += " failed in ";
  msg += kor::trim_right(file);
  msg += ", line ";
  msg += std::to_string(line);
  if (msg.size() > 500) msg.resize(500);
  finish_abort(kor::trim_right(msg));
}

}  // namespace assert_routines
