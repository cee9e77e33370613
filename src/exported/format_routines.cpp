// Fortran-style formatted records and printf-style single conversions,
// both with our own parsing and std::to_chars for the digits.
#include "exported/format_routines.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "exported/finish.h"

namespace format_routines {

namespace {

// ---------------------------------------------------------------------------
// Helpers shared by the editors
// ---------------------------------------------------------------------------

void fill(char* f, int w, char c) {
  if (w > 0) std::memset(f, c, static_cast<size_t>(w));
}

// Right-adjusts text in f[0..w), or fills the field with asterisks.
void right_adjust(char* f, int w, std::string_view text) {
  // A width of zero or less writes nothing, so the memcpy below cannot run past an empty field.
  if (w <= 0) return;
  // A text longer than the field is never cut: the whole field turns to asterisks. "NaN" in a
  // field of 2 therefore gives "**".
  if (static_cast<int>(text.size()) > w) {
    fill(f, w, '*');
    return;
  }
  int pad = w - static_cast<int>(text.size());
  fill(f, pad, ' ');
  std::memcpy(f + pad, text.data(), text.size());
}

// Infinity and NaN as the F, E and G descriptors write them.
void put_nonfinite(char* f, int w, double v) {
  if (std::isnan(v)) {
    right_adjust(f, w, "NaN");
    return;
  }
  bool neg = v < 0;
  int n = neg ? 1 : 0;
  // The long form needs 8 columns, or 9 with a minus sign. Negative infinity in a field of 8
  // therefore becomes "    -Inf", while positive infinity in the same field fills it with
  // "Infinity".
  if (w >= 8 + n)
    right_adjust(f, w, neg ? "-Infinity" : "Infinity");
  else
    right_adjust(f, w, neg ? "-Inf" : "Inf");
}

// A scratch buffer on the stack, on the heap only for very long digit strings.
struct digit_buffer {
  char local[400];
  std::string heap;
  // p points either into this same object or into heap, so a digit_buffer must not be copied or
  // moved: the copy's p would still refer to the first object. The constructor leaves local
  // uninitialised, so callers may read just the bytes they have written.
  char* p = local;
  size_t cap = sizeof(local);
  explicit digit_buffer(size_t need) {
    if (need > cap) {
      heap.resize(need);
      p = heap.data();
      cap = need;
    }
  }
};

// Fixed-point field (the F descriptor). Returns false when the value did not
// fit and the field was filled with asterisks.
bool fixed_field(char* f, int w, int d, double v) {
  if (w <= 0) return false;
  if (!std::isfinite(v)) {
    put_nonfinite(f, w, v);
    return true;
  }
  if (d < 0) d = 0;
  // The largest finite double has 309 digits before the point. The 330 bytes beyond d cover those,
  // a sign and the point.
  digit_buffer buf(static_cast<size_t>(d) + 330);
  auto r = std::to_chars(buf.p, buf.p + buf.cap, v, std::chars_format::fixed, d);
  if (r.ec != std::errc()) {
    fill(f, w, '*');
    return false;
  }
  const char* p = buf.p;
  bool neg = *p == '-';
  if (neg) ++p;
  // With d == 0 to_chars writes no point, so dot is null here. It is dereferenced further down
  // only when d > 0, where the point is certain to exist.
  const char* dot = static_cast<const char*>(std::memchr(p, '.', static_cast<size_t>(r.ptr - p)));
  const char* int_end = dot ? dot : r.ptr;
  int nint = static_cast<int>(int_end - p);
  bool zero_int = nint == 1 && *p == '0';
  // The 1 stands for the point, which the F form writes even without decimals: 12 with d = 0 takes
  // three columns, "12.".
  int need = (neg ? 1 : 0) + nint + 1 + d;
  // For example 0.125 with w = 4 and d = 3 needs 0 + 1 + 1 + 3 = 5 columns; dropping the zero
  // brings it to 4 and gives ".125". With d == 0 the zero has to stay, or the field would hold a
  // point and no digit.
  if (zero_int && d > 0 && need > w) {
    // The leading zero is optional when there are decimals.
    ++p;
    --nint;
    --need;
  }
  if (need > w) {
    fill(f, w, '*');
    return false;
  }
  char* o = f;
  int pad = w - need;
  fill(o, pad, ' ');
  o += pad;
  if (neg) *o++ = '-';
  std::memcpy(o, p, static_cast<size_t>(nint));
  o += nint;
  *o++ = '.';
  if (d > 0) std::memcpy(o, dot + 1, static_cast<size_t>(d));
  return true;
}

// Decimal exponent e of a nonzero finite value in the form 0.ddd x 10^e once
// rounded to d significant digits; digits (d bytes) receives the digits.
int scientific_digits(double v, int d, char* digits) {
  // The caller must pass d >= 1 and room for d bytes in digits. Rounding is left to to_chars, and
  // the exponent is taken from its rounded text, so a carry is already counted: 999.96 with d = 4
  // becomes "1.000e+03" and the result is 4, not 3.
  digit_buffer buf(static_cast<size_t>(d) + 40);
  auto r = std::to_chars(buf.p, buf.p + buf.cap, std::fabs(v), std::chars_format::scientific, d - 1);
  const char* p = buf.p;
  digits[0] = *p++;
  int k = 1;
  if (*p == '.') ++p;
  while (k < d && p < r.ptr && *p != 'e') digits[k++] = *p++;
  while (p < r.ptr && *p != 'e') ++p;
  int x = 0;
  // from_chars accepts a leading minus but not a plus, so a '+' after the 'e' is stepped over
  // while a '-' is left for it to read.
  if (p < r.ptr) std::from_chars(p + (p[1] == '+' ? 2 : 1), r.ptr, x);
  // The text has one digit before the point while the result is meant for 0.ddd, hence one more:
  // 123.456 with d = 3 gives "1.23e+02", digits "123" and exponent 3.
  return x + 1;
}

// ---------------------------------------------------------------------------
// Fortran format parsing
// ---------------------------------------------------------------------------

enum class K : uint8_t { A, I, F, E, G, L, X, Slash, Lit, Open, Close };

// One element of a parsed format. Literals are held as an offset and a length, not as a pointer,
// so the tokens fit any string with the same text; that is what lets parse_cached reuse them for a
// later call.
struct tok {
  K kind;
  char letter;   // the descriptor as written, for messages
  int rep = 1;   // repeat count (X: the count of positions)
  int w = -1;    // width (-1: none given)
  int d = -1;    // decimals (F, E, G) or minimum digits (I.m)
  int off = 0;   // literal: offset of its first byte in the format
  int len = 0;   // literal: raw length (doubled quotes included)
  char quote = 0;
};

// A vector that keeps the first tokens on the stack.
struct tok_vec {
  tok local[48];
  std::vector<tok> heap;
  int n = 0;
  // The tokens live in exactly one of the two places, and a heap that is not empty marks which. A
  // push may move them, so pointers from data() do not outlive it.
  tok* data() { return heap.empty() ? local : heap.data(); }
  const tok* data() const { return heap.empty() ? local : heap.data(); }
  void push(const tok& t) {
    if (heap.empty() && n < 48) {
      local[n++] = t;
      return;
    }
    // The 49th token moves the 48 local ones to the heap first, which keeps the sequence
    // contiguous for the pointer and count that are passed on.
    if (heap.empty()) heap.assign(local, local + n);
    heap.push_back(t);
    ++n;
  }
  tok& operator[](int i) { return data()[i]; }
  const tok& operator[](int i) const { return data()[i]; }
};

// Bounds the recursion of list and item in the parser and sizes the walker's stack, so the two
// must change together.
constexpr int kMaxDepth = 16;
// The limit for repeat counts, widths and decimals, used by the printf-style parser as well. It is
// tested after every digit, so the running value never comes near the range of a long.
constexpr int kMaxCount = 1000000;

[[noreturn]] void bad_format(std::string_view format, std::string_view why) {
  std::string msg = "fformat___E> ";
  msg += why;
  msg += ": ";
  msg += format;
  finish_abort(msg);
}

// A recursive-descent parser: run handles the outer parentheses, list reads a sequence up to a
// closing parenthesis, and item reads one descriptor and calls list again for a group. A format
// error does not return to the caller, since fail ends the process through bad_format.
class parser {
 public:
  parser(std::string_view f, tok_vec& out) : f_(f), out_(out) {}

