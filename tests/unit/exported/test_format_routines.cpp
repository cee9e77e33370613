// The Fortran-style formatter against the output of a Fortran compiler's
// formatted WRITE and READ, and the printf-style conversions against the C
// library's snprintf with the same (constant) formats.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "exported/format_routines.h"
#include "test_support.h"

using format_routines::farg;
using format_routines::fformat;
using format_routines::fread_record;
using sv = std::string_view;


namespace {

// One row of the WRITE table. The text items are string literals, which last as long as the
// program, so the static table may hold views of them.
struct write_case {
  const char* format;
  // The literal's type is part of the case: 0.1f under f20.15 must show the single-precision value
  // 0.100000001490116, while 0.1 under f30.25 shows the digits of the double. An int, a bool and a
  // text likewise select different editing under G.
  std::vector<farg> values;
  const char* want;  // records separated by '\n'
};

// Expected texts were produced by a Fortran compiler's formatted WRITE of
// the same values (single-precision values as REAL, others as DOUBLE
// PRECISION).
const std::vector<write_case>& write_cases() {
  // Rounding works on the exact stored value, with ties going to the even digit: 0.125 gives 0.12
  // and 0.375 gives 0.38, but 0.15 is stored slightly below its decimal and gives 0.1. A number
  // too wide for its field becomes asterisks: -99.995 under f6.2 rounds to -100.00, seven
  // characters. Three-digit exponents drop the letter E. G chooses its form after rounding, so
  // 0.099999 prints as 0.1000 and 9999.5 as 0.1000E+05. Pending X blanks appear only if text
  // follows them, and values left over at the end of the format start a new record at its last
  // group.
  static const std::vector<write_case> cases = {
      {"(f5.2)", {0.125}, " 0.12"},
      {"(f5.2)", {0.375}, " 0.38"},
      {"(f3.0)", {2.5}, " 2."},
      {"(f3.0)", {3.5}, " 4."},
      {"(f4.1)", {0.15}, " 0.1"},
      {"(f5.2)", {-0.001}, "-0.00"},
      {"(f5.2)", {-0.0}, "-0.00"},
      {"(f3.2)", {0.5}, ".50"},
      {"(f4.2)", {-0.5}, "-.50"},
      {"(f3.2)", {-0.5}, "***"},
      {"(f2.0)", {0.4}, "0."},
      {"(f1.0)", {0.4}, "*"},
      {"(f5.0)", {-0.4}, "  -0."},
      {"(f8.3)", {1e+300}, "********"},
      {"(f20.15)", {0.1f}, "   0.100000001490116"},
      {"(f30.25)", {0.1}, "   0.1000000000000000055511151"},
      {"(f10.4)", {-123.45678f}, " -123.4568"},
      {"(f6.2)", {999.995f}, "999.99"},
      {"(f6.2)", {-99.995}, "******"},
      {"(f9.4)", {3.14159265f}, "   3.1416"},
      {"(e12.4)", {1e-100}, "  0.1000E-99"},
      {"(e12.4)", {1e-200}, "  0.1000-199"},
      {"(e12.4)", {0.0}, "  0.0000E+00"},
      {"(e12.4)", {-0.0}, " -0.0000E+00"},
      {"(e10.4)", {1.5}, "0.1500E+01"},
      {"(e9.4)", {1.5}, ".1500E+01"},
      {"(e10.4)", {-1.5}, "-.1500E+01"},
      {"(e12.4)", {1e+300}, "  0.1000+301"},
      {"(e12.4)", {9.99995}, "  0.1000E+02"},
      {"(e14.6)", {-6.02e+23f}, " -0.602000E+24"},
      {"(e8.1)", {0.05}, " 0.5E-01"},
      {"(e9.3)", {1e-150}, "0.100-149"},
      {"(g10.4)", {0.0}, " 0.000    "},
      {"(g10.4)", {1234.5}, " 1234.    "},
      {"(g10.4)", {12345.0}, "0.1234E+05"},
      {"(g10.4)", {0.09999}, "0.9999E-01"},
      {"(g10.4)", {0.099999}, "0.1000    "},
      {"(g10.2)", {0.5}, "  0.50    "},
      {"(g12.4)", {9999.5}, "  0.1000E+05"},
      {"(g12.4)", {9999.4}, "   9999.    "},
      {"(g12.4)", {-0.0}, "  -0.000    "},
      {"(g10.4)", {0.1}, "0.1000    "},
      {"(g10.4)", {-0.09995}, "-.9995E-01"},
      {"(g15.5)", {-42.123456f}, "    -42.123    "},
      {"(g10.2)", {99.5f}, "  0.10E+03"},
      {"(g10.2)", {0.0123f}, "  0.12E-01"},
      {"(g5.1)", {1.0}, "*****"},
      {"(g6.1)", {1.0}, "1.    "},
      {"(g16.5)", {10000000000.0}, "     0.10000E+11"},
      {"(g10.4)", {5}, "         5"},
      {"(g10.4)", {true}, "         T"},
      {"(g10.4)", {sv("ab")}, "        ab"},
      {"(i5)", {-1234}, "-1234"},
      {"(i4)", {-1234}, "****"},
      {"(i1)", {-1}, "*"},
      {"(i4.4)", {5}, "0005"},
      {"(i4.0)", {0}, "    "},
      {"(i6.3)", {-7}, "  -007"},
      {"(i10)", {-2147483647}, "**********"},
      {"(l9)", {false}, "        F"},
      {"(l1)", {true}, "T"},
      {"(a4)", {sv("abcdefg")}, "abcd"},
      {"(a8,'|')", {sv("abc")}, "     abc|"},
      {"(a,'|')", {sv("  ab  ")}, "  ab  |"},
      {"(999a1)", {sv("x"), sv("y"), sv("z")}, "xyz"},
      {"(i4,5x)", {1}, "   1"},
      {"(i4,5x,'|')", {1}, "   1     |"},
      {"(a,1x,a)", {sv("x")}, "x"},
      {"(i4,' ')", {1}, "   1 "},
      {"(\"it's\",1x,'a''b',i2)", {3}, "it's a'b 3"},
      {"(i3,/,i3)", {1, 2}, "  1\n  2"},
      {"(i3,/)", {1}, "  1\n"},
      {"(i3,2/,i3)", {1, 2}, "  1\n\n  2"},
      {"(5(i3))", {}, ""},
      {"('abc',i3)", {}, "abc"},
      {"(2x,5x)", {}, ""},
      {"(a,i5)", {sv("x"), 1, sv("y"), 2}, "x    1\ny    2"},
      {"(3X,A,99(I4,1X))", {sv("abc"), 1, 2, 3}, "   abc   1    2    3"},
      {"(2(i2,'-'),'|')", {1}, " 1-"},
      {"(a,i5,a)", {sv("x"), 1}, "x    1"},
      {"(3i5)", {1, 2, 3, 4, 5}, "    1    2    3\n    4    5"},
      {"(i2,2(i3,'/'))", {1, 2, 3, 4, 5, 6}, " 1  2/  3/\n  4/  5/\n  6/"},
      {"(i2,(i3,'+'),i1)", {1, 2, 3, 4, 5}, " 1  2+3\n  4+5"},
      {"(2(i1,1x),(a1))", {1, 2, sv("a"), sv("b"), sv("c")}, "1 2 a\nb\nc"},
      {"(a15,1x,a1,1x,(i4,1x,i7,1x),26x,i9,1x,i10)", {sv("atoms"), sv("s"), 1, 12, 4096, 123456}, "          atoms s    1      12                                4096     123456"},
      {"(a8,1x,999(i8))", {sv("name"), 1, -22, 333}, "    name        1     -22     333"},
      {"(8x,1x,999(a8))", {sv("ab"), sv("cdefghijk")}, "               abcdefghij"},
      {"(5(i4,1x),3(f11.1,1x),i6,a)", {1, 2, 3, 4, 5, 1.25, -2.25, 1000000000.0, 7, sv("end")}, "   1    2    3    4    5         1.2        -2.2 ***********      7end"},
      {"('ATOM  ',I4,1X,A3,1X,A4,2X,4F8.3)", {12, sv("CA"), sv("ALA"), 1.5f, -22.125f, 333.0f, 1.0f}, "ATOM    12  CA  ALA     1.500 -22.125 333.000   1.000"},
      {"(i5,1x,a40,1x,a1,1x,7(i5,1x),f5.0,1x,g10.2)", {1, sv("seq"), sv("A"), 1, 2, 3, 4, 5, 6, 7, 12.0f, 0.0042f}, "    1                                      seq A     1     2     3     4     5     6     7   12.   0.42E-02"},
      {"(a,l7,2a,3a,a,a,f10.4,a)", {sv("x"), true, sv("a"), sv("b"), sv("c"), sv("d"), sv("e"), sv("f"), sv("g"), 2.0, sv("!")}, "x      Tabcdefg    2.0000!"},
      {"(a,a1,i4.4,a4)", {sv("file"), sv("."), 12, sv(".pdb")}, "file.0012.pdb"},
      {"(2(a40,1x,3i8,2x),i8,i12,f8.2,f12.4)", {sv("a"), 1, 2, 3, sv("b"), 4, 5, 6, 7, 8, 9.5f, 10.25f}, "                                       a        1       2       3                                         b        4       5       6         7           8    9.50     10.2500"},
      {"(A, I6)", {sv("count:"), 42}, "count:    42"},
      {"(6x, 6f10.4)", {1.0, 2.0, 3.0}, "          1.0000    2.0000    3.0000"},
      {"(a, 87a1)", {sv(">"), sv("-"), sv("-")}, ">--"},
      {"(a,2i5,g12.4,a,2g12.4)", {sv("r"), 1, 2, 0.000123, sv(" x"), 123456.0, 1.0}, "r    1    2  0.1230E-03 x  0.1235E+06   1.000    "},
      {"(3x,a,99(a9,1x))", {sv("h"), sv("one"), sv("twotwotwotwo")}, "   h      one twotwotwo"},
      {"(a,999f5.2)", {sv("v"), 0.5f, -0.5f, 9.999f, 99.99f}, "v 0.50-0.5010.0099.99"},
  };
  return cases;
}

}  // namespace

