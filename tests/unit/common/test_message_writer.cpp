// The catalogue message writer: header, placeholders, continuation lines,
// levels, the error slot and the fatal ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/top_common.h"
#include "exported/kor_error.h"
#include "common/io_routines.h"
#include "test_support.h"

using io_routines::msgargs;
using io_routines::text_array;
using io_routines::wrtmsg;
using kortest::LogCapture;
using kortest::TempFile;

namespace {

// Numbers used below and their catalogue entries.
constexpr const char* kCatalogue = R"(# test catalogue
1 Output 'one'
7 Output 'seven'
42 Warning 'Warned'
43 Note 'a note'
44 KorvanelError 'Failed @I1 times'
45 IndexError "index @I1\nout of range @S1"
46 Warning 'warn @I1'
47 Output ''
100 Output 'x@I1y'
101 Output 'x@R1y'
102 Output 'x@S1y'
103 Output 'x@L1y'
104 Output 'x@i1y'
105 Output 'x@r1y'
106 Output 'x@s1y'
107 Output 'x@l1y'
108 Output 'x@i2y'
109 Output 'x@I7y@I0z'
110 Output 'x@Q1y'
111 Output 'x@I2@R4@S4@L4y'
112 Output 'x@i3@r3@s3@l3y'
113 Output 'ab@'
114 Output 'ab@I'
115 Output 'x@i1@i2@i3'
116 Output '@S1 and @S2'
200 Output "first\nsecond"
201 Output "a\n\nb"
202 Output "a\n"
203 Output "a  \nb  "
204 Output "a\r\nb"
205 Output 'a\nb'
206 Output "a\nb\rc"
1000 Note 'thousand'
)";

// Tests turn log switches 0 to 3 on and off at will. This guard reads all five into saved when it
// is built and writes them back when it is destroyed, so a switch left off by one test cannot
// silence the next.
struct SwitchGuard {
  int saved[5];
  SwitchGuard() {
    for (int i = 0; i < 5; ++i) saved[i] = kor_log_get(i);
  }
  ~SwitchGuard() {
    for (int i = 0; i < 5; ++i) kor_log_set(i, saved[i]);
  }
};

// The installation's catalogue, which every other test writes with, is put
// back after each test that reads the small one above.
struct CatalogueGuard {
  // Taking the types with decltype keeps the copies as large as the arrays in top_common, so
  // sizeof in the copies below covers the whole array even after its dimensions change. An array
  // that rdmsg fills but that has no copy here would leak the test catalogue into later tests.
  decltype(top_common.msgs) msgs;
  decltype(top_common.msg_i1) i1;
  decltype(top_common.msg_len) len;
  decltype(top_common.msg_level) level;
  decltype(top_common.msg_err_type) err_type;
  CatalogueGuard() {
    std::memcpy(msgs, top_common.msgs, sizeof msgs);
    std::memcpy(i1, top_common.msg_i1, sizeof i1);
    std::memcpy(len, top_common.msg_len, sizeof len);
    std::memcpy(level, top_common.msg_level, sizeof level);
    std::memcpy(err_type, top_common.msg_err_type, sizeof err_type);
  }
  ~CatalogueGuard() {
    std::memcpy(top_common.msgs, msgs, sizeof msgs);
    std::memcpy(top_common.msg_i1, i1, sizeof i1);
    std::memcpy(top_common.msg_len, len, sizeof len);
    std::memcpy(top_common.msg_level, level, sizeof level);
    std::memcpy(top_common.msg_err_type, err_type, sizeof err_type);
  }
};

// The two guards are members, so they are built before SetUp runs and destroyed after TearDown.
// That order matters: the installation's catalogue must be copied before rdmsg overwrites it, and
// put back once the test body has finished with the small one.
class MessageWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    TempFile f(kCatalogue);
    // Starting at -1 makes the check for 0 below prove that rdmsg really set the result. The
    // temporary file has to live just as long as the read, since the messages then sit in
    // top_common.
    int ierr = -1;
    io_routines::rdmsg(f.path(), kor_maxmsg, kor_maxmsgchr, top_common.msg_level, top_common.msg_err_type,
                       top_common.msg_i1, top_common.msgs, top_common.msg_len, ierr);
    ASSERT_EQ(ierr, 0);
    kor_error_clear();
  }
  void TearDown() override { kor_error_clear(); }

  // Runs one wrtmsg call and returns what it logged, one string per line. The capture lasts for
  // this call alone, so output from earlier calls never mixes in. With the default argument every
  // placeholder counts as omitted.
  std::vector<std::string> lines(int n, std::string_view routine, const msgargs& a = {}) {
    LogCapture cap;
    wrtmsg(n, routine, a);
    return cap.lines();
  }

  SwitchGuard switches_;
  CatalogueGuard catalogue_;
};