  // Fills the tokens and returns the index of the reversion point.
  int run() {
    size_t save = skip();
    // The outer parentheses are optional and produce no tokens. A group's depth in the token list
    // is therefore counted from inside them, as the search for the reversion point below relies
    // on.
    bool paren = save < f_.size() && f_[save] == '(';
    if (paren) i_ = save + 1;
    list(paren ? 1 : 0);
    if (paren) {
      if (peek() != ')') fail("missing closing parenthesis");
      ++i_;
    }
    if (peek() != 0) fail("text after the end of the format");
    // Reversion restarts at the last group opened at the top level.
    int rev = 0, depth = 0;
    // For "(I3,2(F8.2,1X))" the tokens are I, Open, F, X, Close, so rev is 1 and later records
    // repeat the group with its count of 2. Without any group rev stays 0 and the whole format
    // starts again.
    for (int k = 0; k < out_.n; ++k) {
      if (out_[k].kind == K::Open) {
        if (depth == 0) rev = k;
        ++depth;
      } else if (out_[k].kind == K::Close) {
        --depth;
      }
    }
    return rev;
  }

 private:
  std::string_view f_;
  tok_vec& out_;
  size_t i_ = 0;

  [[noreturn]] void fail(std::string_view why) { bad_format(f_, why); }

  // Blanks and tabs are passed over between and inside descriptors. Literal text is scanned
  // directly through i_, so its blanks are kept.
  size_t skip() {
    while (i_ < f_.size() && (f_[i_] == ' ' || f_[i_] == '\t')) ++i_;
    return i_;
  }
  char peek() {
    skip();
    return i_ < f_.size() ? f_[i_] : 0;
  }
  static bool digit(char c) { return c >= '0' && c <= '9'; }
  // An unsigned number (blanks between digits are insignificant); -1 if none.
  int number() {
    if (!digit(peek())) return -1;
    long v = 0;
    while (digit(peek())) {
      v = v * 10 + (f_[i_++] - '0');
      if (v > kMaxCount) fail("count too large");
    }
    return static_cast<int>(v);
  }

  // Stops in front of a closing parenthesis without consuming it; the caller checks for it and
  // steps past. Commas are simply skipped, so "I3I4" and "I3,,I4" parse like "I3,I4".
  void list(int depth) {
    for (;;) {
      char c = peek();
      if (c == 0 || c == ')') return;
      if (c == ',') {
        ++i_;
        continue;
      }
      item(depth);
    }
  }

  void item(int depth) {
    int rep = number();
    if (rep == 0) fail("zero repeat count");
    char c = peek();
    if (c == 0) fail("repeat count without a descriptor");
    // The descriptor letter is consumed here, so the number() calls in the cases below read what
    // follows it, such as the 8 of "F8.3".
    ++i_;
    tok t{};
    t.kind = K::A;
    t.letter = c;
    // number() gives -1 when no count was written, which means one. Zero was refused above, so rep
    // is at least 1 and the walker never meets an empty repeat.
    t.rep = rep < 0 ? 1 : rep;
    switch (c) {
      case '(': {
        // The walker pushes a frame for every open group, so a deeper format has to be refused
        // here, before it can overrun that fixed stack.
        if (depth + 1 > kMaxDepth) fail("groups nested too deeply");
        t.kind = K::Open;
        out_.push(t);
        list(depth + 1);
        if (peek() != ')') fail("missing closing parenthesis");
        ++i_;
        tok e{};
        e.kind = K::Close;
        e.letter = ')';
        out_.push(e);
        return;
      }
      case '\'':
      case '"': {
        if (rep >= 0) fail("repeat count before a literal text");
        t.kind = K::Lit;
        t.quote = c;
        t.off = static_cast<int>(i_);
        for (;;) {
          if (i_ >= f_.size()) fail("unterminated literal text");
          if (f_[i_] == c) {
            // A doubled quote is part of the text and is stepped over as a pair. It stays doubled
            // in the token's range; write_literal reduces it when the text is written.
            if (i_ + 1 < f_.size() && f_[i_ + 1] == c) {
              i_ += 2;
              continue;
            }
            break;
          }
          ++i_;
        }
        t.len = static_cast<int>(i_) - t.off;
        ++i_;
        out_.push(t);
        return;
      }
      case '/':
        t.kind = K::Slash;
        out_.push(t);
        return;
      case 'x':
      case 'X':
        t.kind = K::X;
        out_.push(t);
        return;
      case 'a':
      case 'A':
        t.kind = K::A;
        t.w = number();
        if (t.w == 0) fail("zero width");
        out_.push(t);
        return;
      case 'i':
      case 'I':
      case 'l':
      case 'L':
        t.kind = (c == 'i' || c == 'I') ? K::I : K::L;
        t.w = number();
        if (t.w <= 0) fail("missing width");
        if (t.kind == K::I && peek() == '.') {
          ++i_;
          t.d = number();
          if (t.d < 0) fail("missing minimum digits");
          // I5.3 passes and I3.5 is refused here, because five digits could never fit in three
          // columns.
          if (t.d > t.w) fail("minimum digits exceed the width");
        }
        out_.push(t);
        return;
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G': {
        // Clearing bit 0x20 turns an ASCII lower-case letter into its capital, so 'f' and 'F'
        // select the same kind.
        char u = static_cast<char>(c & ~0x20);
        t.kind = u == 'F' ? K::F : u == 'E' ? K::E : K::G;
        t.w = number();
        if (t.w <= 0) fail("missing width");
        if (peek() != '.') fail("missing decimals");
        ++i_;
        t.d = number();
        if (t.d < 0) fail("missing decimals");
        // The E and G forms count d as significant digits, and scientific_digits needs at least
        // one. F may have none, as in F5.0.
        if (t.kind != K::F && t.d == 0) fail("zero significant digits");
        out_.push(t);
        return;
      }
      default:
        fail("unknown edit descriptor");
    }
  }
};

// A parsed format. Formats are nearly always constants of the calling code,
// so the last ones parsed are kept per thread, keyed by their text.
struct parsed {
  std::string text;
  std::vector<tok> toks;
  int rev = 0;
  bool valid = false;
};

// Returns the tokens of a format, parsing it when its slot holds another text. The result refers
// to a slot of the calling thread, so it stays valid until that thread parses a different format
// that falls into the same slot. The callers here finish with it before any other parse takes
// place.
const parsed& parse_cached(std::string_view f) {
  constexpr size_t kSlots = 64;
  thread_local parsed cache[kSlots];
  uint32_t h = 2166136261u;
  for (char c : f) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  parsed& p = cache[h % kSlots];
  // Different formats can share a slot, so the whole text is compared. On a mismatch the newer
  // format replaces the older one.
  if (p.valid && p.text == f) return p;
  tok_vec tv;
  int rev = parser(f, tv).run();
  // The slot is marked invalid while its parts are replaced. If an allocation throws halfway, a
  // later lookup cannot take the half-filled slot for a match.
  p.valid = false;
  p.text.assign(f);
  p.toks.assign(tv.data(), tv.data() + tv.n);
  p.rev = rev;
  p.valid = true;
  return p;
}

// Walks the parsed format, one event at a time.
enum class Ev { Data, X, Slash, Lit, End };

// Turns the token list into a flat run of events, so that the writing and reading loops need not
// know about groups or repeat counts. Data and slash tokens are reported once per repetition,
// whereas an X token is reported once and its rep is the number of positions. The token array must
// outlive the walker.
class walker {
 public:
  walker(const tok* t, int n, int rev) : t_(t), n_(n), rev_(rev) {}