TEST(Fformat, MatchesFortranWrite) {
  // EXPECT rather than ASSERT, so a failing row does not hide the rows after it; the format
  // printed identifies the row.
  for (const auto& c : write_cases()) {
    EXPECT_EQ(fformat(c.format, std::span<const farg>(c.values)), c.want) << c.format;
  }
}

// An array in the value list is spread into its elements, so one argument may serve several
// repeats of a descriptor, and scalars may stand before or after it.
TEST(Fformat, ArraysSupplyOneItemPerElement) {
  const int iv[] = {1, -22, 333};
  const float rv[] = {0.5f, 1.25f};
  const sv names[] = {"N", "CA"};
  const std::vector<int> empty;
  // The repeat count is an upper bound: three integers use three of the 999 groups and output ends
  // at the fourth, with no padding for the rest.
  EXPECT_EQ(fformat("(a8,1x,999(i8))", {sv("name"), std::span<const int>(iv)}),
            "    name        1     -22     333");
  // Reversion takes the group again for the values that remain.
  EXPECT_EQ(fformat("(a,2f6.2)", {sv("x"), std::span<const float>(rv), sv("y"), 2.0f}), "x  0.50  1.25\ny  2.00");
  EXPECT_EQ(fformat("(2x,999(a4,1x))", {std::span<const sv>(names)}), "     N   CA");  // a4 right-adjusts
  // An empty array supplies nothing; the format stops at the first data
  // descriptor without an item.
  EXPECT_EQ(fformat("(a,'=',999i4)", {sv("n"), std::span<const int>(empty)}), "n=");
  // Arrays of fixed-length texts.
  char buf[] = "ALA GLY SER ";
  // The buffer is three texts of four bytes without terminators between them. The blank ending
  // each text belongs to it, which is why it shows before the bar.
  EXPECT_EQ(fformat("(3(a4,'|'))", {kor::ftext_list(buf, 3, 4)}), "ALA |GLY |SER |");
  // A plain array, because std::vector<bool> packs its bits and cannot be viewed as a span of
  // bool.
  bool flags[] = {true, false};
  EXPECT_EQ(fformat("(a,2l3)", {sv("f"), std::span<const bool>(flags, 2)}), "f  T  F");
}