// Reads the error slot. The caller owns the GError it gets and frees it, which is why the message
// is copied out first. With an empty slot the result is "<empty>" and code keeps its old value.
std::string slot_message(int* code = nullptr) {
  GError* e = kor_error_get();
  if (!e) return "<empty>";
  std::string m = e->message;
  if (code) *code = e->code;
  g_error_free(e);
  return m;
}

// Continuation lines are indented by the width of the header: 7 columns of routine name, 4 of
// message number, 1 level letter, then "> ", which makes 14.
const std::string k14(14, ' ');

}  // namespace

TEST_F(MessageWriter, Header) {
  kor_log_set(1, 1);  // notes on
  // Names are padded with "_" to 7 columns and numbers to 4, so "pair2" and 7 give "pair2__" and
  // "___7". Trailing blanks are dropped before the cut at 7, not after it: "ab     cdefgh" keeps
  // its five inner blanks, while "rdpdb   " is padded like "rdpdb". For entry 47 the blank after
  // ">" goes too, leaving 13 columns.
  struct Case {
    int n;
    const char* routine;
    std::string line;
  } cases[] = {
      {7, "pair2", "pair2_____7_> seven"},
      {42, "rdpdb", "rdpdb____42W> Warned"},
      {1000, "ab", "ab_____1000_> thousand"},
      {43, "abcdefghijkl", "abcdefg__43_> a note"},
      {1, "       ", "__________1_> one"},
      {1, "", "__________1_> one"},
      {1, "a b", "a b_______1_> one"},
      {1, "ab     cdefgh", "ab     ___1_> one"},  // blanks inside the first 7 stay
      {1, "rdpdb   ", "rdpdb_____1_> one"},     // trailing padding becomes "_"
      {47, "empty", "empty____47_>"},           // a text of zero length: header only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.routine);
    EXPECT_EQ(lines(c.n, c.routine), std::vector<std::string>{c.line});
  }
}

