// Fixed-length text routines: words and search, numbers, substitution and
// joining.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "routines/text/string_routines.h"
#include "test_support.h"

using namespace string_routines;
using sv = std::string_view;

namespace {

// A writable fixed-length text of length n holding s, blank-padded.
struct buf {
  std::string s;
  buf(sv t, int n) : s(static_cast<size_t>(n), ' ') { ftext(s.data(), n).assign(t); }
  explicit buf(sv t) : buf(t, static_cast<int>(t.size())) {}
  operator ftext() { return ftext(s.data(), static_cast<int>(s.size())); }
  operator sv() const { return s; }
};

// A packed list of texts of one length.
struct list {
  std::string data;
  int elen;
  int n;
  list(std::initializer_list<sv> items, int len) : elen(len), n(static_cast<int>(items.size())) {
    data.assign(static_cast<size_t>(n) * static_cast<size_t>(len), ' ');
    int i = 0;
    for (sv t : items) ftext(data.data() + static_cast<size_t>(i++) * static_cast<size_t>(len), len).assign(t);
  }
  list(int count, int len) : data(static_cast<size_t>(count) * static_cast<size_t>(len), '#'), elen(len), n(count) {}
  operator ftext_list() const { return ftext_list(data.data(), n, elen); }
  ftext_array array() { return ftext_array(data.data(), n, elen); }
  std::string at(int i) const { return data.substr(static_cast<size_t>(i - 1) * static_cast<size_t>(elen), elen); }
  std::string trimmed(int i) const { return std::string(kor::trim_right(at(i))); }
};

}  // namespace

// ---------------------------------------------------------------------------
// Character classes, positions and case
// ---------------------------------------------------------------------------

TEST(StringRoutines, BlankLikeBytes) {
  for (int c : {0, 1, 9, 10, 13, 31, 32, 255}) EXPECT_TRUE(ilndsp(static_cast<char>(c))) << c;
  for (int c : {33, 65, 127, 128, 200, 254}) EXPECT_FALSE(ilndsp(static_cast<char>(c))) << c;
}

TEST(StringRoutines, PositionsOfWords) {
  struct c {
    sv text;
    int lenl, lenr, indexb;
  } cases[] = {
      {"", 0, 0, 0},
      {"          ", 11, 0, 0},     // all blank: lenl is L + 1
      {"\t\t  ", 5, 0, 0},          // tabs only: no word
      {"  ab cd   ", 3, 7, 4},
      {"\tab\tcd \t", 2, 6, 3},
      {"x", 1, 1, 1},
      {"ab\xff" "cd", 1, 5, 2},     // byte 255 separates words
  };
  for (auto& k : cases) {
    EXPECT_EQ(lenl(k.text), k.lenl) << "[" << k.text << "]";
    EXPECT_EQ(lenr(k.text), k.lenr) << "[" << k.text << "]";
    EXPECT_EQ(indexb(k.text), k.indexb) << "[" << k.text << "]";
  }
  EXPECT_EQ(lenr("ab \t   "), 2);  // the tab lies within the trimmed length
}

TEST(StringRoutines, TrimmedLengthOverLongPadding) {
  for (int n = 0; n <= 40; ++n)
    for (int k = 0; k <= n; ++k) {
      std::string t = std::string(static_cast<size_t>(k), 'x') + std::string(static_cast<size_t>(n - k), ' ');
      ASSERT_EQ(kor::len_trim(t), k) << n << " " << k;
      if (k) t[0] = ' ';
      ASSERT_EQ(lenr(t), k > 1 ? k : 0) << n << " " << k;
    }
}