  Ev next(const tok*& out) {
    for (;;) {
      if (pc_ >= n_) return Ev::End;
      const tok& k = t_[pc_];
      switch (k.kind) {
        case K::Open:
          stack_[sp_].open = pc_;
          // left counts the passes still to come after the current one. For "2(I3,1X)" it starts
          // at 1: the first Close lowers it to 0 and jumps back behind the Open, the second pops
          // the frame and goes on.
          stack_[sp_].left = k.rep - 1;
          ++sp_;
          ++pc_;
          continue;
        case K::Close: {
          // The parser pairs each Close with an Open, and reversion starts at the beginning or at
          // a top-level Open, so a frame is on the stack whenever a Close is reached.
          frame& top = stack_[sp_ - 1];
          if (top.left > 0) {
            --top.left;
            pc_ = top.open + 1;
          } else {
            --sp_;
            ++pc_;
          }
          continue;
        }
        case K::X:
        case K::Lit:
          out = &k;
          ++pc_;
          return k.kind == K::X ? Ev::X : Ev::Lit;
        default:
          out = &k;
          // "3I4" stays on the same token for three calls. done_ then returns to 0, so the next
          // repeated token starts its own count.
          if (++done_ >= k.rep) {
            done_ = 0;
            ++pc_;
          }
          return k.kind == K::Slash ? Ev::Slash : Ev::Data;
      }
    }
  }
  void revert() {
    // The stack is emptied because rev_ is either the start or a top-level Open, which pushes its
    // frame again with the full repeat count.
    pc_ = rev_;
    sp_ = 0;
    done_ = 0;
  }

 private:
  struct frame {
    int open;
    int left;
  };
  const tok* t_;
  int n_;
  int rev_;
  int pc_ = 0;
  int sp_ = 0;
  int done_ = 0;
  frame stack_[kMaxDepth + 1];
};

std::string_view descriptor_name(const tok& t) {
  switch (t.kind) {
    case K::A: return "A";
    case K::I: return "I";
    case K::F: return "F";
    case K::E: return "E";
    case K::G: return "G";
    case K::L: return "L";
    default: return "?";
  }
}

[[noreturn]] void bad_item(std::string_view format, int item, const tok& t) {
  std::string msg = "fformat___E> item ";
  msg += std::to_string(item);
  msg += " does not suit the ";
  msg += descriptor_name(t);
  msg += " descriptor of the format: ";
  msg += format;
  finish_abort(msg);
}

// ---------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------

// One scalar item taken from the value list.
struct item {
  enum Kind { Int, Real, Bool, Text } kind;
  long long i = 0;
  double r = 0;
  bool b = false;
  std::string_view s;
};

class item_cursor {
 public:
  // Flattens the argument list into single scalars, so an array of three reals serves three
  // descriptors just as three separate reals would. Texts are passed on as views, so the caller's
  // data must stay alive while the record is written.
  explicit item_cursor(std::span<const farg> v) : v_(v) {}

  // True when another item remains (empty arrays are passed over).
  bool more() {
    while (k_ < v_.size()) {
      // Scalars have size 1 and arrays their length, possibly 0. Moving on to the next argument
      // happens here and not in take(), which is why take() needs a more() before it.
      size_t n = size(v_[k_]);
      if (e_ < n) return true;
      ++k_;
      e_ = 0;
    }
    return false;
  }
  // The next item; more() must be true.
  item take() {
    item it{};
    ++count_;
    const farg& a = v_[k_];
    size_t e = e_++;
    // The case numbers are the positions of the alternatives in farg: 0 to 5 are scalars and the
    // rest are sequences. Reordering the variant means changing this switch and size() together.
    switch (a.index()) {
      case 0: it.kind = item::Int; it.i = std::get<0>(a); break;
      case 1: it.kind = item::Int; it.i = std::get<1>(a); break;
      case 2: it.kind = item::Real; it.r = std::get<2>(a); break;
      case 3: it.kind = item::Real; it.r = std::get<3>(a); break;
      case 4: it.kind = item::Bool; it.b = std::get<4>(a); break;
      case 5: it.kind = item::Text; it.s = std::get<5>(a); break;
      case 6: it.kind = item::Int; it.i = std::get<6>(a)[e]; break;
      case 7: it.kind = item::Real; it.r = std::get<7>(a)[e]; break;
      case 8: it.kind = item::Real; it.r = std::get<8>(a)[e]; break;
      case 9: it.kind = item::Bool; it.b = std::get<9>(a)[e]; break;
      case 10: it.kind = item::Text; it.s = std::get<10>(a)[e]; break;
      // at1 is given a position counted from 1, while e counts from 0.
      default: it.kind = item::Text; it.s = std::get<11>(a).at1(static_cast<int>(e) + 1); break;
    }
    return it;
  }
  int count() const { return count_; }

 private:
  static size_t size(const farg& a) {
    switch (a.index()) {
      case 6: return std::get<6>(a).size();
      case 7: return std::get<7>(a).size();
      case 8: return std::get<8>(a).size();
      case 9: return std::get<9>(a).size();
      case 10: return std::get<10>(a).size();
      case 11: return static_cast<size_t>(std::get<11>(a).count);
      default: return 1;
    }
  }
  std::span<const farg> v_;
  size_t k_ = 0;
  size_t e_ = 0;
  int count_ = 0;
};

class record_writer {
 public:
  // Column positions count from the end of what out already held, so a record appended to existing
  // text is laid out as if it stood alone.
  explicit record_writer(std::string& out) : out_(out), start_(out.size()) {}
  // A field of w bytes at the current position (blanks up to it first).
  char* field(int w) {
    // pos_ may lie beyond the bytes written, after X descriptors. The gap is filled with blanks
    // only now, when a field follows it. The returned pointer is valid until out next grows, so
    // the caller must fill the field at once.
    size_t len = out_.size() - start_;
    if (pos_ > len) out_.append(pos_ - len, ' ');
    out_.append(static_cast<size_t>(w), ' ');
    pos_ += static_cast<size_t>(w);
    return out_.data() + out_.size() - w;
  }
  // Moves the position without writing. An X at the end of a record therefore leaves no trailing
  // blanks: "(I3,5X)" with one value gives three characters.
  void skip(int n) { pos_ += static_cast<size_t>(n); }
  void new_record() {
    out_.push_back('\n');
    start_ = out_.size();
    pos_ = 0;
  }
  void text(std::string_view s) {
    if (s.empty()) return;
    std::memcpy(field(static_cast<int>(s.size())), s.data(), s.size());
  }

