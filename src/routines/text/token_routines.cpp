// Token readers.
#include "routines/text/token_routines.h"

#include <cerrno>
#include <climits>
#include <charconv>
#include <cstdlib>
#include <string>
#include <string_view>

#include "routines/text/file_routines.h"
#include "common/io_routines.h"

namespace token_routines {

namespace {

// Finds the token at or after pos, moves pos past it and the blanks after
// it (-1 at the end); false when there is none.
bool next_token(const GString* line, int& pos, std::string_view& tok) {
  const char* s = line->str;
  size_t n = line->len;
  // A negative position means the line is used up, so further reads keep failing instead of
  // starting over; it is set to exactly -1 because check_rest compares with that value.
  if (pos < 0) {
    pos = -1;
    return false;
  }
  size_t i = static_cast<size_t>(pos);
  while (i < n && s[i] == ' ') ++i;
  if (i >= n) {
    pos = -1;
    return false;
  }
  size_t b = i;
  while (i < n && s[i] != ' ') ++i;
  // The token is a view into the line's own buffer, so it has to be used or copied before the line
  // changes.
  tok = std::string_view(s + b, i - b);
  while (i < n && s[i] == ' ') ++i;
  // Blanks after the token are already skipped, so trailing blanks alone give -1. For "12  7" read
  // from 0, the first token is "12" and pos becomes 4; the second is "7" and pos becomes -1.
  pos = i < n ? static_cast<int>(i) : -1;
  return true;
}

void token_error(const GString* line, const char* what, int pos, int& ierr) {
  kor_logerror("dstr_token", 4, "Could not read %s at position %d in input %s", what, pos, line->str);
  ierr = 1;
}

// The number of values left on the line after n were read: message 376.
bool check_rest(kor_file* fh, const char* routine, int n, int pos, int& ierr) {
  if (pos == -1) return true;
  kor::fchar<600> name = file_routines::get_filename(fh);
  io_routines::wrtmsg(376, routine, {.I = {n, kor_file_linenum_get(fh), pos}, .S = {name.trimmed()}});
  ierr = 1;
  return false;
}

// A leading "+" before a digit or a point is accepted, as by strtod; the
// number itself is read by from_chars, with no copy of the token.
std::string_view unsigned_part(std::string_view tok) {
  // from_chars refuses a leading plus, so "+5" is passed on as "5". "+-5" and "++5" stay whole and
  // are refused; cutting the plus off "+-5" would let it read as -5.
  if (tok.size() > 1 && tok[0] == '+' && tok[1] != '-' && tok[1] != '+') return tok.substr(1);
  return tok;
}

}  // namespace

void dstr_token(const GString* line, kor::ftext text, int& pos) {
  std::string_view tok;
  if (next_token(line, pos, tok)) text.assign(tok);
  else text.blank();
}

void dstr_token_str(const GString* line, kor::ftext text, int& pos, int& ierr) {
  // Keeps the starting position for the message, since a failed next_token sets pos to -1.
  int p = pos;
  std::string_view tok;
  ierr = 0;
  if (next_token(line, pos, tok)) text.assign(tok);
  else token_error(line, "a string", p, ierr);
}

int dstr_token_int(const GString* line, int& pos, int& ierr) {
  int p = pos;
  std::string_view tok;
  ierr = 0;
  if (!next_token(line, pos, tok)) {
    token_error(line, "an integer", p, ierr);
    return 0;
  }
  const std::string_view t = unsigned_part(tok);
  long long v = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), v, 10);
  // The whole token must be consumed: "12abc" stops at the "a" and is an error, although 12 is
  // still returned, so callers must test ierr and not the value.
  if (r.ptr != t.data() + t.size() || (r.ec != std::errc() && r.ec != std::errc::result_out_of_range))
    token_error(line, "an integer", p, ierr);
  else if (r.ec == std::errc::result_out_of_range)
    v = t[0] == '-' ? LLONG_MIN : LLONG_MAX;  // held at the nearest end, as strtol does
  // The wider type holds values beyond int, which are then clamped without an error: 3000000000
  // returns 2147483647 with ierr 0.
  if (v > INT_MAX) v = INT_MAX;
  if (v < INT_MIN) v = INT_MIN;
  return static_cast<int>(v);
}

float dstr_token_float(const GString* line, int& pos, int& ierr) {
  int p = pos;
  std::string_view tok;
  ierr = 0;
  if (!next_token(line, pos, tok)) {
    token_error(line, "a floating-point number", p, ierr);
    return 0.0f;
  }
  const std::string_view t = unsigned_part(tok);
  float v = 0.0f;
  auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  // from_chars leaves v untouched on a range error, so the token is converted again through
  // double; "1e-60" then returns 0 with ierr still 0.
  if (r.ec == std::errc::result_out_of_range && r.ptr == t.data() + t.size()) {
    // Beyond the single-precision range: what the nearest conversion gives.
    std::string copy(t);
    v = static_cast<float>(std::strtod(copy.c_str(), nullptr));
  } else if (r.ec != std::errc() || r.ptr != t.data() + t.size()) {
    token_error(line, "a floating-point number", p, ierr);
  }
  return v;
}

