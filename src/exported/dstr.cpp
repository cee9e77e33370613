// Dynamic strings and null-terminated strings.
#include "exported/dstr.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "exported/format_routines.h"

char* dstrndup_trim(const char* text, size_t n) {
  if (!text) return g_strdup("");
  while (n > 0 && text[n - 1] == ' ') --n;
  char* r = static_cast<char*>(g_malloc(n + 1));
  if (n) std::memcpy(r, text, n);
  r[n] = '\0';
  return r;
}

void cstring_init(char*& holder) { holder = nullptr; }
void cstrvec_init(char**& holder) { holder = nullptr; }

char* cstring_from_fortran(std::string_view text) { return dstrndup_trim(text.data(), text.size()); }

void cstring_to_fortran(const char* s, int n, char* buf, int len) {
  if (!s) s = "";
  int slen = static_cast<int>(std::strlen(s));
  if (n < 0 || n > slen) n = slen;
  if (n > len) n = len;
  if (n > 0) std::memcpy(buf, s, n);
  else n = 0;
  if (len > n) std::memset(buf + n, ' ', len - n);
}

void cstring_to_fortran_(const char* holder, int n, ftext dest) { cstring_to_fortran(holder, n, dest.s, dest.len); }

void cstring_assign(char*& holder, const char* source) {
  g_free(holder);
  holder = source ? g_strdup(source) : nullptr;
}

void cstring_assign_from_fortran(char*& holder, std::string_view text) {
  g_free(holder);
  holder = cstring_from_fortran(text);
}

void cstring_assign_from_dstr(char*& holder, const GString* d) {
  g_free(holder);
  holder = g_strndup(d->str, d->len);
}

void cstring_append_from_fortran(char*& holder, std::string_view text) {
  if (!holder) {
    cstring_assign_from_fortran(holder, text);
    return;
  }
  std::string_view t = kor::trim_right(text);
  size_t old = std::strlen(holder);
  char* r = static_cast<char*>(g_malloc(old + t.size() + 1));
  std::memcpy(r, holder, old);
  if (!t.empty()) std::memcpy(r + old, t.data(), t.size());
  r[old + t.size()] = '\0';
  g_free(holder);
  holder = r;
}

void cstring_free(char*& holder) {
  g_free(holder);
  holder = nullptr;
}

void cstrvec_free(char**& holder) {
  if (holder) g_strfreev(holder);
  holder = nullptr;
}

int cstring_length(const char* holder) { return holder ? static_cast<int>(std::strlen(holder)) : 0; }

int cstring_compare(const char* a, const char* b) { return std::strcmp(a ? a : "", b ? b : ""); }

char* cstring_duplicate(const char* holder) { return holder ? g_strdup(holder) : nullptr; }

void dstr_new(GString*& handle) { handle = g_string_new(""); }

void dstr_free(GString*& handle) {
  if (handle) g_string_free(handle, TRUE);
  handle = nullptr;
}

int dstr_length(const GString* d) { return static_cast<int>(d->len); }

void dstr_truncate(GString* d, int n) {
  if (n >= 0 && static_cast<size_t>(n) < d->len) g_string_truncate(d, n);
}

void dstr_append(GString* d, std::string_view text) {
  if (!text.empty()) g_string_append_len(d, text.data(), static_cast<gssize>(text.size()));
}

void dstr_append_int(GString* d, std::string_view format, long long value) {
  std::string s = format_routines::cformat_int(format, value);
  g_string_append_len(d, s.data(), static_cast<gssize>(s.size()));
}

void dstr_append_float(GString* d, std::string_view format, float value) {
  std::string s = format_routines::cformat_float(format, static_cast<double>(value));
  g_string_append_len(d, s.data(), static_cast<gssize>(s.size()));
}

void dstr_append_str(GString* d, std::string_view format, std::string_view text) {
  std::string s = format_routines::cformat_str(format, text);
  g_string_append_len(d, s.data(), static_cast<gssize>(s.size()));
}

int dstr_strstr(const GString* d, std::string_view text) {
  std::string_view hay(d->str, d->len);
  size_t p = hay.find(text);
  return p == std::string_view::npos ? -1 : static_cast<int>(p);
}

void dstr_to_fortran(const GString* d, ftext dest, int start, int n) {
  if (start < 0 || static_cast<size_t>(start) >= d->len) {
    dest.blank();
    return;
  }
  int avail = static_cast<int>(d->len) - start;
  if (n < 0 || n > avail) n = avail;
  if (n > dest.len) n = dest.len;
  if (n > 0) std::memcpy(dest.s, d->str + start, n);
  else n = 0;
  if (dest.len > n) std::memset(dest.s + n, ' ', dest.len - n);
}

void dstr_append_path(GString* d, const char* component) {
  if (!d) return;
  if (d->len > 0 && d->str[d->len - 1] != '/') g_string_append_c(d, '/');
  if (component) g_string_append(d, component);
}

void dstr_strsubg(GString* d, const char* search, const char* replacement) {
  // An empty search text would match everywhere: it changes nothing.
  if (!d || !search || !*search) return;
  size_t slen = std::strlen(search);
  size_t rlen = replacement ? std::strlen(replacement) : 0;
  size_t pos = 0;
  while (pos < d->len) {
    const char* hit = std::strstr(d->str + pos, search);
    if (!hit) break;
    size_t at = static_cast<size_t>(hit - d->str);
    g_string_erase(d, static_cast<gssize>(at), static_cast<gssize>(slen));
    if (rlen) g_string_insert_len(d, static_cast<gssize>(at), replacement, static_cast<gssize>(rlen));
    pos = at + rlen;
  }
}

char** str_split_tokens(const char* s, const char* separators) {
  if (!s) s = "";
  size_t cap = 4, n = 0;
  char** v = static_cast<char**>(g_malloc0(cap * sizeof(char*)));
  size_t len = std::strlen(s), pos = 0;
  for (;;) {
    size_t run = std::strcspn(s + pos, separators ? separators : "");
    if (n == cap - 1) {
      cap = cap * 3 / 2;
      v = static_cast<char**>(g_realloc(v, cap * sizeof(char*)));
    }
    v[n++] = g_strndup(s + pos, run);
    pos += run + 1;
    if (pos > len) break;
  }
  v[n] = nullptr;
  return v;
}

void str_freev(char** v) { g_strfreev(v); }
