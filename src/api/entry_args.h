// The arguments of the entry routines as the C interface hands them over:
// texts with their lengths, indexes into a record's elements, and texts
// handed back to the caller.
#pragma once

#include <glib.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "exported/include/ftext.h"
#include "routines/text/filename_routines.h"
#include "common/io_routines.h"

namespace entry_args {

// The text of len bytes at s; empty for a null pointer or a negative length.
inline std::string_view text_of(const char* s, int len) {
  return s ? std::string_view(s, static_cast<size_t>(std::max(len, 0))) : std::string_view();
}

// True when the 0-based index i lies within n elements; else message 214
// under the routine's name.
inline bool in_range(int i, int n, std::string_view routine) {
  if (i >= 0 && i < n) return true;
  io_routines::wrtmsg(214, routine, {.I = {i, 0, n - 1}});
  return false;
}

// True when the caller gave the array of values that the call needs; else
// message 921 naming it (under the routine's name) and the flag set.
template <class T>
bool given(const T* values, std::string_view routine, std::string_view what, int& ierr) {
  if (values) return true;
  io_routines::wrtmsg(921, routine, {.S = {what}});
  ierr = 1;
  return false;
}

// The same for a call without an error flag: the message only.
template <class T>
bool given(const T* values, std::string_view routine, std::string_view what) {
  int ierr = 0;
  return given(values, routine, what, ierr);
}

// True when count values are wanted and given, or none are wanted.
template <class T>
bool given(const T* values, int count, std::string_view routine, std::string_view what, int& ierr) {
  return count <= 0 || given(values, routine, what, ierr);
}

// A copy of the text without its trailing blanks, for the caller to release
// with g_free.
inline char* new_trimmed(std::string_view t) {
  t = kor::trim_right(t);
  return g_strndup(t.data(), t.size());
}

// The file name with the directory put in front of it (filename_routines::prefix:
// nothing for a blank directory, one "/" at the join), without trailing
// blanks.
inline std::string prefixed_name(std::string_view name, std::string_view dir) {
  std::string full(name.size() + dir.size() + 30, ' ');
  const kor::ftext field(full.data(), static_cast<int>(full.size()));
  field.assign(name);
  filename_routines::prefix(dir, field);
  full.resize(kor::trim_right(full).size());
  return full;
}

}  // namespace entry_args