TEST(StringRoutines, CaseAndBlanks) {
  buf a("abc,9 Z\xe9\xfa  ");
  upper(a);
  EXPECT_EQ(a.s, "ABC,9 Z\xe9\xfa  ");  // bytes above 127 stay
  buf b("AbC,9[@] z\xc9");
  lower(b);
  EXPECT_EQ(b.s, "abc,9[@] z\xc9");  // digits and punctuation stay

  buf d("XXXXXXXX");
  upper2("ab c  ", d);
  EXPECT_EQ(d.s, "AB C    ");
  buf e("xyz  ");
  upper2(e, e);  // in place
  EXPECT_EQ(e.s, "XYZ  ");

  buf t("a\tb\t  ");
  substab(t);
  EXPECT_EQ(t.s, "a b   ");
  buf r(" a b  c ");
  rmblanks(r);
  EXPECT_EQ(r.s, "abc     ");

  EXPECT_TRUE(string_compare("  ab", "ab      "));
  EXPECT_TRUE(string_compare("", "   "));
  EXPECT_FALSE(string_compare("ab", "abc"));
  EXPECT_FALSE(string_compare("a b", "ab"));
  EXPECT_FALSE(string_compare("\tab", "ab"));  // only blanks are left-adjusted away
}

TEST(StringRoutinesDeathTest, Upper2DestinationTooShort) {
  buf d("XX");
  EXPECT_ABORT(upper2("abc   ", d), "assertion l2 >= l1 failed");
}

// ---------------------------------------------------------------------------
// Word search
// ---------------------------------------------------------------------------

TEST(StringRoutines, WholeWordSearch) {
  struct c {
    sv text, word;
    int want;
  } cases[] = {
      {"XAB AB", "AB", 5},   // the first occurrence follows a letter
      {"AB, x", "AB", 0},    // followed by a comma
      {"x\tAB", "AB", 0},    // a tab is no boundary
      {"ABAB AB", "AB", 6},
      {"AB", "AB", 1},
      {"x AB   ", "  AB  ", 3},  // only the word's non-blank part is searched
      {"x AB", "\tAB", 3},       // leading blank-like bytes of the word go too
      {"x AB", "    ", 0},       // a blank word is never found
      {"     ", "AB", 0},
      {"ab AB", "AB", 4},        // case-sensitive
      {"A", "AB", 0},
  };
  for (auto& k : cases) EXPECT_EQ(indexw(k.text, k.word), k.want) << "[" << k.text << "] [" << k.word << "]";

  EXPECT_TRUE(strgin("READ PDB FILE", "pdb"));
  EXPECT_FALSE(strgin("READ PDBX FILE", "pdb"));
  std::string longtext(520, ' ');
  longtext.replace(514, 3, "PDB");
  EXPECT_FALSE(strgin(longtext, "pdb"));  // past the first 512 bytes
  longtext.replace(100, 3, "pdb");
  EXPECT_TRUE(strgin(longtext, "PDB"));
}

TEST(StringRoutines, SearchInAList) {
  list l({"PDB", "PDB2", "X PDB", " PDB", "pdb"}, 6);
  EXPECT_EQ(ifindword("PDB  ", l), 1);      // trailing blanks never count
  EXPECT_EQ(ifindword(" PDB", l), 4);       // leading blanks do
  EXPECT_EQ(ifindword("PDB2", l), 2);
  EXPECT_EQ(ifindword("PD", l), 0);
  EXPECT_EQ(ifind2word("PDB", l), 1);       // first whole-word match
  EXPECT_EQ(ifind6word("PDB", l), 4);       // last whole-word match
  EXPECT_EQ(ifind6word("PDB2", l), 2);
  EXPECT_EQ(ifind5word("pdb2", l), 2);      // case-insensitive
  EXPECT_EQ(ifind5word("ZZZ", l), 0);

  // A 4-byte word holding two letters and two blanks: the blanks are part
  // of the substring searched for.
  list m({"XXAB", "AB X", "YAB  "}, 5);
  EXPECT_EQ(ifind3word("AB  ", m), 3);
  EXPECT_EQ(ifind3word("AB  ", list({"XXAB"}, 4)), 0);
  EXPECT_EQ(ifind3word("AB", m), 1);
}

TEST(StringRoutines, FindWordsLogsTheMissingOnes) {
  list names({"CA", "ZZ", "N"}, 4);
  list atoms({"N", "CA", "C"}, 4);
  int idx[3] = {-1, -1, -1};
  kortest::LogCapture log;
  ifindwordn(names, atoms, idx);
  EXPECT_EQ(idx[0], 2);
  EXPECT_EQ(idx[1], -1);  // unchanged
  EXPECT_EQ(idx[2], 1);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0], "Error[ifindwordn]: Word not found in array; ZZ");
}

