// Token readers and whole data lines of values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file_support.h"
#include "routines/text/file_routines.h"
#include "routines/text/token_routines.h"
#include "test_support.h"

using kortest::LogCapture;
using namespace token_routines;

namespace {
// Token readers are driven over literal lines and a scratch file, with the position passed by
// reference from read to read: each call starts where the last one stopped, and -1 means nothing
// is left. Failures are checked through ierr and the captured log, so a capture must be alive
// before the failing call. The struct owns a GString copy of its text and frees it at scope end.
struct Line {
  GString* d;
  explicit Line(const std::string& s) : d(g_string_new_len(s.data(), static_cast<gssize>(s.size()))) {}
  ~Line() { g_string_free(d, TRUE); }
};
}  // namespace

TEST(Tokens, IntegersFloatsAndPositions) {
  struct Case {
    const char* line;
    bool is_int;    // else float
    double value;   // expected value when ok
    bool ok;
    // Blanks after a token are skipped too, so "1.5 x" gives 4, the index of x, and trailing
    // blanks alone give -1.
    int next;       // position after the token
  } cases[] = {
      {"  12 -3  4.5", true, 12, true, 5},
      {"+7", true, 7, true, -1},
      {"12abc", true, 12, false, -1},
      {"1.5 x", true, 1, false, 4},
      {"1e3", false, 1000.0, true, -1},
      {"-2.5e-1   ", false, -0.25, true, -1},
      {"1.5x", false, 1.5, false, -1},
      {"", true, 0, false, -1},
      {"    ", false, 0, false, -1},
  };
  for (auto& c : cases) {
    Line l(c.line);
    // Starting ierr at -1 shows that the reader itself sets 0 on success.
    int pos = 0, ierr = -1;
    LogCapture log;
    double v = c.is_int ? dstr_token_int(l.d, pos, ierr) : dstr_token_float(l.d, pos, ierr);
    EXPECT_EQ(ierr, c.ok ? 0 : 1) << c.line;
    if (c.ok) {
      EXPECT_FLOAT_EQ(v, c.value) << c.line;
    }
    // Checked for failures too: a malformed token is still passed over.
    EXPECT_EQ(pos, c.next) << c.line;
    if (!c.ok) {
      // An assertion, since the first message is indexed below.
      ASSERT_EQ(log.lines().size(), 1u);
      std::string want = std::string("dstr_token_E> Could not read ") + (c.is_int ? "an integer" : "a floating-point number") +
                         " at position 0 in input " + c.line;
      EXPECT_EQ(log.lines()[0].substr(0, want.size()), want);
      EXPECT_EQ(kor_error_get()->code, 4);
    }
  }
}

