// String pool.
#include "exported/strpool.h"

#include <glib.h>

#include <cstring>

#include "exported/dstr.h"

namespace {
// The pool's form of a text: without trailing blanks, and, as the stored
// strings are null-terminated, ending at a null byte.
std::string_view key(std::string_view text) {
  std::string_view t = kor::trim_right(text);
  size_t z = t.find('\0');
  // The cut at a null byte can leave blanks at the new end, so the rest is trimmed again: "ab", a
  // blank, a null and "x" give "ab".
  return z == std::string_view::npos ? t : kor::trim_right(t.substr(0, z));
}

int find(const strpool* p, std::string_view k) {
  for (unsigned i = 0; i < p->count; ++i) {
    const char* s = p->strings[i];
    // k holds no null byte, so equal first bytes mean that s is at least as long as k and
    // s[k.size()] can be read; a null there keeps "ab" from matching "abc".
    if (std::strncmp(s, k.data(), k.size()) == 0 && s[k.size()] == '\0') return static_cast<int>(i) + 1;
  }
  return 0;
}
}  // namespace

void strpool_new(strpool*& handle) {
  handle = g_new0(strpool, 1);
  handle->capacity = 32;
  handle->strings = g_new0(char*, handle->capacity);
}

void strpool_free(strpool*& handle) {
  if (!handle) return;
  for (unsigned i = 0; i < handle->count; ++i) g_free(handle->strings[i]);
  g_free(handle->strings);
  g_free(handle);
  handle = nullptr;
}

int strpool_get_idn(const strpool* handle, std::string_view text) { return find(handle, key(text)); }

int strpool_addn(strpool* handle, std::string_view text) {
  std::string_view k = key(text);
  if (int id = find(handle, k)) return id;
  if (handle->count + 1 > handle->capacity) {
    // A capacity of 0 starts from 32, because doubling 0 would never end the loop.
    unsigned cap = handle->capacity ? handle->capacity : 32;
    while (cap < handle->count + 1) cap *= 2;
    handle->strings = g_renew(char*, handle->strings, cap);
    handle->capacity = cap;
  }
  // The old count is the free entry and the new count the identifier: with 2 strings held, the
  // text goes to entry 2 and gets identifier 3.
  handle->strings[handle->count] = dstrndup_trim(k.data(), k.size());
  return static_cast<int>(++handle->count);
}

void strpool_get_strn(const strpool* handle, int id, kor::ftext text) {
  if (id < 1 || static_cast<unsigned>(id) > handle->count) {
    text.blank();
    return;
  }
  cstring_to_fortran(handle->strings[id - 1], -1, text.s, text.len);
}