TEST(StringRoutines, PatternPositions) {
  int pos[8];
  int n = -1;
  getpos2("aaa a  ", "aa  ", pos, n);
  ASSERT_EQ(n, 2);  // overlapping occurrences count
  EXPECT_EQ(pos[0], 1);
  EXPECT_EQ(pos[1], 2);
  getpos2("it's 'x'", "'", pos, n);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(pos[2], 8);
  getpos2("abc", "   ", pos, n);
  EXPECT_EQ(n, 0);
}

TEST(StringRoutinesDeathTest, PatternPositionsBeyondCapacity) {
  int pos[2];
  int n;
  EXPECT_ABORT(getpos2("a a a", "a", std::span<int>(pos, 2), n), "getpos2__E> increase maxpos\n\\*\\*\\* ABNORMAL");
}

// ---------------------------------------------------------------------------
// Splitting
// ---------------------------------------------------------------------------

TEST(StringRoutines, FirstWord) {
  buf w("#####");
  int end = -1;
  str_s2("  \tword_longer next", w, end);
  EXPECT_EQ(w.s, "word_");  // cut to the word's length
  EXPECT_EQ(end, 14);
  str_s2(" \t  ", w, end);
  EXPECT_EQ(w.s, "     ");
  EXPECT_EQ(end, 0);
  str_s("ab", w);
  EXPECT_EQ(w.s, "ab   ");

  list words(3, 4);
  str_sn("  one", words.array());
  EXPECT_EQ(words.at(1), "one ");
  EXPECT_EQ(words.at(2), "    ");  // words beyond the text's last are blank
  EXPECT_EQ(words.at(3), "    ");
}

TEST(StringRoutines, SplitIntoWords) {
  struct c {
    sv text;
    std::vector<std::string> want;
  } cases[] = {
      {"word\tword2", {"word", "word2"}},
      {"  a  bb\x01" "ccc  ", {"a", "bb", "ccc"}},
      {"        ", {}},
      {"", {}},
      {"toolongword x", {"toolo", "x"}},
  };
  for (auto& k : cases) {
    list words(6, 5);
    int n = -1;
    str_sn3(k.text, words.array(), n);
    ASSERT_EQ(n, static_cast<int>(k.want.size())) << "[" << k.text << "]";
    for (int i = 1; i <= n; ++i) EXPECT_EQ(words.trimmed(i), k.want[static_cast<size_t>(i - 1)]);
  }
}

TEST(StringRoutines, WordsInPlace) {
  // Every blank-like byte separates (codes 0 to 32 and 255); words are not
  // cut and point into the text.
  struct c {
    sv text;
    std::vector<std::string> want;
  } cases[] = {
      {"ALA GLY PRO 0.5 0.5", {"ALA", "GLY", "PRO", "0.5", "0.5"}},
      {"\tlead  trail\t\n", {"lead", "trail"}},
      {sv("a\0b\xff" "c\x1f" "d", 7), {"a", "b", "c", "d"}},
      {"\x21!\x7f \x80\xfe", {"!!\x7f", "\x80\xfe"}},  // 33, 127, 128, 254 belong to words
      {"toolongword x", {"toolongword", "x"}},
      {"'quoted words' stay", {"'quoted", "words'", "stay"}},
      {"   ", {}},
      {"", {}},
  };
  std::vector<sv> words{"left over"};
  for (auto& k : cases) {
    str_words(k.text, words);
    ASSERT_EQ(words.size(), k.want.size()) << "[" << k.text << "]";
    for (size_t i = 0; i < words.size(); ++i) {
      EXPECT_EQ(words[i], k.want[i]) << "[" << k.text << "]";
      const sv w = words[i];
      EXPECT_TRUE(w.data() >= k.text.data() && w.data() + w.size() <= k.text.data() + k.text.size());
    }
  }
}

