// The run log.
#include "exported/kor_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "exported/dstr.h"
#include "exported/kor_error.h"

namespace {

constexpr const char* kDomain = "KORVANEL";

// Switches by library level 0..5; level 0 has none.
int g_switch[6] = {0, 1, 0, 1, 1, 0};
constexpr GLogLevelFlags kGlibLevel[6] = {G_LOG_LEVEL_MESSAGE, G_LOG_LEVEL_MESSAGE, G_LOG_LEVEL_INFO,
                                          G_LOG_LEVEL_WARNING, G_LOG_LEVEL_CRITICAL, G_LOG_LEVEL_DEBUG};

kor_log_func g_func = nullptr;
kor_destroy_func g_destroy = nullptr;
void* g_data = nullptr;

GString* g_buffer = nullptr;

void log_handler(const gchar*, GLogLevelFlags flags, const gchar* message, gpointer) {
  if (!message) return;
  bool pass = ((flags & G_LOG_LEVEL_MESSAGE) && g_switch[1]) || ((flags & G_LOG_LEVEL_INFO) && g_switch[2]) ||
              ((flags & G_LOG_LEVEL_WARNING) && g_switch[3]) || ((flags & G_LOG_LEVEL_CRITICAL) && g_switch[4]) ||
              ((flags & G_LOG_LEVEL_DEBUG) && g_switch[5]);
  if (!pass) return;
  if (g_func) {
    g_func(g_data, message);
  } else {
    std::fputs(message, stdout);
    std::fputc('\n', stdout);
  }
}

// The 14-character prefix "name______X> " of warning and error lines.
GString* prefixed(const char* routine, char letter) {
  GString* s = g_string_new("____________> ");
  if (routine) {
    size_t n = std::strlen(routine);
    if (n > 10) n = 10;
    std::memcpy(s->str, routine, n);
  }
  s->str[11] = letter;
  return s;
}

void log_literal(GLogLevelFlags level, const char* text) { g_log(kDomain, level, "%s", text); }

}  // namespace

void kor_set_log_handler() {
  g_log_set_handler(kDomain, static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK), log_handler, nullptr);
}

void cwrtlog(int level, std::string_view text) {
  if (level < 0 || level > 5) return;
  if (level != 0 && g_switch[level] < 1) return;
  if (!g_buffer) g_buffer = g_string_sized_new(256);
  g_string_truncate(g_buffer, 0);
  if (text.data()) g_string_append_len(g_buffer, text.data(), static_cast<gssize>(text.size()));
  if (std::memchr(g_buffer->str, '\\', g_buffer->len)) dstr_strsubg(g_buffer, "\\n", "\n");
  log_literal(kGlibLevel[level], g_buffer->str);
}

void cwrtlog_dstr(int level, const GString* d) { cwrtlog(level, std::string_view(d->str, d->len)); }

int get_log(int level) { return (level >= 1 && level <= 5) ? g_switch[level] : 0; }

void kor_logwarning_v(const char* routine, const char* format, va_list ap) {
  GString* s = prefixed(routine, 'W');
  g_string_append_vprintf(s, format, ap);
  g_string_append_c(s, '\n');
  log_literal(G_LOG_LEVEL_WARNING, s->str);
  g_string_free(s, TRUE);
}

void kor_logerror_v(const char* routine, int code, const char* format, va_list ap) {
  GString* s = prefixed(routine, 'E');
  g_string_append_vprintf(s, format, ap);
  g_string_append_c(s, '\n');
  log_literal(G_LOG_LEVEL_CRITICAL, s->str);
  GError* e = g_error_new_literal(kor_error_quark(), code, s->str);
  kor_error_set(e);
  g_error_free(e);
  g_string_free(s, TRUE);
}

extern "C" {

void kor_log_function_set(kor_log_func function, kor_destroy_func destroy, void* data) {
  if (g_destroy) g_destroy(g_data);
  g_func = function;
  g_destroy = destroy;
  g_data = data;
}

int kor_log_get(int index) { return (index >= 0 && index <= 4) ? g_switch[index + 1] : 0; }

void kor_log_set(int index, int value) {
  if (index >= 0 && index <= 4) g_switch[index + 1] = value;
}

void kor_log_write(const char* text) {
  if (text) log_literal(G_LOG_LEVEL_MESSAGE, text);
}

void kor_logout(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  g_logv(kDomain, G_LOG_LEVEL_MESSAGE, format, ap);
  va_end(ap);
}

void kor_lognote(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  g_logv(kDomain, G_LOG_LEVEL_INFO, format, ap);
  va_end(ap);
}

void kor_logwarning(const char* routine, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  kor_logwarning_v(routine, format, ap);
  va_end(ap);
}

void kor_logerror(const char* routine, int code, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  kor_logerror_v(routine, code, format, ap);
  va_end(ap);
}

}  // extern "C"
