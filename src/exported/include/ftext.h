// Fixed-length text: the blank-padded character buffers that the numerical
// code passes around. A text has a declared length; trailing blanks (code 32
// only) are padding. Positions count from 1 where routines take positions.
//
// Read-only texts are passed as std::string_view (the whole buffer, padding
// included). Writable texts are passed as `ftext`, a view of a caller's buffer
// with its length. `fchar<N>` is an owned buffer of N characters.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kor {

// The text without its trailing blanks (code 32 only; tabs stay).
inline std::string_view trim_right(std::string_view t) {
  size_t n = t.size();
  // Eight blanks at a time over long padding, then byte by byte.
  constexpr uint64_t kBlanks = 0x2020202020202020ULL;
  while (n >= 8) {
    uint64_t w;
    std::memcpy(&w, t.data() + n - 8, 8);
    if (w != kBlanks) break;
    n -= 8;
  }
  while (n > 0 && t[n - 1] == ' ') --n;
  return t.substr(0, n);
}

// The text without its leading and trailing blanks.
inline std::string_view trim_both(std::string_view t) {
  size_t b = 0;
  while (b < t.size() && t[b] == ' ') ++b;
  return trim_right(t.substr(b));
}

// Length of the text without its trailing blanks.
inline int len_trim(std::string_view t) { return static_cast<int>(trim_right(t).size()); }

// A writable view of a fixed-length buffer.
struct ftext {
  char* s = nullptr;
  int len = 0;

  ftext() = default;
  ftext(char* p, int n) : s(p), len(n < 0 ? 0 : n) {}
  template <size_t N>
  ftext(char (&a)[N]) : s(a), len(static_cast<int>(N)) {}

  std::string_view view() const { return {s, static_cast<size_t>(len)}; }
  operator std::string_view() const { return view(); }
  std::string_view trimmed() const { return trim_right(view()); }
  std::string str() const { return std::string(trimmed()); }

  // Copies the text in: cut to the buffer, padded with blanks.
  void assign(std::string_view t) const {
    size_t n = std::min(t.size(), static_cast<size_t>(len));
    if (n) std::char_traits<char>::move(s, t.data(), n);  // may overlap
    if (static_cast<size_t>(len) > n) std::memset(s + n, ' ', len - n);
  }
  void blank() const {
    if (len) std::memset(s, ' ', len);
  }
  // 1-based character access.
  char& at1(int i) const { return s[i - 1]; }
  // Sub-text of positions i..j (1-based, inclusive), clipped to the buffer.
  ftext sub(int i, int j) const {
    i = std::max(i, 1);
    j = std::min(j, len);
    return j >= i ? ftext(s + i - 1, j - i + 1) : ftext(s, 0);
  }
};

// An owned fixed-length buffer of N characters, blank at construction.
template <int N>
struct fchar {
  static_assert(N > 0);
  char s[N];

  fchar() { std::memset(s, ' ', N); }
  fchar(std::string_view t) { ftext(s, N).assign(t); }
  fchar& operator=(std::string_view t) {
    ftext(s, N).assign(t);
    return *this;
  }
  static constexpr int size() { return N; }
  ftext f() { return ftext(s, N); }
  operator ftext() { return ftext(s, N); }
  std::string_view view() const { return {s, static_cast<size_t>(N)}; }
  operator std::string_view() const { return view(); }
  std::string_view trimmed() const { return trim_right(view()); }
  std::string str() const { return std::string(trimmed()); }
  bool operator==(const fchar& o) const { return std::memcmp(s, o.s, N) == 0; }
};

// Compares two fixed-length texts as blank-padded texts (the shorter one is
// taken as padded with blanks to the longer one's length).
inline bool text_equal(std::string_view a, std::string_view b) {
  return trim_right(a) == trim_right(b);
}

// Arrays of fixed-length texts: count elements of elen bytes laid end to end
// (a character array of the numerical code, or an array of fchar<N>).
// Elements count from 1. ftext_list reads them, ftext_array writes them.
struct ftext_array {
  char* data = nullptr;
  int count = 0;
  int elen = 0;

  ftext_array() = default;
  ftext_array(char* d, int n, int len) : data(d), count(n < 0 ? 0 : n), elen(len < 0 ? 0 : len) {}
  template <int N>
  ftext_array(fchar<N>* a, int n) : data(a->s), count(n < 0 ? 0 : n), elen(N) {
    static_assert(sizeof(fchar<N>) == N);
  }
  ftext at1(int i) const { return ftext(data + static_cast<size_t>(i - 1) * elen, elen); }
};

struct ftext_list {
  const char* data = nullptr;
  int count = 0;
  int elen = 0;

  ftext_list() = default;
  ftext_list(const char* d, int n, int len) : data(d), count(n < 0 ? 0 : n), elen(len < 0 ? 0 : len) {}
  template <int N>
  ftext_list(const fchar<N>* a, int n) : data(a->s), count(n < 0 ? 0 : n), elen(N) {
    static_assert(sizeof(fchar<N>) == N);
  }
  ftext_list(const ftext_array& a) : data(a.data), count(a.count), elen(a.elen) {}
  std::string_view at1(int i) const {
    return {data + static_cast<size_t>(i - 1) * elen, static_cast<size_t>(elen)};
  }
};

}  // namespace kor