// The append form keeps what the string already holds and adds the record behind it: 7 under i3
// gives two blanks and 7, then 2.5 under f6.1 gives three blanks and 2.5.
TEST(Fformat, AppendsToAnExistingText) {
  std::string out = "head:";
  std::vector<farg> v = {7, 2.5};
  format_routines::fformat_append(out, "(i3,f6.1)", v);
  EXPECT_EQ(out, "head:  7   2.5");
  EXPECT_EQ(fformat("i3,1x,i3", {1, 2}), "  1   2");  // parentheses are optional
}

TEST(Fformat, FormatsHeldInReusedBuffers) {
  // Parsed formats are kept by their text: a buffer that changes between
  // calls is parsed again.
  char f[] = "(i3)";
  EXPECT_EQ(fformat(std::string_view(f), {7}), "  7");
  // Address and length stay the same and just the width digit changes, so a lookup by pointer
  // would wrongly return the i3 format here.
  f[2] = '5';
  EXPECT_EQ(fformat(std::string_view(f), {7}), "    7");
  for (int w = 1; w <= 200; ++w) {  // more formats than are kept
    // The string dies at the end of each pass, so a kept format must not depend on the caller's
    // storage. Width 5 also repeats the text now in f, from a different buffer.
    std::string g = "(i" + std::to_string(w) + ")";
    ASSERT_EQ(fformat(g, {1}), std::string(static_cast<size_t>(w - 1), ' ') + "1");
  }
  // Asked for again after the 200 other lookups, the format must still give width 5, whether it
  // was kept or has to be parsed anew.
  EXPECT_EQ(fformat(std::string_view(f), {-7}), "   -7");
}

