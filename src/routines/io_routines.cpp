// Provisional writer until the catalogue lands: logs the bare number.
#include "routines/io_routines.h"

#include <string>

#include "exported/kor_log.h"

namespace io_routines {
void wrtmsg(int n, std::string_view routine, const msgargs&) {
  std::string s(routine);
  s += " message " + std::to_string(n);
  cwrtlog(1, s);
}
bool wrt_msg(int) { return true; }
bool wrt_level(int level) { return level >= 1 && level <= 5 && get_log(level) != 0; }
}  // namespace io_routines
