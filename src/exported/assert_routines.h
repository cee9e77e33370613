// Internal consistency checks. A broken condition ends the run as an
// internal error: "FATAL error: assertion <condition> failed in <file>,
// line <n>", the abnormal-termination notice and exit status 1.
#pragma once

#include <string_view>

namespace assert_routines {
[[noreturn]] void assert_fail(std::string_view condition, std::string_view file, int line);
}

namespace kor::detail {
constexpr const char* base_name(const char* path) {
  const char* b = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/') b = p + 1;
  return b;
}
}  // namespace kor::detail

#define KOR_ASSERT(cond)                                                                  \
  do {                                                                                    \
    if (!(cond)) [[unlikely]]                                                             \
      ::assert_routines::assert_fail(#cond, ::kor::detail::base_name(__FILE__), __LINE__); \
  } while (0)
