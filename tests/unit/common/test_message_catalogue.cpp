// The message catalogue reader: entries, type words, texts, limits and the
// reports of malformed catalogues.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/top_common.h"
#include "exported/kor_error.h"
#include "common/io_routines.h"
#include "test_support.h"

using kortest::LogCapture;
using kortest::TempFile;

namespace {

// Catalogue arrays of their own, so that a test can choose the capacities.
struct Catalogue {
  int maxmsg;
  int maxchr;
  // Message n sits at index n - 1 in each of these. level, err and i1 start at 99, a value the
  // tables below never expect, so a 0 found after read() was put there by rdmsg and is not left
  // over from the constructor.
  std::vector<int> level, err, i1, len;
  std::vector<char> msgs;
  // Successful reads give 0 and faulty ones 1, so -1 shows that the flag was not set.
  int ierr = -1;

  explicit Catalogue(int nmsg = kor_maxmsg, int nchr = kor_maxmsgchr)
      : maxmsg(nmsg), maxchr(nchr), level(nmsg, 99), err(nmsg, 99), i1(nmsg, 99), len(nmsg, 0), msgs(nchr, '?') {}

  void read(const std::string& path) { io_routines::rdmsg(path, maxmsg, maxchr, level, err, i1, msgs, len, ierr); }
  // i1 counts characters of msgs from 1, hence the - 1: with i1 = 4 and len = 2 the text is
  // msgs[3] and msgs[4]. An undefined message has i1 = 0, which would point before the buffer, so
  // check i1 before calling this.
  std::string text(int n) const { return std::string(msgs.data() + i1[n - 1] - 1, len[n - 1]); }
};

// Expected state of message n, counted from 1. level is 1 for Output, 2 for Note, 3 for Warning
// and 4 for the error types; err tells the error types apart, and ZeroDivisionError shares 0 with
// the types that are no errors.
struct Entry {
  int n;
  int level;
  int err;
  std::string text;
};

void expect_entries(const Catalogue& c, const std::vector<Entry>& entries) {
  for (const Entry& e : entries) {
    SCOPED_TRACE("message " + std::to_string(e.n));
    EXPECT_EQ(c.level[e.n - 1], e.level);
    EXPECT_EQ(c.err[e.n - 1], e.err);
    // Guards text(), which needs a start of at least 1. A failed ASSERT leaves only this function:
    // the remaining entries go unchecked, but the calling test carries on.
    ASSERT_GE(c.i1[e.n - 1], 1);
    EXPECT_EQ(c.text(e.n), e.text);
  }
}

// Text of the pending error, or "<empty>" when there is none. In that case code is left untouched,
// so callers preset it to -1. The GError belongs to the caller of kor_error_get, so it is copied
// from and then freed here.
std::string slot_message(int* code = nullptr) {
  GError* e = kor_error_get();
  if (!e) return "<empty>";
  std::string m = e->message;
  if (code) *code = e->code;
  g_error_free(e);
  return m;
}

}  // namespace