TEST(Tokens, RunsStopAtTheFirstFailure) {
  Line l("  12 -3  4.5");
  int v[3] = {0, 0, 0}, pos = 0, ierr = 0;
  dstr_tokens_int(l.d, v, 2, pos, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(v[0], 12);
  EXPECT_EQ(v[1], -3);
  EXPECT_EQ(pos, 9);
  LogCapture log;
  // The token 4.5 yields its leading integer 4, yet counts as an error because characters remain.
  EXPECT_EQ(dstr_token_int(l.d, pos, ierr), 4);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(log.joined().find("Could not read an integer at position 9 in input   12 -3  4.5"), std::string::npos);

  Line two("5 6");
  pos = 0;
  log.clear();
  // Two tokens for three values: the second read leaves -1, and the third fails from there.
  dstr_tokens_int(two.d, v, 3, pos, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(log.joined().find("at position -1 in input 5 6"), std::string::npos);

  Line shorts("70000 -1 32767");
  int16_t s[3];
  pos = 0;
  dstr_tokens_short(shorts.d, s, 3, pos, ierr);
  EXPECT_EQ(ierr, 0);
  // Values beyond 16 bits wrap without an error: 70000 - 65536 = 4464.
  EXPECT_EQ(s[0], static_cast<int16_t>(70000 & 0xffff));
  EXPECT_EQ(s[1], -1);
  EXPECT_EQ(s[2], 32767);

  Line f("1 2.5 3e1");
  float fv[3];
  pos = 0;
  dstr_tokens_float(f.d, fv, 3, pos, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(fv[2], 30.0f);
}

TEST(Tokens, StringsTabsAndCounting) {
  Line l("ab\tcd  efghij");
  char t[4];
  int pos = 0, ierr = 0;
  // The text is four characters without a terminator, hence the explicit lengths below. The
  // position moves past the whole token, not just the part that fits.
  dstr_token(l.d, kor::ftext(t), pos);
  EXPECT_EQ(std::string(t, 4), "ab\tc");  // a tab is part of the token; cut to the text
  EXPECT_EQ(pos, 7);
  dstr_token_str(l.d, kor::ftext(t), pos, ierr);
  EXPECT_EQ(std::string(t, 4), "efgh");
  EXPECT_EQ(pos, -1);
  // With nothing left this reader blanks the text, whereas dstr_token_str reports an error and
  // leaves it untouched.
  dstr_token(l.d, kor::ftext(t), pos);
  EXPECT_EQ(std::string(t, 4), "    ");
  std::memcpy(t, "keep", 4);
  LogCapture log;
  dstr_token_str(l.d, kor::ftext(t), pos, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(std::string(t, 4), "keep");

  Line blank("   ");
  pos = 0;
  log.clear();
  dstr_token_str(blank.d, kor::ftext(t), pos, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(log.joined().find("Could not read a string at position 0"), std::string::npos);

  Line five("one two three four five");
  char words[3 * 5];
  int count = -1;
  pos = 0;
  // Three texts of width 5 are filled, but with a count argument the scan runs on through all five
  // tokens, ending at -1.
  dstr_tokens_str(five.d, words, 5, 3, pos, count, ierr);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(pos, -1);
  EXPECT_EQ(std::string(words, 15), "one  two  three");
  pos = 0;
  // Without the count, reading stops after three tokens, at index 14 where "four" begins.
  dstr_tokens_str(five.d, words, 5, 3, pos, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(pos, 14);
}

TEST(Tokens, WholeDataLinesHoldExactlyNValues) {
  kortest::ScratchDir dir;
  std::string path = dir / "values.txt";
  kortest::write_file(path, "# header\n1 2\n3 4 5\n1.5 2.5\nx y z\n");
  int ierr = 0;
  kor_file* fh = nullptr;
  file_routines::openf_c(fh, path.c_str(), "r", ierr);
  ASSERT_NE(fh, nullptr);
  GString* d = g_string_new("");
  int v[2];
  // The header line is skipped, so the first values come from "1 2".
  dstr_readintsline(fh, d, v, 2, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(v[1], 2);
  {
    LogCapture log;
    // A surplus value is an error, but the first two are stored anyway.
    dstr_readintsline(fh, d, v, 2, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(v[0], 3);
    EXPECT_EQ(v[1], 4);
    EXPECT_NE(log.joined().find("376"), std::string::npos);
    EXPECT_EQ(std::string(d->str), "3 4 5");  // the caller's buffer holds the line
  }
  float f[2];
  dstr_readfloatsline(fh, d, f, 2, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(f[1], 2.5f);
  char s[3];
  // Three texts of width 1, packed side by side.
  dstr_readstrsline(fh, d, s, 1, 3, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(std::string(s, 3), "xyz");
  int16_t h[1];
  {
    LogCapture log;
    // All lines are consumed, so this read meets the end of the file.
    dstr_readshortsline(fh, d, h, 1, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_NE(log.joined().find("261"), std::string::npos);
  }
  g_string_free(d, TRUE);
  ierr = 0;
  file_routines::closef(fh, ierr);
}
