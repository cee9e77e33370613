// Fixed-length text routines: words, search, numbers, substitution, joining.
// These run on every line that a reader takes apart, so they work on the
// caller's buffers directly, compute a trimmed length once per call and
// never allocate on the common paths.
#include "routines/text/string_routines.h"

#include <algorithm>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "exported/finish.h"
#include "exported/assert_routines.h"
#include "exported/format_routines.h"
#include "exported/log_routines.h"

namespace string_routines {

namespace {

inline bool is_blank_like(char c) { return ilndsp(c); }

inline char to_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// The text without its leading blanks (code 32 only).
std::string_view trim_left_blanks(std::string_view t) {
  size_t i = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  return t.substr(i);
}

// The first word of s[0..T): [ws, we) 0-based; false when there is none.
inline bool first_word(const char* s, int T, int& ws, int& we) {
  int i = 0;
  while (i < T && is_blank_like(s[i])) ++i;
  if (i >= T) return false;
  ws = i;
  while (i < T && !is_blank_like(s[i])) ++i;
  we = i;
  return true;
}

// Ends the run: "<routine>E> increase MAXN: " and the capacity in 4 columns.
[[noreturn]] void increase_maxn(std::string_view prefix, int capacity) {
  std::string msg(prefix);
  msg += "increase MAXN: ";
  char f[4];
  format_routines::put_i(f, 4, capacity);
  msg.append(f, 4);
  finish_abort(msg);
}

// Appends the blank-like-separated words of s[0..len) to words after count.
void split_append(const char* s, int len, ftext_array words, int& count, std::string_view routine) {
  int T = kor::len_trim(std::string_view(s, static_cast<size_t>(len)));
  int off = 0;
  int ws, we;
  while (off < T && first_word(s + off, T - off, ws, we)) {
    if (count >= words.count) increase_maxn(routine, words.count);
    ++count;
    words.at1(count).assign(std::string_view(s + off + ws, static_cast<size_t>(we - ws)));
    off += we;
  }
}

bool overlaps(const char* a, size_t na, const char* b, size_t nb) {
  if (na == 0 || nb == 0) return false;
  std::less<const char*> lt;
  return lt(a, b + nb) && lt(b, a + na);
}

// dest := x followed by y, cut or blank-padded; safe when they overlap.
void assign2(ftext dest, std::string_view x, std::string_view y) {
  size_t L = static_cast<size_t>(dest.len);
  if (overlaps(dest.s, L, x.data(), x.size()) || overlaps(dest.s, L, y.data(), y.size())) {
    std::string t;
    t.reserve(x.size() + y.size());
    t.append(x);
    t.append(y);
    dest.assign(t);
    return;
  }
  size_t nx = std::min(x.size(), L);
  if (nx) std::memcpy(dest.s, x.data(), nx);
  size_t ny = std::min(y.size(), L - nx);
  if (ny) std::memcpy(dest.s + nx, y.data(), ny);
  if (L > nx + ny) std::memset(dest.s + nx + ny, ' ', L - nx - ny);
}

// Free-format number of str_r: the value runs from the start of t to the
// first blank, tab, line end, comma or slash. Returns 0 when it is an
// optionally signed decimal number with optional point and exponent (E or D),
// with buf holding it in the form from_chars takes; 1 when it is not; 2 when
// buf is too small.
int number_text(std::string_view t, char* buf, size_t cap, size_t& n) {
  size_t i = 0, L = t.size();
  n = 0;
  bool full = false;
  auto put = [&](char c) {
    if (n >= cap) full = true;
    else buf[n++] = c;
  };
  if (i < L && (t[i] == '+' || t[i] == '-')) {
    if (t[i] == '-') put('-');
    ++i;
  }
  int digits = 0;
  bool point = false;
  for (; i < L; ++i) {
    char c = t[i];
    if (c >= '0' && c <= '9') ++digits;
    else if (c == '.' && !point) point = true;
    else break;
    put(c);
  }
  if (digits == 0) return 1;
  if (i < L && (t[i] == 'e' || t[i] == 'E' || t[i] == 'd' || t[i] == 'D')) {
    put('e');
    ++i;
    if (i < L && (t[i] == '+' || t[i] == '-')) {
      if (t[i] == '-') put('-');
      ++i;
    }
    int ed = 0;
    for (; i < L && t[i] >= '0' && t[i] <= '9'; ++i, ++ed) put(t[i]);
    if (ed == 0) return 1;
  }
  if (i < L) {
    char c = t[i];
    if (c != ' ' && c != ',' && c != '/' && c != '\t' && c != '\n' && c != '\r') return 1;
  }
  return full ? 2 : 0;
}

// The common number of library and data files, a plain decimal (optional
// sign, digits with an optional point, then the end of the text or what ends
// a number for number_text), read without the general road: its digits as an
// integer m and its fraction digits k make both m and 10^k exact in T, so
// that one division gives the correctly rounded value, the one from_chars
// gives. False, value untouched, for every other text (an exponent, more
// digits, anything number_text would refuse).
template <class T>
bool plain_decimal(std::string_view t, T& value) {
  static_assert(std::numeric_limits<T>::radix == 2 && std::numeric_limits<T>::digits <= 53);
  // A division carried out in a wider type would round twice.
  if constexpr (FLT_EVAL_METHOD != 0) return false;
  constexpr uint64_t kMaxExact = uint64_t{1} << std::numeric_limits<T>::digits;
  // 10^k = 2^k 5^k is exact while 5^k fits in the significand.
  constexpr int kMaxPower = std::numeric_limits<T>::digits == 24 ? 10 : 22;
  static constexpr T kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  size_t i = 0;
  const size_t L = t.size();
  bool negative = false;
  if (i < L && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  uint64_t m = 0;
  int digits = 0, fraction = 0;
  bool point = false;
  for (; i < L; ++i) {
    const char c = t[i];
    if (c >= '0' && c <= '9') {
      // 19 digits cannot overflow m.
      if (++digits > 19) return false;
      m = m * 10 + static_cast<uint64_t>(c - '0');
      fraction += point;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits == 0 || m > kMaxExact || fraction > kMaxPower) return false;
  if (i < L) {
    const char c = t[i];
    if (c != ' ' && c != ',' && c != '/' && c != '\t' && c != '\n' && c != '\r') return false;
  }
  const T v = static_cast<T>(m) / kPowers[fraction];
  value = negative ? -v : v;
  return true;
}

// Reads the first number of the text as T: 0 on success, 1 when the text is
// refused (blank, or starting with one of "nNdDeEiI,/"), 2 when the value
// cannot be read (bad characters, out of range).
template <class T>
int read_number(std::string_view text, T& value) {
  int p = lenl(text);
  if (text.empty() || p > static_cast<int>(text.size())) return 1;
  std::string_view t = text.substr(static_cast<size_t>(p - 1));
  switch (t[0]) {
    case 'n': case 'N': case 'd': case 'D': case 'e': case 'E': case 'i': case 'I': case ',': case '/':
      return 1;
    default:
      break;
  }
  if (plain_decimal(t, value)) return 0;
  char local[128];
  std::string heap;
  char* buf = local;
  size_t n;
  int rc = number_text(t, local, sizeof(local), n);
  if (rc == 2) {
    // A very long number: room for every byte of the text.
    heap.resize(t.size());
    buf = heap.data();
    rc = number_text(t, buf, heap.size(), n);
  }
  if (rc != 0) return 2;
  T v{};
  auto r = std::from_chars(buf, buf + n, v);
  if (r.ec == std::errc::result_out_of_range) {
    // Underflow reads as zero; overflow cannot be read.
    double d = 0;
    auto rd = std::from_chars(buf, buf + n, d);
    if (rd.ec != std::errc::result_out_of_range && std::fabs(d) >= 1.0) return 2;
    if (rd.ec == std::errc::result_out_of_range) {
      const char* e = static_cast<const char*>(std::memchr(buf, 'e', n));
      if (!e || e[1] != '-') return 2;
    }
    v = buf[0] == '-' ? -T(0) : T(0);
  } else if (r.ec != std::errc() || r.ptr != buf + n) {
    return 2;
  }
  value = v;
  return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Character classes, positions and case
// ---------------------------------------------------------------------------

int lenl(std::string_view text) {
  int L = static_cast<int>(text.size());
  if (L == 0) return 0;
  for (int i = 0; i < L; ++i)
    if (!is_blank_like(text[i])) return i + 1;
  return L + 1;
}

int lenr(std::string_view text) {
  for (int i = kor::len_trim(text); i >= 1; --i)
    if (!is_blank_like(text[i - 1])) return i;
  return 0;
}

int indexb(std::string_view text) {
  int ws, we;
  return first_word(text.data(), kor::len_trim(text), ws, we) ? we : 0;
}

void upper(ftext text) {
  int T = kor::len_trim(text.view());
  for (int i = 0; i < T; ++i) text.s[i] = to_upper(text.s[i]);
}

void lower(ftext text) {
  for (int i = 0; i < text.len; ++i) {
    char c = text.s[i];
    if (c >= 'A' && c <= 'Z') text.s[i] = static_cast<char>(c + 32);
  }
}

void upper2(std::string_view source, ftext dest) {
  int l1 = kor::len_trim(source);
  int l2 = dest.len;
  KOR_ASSERT(l2 >= l1);
  if (l1) std::memmove(dest.s, source.data(), static_cast<size_t>(l1));
  for (int i = 0; i < l1; ++i) dest.s[i] = to_upper(dest.s[i]);
  if (l2 > l1) std::memset(dest.s + l1, ' ', static_cast<size_t>(l2 - l1));
}

void substab(ftext text) {
  int T = kor::len_trim(text.view());
  for (int i = 0; i < T; ++i)
    if (text.s[i] == '\t') text.s[i] = ' ';
}

void rmblanks(ftext text) {
  int T = kor::len_trim(text.view());
  int k = 0;
  for (int i = 0; i < T; ++i)
    if (text.s[i] != ' ') text.s[k++] = text.s[i];
  if (T > k) std::memset(text.s + k, ' ', static_cast<size_t>(T - k));
}

bool string_compare(std::string_view a, std::string_view b) {
  return kor::trim_right(trim_left_blanks(a)) == kor::trim_right(trim_left_blanks(b));
}

// ---------------------------------------------------------------------------
// Word search
// ---------------------------------------------------------------------------

int indexw(std::string_view text, std::string_view word) {
  int s = lenl(word);
  int e = kor::len_trim(word);
  if (e == 0 || s > e) return 0;
  std::string_view w = word.substr(static_cast<size_t>(s - 1), static_cast<size_t>(e - s + 1));
  std::string_view t = kor::trim_right(text);
  size_t T = t.size();
  size_t from = 0;
  for (;;) {
    size_t b = t.find(w, from);
    if (b == std::string_view::npos) return 0;
    size_t end = b + w.size();
    if ((b == 0 || t[b - 1] == ' ') && (end == T || t[end] == ' ')) return static_cast<int>(b) + 1;
    from = b + 1;
  }
}

bool strgin(std::string_view text, std::string_view word) {
  constexpr size_t kLen = 512;
  char t[kLen], w[kLen];
  size_t nt = std::min(text.size(), kLen), nw = std::min(word.size(), kLen);
  if (nt) std::memcpy(t, text.data(), nt);
  if (nw) std::memcpy(w, word.data(), nw);
  upper(ftext(t, static_cast<int>(nt)));
  upper(ftext(w, static_cast<int>(nw)));
  return indexw(std::string_view(t, nt), std::string_view(w, nw)) > 0;
}

int ifindword(std::string_view word, ftext_list list) {
  std::string_view w = kor::trim_right(word);
  for (int i = 1; i <= list.count; ++i)
    if (kor::trim_right(list.at1(i)) == w) return i;
  return 0;
}

int ifind2word(std::string_view word, ftext_list list) {
  for (int i = 1; i <= list.count; ++i)
    if (indexw(list.at1(i), word) > 0) return i;
  return 0;
}

int ifind3word(std::string_view word, ftext_list list) {
  for (int i = 1; i <= list.count; ++i)
    if (list.at1(i).find(word) != std::string_view::npos) return i;
  return 0;
}

int ifind5word(std::string_view word, ftext_list list) {
  for (int i = 1; i <= list.count; ++i)
    if (strgin(list.at1(i), word)) return i;
  return 0;
}

int ifind6word(std::string_view word, ftext_list list) {
  for (int i = list.count; i >= 1; --i)
    if (indexw(list.at1(i), word) > 0) return i;
  return 0;
}

void ifindwordn(ftext_list words, ftext_list list, std::span<int> indices) {
  int m = std::min(words.count, static_cast<int>(indices.size()));
  for (int i = 1; i <= m; ++i) {
    std::string_view w = words.at1(i);
    int k = ifindword(w, list);
    if (k == 0) {
      std::string msg = "Error[ifindwordn]: Word not found in array; ";
      msg += w;
      log_routines::logfatal(msg);
      continue;
    }
    indices[static_cast<size_t>(i - 1)] = k;
  }
}

void getpos2(std::string_view text, std::string_view pattern, std::span<int> positions, int& count) {
  count = 0;
  std::string_view p = kor::trim_right(pattern);
  if (p.empty()) return;
  std::string_view t = kor::trim_right(text);
  size_t from = 0;
  for (;;) {
    size_t b = t.find(p, from);
    if (b == std::string_view::npos) return;
    if (static_cast<size_t>(count) >= positions.size()) finish_abort("getpos2__E> increase maxpos");
    positions[static_cast<size_t>(count++)] = static_cast<int>(b) + 1;
    from = b + 1;
  }
}

// ---------------------------------------------------------------------------
// Splitting into words
// ---------------------------------------------------------------------------

void str_s2(std::string_view text, ftext word, int& end) {
  int ws, we;
  if (!first_word(text.data(), kor::len_trim(text), ws, we)) {
    end = 0;
    word.blank();
    return;
  }
  end = we;
  word.assign(text.substr(static_cast<size_t>(ws), static_cast<size_t>(we - ws)));
}

void str_s(std::string_view text, ftext word) {
  int end;
  str_s2(text, word, end);
}

void str_sn(std::string_view text, ftext_array words) {
  int T = kor::len_trim(text);
  int off = 0;
  for (int k = 1; k <= words.count; ++k) {
    int ws, we;
    if (off < T && first_word(text.data() + off, T - off, ws, we)) {
      words.at1(k).assign(text.substr(static_cast<size_t>(off + ws), static_cast<size_t>(we - ws)));
      off += we;
    } else {
      words.at1(k).blank();
    }
  }
}

void str_sn3(std::string_view text, ftext_array words, int& count) {
  count = 0;
  split_append(text.data(), static_cast<int>(text.size()), words, count, "str_sn3___E> ");
}

void str_words(std::string_view text, std::vector<std::string_view>& words) {
  words.clear();
  const char* s = text.data();
  const size_t T = text.size();
  for (size_t i = 0; i < T;) {
    if (is_blank_like(s[i])) {
      ++i;
      continue;
    }
    const size_t start = i;
    while (i < T && !is_blank_like(s[i])) ++i;
    words.emplace_back(s + start, i - start);
  }
}

void str_sn4(std::string_view text, ftext_array words, int& count) {
  count = 0;
  int T = kor::len_trim(text);
  int off = 0;
  int ws, we;
  while (off < T && first_word(text.data() + off, T - off, ws, we)) {
    ++count;
    if (count <= words.count)
      words.at1(count).assign(text.substr(static_cast<size_t>(off + ws), static_cast<size_t>(we - ws)));
    off += we;
  }
}

bool str_sn2_splits(std::string_view text) {
  const auto quotes = std::count(text.begin(), text.end(), '\'');
  return quotes % 2 == 0 && quotes <= 1000;
}

void str_sn2(std::string_view text, ftext_array words, int& count) {
  count = 0;
  if (text.empty()) return;
  if (text.find('\'') == std::string_view::npos) {
    split_append(text.data(), static_cast<int>(text.size()), words, count, "str_sn2___E> ");
    return;
  }
  constexpr int kMaxPos = 1024;
  int pos[kMaxPos];
  pos[0] = 0;
  int npos = 0;
  getpos2(text, "'", std::span<int>(pos, kMaxPos), npos);
  int ni = npos / 2;
  KOR_ASSERT(ni*2 == npos);
  const char* s = text.data();
  int L = static_cast<int>(text.size());
  split_append(s, pos[0] - 1, words, count, "str_sn2___E> ");
  for (int k = 0; k < ni; ++k) {
    int q1 = pos[2 * k], q2 = pos[2 * k + 1];  // 1-based
    if (count >= words.count) increase_maxn("str_sn2___E> ", words.count);
    ++count;
    words.at1(count).assign(std::string_view(s + q1, static_cast<size_t>(q2 - q1 - 1)));
    int from = q2;                               // 0-based start of the stretch
    int to = k + 1 < ni ? pos[2 * k + 2] - 1 : L;  // 0-based end, exclusive
    if (to > from && count < words.count) split_append(s + from, to - from, words, count, "str_sn2___E> ");
  }
}

void str_sn5(std::string_view text, ftext_array fields, int& count, std::string_view separator) {
  count = 0;
  int T = kor::len_trim(text);
  if (T == 0) return;
  // The separator compared as one character padded with blanks.
  int sep;
  if (separator.empty()) sep = ' ';
  else if (!kor::trim_right(separator.substr(1)).empty()) sep = -1;
  else sep = static_cast<unsigned char>(separator[0]);
  auto store = [&](int a, int b) {
    if (count >= fields.count) increase_maxn("str_sn5___E> ", fields.count);
    ++count;
    fields.at1(count).assign(text.substr(static_cast<size_t>(a), static_cast<size_t>(b - a)));
  };
  int start = 0;
  for (int i = 0; i < T; ++i) {
    if (static_cast<unsigned char>(text[i]) == sep) {
      store(start, i);
      start = i + 1;
    }
  }
  store(start, T);
}

// ---------------------------------------------------------------------------
// Reading numbers
// ---------------------------------------------------------------------------

void str_r(std::string_view text, float& value, int& status) { status = read_number(text, value); }

void str_i(std::string_view text, int& value, int& status) {
  double v = 0;
  status = read_number(text, v);
  value = 0;
  if (status != 0) return;
  double r = std::round(v);
  if (!(r >= std::numeric_limits<int>::min() && r <= std::numeric_limits<int>::max())) {
    status = 2;
    return;
  }
  value = static_cast<int>(r);
}

namespace {
template <class T, class Read>
void read_words(std::string_view text, std::span<T> values, int& status, Read read, int* first_failed = nullptr) {
  int T_ = kor::len_trim(text);
  int off = 0;
  status = 0;
  if (first_failed) *first_failed = 0;
  for (size_t k = 0; k < values.size(); ++k) {
    std::string_view rest = text.substr(static_cast<size_t>(off));
    read(rest, values[k], status);
    if (first_failed && status != 0 && *first_failed == 0) *first_failed = static_cast<int>(k) + 1;
    int ws, we;
    if (off < T_ && first_word(text.data() + off, T_ - off, ws, we)) off += we;
  }
}
}  // namespace

void str_rn(std::string_view text, std::span<float> values, int& status) {
  read_words(text, values, status, [](std::string_view t, float& v, int& s) { str_r(t, v, s); });
}

void str_rn(std::string_view text, std::span<float> values, int& status, int& first_failed) {
  read_words(text, values, status, [](std::string_view t, float& v, int& s) { str_r(t, v, s); }, &first_failed);
}

void str_in(std::string_view text, std::span<int> values, int& status) {
  read_words(text, values, status, [](std::string_view t, int& v, int& s) { str_i(t, v, s); });
}

void str_rn2(std::string_view text, std::span<float> values, int& count, int& status) {
  count = 0;
  status = 0;
  int T = kor::len_trim(text);
  int off = 0;
  int ws, we;
  while (off < T && first_word(text.data() + off, T - off, ws, we)) {
    // Each word is cut to 40 bytes before it is read.
    int n = std::min(we - ws, 40);
    float v = 0;
    status = read_number(text.substr(static_cast<size_t>(off + ws), static_cast<size_t>(n)), v);
    if (status > 0) return;
    if (static_cast<size_t>(count) >= values.size())
      increase_maxn("str_rn2___E> ", static_cast<int>(values.size()));
    values[static_cast<size_t>(count++)] = v;
    off += we;
  }
}

// ---------------------------------------------------------------------------
// Writing numbers
// ---------------------------------------------------------------------------

namespace {
void i_str_value(long long value, ftext text, int width) {
  int npre = width;
  int l = text.len;
  KOR_ASSERT(npre <= l);
  if (npre < 1 || npre > 99) {
    std::string msg = "i_str___E> npre out of range: ";
    char f[4];
    format_routines::put_i(f, 4, npre);
    msg.append(f, 4);
    finish_abort(msg);
  }
  format_routines::put_i(text.s, npre, value);
  if (l > npre) std::memset(text.s + npre, ' ', static_cast<size_t>(l - npre));
}
}  // namespace

void i_str(int value, ftext text, int width) { i_str_value(value, text, width); }

void r_str(float value, ftext text, int npre, int ndec) {
  KOR_ASSERT(npre >= 1);
  if (ndec < 0) {
    float r = std::round(value);
    if (std::isfinite(r) && std::fabs(r) < 1e18f) {
      i_str_value(static_cast<long long>(r), text, npre);
    } else {
      i_str_value(0, text, npre);  // the width checks
      std::memset(text.s, '*', static_cast<size_t>(npre));
    }
    return;
  }
  int w = npre + ndec;
  if (w > 99 || ndec > 99 || w > text.len) {
    text.blank();
    if (text.len > 0) text.s[0] = '*';
    return;
  }
  // Halves round away from zero: move the value by half a unit of the
  // first dropped digit first.
  float shift = static_cast<float>(0.5 * std::pow(10.0, -(ndec + 1)));
  float v = value >= 0 ? value + shift : value - shift;
  format_routines::put_f(text.s, w, ndec, static_cast<double>(v));
  if (text.len > w) std::memset(text.s + w, ' ', static_cast<size_t>(text.len - w));
  char* b = text.s + npre - 1;  // the byte at position npre
  if (npre > 1 && b[-1] == ' ' && b[0] == '.') {
    b[-1] = '0';
  } else if (npre > 2 && b[-1] == '-' && b[0] == '.') {
    b[-2] = '-';
    b[-1] = '0';
  }
}

// ---------------------------------------------------------------------------
// Replacing and joining
// ---------------------------------------------------------------------------

void subs(ftext text, int kept, int replaced, std::string_view replacement) {
  int lstr = kor::len_trim(text.view());
  KOR_ASSERT(lstr > 0);
  int k = kept, m = replaced, L = text.len;
  int R = static_cast<int>(replacement.size());
  if (k < 0 || m < 0 || k > lstr) finish_abort("subs____E> Substitution out of range.");
  // The bytes after the replaced stretch, up to the trimmed length.
  int tail = std::max(0, lstr - k - m);
  if (static_cast<long>(k) + R + tail > L) finish_abort("subs____E> Too short for the substitution.");
  if (tail >= 16384) finish_abort("subs____E> Increase MAXSTR.");
  std::string copy;
  if (overlaps(text.s, static_cast<size_t>(L), replacement.data(), replacement.size())) {
    copy.assign(replacement);
    replacement = copy;
  }
  if (tail) std::memmove(text.s + k + R, text.s + k + m, static_cast<size_t>(tail));
  if (R) std::memcpy(text.s + k, replacement.data(), static_cast<size_t>(R));
  int end = k + R + tail;
  if (L > end) std::memset(text.s + end, ' ', static_cast<size_t>(L - end));
}

void subs2(ftext text, std::string_view search, std::string_view replacement) {
  int T = kor::len_trim(text.view());
  if (T == 0) return;
  int lr = kor::len_trim(search);
  KOR_ASSERT(lr > 0);
  int W = kor::len_trim(replacement);
  int i = 1;
  do {
    std::string_view rest = text.view().substr(static_cast<size_t>(i - 1));
    size_t q = rest.find(search);
    if (q == std::string_view::npos) return;
    int p = i + static_cast<int>(q);
    subs(text.sub(i, text.len), static_cast<int>(q), lr, replacement);
    i = p + W;
  } while (i <= T && i <= text.len);
}

void subs2n(ftext_array texts, std::string_view search, std::string_view replacement) {
  for (int i = 1; i <= texts.count; ++i) subs2(texts.at1(i), search, replacement);
}

void concat(std::string_view a, std::string_view b, ftext result) {
  assign2(result, kor::trim_right(a), kor::trim_right(trim_left_blanks(b)));
}

void addstr(ftext a, std::string_view b) { assign2(a, kor::trim_right(a.view()), kor::trim_right(trim_left_blanks(b))); }

void add2str(ftext a, std::string_view b) { assign2(a, kor::trim_right(a.view()), kor::trim_right(b)); }

kor::fchar<64> right_side(std::string_view text, int n) {
  int maxlen = n;
  KOR_ASSERT(maxlen <= 64);
  int T = kor::len_trim(text);
  int start = std::max(1, T - n + 1);
  kor::fchar<64> r;
  if (start <= T) r = trim_left_blanks(text.substr(static_cast<size_t>(start - 1), static_cast<size_t>(T - start + 1)));
  return r;
}

void remove_file_extension(ftext name) {
  std::string_view t = name.trimmed();
  size_t d = t.rfind('.');
  if (d == std::string_view::npos || d == 0) return;
  if (t.find_first_not_of('.') >= d) return;  // only dots before it
  std::memset(name.s + d, ' ', static_cast<size_t>(name.len) - d);
}

}  // namespace string_routines