// The single-field writers fill a caller's buffer with exactly w characters, by the same overflow
// and rounding rules as the full formatter.
TEST(Fformat, FieldEditors) {
  struct c {
    char kind;
    // The value -1 for d marks the integer rows, where put_i takes no number of decimals.
    int w, d;
    // A double holds the integer rows too; 123456789 and -42 are exact in it, so the cast to long
    // long loses nothing.
    double v;
    const char* want;
  } cases[] = {
      {'i', 7, -1, 123456789, "*******"},  // the catalogue writer's @I field
      {'i', 7, -1, -42, "    -42"},
      {'f', 12, 4, 3.14159, "      3.1416"},  // its @R field
      {'f', 12, 4, 1.0e12, "************"},
      {'e', 10, 3, -0.000125, "-0.125E-03"},
      {'g', 10, 3, 1000.0, " 0.100E+04"},
  };
  for (auto& k : cases) {
    // Left uninitialised and larger than the widest field used here, 12. The comparison therefore
    // takes w bytes by count and does not look for a terminator.
    char f[32];
    if (k.kind == 'i') format_routines::put_i(f, k.w, static_cast<long long>(k.v));
    if (k.kind == 'f') format_routines::put_f(f, k.w, k.d, k.v);
    if (k.kind == 'e') format_routines::put_e(f, k.w, k.d, k.v);
    if (k.kind == 'g') format_routines::put_g(f, k.w, k.d, k.v);
    EXPECT_EQ(std::string(f, static_cast<size_t>(k.w)), std::string(k.want).substr(0, static_cast<size_t>(k.w)))
        << k.kind << k.w << " " << k.v;
  }
  // Exactly as long as the field: put_l has no room for a terminating null, and one written would
  // run past the array.
  char f[4];
  format_routines::put_l(f, 4, true);
  EXPECT_EQ(std::string(f, 4), "   T");
}