 private:
  std::string& out_;
  size_t start_;
  size_t pos_ = 0;
};

void write_literal(record_writer& rec, std::string_view format, const tok& t) {
  std::string_view raw = format.substr(static_cast<size_t>(t.off), static_cast<size_t>(t.len));
  // Doubled quotes stand for one.
  size_t a = 0;
  for (size_t k = 0; k < raw.size(); ++k) {
    if (raw[k] == t.quote) {
      // Copies up to and including the first quote of a pair, then steps over the second. For the
      // raw text it''s the first piece is "it'", a becomes 4, and the rest "s" is written after
      // the loop.
      rec.text(raw.substr(a, k + 1 - a));
      ++k;
      a = k + 1;
    }
  }
  rec.text(raw.substr(a));
}

void write_text(record_writer& rec, int w, std::string_view s) {
  if (w < 0) {
    rec.text(s);
    return;
  }
  char* f = rec.field(w);
  // A text that is too long keeps its leftmost w bytes, unlike numbers, which turn to asterisks;
  // "ABCDE" under A3 gives "ABC". A shorter one is right-adjusted over the blanks that field() has
  // already written.
  if (static_cast<int>(s.size()) >= w) {
    std::memcpy(f, s.data(), static_cast<size_t>(w));
  } else {
    std::memcpy(f + (w - static_cast<int>(s.size())), s.data(), s.size());
  }
}

void write_item(record_writer& rec, std::string_view format, const tok& t, const item& it, int index) {
  switch (t.kind) {
    case K::A:
      if (it.kind != item::Text) bad_item(format, index, t);
      write_text(rec, t.w, it.s);
      return;
    case K::I:
      if (it.kind != item::Int) bad_item(format, index, t);
      put_i(rec.field(t.w), t.w, it.i, t.d);
      return;
    case K::F:
    case K::E:
      if (it.kind != item::Real) bad_item(format, index, t);
      if (t.kind == K::F)
        put_f(rec.field(t.w), t.w, t.d, it.r);
      else
        put_e(rec.field(t.w), t.w, t.d, it.r);
      return;
    case K::G:
      // G takes an item of any kind and picks the editor from the value, while the other
      // descriptors insist on their own kind and end the process through bad_item.
      switch (it.kind) {
        case item::Real: put_g(rec.field(t.w), t.w, t.d, it.r); return;
        case item::Int: put_i(rec.field(t.w), t.w, it.i); return;
        case item::Bool: put_l(rec.field(t.w), t.w, it.b); return;
        case item::Text: write_text(rec, t.w, it.s); return;
      }
      return;
    case K::L:
      if (it.kind != item::Bool) bad_item(format, index, t);
      put_l(rec.field(t.w), t.w, it.b);
      return;
    default:
      return;
  }
}

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

// One field of the record; bytes past the end of the line read as blanks.
struct field_view {
  std::string_view line;
  size_t pos;
  int w;
  char at(int k) const {
    size_t p = pos + static_cast<size_t>(k);
    return p < line.size() ? line[p] : ' ';
  }
};

// Iw: blanks ignored, a blank field is 0.
bool read_int(const field_view& f, long long& out) {
  int k = 0;
  while (k < f.w && f.at(k) == ' ') ++k;
  if (k == f.w) {
    out = 0;
    return true;
  }
  bool neg = false;
  if (f.at(k) == '+' || f.at(k) == '-') {
    neg = f.at(k) == '-';
    ++k;
  }
  unsigned long long v = 0;
  int nd = 0;
  for (; k < f.w; ++k) {
    char c = f.at(k);
    // Blanks inside the number are skipped too, so "1 2" reads as 12 and "- 7" as -7.
    if (c == ' ') continue;
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<unsigned>(c - '0');
    if (v > (1ULL << 62)) return false;
    ++nd;
  }
  // A sign with no digits after it is an error, unlike a field that is entirely blank.
  if (nd == 0) return false;
  out = neg ? -static_cast<long long>(v) : static_cast<long long>(v);
  return true;
}

// Fw.d, Ew.d, Gw.d: blanks ignored, a blank field is 0, without a decimal
// point the last d digits are decimals; the exponent is a letter E, D or Q
// with an optional sign, or a sign alone, followed by digits.
template <class T>
bool read_real(const field_view& f, int d, T& out) {
  // mantissa digits (and point) copied, blanks dropped; exponent summed.
  char buf[160];
  int nb = 0;
  int k = 0;
  // next() skips blanks and looks at the character at k without consuming it, giving 0 at the end
  // of the field. The loops below therefore advance k themselves before they ask again.
  auto next = [&]() -> char {
    while (k < f.w && f.at(k) == ' ') ++k;
    return k < f.w ? f.at(k) : 0;
  };
  char c = next();
  if (c == 0) {
    out = 0;
    return true;
  }
  bool neg = false;
  if (c == '+' || c == '-') {
    neg = c == '-';
    ++k;
    c = next();
  }
  bool point = false;
  int ndig = 0;
  long exp_adj = 0;  // for digits that did not fit the buffer
  while (c != 0) {
    if (c >= '0' && c <= '9') {
      // The mantissa is limited to 120 characters, which leaves room in buf for 'e' and the
      // exponent. Further digits before the point are dropped but counted, so the magnitude is
      // kept: an integer of 125 digits leaves exp_adj at 5. Further digits after the point need no
      // such correction.
      if (nb < 120) {
        buf[nb++] = c;
      } else if (!point) {
        ++exp_adj;
      }
      ++ndig;
    } else if (c == '.' && !point) {
      point = true;
      if (nb < 120) buf[nb++] = '.';
      else return false;
    } else {
      break;
    }
    ++k;
    c = next();
  }
  long exponent = 0;
  if (c != 0) {
    if (c == 'e' || c == 'E' || c == 'd' || c == 'D' || c == 'q' || c == 'Q') {
      ++k;
      c = next();
    } else if (c != '+' && c != '-') {
      return false;
    }
    bool eneg = false;
    if (c == '+' || c == '-') {
      eneg = c == '-';
      ++k;
      c = next();
    }
    int ne = 0;
    while (c >= '0' && c <= '9') {
      // The value stops growing once it reaches 100000, so a long run of digits cannot overflow
      // it. The loop still consumes the remaining digits, since the check below requires the end
      // of the field.
      if (exponent < 100000) exponent = exponent * 10 + (c - '0');
      ++ne;
      ++k;
      c = next();
    }
    if (ne == 0 || c != 0) return false;
    if (eneg) exponent = -exponent;
  }
  if (ndig == 0) {
    // A point alone reads as zero.
    if (!point) return false;
    out = neg ? -T(0) : T(0);
    return true;
  }
  // The implied decimals are applied through the exponent: "12345" with d = 2 becomes "12345e-2",
  // which is 123.45. An exponent in the field is added to this, so "12345E1" gives 1234.5. A
  // written point switches d off.
  if (!point) exponent -= d;
  exponent += exp_adj;
  buf[nb++] = 'e';
  auto r = std::to_chars(buf + nb, buf + sizeof(buf), exponent);
  nb = static_cast<int>(r.ptr - buf);
  T v{};
  auto res = std::from_chars(buf, buf + nb, v);
  if (res.ec == std::errc::result_out_of_range) {
    // Underflow reads as zero; overflow is an error.
    double probe = 0;
    // from_chars reports overflow and underflow alike, so the size of the value decides. For a
    // float, "1.E-60" gives a probe far below 1 and reads as zero, while a 41-digit number with a
    // point and no exponent gives a probe above 1 and fails. If the double underflows as well,
    // probe keeps its 0.
    std::from_chars(buf, buf + nb, probe);
    if (exponent > 0 || std::fabs(probe) >= 1.0) return false;
    v = 0;
  } else if (res.ec != std::errc() || res.ptr != buf + nb) {
    return false;
  }
  out = neg ? -v : v;
  return true;
}

// Lw: optional blanks and a point, then T or F; the rest is ignored.
bool read_logical(const field_view& f, bool& out) {
  int k = 0;
  while (k < f.w && f.at(k) == ' ') ++k;
  if (k < f.w && f.at(k) == '.') ++k;
  // A blank field is an error here, whereas the numeric readers take it as zero.
  if (k >= f.w) return false;
  char c = f.at(k);
  if (c == 't' || c == 'T') out = true;
  else if (c == 'f' || c == 'F') out = false;
  else return false;
  return true;
}

// Aw into a text of length L: w >= L takes the rightmost L bytes of the
// field, w < L takes the field and blank-pads.
void read_text(const field_view& f, kor::ftext dest) {
  int L = dest.len;
  if (f.w >= L) {
    // For a text of length 3, the field "ABCDE" gives "CDE". Positions past the end of the line
    // are read as blanks, so a short line can yield a text of blanks.
    for (int k = 0; k < L; ++k) dest.s[k] = f.at(f.w - L + k);
  } else {
    for (int k = 0; k < f.w; ++k) dest.s[k] = f.at(k);
    std::memset(dest.s + f.w, ' ', static_cast<size_t>(L - f.w));
  }
}

class dest_cursor {
 public:
  // The counterpart of item_cursor for reading. more() settles on the next element that exists,
  // current() and element() name it, and advance() steps on after a successful read. current()
  // must therefore follow a more() that returned true.
  explicit dest_cursor(std::span<const fout> v) : v_(v) {}
  bool more() {
    while (k_ < v_.size()) {
      if (e_ < size(v_[k_])) return true;
      ++k_;
      e_ = 0;
    }
    return false;
  }
  const fout& current() const { return v_[k_]; }
  size_t element() const { return e_; }
  void advance() {
    ++e_;
    ++count_;
  }
  int index() const { return count_ + 1; }