TEST(StringRoutines, SplitWithQuotedGroups) {
  struct c {
    sv text;
    std::vector<std::string> want;
  } cases[] = {
      {"a 'b c' d", {"a", "b c", "d"}},
      {"x'y z'w", {"x", "y z", "w"}},  // quotes also separate words
      {"'' end", {"", "end"}},          // two adjacent quotes: a blank word
      {"' lead' 'trail '", {" lead", "trail"}},
      {"no quotes\there", {"no", "quotes", "here"}},
      {"", {}},
  };
  for (auto& k : cases) {
    list words(6, 8);
    int n = -1;
    str_sn2(k.text, words.array(), n);
    ASSERT_EQ(n, static_cast<int>(k.want.size())) << "[" << k.text << "]";
    for (int i = 1; i <= n; ++i) EXPECT_EQ(words.trimmed(i), k.want[static_cast<size_t>(i - 1)]) << k.text;
  }
  // Inner blanks of a quoted word are kept exactly.
  list words(2, 8);
  int n;
  str_sn2("' a  b '", words.array(), n);
  EXPECT_EQ(words.at(1), " a  b   ");
}

TEST(StringRoutines, SplitIntoFields) {
  struct c {
    sv text, sep;
    std::vector<std::string> want;
  } cases[] = {
      {"a:b:", ":", {"a", "b", ""}},            // a final separator gives a final blank field
      {"        ", ":", {}},
      {"word\tword2", " ", {"word\tword2"}},    // a tab is not a blank separator
      {" a : b", ":", {" a", " b"}},            // fields are not left-adjusted
      {"a::b", ": ", {"a", "", "b"}},           // the separator compared as one padded character
      {"a:b", " :", {"a:b"}},                   // never equal to one character
      {"x y  z", "", {"x", "y", "", "z"}},      // an empty separator is a blank
  };
  for (auto& k : cases) {
    list f(5, 12);
    int n = -1;
    str_sn5(k.text, f.array(), n, k.sep);
    ASSERT_EQ(n, static_cast<int>(k.want.size())) << "[" << k.text << "] [" << k.sep << "]";
    for (int i = 1; i <= n; ++i) EXPECT_EQ(f.trimmed(i), k.want[static_cast<size_t>(i - 1)]) << k.text;
  }
}

TEST(StringRoutinesDeathTest, SplittingMisuse) {
  list words(3, 4);
  int n;
  EXPECT_ABORT(str_sn2("a 'b c d", words.array(), n), "assertion ni\\*2 == npos failed");
  list two(2, 4);
  EXPECT_ABORT(str_sn5("a:b:c", two.array(), n, ":"), "str_sn5___E> increase MAXN:    2\n");
  // More words than the array holds: never written past its end.
  EXPECT_ABORT(str_sn3("a b c", two.array(), n), "str_sn3___E> increase MAXN:    2\n");
  EXPECT_ABORT(str_sn2("a b 'c'", two.array(), n), "str_sn2___E> increase MAXN:    2\n");
}

TEST(StringRoutines, QuotedWordsStopAtTheCapacity) {
  // The stretch after a quoted group is split only while room is left.
  list two(2, 4);
  int n;
  str_sn2("a 'b' c d", two.array(), n);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(two.trimmed(2), "b");
}

// ---------------------------------------------------------------------------
// Numbers
// ---------------------------------------------------------------------------

TEST(StringRoutines, ReadReals) {
  struct c {
    sv text;
    float want;
    int status;  // 0 read, 1 refused, 2 cannot be read
  } cases[] = {
      {"12.5 other words", 12.5f, 0}, {"12.5,3,4", 12.5f, 0}, {"  \t-.5e-1", -0.05f, 0}, {"1d2", 100.0f, 0},
      {"+3", 3.0f, 0},                {"5.", 5.0f, 0},        {"1.5/", 1.5f, 0},         {"2.5\t9", 2.5f, 0},
      {"1E+02 x", 100.0f, 0},         {"1e-50", 0.0f, 0},     {"nan", -1, 1},            {"inf", -1, 1},
      {"Infinity", -1, 1},            {"e5", -1, 1},          {"D5", -1, 1},             {",1", -1, 1},
      {"/", -1, 1},                   {"      ", -1, 1},      {"", -1, 1},               {"1.5x", -1, 2},
      {"1e", -1, 2},                  {".", -1, 2},           {"-", -1, 2},              {"1e50", -1, 2},
      {"1.5+3", -1, 2},               {"0x10", -1, 2},
  };
  for (auto& k : cases) {
    float v = -1;
    int st = -9;
    str_r(k.text, v, st);
    EXPECT_EQ(st, k.status) << "[" << k.text << "]";
    if (k.status != 2) {
      EXPECT_EQ(v, k.want) << "[" << k.text << "]";  // refused: untouched
    }
  }
}