// Each misuse runs in a child process of the death test, so the exit with code 1 does not stop the
// remaining checks. An empty pattern accepts whatever is printed; the two EXPECT_ABORT lines also
// fix the message, with the parenthesis escaped because it is a regular expression.
TEST(FformatDeathTest, MisuseEndsTheRun) {
  EXPECT_ABORT(fformat("(i5", {1}), "fformat___E> missing closing parenthesis: \\(i5");
  EXPECT_ABORT(fformat("(a,i5)", {sv("n"), 2.5f}), "fformat___E> item 2 does not suit the I descriptor");
  EXPECT_EXIT(fformat("(q5)", {1}), testing::ExitedWithCode(1), "");
  EXPECT_EXIT(fformat("(i5)", {1.5}), testing::ExitedWithCode(1), "");   // a real under I
  EXPECT_EXIT(fformat("(f5.1)", {1}), testing::ExitedWithCode(1), "");   // an integer under F
  EXPECT_EXIT(fformat("(a)", {true}), testing::ExitedWithCode(1), "");
  // Without a data descriptor, going round the format again would not consume the value, so this
  // has to be refused rather than repeated.
  EXPECT_EXIT(fformat("('x')", {1}), testing::ExitedWithCode(1), "");    // values but no descriptor for them
  EXPECT_EXIT(fformat("(e10.0)", {1.0}), testing::ExitedWithCode(1), "");
  // At least four digits cannot fit in a field of three columns.
  EXPECT_EXIT(fformat("(i3.4)", {1}), testing::ExitedWithCode(1), "");
}

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