 private:
  static size_t size(const fout& a) {
    switch (a.index()) {
      case 5: return std::get<5>(a).size();
      case 6: return std::get<6>(a).size();
      case 7: return std::get<7>(a).size();
      case 8: return std::get<8>(a).size();
      case 9: return static_cast<size_t>(std::get<9>(a).count);
      default: return 1;
    }
  }
  std::span<const fout> v_;
  size_t k_ = 0;
  size_t e_ = 0;
  int count_ = 0;
};

// Reads one field into the current destination; false when it cannot be read.
bool read_item(std::string_view format, const tok& t, const field_view& f, const fout& dst, size_t e, int index) {
  enum { Int, Real, Bool, Text } kind;
  // As with farg, the numbers are positions in the fout variant: 0 to 4 are single destinations
  // and 5 to 9 the matching sequences. This switch, the one below, size() and field_width depend
  // on the same order.
  switch (dst.index()) {
    case 0: case 5: kind = Int; break;
    case 1: case 2: case 6: case 7: kind = Real; break;
    case 3: case 8: kind = Bool; break;
    default: kind = Text; break;
  }
  K k = t.kind;
  // G is resolved to the descriptor that suits the destination. The checks below can then treat it
  // like a written I, L, A or F.
  if (k == K::G) k = kind == Int ? K::I : kind == Bool ? K::L : kind == Text ? K::A : K::F;
  bool ok = (k == K::A && kind == Text) || (k == K::I && kind == Int) || (k == K::L && kind == Bool) ||
            ((k == K::F || k == K::E) && kind == Real);
  if (!ok) bad_item(format, index, t);
  switch (dst.index()) {
    case 0:
    case 5: {
      long long v;
      // The field is read as long long and compared with the int range before it is narrowed, so
      // 3000000000 is reported as unreadable instead of being wrapped. The destination keeps its
      // old value in that case.
      if (!read_int(f, v) || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return false;
      (dst.index() == 0 ? *std::get<0>(dst) : std::get<5>(dst)[e]) = static_cast<int>(v);
      return true;
    }
    case 1:
    case 6: {
      float v;
      if (!read_real(f, t.d, v)) return false;
      (dst.index() == 1 ? *std::get<1>(dst) : std::get<6>(dst)[e]) = v;
      return true;
    }
    case 2:
    case 7: {
      double v;
      if (!read_real(f, t.d, v)) return false;
      (dst.index() == 2 ? *std::get<2>(dst) : std::get<7>(dst)[e]) = v;
      return true;
    }
    case 3:
    case 8: {
      bool v;
      if (!read_logical(f, v)) return false;
      (dst.index() == 3 ? *std::get<3>(dst) : std::get<8>(dst)[e]) = v;
      return true;
    }
    case 4:
      read_text(f, std::get<4>(dst));
      return true;
    default:
      read_text(f, std::get<9>(dst).at1(static_cast<int>(e) + 1));
      return true;
  }
}

int field_width(const tok& t, const fout& dst, size_t e) {
  if (t.w >= 0) return t.w;
  // A without a width: the destination's length.
  if (dst.index() == 4) return std::get<4>(dst).len;
  if (dst.index() == 9) return std::get<9>(dst).elen;
  (void)e;
  // Reached when A without a width meets a destination that is not a text. The 0 is never used to
  // read anything, because read_item refuses the mismatch and ends the process.
  return 0;
}

// ---------------------------------------------------------------------------
// printf-style conversions
// ---------------------------------------------------------------------------

struct cspec {
  bool minus = false, plus = false, space = false, zero = false, alt = false;
  int width = -1;
  int prec = -1;
  int lenmod = 0;  // 0 none, 1 hh, 2 h, 3 l ll j z t, 4 L q
  char conv = 0;
  size_t begin = 0, end = 0;  // the conversion's bytes in the format
};

[[noreturn]] void bad_cformat(std::string_view format, std::string_view why) {
  std::string msg = "cformat___E> ";
  msg += why;
  msg += ": ";
  msg += format;
  finish_abort(msg);
}

// Finds the one conversion of the format and checks that it is of the
// wanted kind ('i' integer, 'f' floating, 's' string).
cspec parse_cformat(std::string_view f, char kind) {
  cspec s;
  bool found = false;
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] != '%') continue;
    if (i + 1 < f.size() && f[i + 1] == '%') {
      ++i;
      continue;
    }
    // The formatter takes a single value, so a second conversion would have nothing to print. "%%"
    // was passed over above and does not count as one.
    if (found) bad_cformat(f, "more than one conversion");
    found = true;
    cspec c;
    c.begin = i++;
    for (; i < f.size(); ++i) {
      char g = f[i];
      if (g == '-') c.minus = true;
      else if (g == '+') c.plus = true;
      else if (g == ' ') c.space = true;
      else if (g == '0') c.zero = true;
      else if (g == '#') c.alt = true;
      else break;
    }
    // Leaves its target untouched when there are no digits. That keeps width at -1 for "%d" and
    // precision at the 0 set in advance for "%.f".
    auto num = [&](int& out) {
      long v = 0;
      bool any = false;
      while (i < f.size() && f[i] >= '0' && f[i] <= '9') {
        v = v * 10 + (f[i++] - '0');
        if (v > kMaxCount) bad_cformat(f, "width or precision too large");
        any = true;
      }
      if (any) out = static_cast<int>(v);
      return any;
    };
    num(c.width);
    if (i < f.size() && f[i] == '.') {
      ++i;
      c.prec = 0;
      num(c.prec);
    }
    if (i < f.size() && f[i] == '*') bad_cformat(f, "a width or precision from an argument");
    if (i < f.size() && f[i] == 'h') {
      c.lenmod = 2;
      if (++i < f.size() && f[i] == 'h') {
        c.lenmod = 1;
        ++i;
      }
    } else if (i < f.size() && (f[i] == 'l' || f[i] == 'j' || f[i] == 'z' || f[i] == 't')) {
      // "l" and "ll" share one code, so both keep the full 64 bits of an unsigned value in
      // cformat_int.
      c.lenmod = 3;
      if (f[i] == 'l' && i + 1 < f.size() && f[i + 1] == 'l') ++i;
      ++i;
    } else if (i < f.size() && (f[i] == 'L' || f[i] == 'q')) {
      c.lenmod = 4;
      ++i;
    }
    if (i >= f.size()) bad_cformat(f, "incomplete conversion");
    c.conv = f[i];
    c.end = i + 1;
    s = c;
  }
  if (!found) bad_cformat(f, "no conversion");
  char k = 0;
  switch (s.conv) {
    case 'd': case 'i': case 'u': case 'o': case 'x': case 'X': k = 'i'; break;
    case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': k = 'f'; break;
    case 's': k = 's'; break;
    default: bad_cformat(f, "unsupported conversion");
  }
  if (k != kind) bad_cformat(f, "conversion of the wrong kind");
  return s;
}