TEST(StringRoutines, ReadRealsRoundedOnce) {
  // Each text's nearest single-precision real (ties to even), however many
  // digits it has: a value built from the digits in single precision would
  // round twice where they or the power of ten are not exact.
  struct c {
    sv text;
    float want;
  } cases[] = {
      {"0.8182", 0x1.a2eb1cp-1f},          {"0.1", 0x1.99999ap-4f},
      {"16777216", 0x1p+24f},              {"16777217", 0x1p+24f},  // 2^24 + 1: the tie to even
      {"1234567.8", 0x1.2d687cp+20f},      {"6.8105717", 0x1.b3e068p+2f},  // eight digits
      {"910.40902", 0x1.c7345ap+9f},       {"0.0000000001", 0x1.b7cdfep-34f},
      {"0.00000369007", 0x1.ef45d6p-19f},  {"0.00005499914", 0x1.cd5dcp-15f},  // eleven fraction digits
      {"99999999999999999999", 0x1.5af1d8p+66f}, {"0.12345678901234567890", 0x1.f9add4p-4f},
      {"-0.8182 next", -0x1.a2eb1cp-1f},   {"+910.40902,", 0x1.c7345ap+9f},
  };
  for (auto& k : cases) {
    float v = -1;
    int st = -9;
    str_r(k.text, v, st);
    EXPECT_EQ(st, 0) << "[" << k.text << "]";
    EXPECT_EQ(v, k.want) << "[" << k.text << "] read as " << std::hexfloat << v;
  }
  // A negative zero keeps its sign.
  for (sv zero : {"-0.0", "-0", "-.000"}) {
    float v = 1;
    int st = -9;
    str_r(zero, v, st);
    EXPECT_EQ(st, 0) << zero;
    EXPECT_TRUE(v == 0.0f && std::signbit(v)) << zero;
  }
}

TEST(StringRoutines, ReadIntegers) {
  struct c {
    sv text;
    int want;
    int status;
  } cases[] = {
      {"7.5", 8, 0},        {"2.5", 3, 0},          {"-2.5", -3, 0},   {"1e3", 1000, 0},
      {"16777217", 16777217, 0},  // exact, above the range of a single-precision real
      {"2147483647", 2147483647, 0}, {"-2147483648", -2147483647 - 1, 0}, {"123456789.4", 123456789, 0},
      {"2147483648", 0, 2}, {"abc", 0, 2},          {"  ", 0, 1},      {"e5", 0, 1},      {"3x", 0, 2},
  };
  for (auto& k : cases) {
    int v = -1, st = -9;
    str_i(k.text, v, st);
    EXPECT_EQ(st, k.status) << "[" << k.text << "]";
    EXPECT_EQ(v, k.want) << "[" << k.text << "]";
  }
}

TEST(StringRoutines, ReadSeveralNumbers) {
  float v[3] = {-1, -1, -1};
  int st;
  str_rn("1.5 2.5", v, st);
  EXPECT_EQ(v[0], 1.5f);
  EXPECT_EQ(v[1], 2.5f);
  EXPECT_EQ(st, 1);  // the third reading, refused, sets the status
  str_rn("x 2 3", v, st);
  EXPECT_EQ(st, 0);  // only the last reading counts
  EXPECT_EQ(v[2], 3.0f);
  int iv[2];
  str_in(" 10\t20 30", iv, st);
  EXPECT_EQ(iv[0], 10);
  EXPECT_EQ(iv[1], 20);
  EXPECT_EQ(st, 0);

  float r[8];
  int n = -1;
  str_rn2("1 2 x 4", r, n, st);
  EXPECT_EQ(n, 2);
  EXPECT_GT(st, 0);
  str_rn2("   ", r, n, st);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(st, 0);
  // Each word is cut to 40 bytes before it is read.
  std::string w = "1." + std::string(38, '0') + "x";
  str_rn2(w + " 3", r, n, st);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(r[0], 1.0f);
  EXPECT_EQ(r[1], 3.0f);
}

