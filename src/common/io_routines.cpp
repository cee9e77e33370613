// The message catalogue reader and the catalogue message writer.
#include "common/io_routines.h"

#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/top_common.h"
#include "exported/dstr.h"
#include "exported/finish.h"
#include "exported/kor_error.h"
#include "exported/kor_file.h"
#include "exported/kor_log.h"
#include "exported/include/ftext.h"
#include "exported/assert_routines.h"
#include "exported/format_routines.h"

namespace io_routines {

// ---- reading the catalogue ----------------------------------------------

namespace {

// The type words of messages.lib with their symbol values: minus the level
// for the informational types and the warning, the error type (level 4)
// for the error types.
struct type_word {
  const char* name;
  int value;
};
constexpr type_word kTypeWords[14] = {
    {"Output", -1},         {"Note", -2},           {"Warning", -3},         {"ZeroDivisionError", 0},
    {"IOError", 1},         {"MemoryError", 2},     {"EOFError", 3},         {"TypeError", 4},
    {"NotImplementedError", 5}, {"IndexError", 6},  {"ValueError", 7},       {"FileFormatError", 8},
    {"OverflowError", 9},   {"KorvanelError", 10},
};

// The scanner's reports: "file:line:position: message" as an error line of
// rdmsg (error type 10) or as a warning line.
void scanner_message(GScanner* scanner, gchar* message, gboolean error) {
  gchar* text = g_strdup_printf("%s:%u:%u: %s", scanner->input_name ? scanner->input_name : "",
                                g_scanner_cur_line(scanner), g_scanner_cur_position(scanner),
                                message ? message : "");
  if (error)
    kor_logerror("rdmsg", 10, "%s", text);
  else
    kor_logwarning("rdmsg", "%s", text);
  g_free(text);
}

}  // namespace

void rdmsg(std::string_view fname, int maxmsg, int maxchr, std::span<int> msg_level,
           std::span<int> msg_err_type, std::span<int> msg_i1, std::span<char> msgs,
           std::span<int> msg_len, int& ierr) {
  ierr = 0;
  KOR_ASSERT(maxmsg >= 0 && maxchr >= 0);
  KOR_ASSERT(msg_level.size() >= static_cast<size_t>(maxmsg));
  KOR_ASSERT(msg_err_type.size() >= static_cast<size_t>(maxmsg));
  KOR_ASSERT(msg_i1.size() >= static_cast<size_t>(maxmsg));
  KOR_ASSERT(msg_len.size() >= static_cast<size_t>(maxmsg));
  KOR_ASSERT(msgs.size() >= static_cast<size_t>(maxchr));

  char* name = dstrndup_trim(fname.data(), fname.size());
  for (int i = 0; i < maxmsg; ++i) {
    msg_level[i] = 0;
    msg_err_type[i] = 0;
    msg_i1[i] = 0;
  }

  kor_file* fh = kor_file_open(name, "r");
  if (!fh) {
    ierr = 1;
    g_free(name);
    return;
  }
  KOR_ASSERT(fh->fp != nullptr);
  char* contents = nullptr;
  size_t length = 0;
  kor_file_read_contents(fh->fp, &contents, &length, &ierr);
  if (ierr != 0) {
    kor_file_close(fh, &ierr);
    g_free(name);
    return;
  }

  // The scanner would take a NUL byte for the end of the text and drop the
  // rest of the catalogue: such a file is refused whole.
  if (const char* nul = static_cast<const char*>(std::memchr(contents, '\0', length))) {
    unsigned line = 1, pos = 1;
    for (const char* p = contents; p < nul; ++p) {
      if (*p == '\n') {
        ++line;
        pos = 1;
      } else {
        ++pos;
      }
    }
    kor_logerror("rdmsg", 10, "%s:%u:%u: NUL byte in the message catalogue", name, line, pos);
    ierr = 1;
    g_free(contents);
    int cerr = 1;
    kor_file_close(fh, &cerr);
    g_free(name);
    return;
  }

  // glib's default configuration, with blanks, tabs and line feeds as the
  // only separators whatever glib version is in use (a carriage return
  // outside a string or comment is not a separator in messages.lib).
  static char kSkip[] = " \t\n";
  GScanner* scanner = g_scanner_new(nullptr);
  scanner->config->cset_skip_characters = kSkip;
  scanner->input_name = name;
  scanner->msg_handler = scanner_message;
  g_scanner_input_text(scanner, contents, static_cast<guint>(std::min<size_t>(length, G_MAXUINT)));
  for (const type_word& w : kTypeWords) g_scanner_scope_add_symbol(scanner, 0, w.name, GINT_TO_POINTER(w.value));

  long long nchr = 0;
  GTokenType token = g_scanner_get_next_token(scanner);
  while (token == G_TOKEN_INT && ierr == 0) {
    const gulong n = scanner->value.v_int;
    token = g_scanner_get_next_token(scanner);
    if (token != G_TOKEN_SYMBOL) {
      g_scanner_unexp_token(scanner, G_TOKEN_SYMBOL, nullptr, "Message type", nullptr, nullptr, TRUE);
      ierr = 1;
      break;
    }
    const int value = GPOINTER_TO_INT(scanner->value.v_symbol);
    token = g_scanner_get_next_token(scanner);
    if (token != G_TOKEN_STRING) {
      g_scanner_unexp_token(scanner, G_TOKEN_STRING, nullptr, nullptr, nullptr, nullptr, TRUE);
      ierr = 1;
      break;
    }
    if (n < 1 || n > static_cast<gulong>(maxmsg)) {
      kor_logerror("rdmsg", 6, "Message index %lu out of range 1-%d", n, maxmsg);
      ierr = 1;
      break;
    }
    const char* text = scanner->value.v_string;
    const size_t tlen = std::strlen(text);
    // An entry whose text does not fit is not stored, so that no defined
    // message ever refers past the text buffer.
    if (nchr + static_cast<long long>(tlen) > maxchr) {
      kor_logerror("rdmsg", 10, "Too many characters in the message lib");
      ierr = 1;
      break;
    }
    const int i = static_cast<int>(n) - 1;
    msg_level[i] = value >= 0 ? 4 : -value;
    msg_err_type[i] = value >= 0 ? value : 0;
    msg_i1[i] = static_cast<int>(nchr) + 1;
    msg_len[i] = static_cast<int>(tlen);
    if (tlen) std::memcpy(msgs.data() + nchr, text, tlen);
    nchr += static_cast<long long>(tlen);
    token = g_scanner_get_next_token(scanner);
  }
  if (token != G_TOKEN_EOF && ierr == 0) {
    g_scanner_unexp_token(scanner, G_TOKEN_INT, nullptr, nullptr, nullptr, nullptr, TRUE);
    ierr = 1;
  }

  g_scanner_destroy(scanner);
  g_free(contents);
  kor_file_close(fh, &ierr);
  g_free(name);
}

// ---- writing catalogue messages -------------------------------------------

namespace {

constexpr int kBufLen = 16384;  // assembly buffer, columns 1..kBufLen
constexpr int kHeader = 14;     // header width; the text starts in column 15
constexpr int kMaxElements = 999;

char g_buf[kBufLen];
int g_pos = 0;  // characters assembled so far (the next column is g_pos + 1)
char g_line[kHeader + kBufLen];

// Appends to the assembly buffer; anything past its end is dropped.
inline void put(char c) {
  if (g_pos < kBufLen) g_buf[g_pos++] = c;
}
inline void put_fill(char c, int n) {
  int k = std::min(n, kBufLen - g_pos);
  if (k > 0) {
    std::memset(g_buf + g_pos, c, k);
    g_pos += k;
  }
}
inline void put_text(const char* s, size_t n) {
  size_t k = std::min(n, static_cast<size_t>(kBufLen - g_pos));
  if (k > 0) {
    std::memcpy(g_buf + g_pos, s, k);
    g_pos += static_cast<int>(k);
  }
}

// A blank, then the integer under I7 (7 asterisks when it needs more).
void put_int(int v) {
  char t[7];
  format_routines::put_i(t, 7, v);
  put(' ');
  put_text(t, sizeof t);
}

// A blank, then the real under F12.4 (12 asterisks when it needs more).
void put_real(float v) {
  char t[12];
  format_routines::put_f(t, 12, 4, static_cast<double>(v));
  put(' ');
  put_text(t, sizeof t);
}

inline void put_logical(bool v) {
  put(' ');
  put(v ? 'T' : 'F');
}

inline void put_string(std::string_view s) {
  put(' ');
  std::string_view t = kor::trim_right(s);
  put_text(t.data(), t.size());
}

inline size_t capped(size_t n) { return std::min(n, static_cast<size_t>(kMaxElements)); }

// Fills the message text into the buffer from the current column.
void fill_text(const char* text, int len, const msgargs& a) {
  int k = 0;
  while (k < len) {
    const char c = text[k];
    if (c != '@') {
      put(c);
      ++k;
      continue;
    }
    // A "@" among the last two characters has no complete placeholder
    // behind it: it is dropped with what follows.
    if (k + 2 >= len) break;
    const char kind = text[k + 1];
    const int d = text[k + 2] - '0';
    switch (kind) {
      case 'I':
        if (d >= 1 && d <= 5 && a.I[d - 1])
          put_int(*a.I[d - 1]);
        else
          put_fill(' ', 8);
        break;
      case 'R':
        if (d >= 1 && d <= 4 && a.R[d - 1])
          put_real(*a.R[d - 1]);
        else
          put_fill(' ', 13);
        break;
      case 'L':
        if (d >= 1 && d <= 4 && a.L[d - 1])
          put_logical(*a.L[d - 1]);
        else
          put_fill(' ', 2);
        break;
      case 'S':
        if (d >= 1 && d <= 4 && a.S[d - 1]) put_string(*a.S[d - 1]);
        break;
      case 'i':
        if (d >= 1 && d <= 3 && a.i[d - 1]) {
          std::span<const int> v = *a.i[d - 1];
          for (size_t e = 0, n = capped(v.size()); e < n; ++e) put_int(v[e]);
        }
        break;
      case 'r':
        if (d >= 1 && d <= 3 && a.r[d - 1]) {
          std::span<const float> v = *a.r[d - 1];
          for (size_t e = 0, n = capped(v.size()); e < n; ++e) put_real(v[e]);
        }
        break;
      case 's':
        if (d >= 1 && d <= 3 && a.s[d - 1] && a.s[d - 1]->data) {
          const text_array& v = *a.s[d - 1];
          const size_t elen = v.elen > 0 ? static_cast<size_t>(v.elen) : 0;
          const size_t n = v.count > 0 ? capped(static_cast<size_t>(v.count)) : 0;
          for (size_t e = 0; e < n; ++e) put_string(std::string_view(v.data + e * elen, elen));
        }
        break;
      case 'l':
        if (d >= 1 && d <= 3 && a.l[d - 1]) {
          std::span<const int> v = *a.l[d - 1];
          for (size_t e = 0, n = capped(v.size()); e < n; ++e) put_logical(v[e] != 0);
        }
        break;
      default:
        break;
    }
    k += 3;
  }
}

// Writes the assembled buffer (end characters) as log lines: the header line
// and, after each line break, a continuation line indented by 14 blanks.
void write_lines(int level, int end) {
  int cur = 0;
  while (cur < end) {
    const char* rest = g_buf + cur;
    const size_t rlen = static_cast<size_t>(end - cur);
    const void* br = std::memchr(rest, '\r', rlen);
    if (!br) br = std::memchr(rest, '\n', rlen);
    const int seg = br ? static_cast<int>(static_cast<const char*>(br) - rest) : static_cast<int>(rlen);
    if (cur == 0) {
      cwrtlog(level, std::string_view(g_buf, seg));
    } else {
      std::memset(g_line, ' ', kHeader);
      if (seg > 0) std::memcpy(g_line + kHeader, rest, seg);
      cwrtlog(level, std::string_view(g_line, kHeader + seg));
    }
    cur += seg + 1;
  }
}

}  // namespace

void wrtmsg(int n, std::string_view routine, const msgargs& args) {
  if (n < 1 || n > kor_maxmsg) [[unlikely]] {
    char t[64];
    std::snprintf(t, sizeof t, "wrtmsg____E> msg_index out of range%7d", n);
    finish_abort(t);
  }
  const int level = top_common.msg_level[n - 1];
  if (level < 1 || level > 4) [[unlikely]] {
    char t[160];
    std::snprintf(t, sizeof t,
                  "wrtmsg____E> msg_level out of range: %6d\\n"
                  "             possibly because the message is undefined in messages.lib",
                  level);
    finish_abort(t);
  }
  const bool error = level == 4;
  const bool on = wrt_level(level);
  if (!on && !error) return;

  // Header: routine name (cut or padded to 7, "_" after its last non-blank
  // character), number in 4 columns with leading "_", level marker.
  const size_t nc = std::min<size_t>(routine.size(), 7);
  if (nc) std::memcpy(g_buf, routine.data(), nc);
  if (nc < 7) std::memset(g_buf + nc, ' ', 7 - nc);
  for (int c = kor::len_trim(routine); c < 7; ++c) g_buf[c] = '_';
  char num[16];
  std::snprintf(num, sizeof num, "%4d", n);
  for (int c = 0; c < 4; ++c) g_buf[7 + c] = num[c] == ' ' ? '_' : num[c];
  std::memcpy(g_buf + 11, level == 3 ? "W> " : error ? "E> " : "_> ", 3);
  g_pos = kHeader;

  // Text with its placeholders filled; the catalogue's start and length are
  // clipped to its text buffer.
  long long i1 = top_common.msg_i1[n - 1];
  long long len = top_common.msg_len[n - 1];
  if (i1 < 1 || i1 > kor_maxmsgchr) {
    i1 = 1;
    len = 0;
  }
  len = std::clamp<long long>(len, 0, kor_maxmsgchr - (i1 - 1));
  fill_text(top_common.msgs + (i1 - 1), static_cast<int>(len), args);

  int end = g_pos;
  while (end > 0 && g_buf[end - 1] == ' ') --end;
  if (error) set_kor_error(top_common.msg_err_type[n - 1], std::string_view(g_buf, end));
  if (!on) return;
  write_lines(level, end);
}

bool wrt_msg(int n) {
  if (n < 1 || n > kor_maxmsg) return false;
  return wrt_level(top_common.msg_level[n - 1]);
}

bool wrt_level(int level) { return level >= 1 && level <= 5 && get_log(level) != 0; }

bool handle_given(const void* handle, std::string_view routine, std::string_view what, int* ierr) {
  if (handle) return true;
  wrtmsg(815, routine, {.S = {what}});
  if (ierr) *ierr = 1;
  return false;
}

}  // namespace io_routines