// Literal text of the format with "%%" written as "%".
void append_literal(std::string& out, std::string_view t) {
  for (size_t i = 0; i < t.size(); ++i) {
    out.push_back(t[i]);
    if (t[i] == '%' && i + 1 < t.size() && t[i + 1] == '%') ++i;
  }
}

// Pads sign/prefix + body to the width.
void emit_padded(std::string& out, const cspec& s, std::string_view prefix, std::string_view body, bool zero_pad) {
  size_t len = prefix.size() + body.size();
  size_t w = s.width > 0 ? static_cast<size_t>(s.width) : 0;
  size_t pad = w > len ? w - len : 0;
  // The minus flag is tested first and so wins over zero padding: zeros added on the right would
  // change the number.
  if (s.minus) {
    out.append(prefix);
    out.append(body);
    out.append(pad, ' ');
  } else if (zero_pad) {
    // The sign or 0x prefix goes before the zeros: -42 under "%05d" becomes "-0042", not "00-42".
    out.append(prefix);
    out.append(pad, '0');
    out.append(body);
  } else {
    out.append(pad, ' ');
    out.append(prefix);
    out.append(body);
  }
}

// Writes the text before the conversion, lets body append the converted value, then writes the
// text after it. body must append to the string and not replace it.
template <class Body>
std::string around(std::string_view f, const cspec& s, Body body) {
  std::string out;
  out.reserve(f.size() + 32);
  append_literal(out, f.substr(0, s.begin));
  body(out);
  append_literal(out, f.substr(s.end));
  return out;
}

void upper_case(char* b, char* e) {
  for (; b < e; ++b)
    if (*b >= 'a' && *b <= 'z') *b = static_cast<char>(*b - 32);
}

}  // namespace

// ---------------------------------------------------------------------------
// Single-field editors
// ---------------------------------------------------------------------------

void put_i(char* f, int w, long long value, int m) {
  if (w <= 0) return;
  char buf[24];
  // The magnitude is formed in unsigned arithmetic, because negating the lowest long long would
  // overflow as a signed operation.
  unsigned long long u = value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  auto r = std::to_chars(buf, buf + sizeof(buf), u);
  int nd = static_cast<int>(r.ptr - buf);
  // With a minimum of 0 digits the value zero prints as a blank field, as Fortran's Iw.0 does.
  if (m == 0 && u == 0) nd = 0;
  // The minimum digits are met with leading zeros, and the sign is counted on top: -7 with w = 5
  // and m = 3 needs 1 + 3 = 4 columns and gives " -007".
  int digits = m > nd ? m : nd;
  int need = (value < 0 ? 1 : 0) + digits;
  if (need > w) {
    fill(f, w, '*');
    return;
  }
  char* o = f;
  fill(o, w - need, ' ');
  o += w - need;
  if (value < 0) *o++ = '-';
  fill(o, digits - nd, '0');
  o += digits - nd;
  std::memcpy(o, buf, static_cast<size_t>(nd));
}

void put_f(char* f, int w, int d, double value) { fixed_field(f, w, d, value); }

void put_e(char* f, int w, int d, double value) {
  if (w <= 0) return;
  if (!std::isfinite(value)) {
    put_nonfinite(f, w, value);
    return;
  }
  if (d < 1) {
    fill(f, w, '*');
    return;
  }
  // signbit is used because a comparison with zero would lose the sign of -0.0.
  bool neg = std::signbit(value);
  digit_buffer digits(static_cast<size_t>(d));
  int e = 0;
  // scientific_digits is meant for nonzero values, so zero gets its digits here and keeps the
  // exponent 0, as in "0.0000E+00".
  if (value == 0) std::memset(digits.p, '0', static_cast<size_t>(d));
  else e = scientific_digits(value, d, digits.p);
  int ae = e < 0 ? -e : e;
  if (ae > 999) {
    fill(f, w, '*');
    return;
  }
  char ex[5];
  int nex;
  if (ae <= 99) {
    ex[0] = 'E';
    ex[1] = e < 0 ? '-' : '+';
    ex[2] = static_cast<char>('0' + ae / 10);
    ex[3] = static_cast<char>('0' + ae % 10);
    nex = 4;
  } else {
    // An exponent of three digits gives up the letter E, so both forms take four columns: "E+05"
    // but "+123".
    ex[0] = e < 0 ? '-' : '+';
    ex[1] = static_cast<char>('0' + ae / 100);
    ex[2] = static_cast<char>('0' + ae / 10 % 10);
    ex[3] = static_cast<char>('0' + ae % 10);
    nex = 4;
  }
  int need = (neg ? 1 : 0) + 1 + d + nex;
  if (need > w) {
    fill(f, w, '*');
    return;
  }
  // The leading zero is written only if a column is to spare. 123.456 with d = 4 needs 1 + 4 + 4 =
  // 9 columns: w = 12 gives "  0.1235E+03" and w = 9 gives ".1235E+03".
  bool lead0 = need < w;
  if (lead0) ++need;
  char* o = f;
  fill(o, w - need, ' ');
  o += w - need;
  if (neg) *o++ = '-';
  if (lead0) *o++ = '0';
  *o++ = '.';
  std::memcpy(o, digits.p, static_cast<size_t>(d));
  o += d;
  std::memcpy(o, ex, static_cast<size_t>(nex));
}