TEST(StringRoutinesDeathTest, MoreNumbersThanRoom) {
  float r[2];
  int n, st;
  EXPECT_ABORT(str_rn2("1 2 3", r, n, st), "str_rn2___E> increase MAXN:    2\n");
}

TEST(StringRoutines, WriteIntegers) {
  struct c {
    int value, width;
    const char* want;  // the whole 6-byte text
  } cases[] = {
      {12345, 3, "***   "}, {-5, 3, " -5   "}, {-99, 3, "-99   "}, {-100, 3, "***   "}, {0, 1, "0     "},
      {42, 6, "    42"},
  };
  for (auto& k : cases) {
    buf t("######");
    i_str(k.value, t, k.width);
    EXPECT_EQ(t.s, k.want) << k.value << " " << k.width;
  }
}

TEST(StringRoutinesDeathTest, WriteIntegerWidths) {
  buf t("####");
  EXPECT_ABORT(i_str(1, t, 5), "assertion npre <= l failed");
  EXPECT_ABORT(i_str(1, t, 0), "i_str___E> npre out of range:    0\n");
  buf big(std::string(120, '#'));
  EXPECT_ABORT(i_str(1, big, 100), "i_str___E> npre out of range:  100\n");
}

TEST(StringRoutines, WriteReals) {
  struct c {
    float value;
    int npre, ndec;
    const char* want;  // the whole 8-byte text
  } cases[] = {
      {0.5f, 2, 2, "0.50    "},
      {-0.5f, 3, 2, "-0.50   "},
      {-0.5f, 2, 2, "-.50    "},     // no room for the zero
      {0.125f, 1, 2, ".13     "},    // halves go away from zero
      {-0.125f, 3, 2, "-0.13   "},
      {0.0f, 1, 3, ".000    "},
      {3.14159f, 4, 3, "  3.142 "},
      {1234.5f, 2, 1, "***     "},
      {2.5f, 3, -1, "  3     "},     // decimals below 0: a rounded integer
      {-2.5f, 3, -1, " -3     "},
      {1.0f, 5, 4, "*       "},      // wider than the text: a mark in the first byte
      {1.0f, 1, 100, "*       "},
  };
  for (auto& k : cases) {
    buf t("########");
    r_str(k.value, t, k.npre, k.ndec);
    EXPECT_EQ(t.s, k.want) << k.value << " " << k.npre << " " << k.ndec;
  }
}

TEST(StringRoutinesDeathTest, WriteRealNeedsAPlaceBeforeThePoint) {
  buf t("####");
  EXPECT_ABORT(r_str(1.0f, t, 0, 2), "assertion npre >= 1 failed");
}

// ---------------------------------------------------------------------------
// Replacing and joining
// ---------------------------------------------------------------------------

TEST(StringRoutines, ReplaceAStretch) {
  struct c {
    sv text;
    int len, kept, replaced;
    sv replacement;
    const char* want;
  } cases[] = {
      {"abcde", 8, 2, 1, "XY", "abXYde  "},
      {"abcde", 8, 0, 0, "X ", "X abcde "},   // the replacement's trailing blanks are kept
      {"abcde", 5, 5, 0, "", "abcde"},
      {"abcde", 8, 1, 4, "Z", "aZ      "},
      {"abc", 8, 2, 5, "XYZ", "abXYZ   "},   // a stretch past the trimmed end keeps the replacement
  };
  for (auto& k : cases) {
    buf t(k.text, k.len);
    subs(t, k.kept, k.replaced, k.replacement);
    EXPECT_EQ(t.s, k.want) << k.text << " " << k.kept << " " << k.replaced;
  }
}