TEST(FreadRecord, FixedColumnsAsFortranReadsThem) {
  // Starts at -1 so that success has to store 0, not merely leave the variable alone.
  int ierr = -1;
  struct icase {
    const char* line;
    int want;
  } icases[] = {{"ALA  GLY     3", 3}, {"ALA  GLY", 0}, {"ALA  GLY   1 2", 12}, {"ALA  GLY    -7", -7}};
  // The number lies in columns 11 to 14. A line of eight characters leaves that field blank, which
  // reads as 0 and replaces the -99; in the third line the field is " 1 2", whose inner blank is
  // ignored, giving 12.
  for (auto& c : icases) {
    int n = -99;
    fread_record("(4x,1x,4x,1x,i4)", c.line, {&n}, ierr);
    EXPECT_EQ(ierr, 0) << c.line;
    EXPECT_EQ(n, c.want) << c.line;
  }

  // One array argument receives successive a4 fields. The last field has just two characters left
  // on the line and is filled up with blanks to CB and two blanks.
  kor::fchar<4> names[5];
  fread_record("(2x,999(a4,1x))", "  N    CA   C    O    CB", {kor::ftext_array(names, 5)}, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(names[0].view(), "N   ");
  EXPECT_EQ(names[4].view(), "CB  ");
  // A stale value, so that the blanks expected below must really have been stored.
  names[2] = "XX";
  fread_record("(2x,999(a4,1x))", "  N    CA", {kor::ftext_array(names, 3)}, ierr);
  EXPECT_EQ(names[1].view(), "CA  ");
  EXPECT_EQ(names[2].view(), "    ");  // past the end of the line: blanks

  // A without a width takes it from the receiving text, 40 columns here, though the line has fewer
  // left after the five skipped.
  kor::fchar<40> rest;
  fread_record("(5x,a)", "12345restraint name here", {rest.f()}, ierr);
  EXPECT_EQ(rest.str(), "restraint name here");
  // Aw into a shorter text keeps the rightmost bytes, into a longer one pads.
  kor::fchar<4> c4;
  fread_record("(a6)", "abcdefgh", {c4.f()}, ierr);
  EXPECT_EQ(c4.view(), "cdef");
  // c4 still holds "cdef" here, so the two blanks expected show that padding overwrites the old
  // tail.
  fread_record("(a2)", "abcdefgh", {c4.f()}, ierr);
  EXPECT_EQ(c4.view(), "ab  ");
}

TEST(FreadRecord, RealFields) {
  struct c {
    const char* format;
    const char* line;
    float want;
  } cases[] = {
      {"(f5.2)", "  123", 1.23f},     // no point: the last d digits are decimals
      {"(f5.2)", " 1.5 ", 1.5f},
      {"(f5.2)", " 15+1", 1.5f},      // exponent given by its sign alone
      {"(f5.2)", " 15d1", 1.5f},
      {"(f5.2)", " 1 5 ", 0.15f},     // blanks are ignored
      {"(f5.2)", "     ", 0.0f},      // a blank field is zero
      {"(f5.2)", "    .", 0.0f},
      {"(f5.2)", "  1e5", 1000.0f},
      {"(f5.2)", "-1E-2", -0.0001f},
      {"(e10.3)", "  1.234E+2", 123.4f},
      {"(g10.3)", "    0.1234", 0.1234f},
      {"(f4.1)", "0.10", 0.1f},
  };
  for (auto& k : cases) {
    float v = -99;
    int ierr = -1;
    fread_record(k.format, k.line, {&v}, ierr);
    EXPECT_EQ(ierr, 0) << k.format << " [" << k.line << "]";
    // Exact equality is intended: the result must be the float nearest to the decimal text, and an
    // error in the last bit fails the row.
    EXPECT_EQ(v, k.want) << k.format << " [" << k.line << "]";
  }
  // 1234567890 and the 16-digit fraction below are beyond the precision of a float, so a value
  // passed through single precision on its way to the double would fail.
  double d = 0;
  int ierr;
  fread_record("(f10.0)", "1234567890", {&d}, ierr);
  EXPECT_EQ(d, 1234567890.0);
  fread_record("(f20.0)", "  0.1000000000000001", {&d}, ierr);
  EXPECT_EQ(d, 0.1000000000000001);

  int i1, i2;
  kor::fchar<4> res, atom;
  float xyz[3];
  // Pointers to scalars, fixed-length texts and a span mix in one list; the span supplies the
  // three items that 3f10.5 fills.
  fread_record("(i5,i5,1x,a4,1x,a4,3f10.5)", "    1    1 ALA  N      -1.23400   2.00000   3.5    ",
               {&i1, &i2, res.f(), atom.f(), std::span<float>(xyz)}, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(atom.str(), "N");
  EXPECT_EQ(xyz[0], -1.234f);
  EXPECT_EQ(xyz[2], 3.5f);
}

TEST(FreadRecord, LogicalAndIntegerFields) {
  // The starting values are the opposite of what the first read into a and the ".f" read into b
  // must give, so a read that stores nothing is noticed.
  bool a = false, b = true;
  int ierr;
  fread_record("(l4)", "  T ", {&a}, ierr);
  EXPECT_TRUE(a);
  // The line ends one column short of the second l2 field; the letter that is there still decides
  // the value.
  fread_record("(l2,l2)", "F t", {&a, &b}, ierr);
  EXPECT_FALSE(a);
  EXPECT_TRUE(b);
  fread_record("(l4)", " .f ", {&b}, ierr);
  EXPECT_FALSE(b);
  int n;
  // The largest 32-bit int must be accepted; the table of failures below has a number that is too
  // large.
  fread_record("(i11)", " 2147483647", {&n}, ierr);
  EXPECT_EQ(n, 2147483647);
  fread_record("(i3)", "+12", {&n}, ierr);
  EXPECT_EQ(n, 12);
}

TEST(FreadRecord, Failures) {
  // Fields that must give ierr 1: a stray letter, a sign without digits, an integer out of range,
  // an exponent without digits, a real too large for a float (1e50 under f5.2 is 1e48) and the
  // word inf. A blank logical field is an error, although a blank number reads as zero.
  struct c {
    const char* format;
    const char* line;
  } bad[] = {{"(i4)", "  5x"}, {"(i4)", "   -"}, {"(i11)", "99999999999"}, {"(l4)", "    "},
             {"(l4)", " x  "}, {"(f5.2)", " 1.e "}, {"(f5.2)", "1e50 "}, {"(f5.2)", " inf "}};
  for (auto& k : bad) {
    int ierr = 0;
    // The letter after the parenthesis selects the variable's type, because a descriptor that does
    // not suit its variable ends the run instead of setting ierr.
    if (k.format[1] == 'l') {
      bool v;
      fread_record(k.format, k.line, {&v}, ierr);
    } else if (k.format[1] == 'i') {
      int v;
      fread_record(k.format, k.line, {&v}, ierr);
    } else {
      float v;
      fread_record(k.format, k.line, {&v}, ierr);
    }
    EXPECT_EQ(ierr, 1) << k.format << " [" << k.line << "]";
  }
  // The fields before a bad one are read, those after it are untouched.
  int i = 0, j = 0, k = 55;
  int ierr;
  // The fields are "  1", " x " and "  3". Reading stops at the second, so k keeps its 55 even
  // though the third is a valid number.
  fread_record("(3i3)", "  1 x   3", {&i, &j, &k}, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(i, 1);
  EXPECT_EQ(k, 55);
  // A second record is needed: "/" or reversion.
  fread_record("(i3)", "  1  2", {&i, &j}, ierr);
  // Code 2 tells a list that needs another record from a bad field, code 1. Items read before the
  // record ran out stay stored, as i shows.
  EXPECT_EQ(ierr, 2);
  EXPECT_EQ(i, 1);
  fread_record("(i3,/,i3)", "  7  2", {&i, &j}, ierr);
  EXPECT_EQ(ierr, 2);
  EXPECT_EQ(i, 7);
}

// Wrong types and text literals in an input format are the caller's mistakes, not bad data, so
// they end the run and are not reported through ierr.
TEST(FreadRecordDeathTest, MisuseEndsTheRun) {
  int n;
  float r;
  int ierr;
  EXPECT_EXIT(fread_record("(f5.1)", "1", {&n}, ierr), testing::ExitedWithCode(1), "");
  EXPECT_EXIT(fread_record("(i5)", "1", {&r}, ierr), testing::ExitedWithCode(1), "");
  EXPECT_EXIT(fread_record("('x',i5)", "1", {&n}, ierr), testing::ExitedWithCode(1), "");
}

// ---------------------------------------------------------------------------
// printf-style conversions
// ---------------------------------------------------------------------------

namespace {
// Both results are owned strings because the macros below format into a buffer local to a lambda,
// which is gone once the row is built.
struct cconv_case {
  const char* format;
  std::string ours;
  std::string want;
};
}  // namespace

// Each row formats with our code and with snprintf under the same constant
// format.
#define CI(F, V) \
  [] { char b[256]; std::snprintf(b, sizeof b, F, V); return cconv_case{F, format_routines::cformat_int(F, V), b}; }()
// The larger buffer is needed for "%f" of 1e300: 301 digits, a point and six decimals make 308
// characters, which 256 bytes would cut short. The lambda captures nothing, so F and V must be
// constants, not local variables.
#define CF(F, V) \
  [] { char b[512]; std::snprintf(b, sizeof b, F, V); return cconv_case{F, format_routines::cformat_float(F, V), b}; }()
#define CS(F, V) \
  [] { char b[256]; std::snprintf(b, sizeof b, F, V); return cconv_case{F, format_routines::cformat_str(F, V), b}; }()

TEST(Cformat, MatchesSnprintf) {
  // Each value must have the type its conversion expects, since snprintf reads it as a variadic
  // argument: hence the u and LL suffixes. The short lengths narrow the value, so 70000 under %hd
  // prints 4464 and 300 under %hhu prints 44. The %g rows straddle its change of form: 0.0001
  // stays fixed and 0.00001 takes an exponent.
  const cconv_case cases[] = {
      CI("%4d ", 42), CI("%4d ", -42), CI("%-6d|", 42), CI("%+d", 7), CI("% d", 7), CI("%05d", -42),
      CI("%.3d", 7), CI("%6.3d", -7), CI("%.0d", 0), CI("%-+5d|", 3), CI("%i", -2147483647 - 1), CI("%u", 3000000000u),
      CI("%x", 255), CI("%#x", 255), CI("%#X", 0), CI("%08X", 0xbeef), CI("%o", 8), CI("%#o", 8), CI("%#.0o", 0),
      CI("%x", -1), CI("%lld", 9000000000000000000LL), CI("%llx", -1LL), CI("%hd", 70000), CI("%hhu", 300),
      CI("n=%d%%", 5), CI("%%%d%%", 5),
      CF("%7.2f ", 3.14159), CF("%7.2f ", -0.001), CF("%f", 0.0), CF("%f", -0.0), CF("%.0f", 2.5), CF("%.0f", 3.5),
      CF("%#.0f", 1.0), CF("%+.3f", 1.0), CF("% f", 1.0), CF("%010.3f", -3.5), CF("%-10.1f|", 2.25),
      CF("%.10f", 0.1), CF("%.60f", 0.1), CF("%f", 1e300), CF("%e", 0.0), CF("%e", 123456.789),
      CF("%.0e", 15.0), CF("%#.0e", 15.0), CF("%12.4E", -6.02e23), CF("%e", 1e-300), CF("%e", 4.9e-324),
      CF("%12.4g", 0.0001), CF("%12.4g", 0.00001), CF("%g", 100000.0), CF("%g", 1000000.0), CF("%g", 1e-5),
      CF("%.0g", 0.5), CF("%.1g", 0.95), CF("%G", 1e-10), CF("%#g", 1.0), CF("%#.3g", 100.0), CF("%#g", 0.0),
      CF("%.3g", 99.95), CF("%.17g", 0.1), CF("%010g", -1.5), CF("%f", INFINITY), CF("%-6f|", -INFINITY),
      CF("%06.1F", INFINITY), CF("%e", NAN), CF("%+G", NAN), CF("%8.3f|", 1.0005), CF("%.2f", 2.675),
      CS("%s", "abc"), CS("%-7s ", "ab"), CS("%7s|", "ab"), CS("%.2s", "abcdef"), CS("%5.1s|", "xyz"), CS("[%s]", ""),
  };
  for (const auto& c : cases) EXPECT_EQ(c.ours, c.want) << c.format;
  // The text is formatted at its full length, trailing blanks included.
  EXPECT_EQ(format_routines::cformat_str("%-6s|", sv("ab  ")), "ab    |");
  // Both lengths are given explicitly because the text contains a null byte; a conversion that
  // stopped there, as C's %s does, would lose the b.
  EXPECT_EQ(format_routines::cformat_str("<%s>", sv("a\0b", 3)), std::string("<a\0b>", 5));
}

// A format must hold exactly one conversion, of the kind its function handles; "%%" does not count
// as one.
TEST(CformatDeathTest, FormatsThatDoNotHoldOneMatchingConversion) {
  EXPECT_ABORT(format_routines::cformat_int("%f", 1), "cformat___E> conversion of the wrong kind: %f\n\\*\\*\\* ABNORMAL");
  EXPECT_EXIT(format_routines::cformat_float("%d", 1.0), testing::ExitedWithCode(1), "");
  EXPECT_EXIT(format_routines::cformat_str("%d", "x"), testing::ExitedWithCode(1), "");
  EXPECT_EXIT(format_routines::cformat_int("%d %d", 1), testing::ExitedWithCode(1), "");
  EXPECT_EXIT(format_routines::cformat_int("no conversion", 1), testing::ExitedWithCode(1), "");
  // A star would take the width from a further argument, and there is just the one value to
  // format.
  EXPECT_EXIT(format_routines::cformat_int("%*d", 1), testing::ExitedWithCode(1), "");
  EXPECT_EXIT(format_routines::cformat_int("%n", 1), testing::ExitedWithCode(1), "");
  // The first conversion is valid; the lone percent sign after it must still be refused, so
  // checking has to go on to the end of the format.
  EXPECT_EXIT(format_routines::cformat_str("%s%", "x"), testing::ExitedWithCode(1), "");
}