void put_g(char* f, int w, int d, double value) {
  if (w <= 0) return;
  if (!std::isfinite(value)) {
    put_nonfinite(f, w, value);
    return;
  }
  if (d < 1) {
    fill(f, w, '*');
    return;
  }
  int e = 0;
  if (value != 0) {
    digit_buffer digits(static_cast<size_t>(d));
    e = scientific_digits(value, d, digits.p);
    // The exponent comes from the value rounded to d digits, so the choice fits what will be
    // printed: 999.96 with d = 4 has e = 4 and stays in fixed form as "1000.". With the same d,
    // 0.01 has e = -1 and goes to the E form.
    if (e < 0 || e > d) {
      put_e(f, w, d, value);
      return;
    }
  }
  // Fixed form with d significant digits, then four blanks.
  int fw = w - 4;
  // For w = 12, d = 4 and the value 123.456, e is 3, so 8 columns with one decimal give "   123.5"
  // and four blanks follow. Zero has no exponent and takes d - 1 decimals. If the fixed part does
  // not fit, asterisks cover all w columns and not just the first w - 4.
  if (fw <= 0 || !fixed_field(f, fw, value == 0 ? d - 1 : d - e, value)) {
    fill(f, w, '*');
    return;
  }
  fill(f + fw, 4, ' ');
}

void put_l(char* f, int w, bool value) {
  if (w <= 0) return;
  fill(f, w - 1, ' ');
  f[w - 1] = value ? 'T' : 'F';
}

// ---------------------------------------------------------------------------
// Fortran-style records
// ---------------------------------------------------------------------------

void fformat_append(std::string& out, std::string_view format, std::span<const farg> values) {
  const parsed& p = parse_cached(format);
  walker wk(p.toks.data(), static_cast<int>(p.toks.size()), p.rev);
  item_cursor items(values);
  record_writer rec(out);
  int consumed_in_pass = 0;
  for (;;) {
    const tok* t = nullptr;
    Ev ev = wk.next(t);
    if (ev == Ev::End) {
      // The format is used up. With no values left the record is complete; otherwise a new record
      // begins at the reversion point.
      if (!items.more()) return;
      // A pass that takes no value would repeat forever. This can also happen after reversion:
      // "(I3,('x'))" with two values uses the first, reverts to the group without a data
      // descriptor, and ends here.
      if (consumed_in_pass == 0) bad_format(format, "no edit descriptor for the values");
      consumed_in_pass = 0;
      rec.new_record();
      wk.revert();
      continue;
    }
    switch (ev) {
      case Ev::Data: {
        // Output stops at the first data descriptor without a value, but literals before it have
        // been written: "(I3,' a',I3,' b')" with the single value 1 gives "  1 a".
        if (!items.more()) return;
        item it = items.take();
        ++consumed_in_pass;
        write_item(rec, format, *t, it, items.count());
        break;
      }
      case Ev::X: rec.skip(t->rep); break;
      case Ev::Slash: rec.new_record(); break;
      case Ev::Lit: write_literal(rec, format, *t); break;
      default: break;
    }
  }
}

std::string fformat(std::string_view format, std::span<const farg> values) {
  std::string out;
  fformat_append(out, format, values);
  return out;
}

std::string fformat(std::string_view format, std::initializer_list<farg> values) {
  return fformat(format, std::span<const farg>(values.begin(), values.size()));
}

void fread_record(std::string_view format, std::string_view line, std::span<const fout> outputs, int& ierr) {
  ierr = 0;
  const parsed& p = parse_cached(format);
  walker wk(p.toks.data(), static_cast<int>(p.toks.size()), p.rev);
  dest_cursor dst(outputs);
  size_t pos = 0;
  for (;;) {
    // Tested before each step, so the rest of the format is not looked at once every destination
    // is filled. Destinations filled before an error keep their new values.
    if (!dst.more()) return;
    const tok* t = nullptr;
    Ev ev = wk.next(t);
    switch (ev) {
      case Ev::End:
      case Ev::Slash:
        // The rest would come from a further record.
        ierr = 2;
        return;
      case Ev::X:
        pos += static_cast<size_t>(t->rep);
        break;
      case Ev::Lit:
        // bad_format does not return, so control cannot fall into the next case.
        bad_format(format, "literal text in a format for reading");
      case Ev::Data: {
        const fout& d = dst.current();
        // The width is asked for per destination because an A without a width takes the length of
        // the text it fills. The position advances by the same f.w after a successful read.
        field_view f{line, pos, field_width(*t, d, dst.element())};
        if (!read_item(format, *t, f, d, dst.element(), dst.index())) {
          ierr = 1;
          return;
        }
        pos += static_cast<size_t>(f.w);
        dst.advance();
        break;
      }
    }
  }
}

void fread_record(std::string_view format, std::string_view line, std::initializer_list<fout> outputs,
                  int& ierr) {
  fread_record(format, line, std::span<const fout>(outputs.begin(), outputs.size()), ierr);
}

// ---------------------------------------------------------------------------
// printf-style conversions
// ---------------------------------------------------------------------------

std::string cformat_int(std::string_view format, long long value) {
  cspec s = parse_cformat(format, 'i');
  return around(format, s, [&](std::string& out) {
    bool is_signed = s.conv == 'd' || s.conv == 'i';
    bool neg = false;
    unsigned long long u;
    // A signed value is narrowed only by h and hh, so 300 under "%hhd" prints 44, while "%d"
    // prints a value beyond int in full. Without a length modifier the unsigned conversions keep
    // 32 bits: -1 gives "ffffffff" under "%x" and sixteen f's under "%lx".
    if (is_signed) {
      long long v = value;
      if (s.lenmod == 1) v = static_cast<signed char>(v);
      else if (s.lenmod == 2) v = static_cast<short>(v);
      neg = v < 0;
      u = neg ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    } else if (s.lenmod == 1) {
      u = static_cast<unsigned char>(value);
    } else if (s.lenmod == 2) {
      u = static_cast<unsigned short>(value);
    } else if (s.lenmod == 3) {
      u = static_cast<unsigned long long>(value);
    } else {
      u = static_cast<unsigned int>(value);
    }
    int base = s.conv == 'o' ? 8 : (s.conv == 'x' || s.conv == 'X') ? 16 : 10;
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof(buf), u, base);
    if (s.conv == 'X') upper_case(buf, r.ptr);
    std::string_view digits(buf, static_cast<size_t>(r.ptr - buf));
    // Precision 0 prints zero as no digits at all. The octal "#" rule further down then puts a
    // single 0 back.
    if (s.prec == 0 && u == 0) digits = {};
    std::string body;
    if (s.prec > static_cast<int>(digits.size())) body.assign(static_cast<size_t>(s.prec) - digits.size(), '0');
    body.append(digits);
    if (s.alt && s.conv == 'o' && (body.empty() || body[0] != '0')) body.insert(body.begin(), '0');
    std::string_view prefix;
    if (is_signed) prefix = neg ? "-" : s.plus ? "+" : s.space ? " " : "";
    else if (s.alt && u != 0 && s.conv == 'x') prefix = "0x";
    else if (s.alt && u != 0 && s.conv == 'X') prefix = "0X";
    // An explicit precision switches the zero flag off, as in C: 42 under "%08.3d" is padded with
    // blanks to "     042".
    emit_padded(out, s, prefix, body, s.zero && !s.minus && s.prec < 0);
  });
}