TEST_F(MessageWriter, Placeholders) {
  const int ints3[] = {1, -22, 333};
  const int ints1000[1000] = {};
  const float reals[] = {1.5f, -2.0f};
  const int flags[] = {1, 0, 5};
  // Four elements of 4 characters without terminators between them: "ab", "cd", an all-blank one
  // and "ef". Each is trimmed and written after one blank, so the blank element leaves two blanks
  // in a row in " ab cd  ef".
  const char block[] = "ab  cd      ef  ";
  // 999 elements "       0" of a 1000-element array.
  std::string thousand = "x";
  for (int e = 0; e < 999; ++e) thousand += "       0";
  thousand += "y";
  // Single integers take a blank plus 7 columns, reals a blank plus 12 with four decimals; a value
  // that does not fit becomes asterisks. So -999999 just fits and -1000000 does not. An omitted
  // integer, real or logical still leaves its columns blank, whereas an omitted string or array
  // leaves nothing at all. An empty string differs from an omitted one by its leading blank.
  struct Case {
    const char* what;
    int n;
    msgargs a;
    std::string text;  // after the 14-column header
  } cases[] = {
      {"integer omitted", 100, {}, "x        y"},
      {"integer", 100, {.I = {42}}, "x      42y"},
      {"negative integer that fits", 100, {.I = {-999999}}, "x -999999y"},
      {"integer too wide", 100, {.I = {123456789}}, "x *******y"},
      {"negative integer too wide", 100, {.I = {-1000000}}, "x *******y"},
      {"real omitted", 101, {}, "x             y"},
      {"real rounded", 101, {.R = {3.14159f}}, "x       3.1416y"},
      {"negative real", 101, {.R = {-0.5f}}, "x      -0.5000y"},
      {"real too wide", 101, {.R = {1.0e12f}}, "x ************y"},
      {"string trimmed", 102, {.S = {std::string_view("ab        ")}}, "x aby"},
      {"string omitted", 102, {}, "xy"},
      {"empty string", 102, {.S = {""}}, "x y"},
      {"logical true", 103, {.L = {true}}, "x Ty"},
      {"logical false", 103, {.L = {false}}, "x Fy"},
      {"logical omitted", 103, {}, "x  y"},
      {"integer array", 104, {.i = {ints3}}, "x       1     -22     333y"},
      {"empty integer array", 104, {.i = {std::span<const int>()}}, "xy"},
      {"integer array omitted", 104, {}, "xy"},
      {"real array", 105, {.r = {reals}}, "x       1.5000      -2.0000y"},
      {"text array", 106, {.s = {text_array{block, 4, 4}}}, "x ab cd  efy"},
      {"text array of zero count", 106, {.s = {text_array{block, 0, 4}}}, "xy"},
      {"logical array", 107, {.l = {flags}}, "x T F Ty"},
      {"second array without the first", 108, {.i = {std::nullopt, ints3}}, "x       1     -22     333y"},
      {"digits out of range", 109, {.I = {1, 2, 3, 4, 5}}, "x        y        z"},
      {"unknown kind letter", 110, {.I = {1}}, "xy"},
      {"last of each single kind", 111, {.I = {0, 2}, .R = {0, 0, 0, 4.0f}, .S = {"", "", "", "s4"}, .L = {false, false, false, true}},
       "x       2       4.0000 s4 Ty"},
      {"last of each array kind", 112,
       {.i = {std::nullopt, std::nullopt, std::span<const int>(ints3, 1)},
        .r = {std::nullopt, std::nullopt, std::span<const float>(reals, 1)},
        .s = {std::nullopt, std::nullopt, text_array{block, 1, 4}},
        .l = {std::nullopt, std::nullopt, std::span<const int>(flags, 2)}},
       "x       1       1.5000 ab T Fy"},
      {"@ as last character", 113, {}, "ab"},
      {"@ among the last two characters", 114, {.I = {5}}, "ab"},
      {"array of more than 999 elements", 104, {.i = {ints1000}}, thousand},
      {"omitted string moves the rest left", 116, {.S = {std::nullopt, "B"}}, " and  B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The numbers used here have three digits, so this header is 8 + 3 + 3 = 14 columns wide and
    // the cuts at 14 below split header from text. A one-digit number would need more padding.
    const std::string header = "test____" + std::to_string(c.n) + "_> ";
    auto got = lines(c.n, "test", c.a);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].substr(0, 14), header);
    EXPECT_EQ(got[0].substr(14), c.text);
  }
}

TEST_F(MessageWriter, AssemblyStopsAtTheBufferEnd) {
  // 14 + 1 + 2997 * 8 columns asked for: the buffer keeps 16384, the last
  // element cut after its leading blank, which is then trimmed.
  std::vector<int> many(999, 7);
  // Three slots of 999 elements stay within the limit per array, so it is the buffer that cuts.
  // After the header and "x", 16384 - 15 = 16369 columns remain, room for 2046 elements of 8
  // columns and one blank more.
  auto got = lines(115, "long", {.i = {many, many, many}});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].size(), 16383u);
  EXPECT_EQ(got[0].substr(16383 - 16), "       7       7");
}

TEST_F(MessageWriter, ContinuationLines) {
  struct Case {
    int n;
    std::vector<std::string> lines;
  } cases[] = {
      {200, {"brk_____200_> first", k14 + "second"}},
      {201, {"brk_____200_> a", k14, k14 + "b"}},
      {202, {"brk_____200_> a"}},                  // a break at the very end adds no line
      {203, {"brk_____200_> a  ", k14 + "b"}},     // blanks before a break stay
      {204, {"brk_____200_> a", k14, k14 + "b"}},  // cut at the carriage return
      {205, {"brk_____200_> a\nb"}},               // backslash-n becomes a break in the log only
      {206, {"brk_____200_> a\nb", k14 + "c"}},    // a carriage return is found first
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.n);
    std::string num = std::to_string(c.n);
    for (auto& l : c.lines)
      if (l.rfind("brk", 0) == 0) l.replace(8, 3, num);
    EXPECT_EQ(lines(c.n, "brk"), c.lines);
  }
}