double dstr_token_double(const GString* line, int& pos, int& ierr) {
  int p = pos;
  std::string_view tok;
  ierr = 0;
  if (!next_token(line, pos, tok)) {
    token_error(line, "a floating-point number", p, ierr);
    return 0.0;
  }
  const std::string_view t = unsigned_part(tok);
  double v = 0.0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  // Same fallback as in dstr_token_float, at double range: "1e400" becomes infinity and is not an
  // error.
  if (r.ec == std::errc::result_out_of_range && r.ptr == t.data() + t.size()) {
    std::string copy(t);
    v = std::strtod(copy.c_str(), nullptr);
  } else if (r.ec != std::errc() || r.ptr != t.data() + t.size()) {
    token_error(line, "a floating-point number", p, ierr);
  }
  return v;
}

void dstr_tokens_int(const GString* line, int* values, int n, int& pos, int& ierr) {
  ierr = 0;
  // The reader clears ierr on each call, so without the test in the loop a later good token would
  // hide an earlier failure. The failing element is still written; those after it keep their old
  // values.
  for (int i = 0; i < n && ierr == 0; ++i) values[i] = dstr_token_int(line, pos, ierr);
}

void dstr_tokens_short(const GString* line, int16_t* values, int n, int& pos, int& ierr) {
  ierr = 0;
  // The casts keep the low 16 bits, so 70000 is stored as 4464 with no error.
  for (int i = 0; i < n && ierr == 0; ++i)
    values[i] = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(dstr_token_int(line, pos, ierr))));
}

void dstr_tokens_float(const GString* line, float* values, int n, int& pos, int& ierr) {
  ierr = 0;
  for (int i = 0; i < n && ierr == 0; ++i) values[i] = dstr_token_float(line, pos, ierr);
}

void dstr_tokens_str(const GString* line, char* texts, int elen, int n, int& pos, int& ierr) {
  ierr = 0;
  // Element i starts at byte i * elen, the third at 16 when elen is 8; widening i first keeps the
  // product from overflowing int.
  for (int i = 0; i < n && ierr == 0; ++i) dstr_token_str(line, kor::ftext(texts + static_cast<size_t>(i) * elen, elen), pos, ierr);
}

void dstr_tokens_str(const GString* line, char* texts, int elen, int n, int& pos, int& count, int& ierr) {
  ierr = 0;
  count = 0;
  std::string_view tok;
  while (next_token(line, pos, tok)) {
    ++count;
    // Counting goes on past n, so count > n tells the caller that tokens were not stored: "a b c"
    // with n = 2 stores two texts and returns 3.
    if (count <= n) kor::ftext(texts + static_cast<size_t>(count - 1) * elen, elen).assign(tok);
  }
  pos = -1;
}

void dstr_readintsline(kor_file* fh, GString* line, int* values, int n, int& ierr) {
  file_routines::dstr_readdataline(fh, line, ierr);
  if (ierr) return;
  int pos = 0;
  // Too few values fail here: for "1 2" with n = 3, the third read finds pos at -1 and sets ierr.
  dstr_tokens_int(line, values, n, pos, ierr);
  // Too many values fail here: "1 2 3 4" with n = 3 leaves pos at 6, so ierr becomes 1 although
  // the three values are already stored.
  if (ierr == 0) check_rest(fh, "dstr_readintsline", n, pos, ierr);
}

void dstr_readshortsline(kor_file* fh, GString* line, int16_t* values, int n, int& ierr) {
  file_routines::dstr_readdataline(fh, line, ierr);
  if (ierr) return;
  int pos = 0;
  dstr_tokens_short(line, values, n, pos, ierr);
  if (ierr == 0) check_rest(fh, "dstr_readshortsline", n, pos, ierr);
}

void dstr_readfloatsline(kor_file* fh, GString* line, float* values, int n, int& ierr) {
  file_routines::dstr_readdataline(fh, line, ierr);
  // A failed line read passes its ierr on and leaves the values untouched.
  if (ierr) return;
  int pos = 0;
  dstr_tokens_float(line, values, n, pos, ierr);
  if (ierr == 0) check_rest(fh, "dstr_readfloatsline", n, pos, ierr);
}

void dstr_readstrsline(kor_file* fh, GString* line, char* texts, int elen, int n, int& ierr) {
  file_routines::dstr_readdataline(fh, line, ierr);
  if (ierr) return;
  int pos = 0;
  dstr_tokens_str(line, texts, elen, n, pos, ierr);
  // The rest is checked only after a full read, so a line gets one error message, not two.
  if (ierr == 0) check_rest(fh, "dstr_readstrsline", n, pos, ierr);
}

}  // namespace token_routines