std::string cformat_float(std::string_view format, double value) {
  cspec s = parse_cformat(format, 'f');
  return around(format, s, [&](std::string& out) {
    bool up = s.conv == 'F' || s.conv == 'E' || s.conv == 'G';
    char c = static_cast<char>(s.conv | 0x20);
    bool neg = std::signbit(value);
    std::string_view prefix = neg ? "-" : s.plus ? "+" : s.space ? " " : "";
    // The digits are made from the magnitude and the sign travels in prefix, so zero padding falls
    // between them: -3.14159 under "%08.2f" gives "-0003.14".
    double a = std::fabs(value);
    if (!std::isfinite(a)) {
      std::string_view body = std::isnan(a) ? (up ? "NAN" : "nan") : (up ? "INF" : "inf");
      // Infinity and NaN are padded with blanks even when the zero flag is set.
      emit_padded(out, s, prefix, body, false);
      return;
    }
    int prec = s.prec < 0 ? 6 : s.prec;
    digit_buffer buf(static_cast<size_t>(prec) + 340);
    char* b = buf.p;
    char* e = b;
    auto has_point = [&]() { return std::memchr(b, '.', static_cast<size_t>(e - b)) != nullptr; };
    if (c == 'f') {
      // One byte of the buffer is held back so that the "#" flag can add its point afterwards
      // without running over the end.
      e = std::to_chars(b, b + buf.cap - 1, a, std::chars_format::fixed, prec).ptr;
      if (s.alt && prec == 0) *e++ = '.';
    } else if (c == 'e') {
      e = std::to_chars(b, b + buf.cap - 1, a, std::chars_format::scientific, prec).ptr;
      if (s.alt && prec == 0) {
        // Opens a gap after the single digit for the point: "5e+00" becomes "5.e+00".
        std::memmove(b + 2, b + 1, static_cast<size_t>(e - b - 1));
        b[1] = '.';
        ++e;
      }
    } else {
      int p = prec == 0 ? 1 : prec;
      if (!s.alt) {
        e = std::to_chars(b, b + buf.cap - 1, a, std::chars_format::general, p).ptr;
      } else {
        // %#g: the style of %g, trailing zeros and the point kept.
        int x = 0;
        if (a != 0) {
          digit_buffer t2(static_cast<size_t>(p) + 40);
          auto r = std::to_chars(t2.p, t2.p + t2.cap, a, std::chars_format::scientific, p - 1);
          const char* q = static_cast<const char*>(std::memchr(t2.p, 'e', static_cast<size_t>(r.ptr - t2.p)));
          std::from_chars(q + (q[1] == '+' ? 2 : 1), r.ptr, x);
        }
        // x is the exponent after rounding to p digits, and fixed form is used for -4 <= x < p.
        // Under "%#.3g", 0.5 has x = -1 and takes 3 decimals, "0.500"; 100 has x = 2, takes none,
        // and gets its point added, "100.".
        if (p > x && x >= -4) {
          e = std::to_chars(b, b + buf.cap - 1, a, std::chars_format::fixed, p - 1 - x).ptr;
          if (!has_point()) *e++ = '.';
        } else {
          e = std::to_chars(b, b + buf.cap - 1, a, std::chars_format::scientific, p - 1).ptr;
          if (p - 1 == 0) {
            std::memmove(b + 2, b + 1, static_cast<size_t>(e - b - 1));
            b[1] = '.';
            ++e;
          }
        }
      }
    }
    if (up) upper_case(b, e);
    emit_padded(out, s, prefix, std::string_view(b, static_cast<size_t>(e - b)), s.zero && !s.minus);
  });
}

std::string cformat_str(std::string_view format, std::string_view text) {
  cspec s = parse_cformat(format, 's');
  return around(format, s, [&](std::string& out) {
    std::string_view t = text;
    // The precision limits the text in bytes before it is padded: "abc" under "%-5.2s" becomes
    // "ab" and three blanks.
    if (s.prec >= 0 && static_cast<size_t>(s.prec) < t.size()) t = t.substr(0, static_cast<size_t>(s.prec));
    emit_padded(out, s, {}, t, false);
  });
}

// ---- fast fields for large writers ---------------------------------------

namespace {

void pad_append(std::string& s, const char* b, const char* e, int width) {
  const long n = e - b;
  // A text wider than the field is appended whole, so the column grows; there are no asterisks as
  // in the Fortran editors. A width of 0 means no padding.
  if (n < width) s.append(static_cast<size_t>(width - n), ' ');
  s.append(b, static_cast<size_t>(n));
}

// Fixed and general texts hold at most a sign, 39 digits before the point
// (float range), the point and the precision digits.
constexpr int kTextCap = 400;

// Widening a float to double is exact, so the digits are those of the float itself. prec must
// leave the text within kTextCap: a sign, 39 digits and the point leave room for 359 decimals.
size_t fixed_text(char* buf, float v, int prec) {
  return static_cast<size_t>(
      std::to_chars(buf, buf + kTextCap, static_cast<double>(v), std::chars_format::fixed, prec).ptr - buf);
}

size_t general_text(char* buf, float v, int prec) {
  return static_cast<size_t>(
      std::to_chars(buf, buf + kTextCap, static_cast<double>(v), std::chars_format::general, prec).ptr - buf);
}

bool reads_back(const char* b, size_t n, float v) {
  float w = 0.0f;
  auto r = std::from_chars(b, b + n, w);
  // The whole text must be consumed; a number followed by leftover characters does not count as
  // read back.
  if (r.ec != std::errc() || r.ptr != b + n) return false;
  if (std::isnan(v)) return std::isnan(w);
  // The text is read as a float, so it only has to lead to the same float: 0.1f as "0.100" holds,
  // one third as "0.333" does not. The sign is compared separately because -0.0 == 0.0 is true.
  return w == v && std::signbit(w) == std::signbit(v);
}

}  // namespace

void append_int(std::string& s, long long value, int width) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  pad_append(s, buf, r.ptr, width);
}

void append_fixed(std::string& s, float value, int width, int prec) {
  char buf[kTextCap];
  pad_append(s, buf, buf + fixed_text(buf, value, prec), width);
}

void append_general(std::string& s, float value, int width, int prec) {
  char buf[kTextCap];
  pad_append(s, buf, buf + general_text(buf, value, prec), width);
}

void append_exact(std::string& s, float value, int width) {
  char buf[64];
  // Without a precision, to_chars writes the shortest text that reads back as the same float, so
  // no check is needed here as in the held variants.
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  pad_append(s, buf, r.ptr, width);
}

bool fixed_reads_back(float value, int prec) {
  char buf[kTextCap];
  return reads_back(buf, fixed_text(buf, value, prec), value);
}

bool general_reads_back(float value, int prec) {
  char buf[kTextCap];
  return reads_back(buf, general_text(buf, value, prec), value);
}

// Formats once and uses the same bytes for the output and for the check. The text is appended even
// when the result is false, so a caller that wants another form has to remove it from s first.
bool append_fixed_held(std::string& s, float value, int width, int prec) {
  char buf[kTextCap];
  const size_t n = fixed_text(buf, value, prec);
  pad_append(s, buf, buf + n, width);
  return reads_back(buf, n, value);
}

bool append_general_held(std::string& s, float value, int width, int prec) {
  char buf[kTextCap];
  const size_t n = general_text(buf, value, prec);
  pad_append(s, buf, buf + n, width);
  return reads_back(buf, n, value);
}

}  // namespace format_routines