// An error must reach callers through the slot even when nobody sees the log. The slot's code
// follows the error type named in the catalogue: KorvanelError gives 10 and IndexError gives 6.
TEST_F(MessageWriter, ErrorsFillTheSlotAtAnyLevel) {
  // Error level on: the line is written and the slot holds it.
  auto got = lines(44, "rdamod", {.I = {3}});
  EXPECT_EQ(got, std::vector<std::string>{"rdamod___44E> Failed        3 times"});
  int code = -1;
  EXPECT_EQ(slot_message(&code), "rdamod___44E> Failed        3 times");
  EXPECT_EQ(code, 10);

  // Error level off: no line, but the whole text, line breaks as blanks.
  kor_log_set(3, 0);
  // Without this the slot could still hold message 44, and the check below would not show that a
  // silenced error is stored.
  kor_error_clear();
  got = lines(45, "getres", {.I = {12}, .S = {"MAXRES"}});
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(slot_message(&code), "getres___45E> index       12 out of range  MAXRES");
  EXPECT_EQ(code, 6);
}

// Notes and warnings leave the slot empty whether they are written or not; an error among them
// would make kor_error_present true.
TEST_F(MessageWriter, SwitchedOffLevelsWriteNothing) {
  kor_log_set(2, 0);  // warnings off
  kor_log_set(1, 0);  // notes off (as at start)
  EXPECT_TRUE(lines(46, "warn", {.I = {1}}).empty());
  EXPECT_TRUE(lines(43, "note").empty());
  EXPECT_FALSE(kor_error_present());
  kor_log_set(2, 1);
  EXPECT_EQ(lines(46, "warn", {.I = {1}}), std::vector<std::string>{"warn_____46W> warn        1"});
  EXPECT_FALSE(kor_error_present());
}

// wrt_msg tells beforehand whether a message would be written, and answers false for an undefined
// or out-of-range number where wrtmsg would end the process. Level 0, the level of an undefined
// message, stays false although switch 0 was just turned on, so a level is not the same number as
// its switch.
TEST_F(MessageWriter, WrtMsgAndWrtLevel) {
  kor_log_set(1, 0);
  EXPECT_TRUE(io_routines::wrt_msg(7));     // output
  EXPECT_FALSE(io_routines::wrt_msg(43));   // note, off
  EXPECT_TRUE(io_routines::wrt_msg(42));    // warning
  EXPECT_TRUE(io_routines::wrt_msg(44));    // error
  EXPECT_FALSE(io_routines::wrt_msg(8));    // undefined
  EXPECT_FALSE(io_routines::wrt_msg(0));
  EXPECT_FALSE(io_routines::wrt_msg(1001));
  kor_log_set(1, 1);
  EXPECT_TRUE(io_routines::wrt_msg(43));
  kor_log_set(0, -1);  // any nonzero switch counts as on here
  EXPECT_TRUE(io_routines::wrt_msg(7));
  EXPECT_FALSE(io_routines::wrt_level(0));
  EXPECT_FALSE(io_routines::wrt_level(6));
  EXPECT_TRUE(io_routines::wrt_level(4));
  EXPECT_FALSE(io_routines::wrt_level(5));
}

namespace {
// A death test matches what the child process prints to stderr, so the log has to be sent there.
void to_stderr(void*, const char* text) { std::fprintf(stderr, "%s\n", text); }
}  // namespace

using MessageWriterDeathTest = MessageWriter;

// The suffix DeathTest makes googletest run this suite ahead of the others, and the alias lets it
// share the fixture.
TEST_F(MessageWriterDeathTest, BadNumberOrUndefinedMessageEndsTheProcess) {
  // This text is used as a regular expression, hence the escaped asterisks. Together with the "^"
  // and "$" added below, it demands that nothing else is printed.
  const std::string notice =
      "\\*\\*\\* ABNORMAL TERMINATION of Korvanel. This is a bug\n"
      "    in Korvanel. Please report it to the Korvanel\n"
      "    developers, including any input files necessary\n"
      "    to reproduce the problem.\n";
  struct Case {
    int n;
    std::string text;
  } cases[] = {
      {0, "wrtmsg____E> msg_index out of range      0\n"},
      {1001, "wrtmsg____E> msg_index out of range   1001\n"},
      {-5, "wrtmsg____E> msg_index out of range     -5\n"},
      {8,
       "wrtmsg____E> msg_level out of range:      0\n"
       "             possibly because the message is undefined in messages.lib\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EXIT(
        {
          kor_log_set(1, 0);  // also with notes off
          kor_log_function_set(to_stderr, nullptr, nullptr);
          wrtmsg(c.n, "caller", {.I = {1}});
        },
        ::testing::ExitedWithCode(1), "^" + c.text + notice + "$");
  }
}