TEST(MessageCatalogue, ReadsEntries) {
  struct Case {
    const char* name;
    std::string contents;
    // Numbers in defined must hold exactly these values after the read; those in undefined must
    // have been reset to 0.
    std::vector<Entry> defined;
    std::vector<int> undefined;
  } cases[] = {
      {"empty file", "", {}, {1, 500, 1000}},
      {"comments only", "# nothing\n   # here\n/* nor\n here */\n", {}, {1, 2}},
      {"all type words",
       "1 Output 'a'\n2 Note 'b'\n3 Warning 'c'\n4 ZeroDivisionError 'd'\n5 IOError 'e'\n"
       "6 MemoryError 'f'\n7 EOFError 'g'\n8 TypeError 'h'\n9 NotImplementedError 'i'\n"
       "10 IndexError 'j'\n11 ValueError 'k'\n12 FileFormatError 'l'\n13 OverflowError 'm'\n"
       "14 KorvanelError 'n'\n",
       {{1, 1, 0, "a"},
        {2, 2, 0, "b"},
        {3, 3, 0, "c"},
        {4, 4, 0, "d"},
        {5, 4, 1, "e"},
        {6, 4, 2, "f"},
        {7, 4, 3, "g"},
        {8, 4, 4, "h"},
        {9, 4, 5, "i"},
        {10, 4, 6, "j"},
        {11, 4, 7, "k"},
        {12, 4, 8, "l"},
        {13, 4, 9, "m"},
        {14, 4, 10, "n"}},
       {15}},
      {"type words in any case",
       "1 warning 'a' 2 WARNING 'b' 3 wArNiNg 'c' 4 ioerror 'd' 5 KORVANELERROR 'e'",
       {{1, 3, 0, "a"}, {2, 3, 0, "b"}, {3, 3, 0, "c"}, {4, 4, 1, "d"}, {5, 4, 10, "e"}},
       {}},
      {"any order with gaps", "1000 Note 'last'\n7 Output 'seven'\n500 Warning 'mid'\n",
       {{1000, 2, 0, "last"}, {7, 1, 0, "seven"}, {500, 3, 0, "mid"}},
       {1, 6, 8, 999}},
      {"escapes in double quotes only", "1 Note \"a\\nb\"\n2 Note 'a\\nb'\n3 Note \"tab\\there\"\n",
       {{1, 2, 0, "a\nb"}, {2, 2, 0, "a\\nb"}, {3, 2, 0, "tab\there"}},
       {}},
      {"text ends at a null character", "1 Note \"ab\\000cd\"\n", {{1, 2, 0, "ab"}}, {}},
      {"strings over several lines and with quotes", "1 Note 'one\ntwo'\n2 Note \"say \\\"hi\\\" 'x'\"\n",
       {{1, 2, 0, "one\ntwo"}, {2, 2, 0, "say \"hi\" 'x'"}},
       {}},
      {"octal and hexadecimal numbers", "010 Note 'eight'\n0x1F Note 'thirty-one'\n",
       {{8, 2, 0, "eight"}, {31, 2, 0, "thirty-one"}},
       {10}},
      {"number defined twice takes the second", "5 Note 'first'\n5 KorvanelError 'second'\n",
       {{5, 4, 10, "second"}},
       {}},
      {"placeholders and empty texts kept as written", "1 Output '@I1 and @S2'\n2 Output ''\n",
       {{1, 1, 0, "@I1 and @S2"}, {2, 1, 0, ""}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFile f(c.contents);
    Catalogue cat;
    // The error slot outlives a single read, so it is emptied first; otherwise an error from an
    // earlier case would fail the check for a clean slot below.
    kor_error_clear();
    LogCapture cap;
    cat.read(f.path());
    EXPECT_EQ(cat.ierr, 0);
    EXPECT_TRUE(cap.lines().empty()) << cap.joined();
    EXPECT_FALSE(kor_error_present());
    expect_entries(cat, c.defined);
    for (int n : c.undefined) {
      EXPECT_EQ(cat.level[n - 1], 0) << n;
      EXPECT_EQ(cat.err[n - 1], 0) << n;
      EXPECT_EQ(cat.i1[n - 1], 0) << n;
    }
  }
}

TEST(MessageCatalogue, TextsLieEndToEndAndRepeatsStillCount) {
  TempFile f("3 Note 'abc'\n1 Note 'de'\n3 Note 'fghi'\n");
  Catalogue cat;
  cat.read(f.path());
  ASSERT_EQ(cat.ierr, 0);
  // 'abc' takes characters 1 to 3, 'de' 4 and 5, and the second text of message 3 takes 6 to 9.
  // Redefining a message moves its start and leaves the old text in the buffer, so repeats use up
  // capacity.
  EXPECT_EQ(cat.i1[2], 6);
  EXPECT_EQ(cat.len[2], 4);
  EXPECT_EQ(cat.i1[0], 4);
  EXPECT_EQ(cat.len[0], 2);
  EXPECT_EQ(std::string(cat.msgs.data(), 9), "abcdefghi");
}

TEST(MessageCatalogue, ClearsEveryEntryBeforeReading) {
  TempFile f("2 Note 'x'\n");
  Catalogue cat(10, 100);
  cat.read(f.path());
  ASSERT_EQ(cat.ierr, 0);
  // Walks the whole small capacity, so a reset that stopped short of the last entry would leave a
  // 99 behind and fail.
  for (int n = 1; n <= 10; ++n) {
    if (n == 2) continue;
    EXPECT_EQ(cat.level[n - 1], 0);
    EXPECT_EQ(cat.err[n - 1], 0);
    EXPECT_EQ(cat.i1[n - 1], 0);
  }
}

TEST(MessageCatalogue, CharacterLimitAtFullSize) {
  // 128 texts of 1000 characters fill the text buffer exactly.
  std::string body;
  // The fill letter changes with n, so a text read from a neighbour's place would differ. Message
  // 128 is filled with 'y', as 128 % 26 is 24.
  for (int n = 1; n <= 128; ++n) body += std::to_string(n) + " Note '" + std::string(1000, 'a' + n % 26) + "'\n";
  {
    TempFile f(body);
    Catalogue cat;
    cat.read(f.path());
    EXPECT_EQ(cat.ierr, 0);
    // 127 texts of 1000 characters come before it, so it starts at 127 * 1000 + 1.
    EXPECT_EQ(cat.i1[127], 127001);
    EXPECT_EQ(cat.text(128), std::string(1000, 'a' + 128 % 26));
  }
  {
    // One character more than the buffer holds is enough to fail, while the 128 entries already
    // read stay valid.
    TempFile f(body + "129 Note 'z'\n");
    Catalogue cat;
    kor_error_clear();
    LogCapture cap;
    cat.read(f.path());
    EXPECT_EQ(cat.ierr, 1);
    ASSERT_EQ(cap.lines().size(), 1u);
    EXPECT_EQ(cap.lines()[0], "rdmsg______E> Too many characters in the message lib\n");
    int code = -1;
    // The log line and the pending error carry the same text, including the prefix and the line
    // end.
    EXPECT_EQ(slot_message(&code), cap.lines()[0]);
    EXPECT_EQ(code, 10);
    EXPECT_EQ(cat.level[127], 2);
    // The entry that does not fit is not stored.
    EXPECT_EQ(cat.level[128], 0);
  }
}

TEST(MessageCatalogue, ReportsMalformedCatalogues) {
  struct Case {
    const char* name;
    std::string contents;
    int maxmsg, maxchr;
    std::string line;  // expected error line; "@F" stands for the file name
    // Uses the numbering of the error types in ReadsEntries: 6 is IndexError, for numbers out of
    // range, and 10 is KorvanelError, for the other faults here.
    int code;
    // Entries read before the fault survive it. The NUL byte case is the exception: even message
    // 1, which stands before the byte, must stay undefined.
    std::vector<Entry> kept;
    std::vector<int> undefined;
  } cases[] = {
      {"word that is no type word", "1 Note 'a'\n   7 Bogus 'b'\n", 1000, 1000,
       "@F:2:10: unexpected identifier 'Bogus', expected Message type", 10, {{1, 2, 0, "a"}}, {7}},
      {"number in place of the type", "4 5 'a'\n", 1000, 1000, "@F:1:3: unexpected number '5', expected Message type",
       10, {}, {4}},
      {"end of input after the number", "1 Note 'a' 2", 1000, 1000,
       "@F:1:12: unexpected end of file, expected Message type", 10, {{1, 2, 0, "a"}}, {2}},
      {"number in place of the text", "1 Note 42\n", 1000, 1000,
       "@F:1:9: unexpected number '42', expected string constant", 10, {}, {1}},
      {"unterminated text", "1 Note \"abc", 1000, 1000, "@F:1:12: scanner: unterminated string constant", 10, {},
       {1}},
      {"number with a decimal point", "1.5 Note 'x'\n", 1000, 1000,
       "@F:1:3: unexpected number '1.500', expected number (integer)", 10, {}, {1}},
      {"number with a sign", "-5 Note 'x'\n", 1000, 1000,
       "@F:1:1: unexpected character '-', expected number (integer)", 10, {}, {5}},
      {"word where an entry begins", "1 Note 'a' foo", 1000, 1000,
       "@F:1:14: unexpected identifier 'foo', expected number (integer)", 10, {{1, 2, 0, "a"}}, {}},
      {"carriage-return line ends", "1 Note 'a'\r\n2 Note 'b'\r\n", 1000, 1000,
       "@F:1:11: unexpected character '\\15', expected number (integer)", 10, {{1, 2, 0, "a"}}, {2}},
      {"message number 0", "3 Note 'c'\n0 Note 'x'\n", 1000, 1000, "Message index 0 out of range 1-1000", 6,
       {{3, 2, 0, "c"}}, {}},
      {"message number 1001", "1001 Note 'x'\n", 1000, 1000, "Message index 1001 out of range 1-1000", 6, {}, {}},
      {"message number past a small capacity", "11 Note 'x'\n", 10, 1000, "Message index 11 out of range 1-10", 6, {},
       {}},
      {"NUL byte (the rest would be dropped)", std::string("1 Note 'a'\n2 Note 'b\0c'\n3 Note 'd'\n", 35), 1000,
       1000, "@F:2:10: NUL byte in the message catalogue", 10, {}, {1, 2, 3}},
      {"too many characters, repeats counted", "1 Note 'abc'\n1 Note 'def'\n", 10, 5,
       "Too many characters in the message lib", 10, {{1, 2, 0, "abc"}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFile f(c.contents);
    std::string expected = "rdmsg______E> " + c.line + "\n";
    // The path of the temporary file is known only at run time, so it is filled in here; lines
    // without "@F" stay as they are.
    if (auto at = expected.find("@F"); at != std::string::npos) expected.replace(at, 2, f.path());
    Catalogue cat(c.maxmsg, c.maxchr);
    kor_error_clear();
    LogCapture cap;
    cat.read(f.path());
    EXPECT_EQ(cat.ierr, 1);
    // Exactly one line, so reading has to stop at the first fault and not report what follows from
    // it.
    ASSERT_EQ(cap.lines().size(), 1u) << cap.joined();
    EXPECT_EQ(cap.lines()[0], expected);
    int code = -1;
    EXPECT_EQ(slot_message(&code), expected);
    EXPECT_EQ(code, c.code);
    // In the case with 5 characters of room, 'abc' uses 3 and 'def' would bring the total to 6, so
    // message 1 keeps its first text.
    expect_entries(cat, c.kept);
    // The constructor set 99, so a 0 here shows that the entries are cleared even when the read
    // fails.
    for (int n : c.undefined) EXPECT_EQ(cat.level[n - 1], 0) << n;
  }
}

TEST(MessageCatalogue, MissingFileReportedByFileLayer) {
  Catalogue cat;
  kor_error_clear();
  LogCapture cap;
  // The trailing blanks imitate a blank-padded, fixed-length name; the checks below want the path
  // reported without them.
  cat.read("/nonexistent/dir/messages.lib   ");
  EXPECT_EQ(cat.ierr, 1);
  ASSERT_FALSE(cap.lines().empty());
  EXPECT_NE(cap.lines()[0].find("/nonexistent/dir/messages.lib"), std::string::npos);
  EXPECT_EQ(cap.lines()[0].find("messages.lib "), std::string::npos) << "the name is passed without its blanks";
  int code = -1;
  // Only the code matters here, 1 as for IOError; the text is dropped.
  slot_message(&code);
  EXPECT_EQ(code, 1);
}

// The installation's own catalogue reads without a fault into top_common,
// as start-up loads it.
TEST(MessageCatalogue, InstallationCatalogueReads) {
  const std::string path = kortest::source_dir() + "/korlib/messages.lib";
  kor::fchar<600> name(path);
  LogCapture cap;
  int ierr = -1;
  // This fills the shared top_common and not a Catalogue, so the loaded messages stay there for
  // whatever runs later in the same process.
  io_routines::rdmsg(name, kor_maxmsg, kor_maxmsgchr, top_common.msg_level, top_common.msg_err_type,
                     top_common.msg_i1, top_common.msgs, top_common.msg_len, ierr);
  EXPECT_EQ(ierr, 0) << cap.joined();
}
