// Dynamic strings and null-terminated strings.
#include <gtest/gtest.h>

#include "exported/dstr.h"

TEST(Cstring, LeavingFixedFormTrimsOnlyTrailingBlanks) {
  char* s = cstring_from_fortran("      ");
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s, "");
  g_free(s);
  s = cstring_from_fortran("  ab  ");
  EXPECT_STREQ(s, "  ab");
  g_free(s);
  // The buffer is a, tab, blank. The blank goes and the tab stays, since trimming takes blanks and
  // no other white space.
  s = dstrndup_trim("a\t ", 3);
  EXPECT_STREQ(s, "a\t");
  g_free(s);
  s = dstrndup_trim(nullptr, 5);
  EXPECT_STREQ(s, "");
  g_free(s);
}

TEST(Cstring, EnteringFixedForm) {
  // A count of -1 takes the whole string. A larger count than the string has, such as 9 for "ab",
  // stops at its end, and the rest of the text is filled with blanks.
  struct Case {
    const char* s;
    int n;
    const char* want;
  } cases[] = {{"abcdef", -1, "abcd"}, {"abcdef", 2, "ab  "}, {nullptr, -1, "    "}, {"ab", 9, "ab  "}, {"ab", 0, "    "}};
  for (auto& c : cases) {
    char buf[4];
    cstring_to_fortran(c.s, c.n, buf, 4);
    // The fixed text has no terminator, so its length of 4 is given here.
    EXPECT_EQ(std::string(buf, 4), c.want);
  }
}

TEST(Cstring, HoldersAssignAppendCompare) {
  char* h;
  cstring_init(h);
  EXPECT_EQ(cstring_length(h), 0);
  cstring_append_from_fortran(h, "xy  ");
  EXPECT_STREQ(h, "xy");
  // Trailing blanks go before the join, so a lone blank adds nothing.
  cstring_append_from_fortran(h, " ");
  EXPECT_STREQ(h, "xy");
  cstring_append_from_fortran(h, "z");
  EXPECT_STREQ(h, "xyz");
  char* e = g_strdup("");
  char* n = nullptr;
  EXPECT_EQ(cstring_compare(n, e), 0);
  EXPECT_LT(cstring_compare(e, h), 0);
  char* d = cstring_duplicate(h);
  EXPECT_NE(d, h);
  EXPECT_STREQ(d, h);
  EXPECT_EQ(cstring_duplicate(n), nullptr);
  // Assigning null leaves the holder null, so h needs no free at the end.
  cstring_assign(h, nullptr);
  EXPECT_EQ(h, nullptr);
  cstring_free(d);
  cstring_free(e);
  EXPECT_EQ(d, nullptr);
}

TEST(Dstr, TruncateStrstrToFortran) {
  GString* d = nullptr;
  dstr_new(d);
  dstr_append(d, "hello ab");
  dstr_truncate(d, 100);
  EXPECT_EQ(dstr_length(d), 8);
  EXPECT_EQ(dstr_strstr(d, "ab"), 6);
  // A blank in the search text counts: the string ends right after "ab", so "ab " is not found.
  EXPECT_EQ(dstr_strstr(d, "ab "), -1);
  char buf[5];
  // The offset counts from 0. 8 is the end of "hello ab" and gives blanks, while 6 gives "ab" and
  // three blanks.
  dstr_to_fortran(d, kor::ftext(buf), 8, -1);
  EXPECT_EQ(std::string(buf, 5), "     ");
  dstr_to_fortran(d, kor::ftext(buf), 0, -1);
  EXPECT_EQ(std::string(buf, 5), "hello");
  dstr_to_fortran(d, kor::ftext(buf), 6, -1);
  EXPECT_EQ(std::string(buf, 5), "ab   ");
  dstr_truncate(d, 2);
  EXPECT_STREQ(d->str, "he");
  dstr_free(d);
  EXPECT_EQ(d, nullptr);
}

TEST(Dstr, GlobalSubstitution) {
  struct Case {
    const char* text;
    const char* search;
    const char* repl;
    const char* want;
  } cases[] = {
      {"${LIB}/a/${LIB}", "${LIB}", "/opt", "/opt/a//opt"},
      {"xax", "a", "aa", "xaax"},
      {"aaa", "a", nullptr, ""},
      {"line\\nnext", "\\n", "\n", "line\nnext"},
  };
  for (auto& c : cases) {
    GString* d = g_string_new(c.text);
    // Inserted text is not searched again, so "xax" with a to aa ends as "xaax". A null
    // replacement deletes the match.
    dstr_strsubg(d, c.search, c.repl);
    EXPECT_STREQ(d->str, c.want) << c.text;
    g_string_free(d, TRUE);
  }
}

TEST(Dstr, AppendPath) {
  GString* d = g_string_new("");
  dstr_append_path(d, "a");
  EXPECT_STREQ(d->str, "a");
  dstr_append_path(d, "b");
  EXPECT_STREQ(d->str, "a/b");
  g_string_assign(d, "dir/");
  dstr_append_path(d, "f");
  EXPECT_STREQ(d->str, "dir/f");
  g_string_free(d, TRUE);
}

TEST(Dstr, SplitTokens) {
  char** v = str_split_tokens("a::b:", ":");
  ASSERT_EQ(g_strv_length(v), 4u);
  EXPECT_STREQ(v[0], "a");
  EXPECT_STREQ(v[1], "");
  EXPECT_STREQ(v[2], "b");
  EXPECT_STREQ(v[3], "");
  str_freev(v);
  // Empty text gives one empty token, where g_strsplit would give an empty vector.
  v = str_split_tokens("", ":");
  ASSERT_EQ(g_strv_length(v), 1u);
  EXPECT_STREQ(v[0], "");
  str_freev(v);
  v = str_split_tokens("1;2;3;4;5;6;7;8;9", ";");
  ASSERT_EQ(g_strv_length(v), 9u);
  EXPECT_STREQ(v[8], "9");
  str_freev(v);
}