TEST(StringRoutinesDeathTest, ReplaceAStretchLimits) {
  buf t("abc", 4);
  EXPECT_ABORT(subs(t, 4, 0, "x"), "subs____E> Substitution out of range.\n");
  EXPECT_ABORT(subs(t, 1, 0, "xy"), "subs____E> Too short for the substitution.\n");
  buf blank("    ");
  EXPECT_ABORT(subs(blank, 0, 0, "x"), "assertion lstr > 0 failed");
  buf huge(std::string(17000, 'a'), 17010);
  EXPECT_ABORT(subs(huge, 1, 1, "b"), "subs____E> Increase MAXSTR.\n");
}

TEST(StringRoutines, ReplaceEveryOccurrence) {
  struct c {
    sv text;
    int len;
    sv search, replacement;
    const char* want;
  } cases[] = {
      {"a:b:c:", 8, ":", " ", "a b c   "},
      {"a:b", 6, ":", "--", "a--b  "},
      {"a:b:c:d", 16, ":", "1234", "a1234b1234c:d   "},  // pushed past the old end: stays
      {"xx", 4, "x", "xx", "xxx "},                       // the second x now lies past the old end
      {"abab", 4, "ab ", "c", "abab"},                    // the search's trailing blank counts
      {"abab", 5, "ab ", "c", "abc  "},
      {"    ", 4, ":", " ", "    "},
  };
  for (auto& k : cases) {
    buf t(k.text, k.len);
    subs2(t, k.search, k.replacement);
    EXPECT_EQ(t.s, k.want) << k.text << " [" << k.search << "] [" << k.replacement << "]";
  }
  list texts({"1:2", "x", "::"}, 4);
  subs2n(texts.array(), ":", " ");
  EXPECT_EQ(texts.data, "1 2 x       ");
}

TEST(StringRoutinesDeathTest, ReplaceABlankSearch) {
  buf t("abc");
  EXPECT_ABORT(subs2(t, "  ", "x"), "assertion lr > 0 failed");
}

TEST(StringRoutines, Joining) {
  buf r("########");
  concat("ab   ", "  cd  ", r);
  EXPECT_EQ(r.s, "abcd    ");
  buf shortr("###");
  concat("ab", "cd", shortr);
  EXPECT_EQ(shortr.s, "abc");

  buf a("ab", 8);
  addstr(a, "  cd ");
  EXPECT_EQ(a.s, "abcd    ");
  buf b("ab", 8);
  add2str(b, "  cd ");
  EXPECT_EQ(b.s, "ab  cd  ");
  buf c("xy", 6);
  addstr(c, c);  // a and b the same buffer
  EXPECT_EQ(c.s, "xyxy  ");
  buf d("abc", 6);
  concat(d, "  de", d);
  EXPECT_EQ(d.s, "abcde ");
}

TEST(StringRoutines, RightSide) {
  EXPECT_EQ(right_side("abcdefgh  ", 3).view(), "fgh" + std::string(61, ' '));
  EXPECT_EQ(right_side("  ab", 10).str(), "ab");
  EXPECT_EQ(right_side("abc d", 2).str(), "d");  // left-adjusted
  EXPECT_EQ(right_side("abc", 0).str(), "");
}

TEST(StringRoutinesDeathTest, RightSideAtMost64) {
  EXPECT_ABORT(right_side("abc", 65), "assertion maxlen <= 64 failed");
}

TEST(StringRoutines, RemoveFileExtension) {
  struct c {
    sv name;
    const char* want;
  } cases[] = {
      {".bashrc", ".bashrc"},        // starts with its only "."
      {"../word", "../word"},        // only dots before the last "."
      {"a.b.c", "a.b"},              // cut at the last "."
      {"model.pdb   ", "model"},
      {"dir.d/file", "dir"},         // a "." in a directory part counts too
      {"file.", "file"},
      {"noext", "noext"},
      {"", ""},
  };
  for (auto& k : cases) {
    buf n(k.name, 12);
    remove_file_extension(n);
    EXPECT_EQ(std::string(kor::trim_right(n.s)), k.want) << k.name;
  }
}
