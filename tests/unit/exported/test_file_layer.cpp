// File handles, line reading, positions, pending errors and the line and
// data-line entries of the numerical code.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "exported/kor_compress.h"
#include "exported/kor_file.h"
#include "file_support.h"
#include "routines/text/cio_routines.h"
#include "routines/text/file_routines.h"
#include "exported/format_routines.h"
#include "test_support.h"

using kortest::LogCapture;
using kortest::ScratchDir;

namespace {

// Counts log entries, not occurrences: an entry that holds the text twice adds one. An entry may
// itself contain line breaks, which is why some tests search for a text that runs over a "\n".
int count_containing(const LogCapture& log, const std::string& what) {
  int n = 0;
  for (auto& l : log.lines())
    if (l.find(what) != std::string::npos) ++n;
  return n;
}

// Every line of the file through readlinef (whole lines, capacity cap).
std::vector<std::string> fixed_lines(const std::string& path, int cap, std::vector<int>* linenums = nullptr) {
  std::vector<std::string> v;
  int ierr = 0;
  kor_file* fh = nullptr;
  file_routines::openf_c(fh, path.c_str(), "rb", ierr);
  // A gtest ASSERT needs a function that returns void, so this is an EXPECT, and the null handle
  // is turned away by hand below.
  EXPECT_EQ(ierr, 0);
  if (!fh) return v;
  std::vector<char> buf(static_cast<size_t>(cap));
  kor::ftext line(buf.data(), cap);
  bool eof = false;
  for (;;) {
    cio_routines::readlinef(fh, line, true, eof, ierr);
    // The end is tested before the text is stored. A last line without a line ending still comes
    // back with eof false, and the call after it sets eof, so no line is lost and no blank one is
    // added.
    if (eof || ierr) break;
    // str() leaves off the blanks that pad the fixed text, so lines compare without their padding.
    // A line that really ends in blanks could not be told apart here.
    v.push_back(line.str());
    if (linenums) linenums->push_back(kor_file_linenum_get(fh));
  }
  file_routines::closef(fh, ierr);
  return v;
}

// The counterpart of fixed_lines for dynamic strings. There is no capacity, so no line is cut, and
// one string is reused for all reads because each read replaces its contents.
std::vector<std::string> dstr_lines(const std::string& path) {
  std::vector<std::string> v;
  int ierr = 0;
  kor_file* fh = nullptr;
  file_routines::openf_c(fh, path.c_str(), "rb", ierr);
  if (!fh) return v;
  GString* d = g_string_new("");
  bool eof = false;
  for (;;) {
    cio_routines::dstr_readline(fh, d, eof, ierr);
    if (eof || ierr) break;
    // The length is passed along so that a NUL inside a line would not end the copy early.
    v.emplace_back(d->str, d->len);
  }
  g_string_free(d, TRUE);
  file_routines::closef(fh, ierr);
  return v;
}

}  // namespace

TEST(FileOpen, ModesAreCheckedExactly) {
  ScratchDir dir;
  std::string path = dir / "m.txt";
  kortest::write_file(path, "x\n");
  struct Case {
    const char* mode;
    bool ok;
  } cases[] = {{"r", true}, {"rb", true}, {"w", true}, {"wb", true}, {"rw", false}, {"wr", false},
               {"a", false}, {"R", false}, {"r+", false}, {"", false}, {"rbb", false}};
  for (auto& c : cases) {
    LogCapture log;
    // The pending error outlives a call, so it is cleared for each case. Otherwise the code 7 seen
    // below could come from the case before.
    kor_error_clear();
    kor_file* fh = kor_file_open(path.c_str(), c.mode);
    EXPECT_EQ(fh != nullptr, c.ok) << c.mode;
    if (!c.ok) {
      EXPECT_EQ(count_containing(log, std::string("Invalid file mode '") + c.mode +
                                          "': must be 'r' or 'w' (optionally with a 'b' suffix)"),
                1)
          << c.mode;
      ASSERT_NE(kor_error_get(), nullptr);
      EXPECT_EQ(kor_error_get()->code, 7);
    }
    int ierr = 0;
    // For a refused mode the handle is null here, so this also holds the close to accepting a null
    // handle without setting the flag.
    kor_file_close(fh, &ierr);
    EXPECT_EQ(ierr, 0);
  }
}

TEST(FileOpen, MissingFileIsReportedAndHandleStaysNull) {
  ScratchDir dir;
  LogCapture log;
  // A value other than null, so that the check below shows openf itself sets the handle to null on
  // failure. It must not be followed as a pointer.
  kor_file* fh = reinterpret_cast<kor_file*>(1);
  int ierr = 0;
  // Names and modes may come as blank-padded fixed text. The blanks have to go before the file is
  // looked up, and the message shows the name without them.
  file_routines::openf(fh, dir / "nothere.pdb    ", "r  ", ierr);
  EXPECT_EQ(fh, nullptr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(count_containing(log, "Cannot open file " + (dir / "nothere.pdb") + ": No such file or directory"), 1);
  EXPECT_FALSE(file_routines::isopenf(fh));
}

// No name at all (NULL, empty, or blanks that openf takes off) says so, for
// reading and for writing, and nothing is made.
TEST(FileOpen, NoFileNameIsSaidSo) {
  for (const char* mode : {"r", "w"}) {
    LogCapture log;
    EXPECT_EQ(kor_file_open(nullptr, mode), nullptr);
    EXPECT_EQ(kor_file_open("", mode), nullptr);
    kor_file* fh = nullptr;
    int ierr = 0;
    file_routines::openf(fh, "    ", mode, ierr);
    EXPECT_EQ(fh, nullptr);
    EXPECT_EQ(ierr, 1);
    // One message for each of the three calls above: the null name, the empty name and the blanks.
    EXPECT_EQ(count_containing(log, "Cannot open a file: no file name was given"), 3) << mode;
  }
}

// Compressed data under a name that does not say so (no ending, or the
// ending in capitals) draw a warning that says what they are; they are
// still read as they stand. A binary read, a plain file and text that only
// starts like bzip2 data draw none.
TEST(FileOpen, CompressedDataUnderAPlainNameDrawAWarning) {
  ScratchDir dir;
  const std::string pdb = kortest::data_dir() + "/1znf.pdb";
  struct Case {
    int format;  // KOR_COMPRESSION_NONE: the file as it is
    const char* name;
    const char* mode;
    const char* kind;  // null: no warning
  } cases[] = {
      {KOR_COMPRESSION_GZ, "a.pdb", "r", "gzip-compressed data (ending .gz)"},
      {KOR_COMPRESSION_GZ, "b.pdb.GZ", "r", "gzip-compressed data (ending .gz)"},
      {KOR_COMPRESSION_BZ2, "c.ali", "r", "bzip2-compressed data (ending .bz2)"},
      {KOR_COMPRESSION_Z, "d.pdb", "r", "compress (LZW) data (ending .Z)"},
      {KOR_COMPRESSION_GZ, "e.pdb", "rb", nullptr},
      {KOR_COMPRESSION_NONE, "f.pdb", "r", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / c.name;
    if (c.format == KOR_COMPRESSION_NONE) {
      kortest::write_file(path, kortest::read_file(pdb));
    } else {
      // The format is passed explicitly, so the compressed data can be put under a name whose
      // ending does not match it.
      ASSERT_TRUE(kor_compress_file("test", pdb.c_str(), path.c_str(), c.format));
    }
    LogCapture log;
    kor_file* fh = kor_file_open(path.c_str(), c.mode);
    ASSERT_NE(fh, nullptr);
    EXPECT_EQ(count_containing(log, "W> This file (" + path + ") appears to hold"), c.kind ? 1 : 0) << log.joined();
    if (c.kind) {
      EXPECT_EQ(count_containing(log, c.kind), 1) << log.joined();
    }
    char buf[2];
    int ierr = 0;
    // The first two bytes must equal the raw bytes on disk. This shows that looking at the start
    // of the file does not use up any of it, and that nothing is decompressed under such a name.
    EXPECT_EQ(kor_file_read_buffer(fh, buf, 2, &ierr), 1);
    EXPECT_EQ(std::string(buf, 2), kortest::read_file(path).substr(0, 2));
    kor_file_close(fh, &ierr);
  }
  const std::string text = dir / "bzh.txt";
  // A bzip2 stream has a digit from 1 to 9 after "BZh". Here a blank follows, so testing the three
  // letters alone would give a false warning.
  kortest::write_file(text, "BZh is no block size\n");
  LogCapture log;
  kor_file* fh = kor_file_open(text.c_str(), "r");
  ASSERT_NE(fh, nullptr);
  EXPECT_EQ(count_containing(log, "appears to hold"), 0) << log.joined();
  int ierr = 0;
  kor_file_close(fh, &ierr);
}

// A folder given to a reader is refused when it is opened, under its name,
// in both read modes.
TEST(FileOpen, AFolderIsRefusedForReadingUnderItsName) {
  ScratchDir dir;
  std::filesystem::create_directory(dir / "templates.pdb");
  for (const char* mode : {"r", "rb"}) {
    SCOPED_TRACE(mode);
    LogCapture log;
    // On Linux fopen accepts a folder for reading and the error appears at the first read. The
    // refusal therefore needs a check of its own at the opening, where the name is still at hand
    // for the message.
    kor_file* fh = kor_file_open((dir / "templates.pdb").c_str(), mode);
    EXPECT_EQ(fh, nullptr);
    int ierr = 0;
    if (fh) kor_file_close(fh, &ierr);
    EXPECT_EQ(count_containing(log, "Cannot open file " + (dir / "templates.pdb") + ": Is a directory"), 1)
        << log.joined();
  }
}

TEST(FileOpen, TextFilesAreSniffedForWordProcessorFormats) {
  ScratchDir dir;
  // The length is 13: eight signature bytes and the five characters of " rest". The case that
  // keeps seven bytes is one short of the signature and must draw no warning.
  const std::string office("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 rest", 13);
  struct Case {
    // One literal is split after its byte order mark because the letter a that follows is a hex
    // digit and would be taken into the escape before it.
    std::string bytes;
    const char* mode;
    const char* warning;  // null: none
  } cases[] = {
      {"\xFF\xFE" "a\0b\0", "r", "appears to be in Unicode format"},
      {"\xFE\xFF\0a", "r", "appears to be in Unicode format"},
      {"\xFF\xFE" "a\0b\0", "rb", nullptr},
      {"{\\rtf1 hello}\n", "r", "appears to be in Rich Text Format"},
      {"{\\rt", "r", nullptr},
      {office, "r", "appears to be in Microsoft Office format"},
      {office.substr(0, 7), "r", nullptr},
      {"", "r", nullptr},
  };
  for (auto& c : cases) {
    std::string path = dir / "s.txt";
    kortest::write_file(path, c.bytes);
    LogCapture log;
    kor_file* fh = kor_file_open(path.c_str(), c.mode);
    ASSERT_NE(fh, nullptr);
    int warnings = count_containing(log, "W> This file (" + path + ") appears");
    if (c.warning) {
      EXPECT_EQ(warnings, 1) << c.bytes;
      EXPECT_EQ(count_containing(log, c.warning), 1);
      EXPECT_EQ(count_containing(log, "save it in plain text format (also termed \"ANSI encoding\" on Windows systems)."), 1);
    } else {
      EXPECT_EQ(warnings, 0) << c.bytes;
    }
    // The file is still read from its first byte.
    char buf[4];
    int ierr = 0;
    if (!c.bytes.empty()) {
      // A block read fails if the file holds fewer bytes than asked for, so the size is capped at
      // what the case has.
      size_t n = std::min<size_t>(c.bytes.size(), 2);
      EXPECT_EQ(kor_file_read_buffer(fh, buf, n, &ierr), 1);
      EXPECT_EQ(std::string(buf, n), c.bytes.substr(0, n));
    }
    kor_file_close(fh, &ierr);
  }
}

TEST(ReadLine, AllThreeLineEndingsGiveTheSameLines) {
  ScratchDir dir;
  std::string path = dir / "ends.txt";
  // The bytes hold one ending of each kind, and the last line has none. A carriage return with its
  // line feed counts once, which gives four lines numbered 1 to 4.
  kortest::write_file(path, "a\nb\r\nc\rd");
  std::vector<int> nums;
  EXPECT_EQ(fixed_lines(path, 10, &nums), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(nums, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(dstr_lines(path), (std::vector<std::string>{"a", "b", "c", "d"}));

  // Empty lines of each kind, and a carriage return at the very end.
  kortest::write_file(path, "\n\r\n\r\rx\r");
  EXPECT_EQ(fixed_lines(path, 10), (std::vector<std::string>{"", "", "", "", "x"}));
  EXPECT_EQ(dstr_lines(path), (std::vector<std::string>{"", "", "", "", "x"}));
}

TEST(ReadLine, LargeFilesReadAlikeWhateverTheLineEnding) {
  // Lines of 0..299 characters, well over the stream's buffer, so that line
  // endings (also a carriage return and its line feed) fall on buffer edges.
  std::vector<std::string> want;
  for (int i = 0; i < 3000; ++i) {
    std::string s;
    // 37 and 300 share no factor, so any 300 successive values of i give every length from 0 to
    // 299 once: i = 1 gives 37, i = 9 gives 333 % 300 = 33. The characters run from '!' to 'z'
    // without a blank, so leaving off padding cannot change a line.
    for (int k = 0; k < (i * 37) % 300; ++k) s += static_cast<char>('!' + (i + k) % 90);
    want.push_back(s);
  }
  ScratchDir dir;
  for (const char* end : {"\n", "\r\n", "\r"}) {
    std::string bytes;
    for (auto& s : want) bytes += s + end;
    std::string path = dir / "big.txt";
    kortest::write_file(path, bytes);
    // A capacity of 300 is one more than the longest line, so no line is cut.
    EXPECT_EQ(fixed_lines(path, 300), want) << "ending " << int(end[0]) << int(end[1]);
    EXPECT_EQ(dstr_lines(path), want);
  }
  // A carriage return as the last byte of the 64 KiB buffer, its line feed first in the next.
  std::string bytes(65535, 'y');
  bytes[65534] = '\r';
  bytes += "\nnext\n";
  std::string path = dir / "edge.txt";
  kortest::write_file(path, bytes);
  auto lines = dstr_lines(path);
  ASSERT_EQ(lines.size(), 2u);
  // The 65534 y's before the carriage return. If the line feed after it were taken as an ending of
  // its own, an empty line would stand between this one and "next".
  EXPECT_EQ(lines[0].size(), 65534u);
  EXPECT_EQ(lines[1], "next");
  EXPECT_EQ(fixed_lines(path, 70000).size(), 2u);
}

TEST(ReadLine, LongLinesAreCutWithLimitedWarnings) {
  ScratchDir dir;
  std::string path = dir / "long.txt";
  std::string bytes;
  for (int i = 0; i < 7; ++i) bytes += std::string(25, static_cast<char>('a' + i)) + "\n";
  bytes += "short\n";
  kortest::write_file(path, bytes);
  LogCapture log;
  std::vector<int> nums;
  auto lines = fixed_lines(path, 10, &nums);
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], std::string(10, 'a'));
  EXPECT_EQ(lines[1], std::string(10, 'b'));
  EXPECT_EQ(lines[7], "short");
  // The numbers run on without a gap or a repeat because the rest of a cut line is read and
  // dropped. Left in the stream, its 15 characters would turn up as the next line.
  EXPECT_EQ(nums, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(count_containing(log, "Korvanel will only read the first 10 characters of this line."), 5);
  EXPECT_EQ(count_containing(log, "readlinef__W> File: " + path + ", Line: 1\n"), 1);
  EXPECT_EQ(count_containing(log, "Line: 5\n              Korvanel will only read"), 1);
  EXPECT_EQ(count_containing(log, "File: " + path + ", Line: 6\n              No more warnings will be printed for "
                                                    "truncated lines in this file."),
            1);
  EXPECT_EQ(count_containing(log, "Line: 7"), 0);
}

// Lines of text held in memory read as the stream reads them: the same
// texts, lengths, line numbers, end and warnings for cut lines, for every
// line ending, a last line without one, empty lines and lines over the
// capacity, with and without blank_to.
TEST(ReadLine, TextInMemoryReadsAsTheStream) {
  struct read_line {
    std::string text;
    size_t length;
    int linenum;
    // The defaulted comparison covers all three fields, so comparing two vectors below checks
    // text, length and line number at once.
    bool operator==(const read_line&) const = default;
  };
  // Seven lines of 25 characters, over the capacity of 16 used below: enough to reach the five
  // full warnings, the closing notice and a silent cut.
  const std::string cut7 = [] {
    std::string b;
    for (int i = 0; i < 7; ++i) b += std::string(25, static_cast<char>('a' + i)) + "\n";
    return b;
  }();
  const std::string texts[] = {"",         "a\nb\r\nc\rd", "\n\r\n\r\rx\r", "one\ntwo\n", "last",
                               "ab\r\n\r\n", std::string(30, 'x') + "\nab\n\n" + std::string(12, 'y') + "\n",
                               cut7 + "short"};
  ScratchDir dir;
  const std::string path = dir / "same.txt";
  for (size_t k = 0; k < std::size(texts); ++k) {
    const std::string& t = texts[k];
    // SIZE_MAX asks for blanks up to the end of the text, 4 for blanks in the first four places.
    for (const size_t blank_to : {SIZE_MAX, size_t{4}}) {
      std::vector<read_line> got[2];
      std::vector<std::string> logged[2];
      // Pass 0 reads the stream and pass 1 the text in memory. Both open the same path, since the
      // warnings name the file and must come out identical. In pass 1 the handle still carries the
      // line number.
      for (int mem = 0; mem < 2; ++mem) {
        kortest::write_file(path, t);
        int ierr = 0;
        kor_file* fh = nullptr;
        file_routines::openf_c(fh, path.c_str(), "rb", ierr);
        ASSERT_EQ(ierr, 0);
        // readline_text moves this view forward past what it has read, so it has to be set up anew
        // for each pass. It points into t and does not own the characters.
        std::string_view rest(t);
        // Both passes start from the same filler. With blank_to 4, places past the fourth can keep
        // old contents, and they compare equal if both readers leave the same places alone.
        std::vector<char> buf(16, '#');
        kor::ftext line(buf.data(), 16);
        LogCapture log;
        // A bound in case the end is never reported. The longest text needs nine reads, eight
        // lines and the end.
        for (int n = 0; n < 20; ++n) {
          bool eof = false;
          size_t length = 0;
          if (mem) cio_routines::readline_text(fh, rest, line, eof, &length, blank_to);
          else cio_routines::readlinef(fh, line, true, eof, ierr, &length, blank_to);
          ASSERT_EQ(ierr, 0);
          // At the end a fixed mark stands in for the text, so what the buffer holds then is not
          // compared. The length and the line number still are.
          got[mem].push_back({eof ? std::string("(end)") : line.str(), length, kor_file_linenum_get(fh)});
          if (eof) break;
        }
        logged[mem] = log.lines();
        file_routines::closef(fh, ierr);
      }
      EXPECT_EQ(got[1], got[0]) << "text " << k << " blank_to " << blank_to;
      EXPECT_EQ(logged[1], logged[0]) << "text " << k;
    }
  }
}

// With blank_to only the start of the text is made blank past a line's end:
// what lies beyond keeps the longer line before it; cut lines warn as ever.
TEST(ReadLine, BlankingOnlyTheStartOfTheText) {
  ScratchDir dir;
  std::string path = dir / "start.txt";
  kortest::write_file(path, std::string(30, 'x') + "\nab\n\n" + std::string(12, 'y') + "\n");
  int ierr = 0;
  kor_file* fh = nullptr;
  file_routines::openf_c(fh, path.c_str(), "rb", ierr);
  ASSERT_EQ(ierr, 0);
  std::vector<char> buf(16);
  kor::ftext line(buf.data(), 16);
  bool eof = false;
  LogCapture log;
  // Each text builds on the one before. Of 30 x's 16 fit; "ab" is filled with blanks to place 4
  // and keeps 12 x's; the empty line blanks four places; 12 y's already pass place 4, so nothing
  // is blanked and four x's stay.
  const char* const want[] = {"xxxxxxxxxxxxxxxx", "ab  xxxxxxxxxxxx", "    xxxxxxxxxxxx", "yyyyyyyyyyyyxxxx"};
  for (const char* w : want) {
    size_t length = 0;
    cio_routines::readlinef(fh, line, true, eof, ierr, &length, 4);
    ASSERT_FALSE(eof);
    ASSERT_EQ(ierr, 0);
    // view() gives all 16 characters, padding and leftovers included, which str() would not show.
    EXPECT_EQ(line.view(), w);
  }
  EXPECT_EQ(count_containing(log, "Korvanel will only read the first 16 characters of this line."), 1);
  cio_routines::readlinef(fh, line, true, eof, ierr, nullptr, 4);
  EXPECT_TRUE(eof);
  file_routines::closef(fh, ierr);
}

TEST(ReadLine, WithoutWholeLongLinesComeInPieces) {
  ScratchDir dir;
  std::string path = dir / "pieces.txt";
  kortest::write_file(path, std::string(25, 'x') + "\n" + std::string(10, 'y') + "\nz\n");
  int ierr = 0;
  kor_file* fh = nullptr;
  file_routines::openf_c(fh, path.c_str(), "r", ierr);
  ASSERT_NE(fh, nullptr);
  char buf[10];
  kor::ftext line(buf);
  bool eof = false;
  struct Step {
    std::string text;
    int linenum;
  } steps[] = {{std::string(10, 'x'), 1}, {std::string(10, 'x'), 1}, {"xxxxx", 1},
               {std::string(10, 'y'), 2}, {"", 2},                   {"z", 3}};
  LogCapture log;
  for (auto& s : steps) {
    cio_routines::readlinef(fh, line, false, eof, ierr);
    EXPECT_FALSE(eof);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(line.str(), s.text);
    EXPECT_EQ(kor_file_linenum_get(fh), s.linenum);
  }
  cio_routines::readlinef(fh, line, false, eof, ierr);
  EXPECT_TRUE(eof);
  // At the end the text is made blank, so the last piece does not linger in it.
  EXPECT_EQ(line.view(), std::string(10, ' '));
  // Nothing is dropped when lines come in pieces, so no warning about cut lines is due.
  EXPECT_EQ(count_containing(log, "W>"), 0);
  file_routines::closef(fh, ierr);
}

TEST(ReadLine, PositionsUnreadSetposAndRewind) {
  ScratchDir dir;
  std::string path = dir / "pos.txt";
  kortest::write_file(path, "one\ntwo\nthree\nfour\n");
  int ierr = 0;
  kor_file* fh = nullptr;
  file_routines::openf_c(fh, path.c_str(), "r", ierr);
  ASSERT_NE(fh, nullptr);
  char buf[20];
  kor::ftext line(buf);
  bool eof;
  cio_routines::readlinef(fh, line, true, eof, ierr);
  cio_routines::unreadlinef(fh, ierr);
  EXPECT_EQ(ierr, 0);
  cio_routines::readlinef(fh, line, true, eof, ierr);
  EXPECT_EQ(line.str(), "one");
  cio_routines::readlinef(fh, line, true, eof, ierr);
  EXPECT_EQ(line.str(), "two");
  // The position is taken after "two", so going back to it makes "three" the next line again. The
  // token is the caller's until setposf takes it.
  fpos_t* token = cio_routines::getposf(fh);
  ASSERT_NE(token, nullptr);
  cio_routines::readlinef(fh, line, true, eof, ierr);
  EXPECT_EQ(line.str(), "three");
  cio_routines::setposf(fh, token);
  // setposf uses the token up and sets the caller's pointer to null, so one token serves for one
  // return.
  EXPECT_EQ(token, nullptr);
  cio_routines::readlinef(fh, line, true, eof, ierr);
  EXPECT_EQ(line.str(), "three");
  cio_routines::rewindf(fh);
  // Rewinding also sets the line number back to 0, so the first line counts as 1 again.
  EXPECT_EQ(kor_file_linenum_get(fh), 0);
  cio_routines::readlinef(fh, line, true, eof, ierr);
  EXPECT_EQ(line.str(), "one");
  EXPECT_EQ(kor_file_linenum_get(fh), 1);
  cio_routines::iserrorf(fh, ierr);
  EXPECT_EQ(ierr, 0);
  file_routines::closef(fh, ierr);
  EXPECT_EQ(ierr, 0);
}

TEST(ReadLineDeathTest, UnreadOnAStreamHandleIsAnInternalError) {
  kor_file* fh = kor_file_open_stream(nullptr, nullptr, nullptr, nullptr);
  int ierr = 0;
  // The call ends the process with code 1. EXPECT_EXIT runs it in a child process, so the handle
  // here is untouched and still has to be closed. That close also has to cope with a null close
  // function.
  EXPECT_EXIT(cio_routines::unreadlinef(fh, ierr), testing::ExitedWithCode(1), "");
  kor_file_close(fh, &ierr);
}

TEST(PendingError, AWriteFailureIsReportedOnce) {
  // /dev/full is a Linux device on which every write fails for lack of space, so a full disk can
  // be tested without filling one.
  if (!kortest::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  std::string big(200000, 'x');
  {
    LogCapture log;
    int ierr = 0;
    kor_file* fh = nullptr;
    file_routines::openf_c(fh, "/dev/full", "w", ierr);
    ASSERT_NE(fh, nullptr);
    file_routines::writetextf(fh, big);
    file_routines::writelinef(fh, "more");
    // The write routines take no error flag. A failure stays with the handle until iserrorf or
    // closef asks for it.
    EXPECT_EQ(count_containing(log, "E>"), 0);  // nothing at the time of the write
    cio_routines::iserrorf(fh, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(count_containing(log, "kor_file_c_E> File /dev/full encountered an error: No space left on device"), 1);
    // Reporting clears the pending error, so a second question finds none and sets the flag to 0.
    cio_routines::iserrorf(fh, ierr);
    EXPECT_EQ(ierr, 0);
    ierr = 1;  // an error path: closed silently, the flag kept
    log.clear();
    file_routines::closef(fh, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(fh, nullptr);
    EXPECT_EQ(count_containing(log, "E>"), 0);
  }
  {
    LogCapture log;
    int ierr = 0;
    kor_file* fh = nullptr;
    file_routines::openf_c(fh, "/dev/full", "w", ierr);
    file_routines::writetextf(fh, big);
    // Here nobody asked before the close, so closef has to report the pending error itself and set
    // the flag. The handle is given up all the same.
    file_routines::closef(fh, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(count_containing(log, "encountered an error: No space left on device"), 1);
    EXPECT_FALSE(file_routines::isopenf(fh));
  }
}

TEST(Blocks, ShortReadAndWholeContents) {
  ScratchDir dir;
  std::string path = dir / "b.bin";
  kortest::write_file(path, std::string(60, 'q'));
  LogCapture log;
  int ierr = 0;
  kor_file* fh = kor_file_open(path.c_str(), "rb");
  ASSERT_NE(fh, nullptr);
  char buf[100];
  // The file has 60 bytes and 100 are asked for. A block is read whole or the call fails: it
  // returns 0, sets the flag and logs the size wanted.
  EXPECT_EQ(kor_file_read_buffer(fh, buf, 100, &ierr), 0);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(count_containing(log, "Unexpected end of file while trying to read buffer of size 100"), 1);
  kor_file_close(fh, &ierr);  // flag set: silent
  EXPECT_EQ(ierr, 1);

  kortest::write_file(path, "");
  FILE* fp = std::fopen(path.c_str(), "rb");
  char* text = nullptr;
  // Starts at 99 so that the 0 expected below must have been written by the call.
  size_t len = 99;
  kor_file_read_contents(fp, &text, &len, &ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(len, 0u);
  // Empty contents come as an allocated empty string, not as null, so the caller frees the text in
  // both cases. The FILE stays the caller's to close.
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "");
  g_free(text);
  std::fclose(fp);

  std::string bytes(5000, 'a');
  // A NUL inside the data shows that the length, not a terminator, says where the contents end. A
  // terminator is still added after the last byte, as checked below.
  bytes[10] = '\0';
  kortest::write_file(path, bytes);
  fp = std::fopen(path.c_str(), "rb");
  kor_file_read_contents(fp, &text, &len, &ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(std::string(text, len), bytes);
  EXPECT_EQ(text[len], '\0');
  g_free(text);
  std::fclose(fp);
}

namespace {
// The state behind a stream handle, reached through the void pointer. It must outlive the handle,
// because closing writes to it as well.
struct StreamData {
  std::string in, out;
  size_t at = 0;
  bool closed = false;
};
size_t s_read(void* d, char* b, size_t n, int* ierr) {
  auto* s = static_cast<StreamData*>(d);
  // Gives what is left when that is less than n, and 0 at the end. Running out is not an error
  // here; the block reader decides that from the short count.
  size_t k = std::min(n, s->in.size() - s->at);
  std::memcpy(b, s->in.data() + s->at, k);
  s->at += k;
  *ierr = 0;
  return k;
}
void s_write(void* d, const char* b, size_t n, int* ierr) {
  static_cast<StreamData*>(d)->out.append(b, n);
  *ierr = 0;
}
void s_close(void* d) { static_cast<StreamData*>(d)->closed = true; }
}  // namespace

TEST(Blocks, StreamHandlesUseTheCallersFunctions) {
  StreamData s;
  s.in = "0123456789";
  kor_file* fh = kor_file_open_stream(s_read, s_write, s_close, &s);
  int ierr = 0;
  char buf[6];
  EXPECT_EQ(kor_file_read_buffer(fh, buf, 6, &ierr), 1);
  EXPECT_EQ(std::string(buf, 6), "012345");
  EXPECT_EQ(kor_file_write_buffer(fh, "abc", 3, &ierr), 1);
  EXPECT_EQ(s.out, "abc");
  LogCapture log;
  // Six of the ten characters are gone, so four are left for a request of six and the block fails.
  EXPECT_EQ(kor_file_read_buffer(fh, buf, 6, &ierr), 0);
  EXPECT_EQ(count_containing(log, "buffer of size 6"), 1);
  // The failed read set the flag. It is cleared so that the check after the close speaks of the
  // close alone.
  ierr = 0;
  kor_file_close(fh, &ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_TRUE(s.closed);
}

TEST(DataLines, CommentsAreSkippedAndTheEndIsAnErrorUnlessAsked) {
  ScratchDir dir;
  std::string path = dir / "data.txt";
  // A # makes a comment in the first column and nowhere else. The empty line is data, and so is
  // the line with a blank before its #, so three of the six lines come through.
  kortest::write_file(path, "# one\n#two\n\n #not a comment\n# three\ndata line\n");
  int ierr = 0;
  kor_file* fh = nullptr;
  file_routines::openf_c(fh, path.c_str(), "r", ierr);
  ASSERT_NE(fh, nullptr);
  char buf[30];
  kor::ftext line(buf);
  for (const char* want : {"", " #not a comment", "data line"}) {
    file_routines::readdatalinef(fh, line, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(line.str(), want);
  }
  bool eof = false;
  {
    LogCapture log;
    // With an eof argument the end of the file is an ordinary result: eof is set, the flag stays 0
    // and nothing is logged. The form without it, tried next at the same place, has to treat the
    // end as an error.
    file_routines::readdatalinef(fh, line, eof, ierr);
    EXPECT_TRUE(eof);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(count_containing(log, "261"), 0);
  }
  {
    LogCapture log;
    file_routines::readdatalinef(fh, line, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(count_containing(log, "261"), 1);
  }
  file_routines::closef(fh, ierr);

  // The same through dynamic strings, with a line longer than any text.
  std::string longline(5000, 'L');
  kortest::write_file(path, "#c\n" + longline + "\n#d\n");
  file_routines::openf_c(fh, path.c_str(), "r", ierr);
  GString* d = g_string_new("");
  file_routines::dstr_readdataline(fh, d, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(std::string(d->str, d->len), longline);
  {
    LogCapture log;
    // The last line is a comment, so skipping it runs into the end of the file. Trailing comments
    // do not count as data.
    file_routines::dstr_readdataline(fh, d, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(count_containing(log, "261"), 1);
  }
  g_string_free(d, TRUE);
  // closef closes silently when the flag is already set, so the expected error is cleared first.
  ierr = 0;
  file_routines::closef(fh, ierr);
}

TEST(Writers, TextsLinesFormatsAndDynamicStrings) {
  ScratchDir dir;
  std::string path = dir / "out.txt";
  int ierr = 0;
  kor_file* fh = nullptr;
  file_routines::openf(fh, path + "  ", "w ", ierr);
  ASSERT_NE(fh, nullptr);
  const float f[3] = {1.5f, -2.25f, 100.0f};
  const int n[2] = {7, -12};
  // Blanks at the end of a line are written as given, unlike those in the file name and the mode
  // above.
  file_routines::writelinef(fh, "abcdef    ");
  // The array writers add no line ending, so the floats share one line until endlinef. The
  // integers and strings after it follow each other directly, and the file ends without a line
  // feed.
  file_routines::writefloat_arrayf(fh, "%8.3f", f, 3);
  cio_routines::endlinef(fh);
  file_routines::writeint_arrayf(fh, " %d", n, 2);
  file_routines::writestringf(fh, "%s", "");
  file_routines::writestringf(fh, "<%s>", "s");
  file_routines::writetextf(fh, "");
  GString* d = g_string_new("dyn");
  cio_routines::dstr_writetext(fh, d);
  g_string_free(d, TRUE);
  cio_routines::iserrorf(fh, ierr);
  EXPECT_EQ(ierr, 0);
  file_routines::closef(fh, ierr);
  EXPECT_EQ(ierr, 0);
  std::string want = "abcdef    \n";
  // The expected text is built with the format routines, so this test holds the file writers to
  // the same output as those routines and does not spell out the number format itself.
  for (float v : f) want += format_routines::cformat_float("%8.3f", v);
  want += "\n";
  for (int v : n) want += format_routines::cformat_int(" %d", v);
  want += format_routines::cformat_str("<%s>", "s") + "dyn";
  EXPECT_EQ(kortest::read_file(path), want);
}

TEST(Writers, WrtlnGoesToTheLogOrTheFile) {
  ScratchDir dir;
  std::string path = dir / "w.txt";
  int ierr = 0;
  kor_file* fh = nullptr;
  file_routines::openf_c(fh, path.c_str(), "w", ierr);
  {
    LogCapture log;
    file_routines::wrtln(fh, true, "to the log   ");
    ASSERT_EQ(log.lines().size(), 1u);
    // The log entry loses its trailing blanks. The file keeps the one it was given, and the text
    // sent to the log does not appear there.
    EXPECT_EQ(log.lines()[0], "to the log");
  }
  file_routines::wrtln(fh, false, "to the file ");
  file_routines::closef(fh, ierr);
  EXPECT_EQ(kortest::read_file(path), "to the file \n");
}

TEST(Names, FileNameIsTheOneGivenAndChompTrimsOneEnding) {
  ScratchDir dir;
  kortest::write_file(dir / "n.txt", "");
  g_setenv("KORTEST_NDIR", dir.path().c_str(), TRUE);
  int ierr = 0;
  kor_file* fh = nullptr;
  // The variable is expanded to find the file, but the handle keeps the name as the caller wrote
  // it.
  file_routines::openf(fh, "${KORTEST_NDIR}/n.txt", "r", ierr);
  ASSERT_NE(fh, nullptr);
  EXPECT_EQ(file_routines::get_filename(fh).str(), "${KORTEST_NDIR}/n.txt");
  char small[6];
  // A name longer than the buffer is cut to its size. All six places hold characters of the name,
  // so there is no terminator and the length must be given when reading it.
  kor_file_name_get(fh, small, 6);
  EXPECT_EQ(std::string(small, 6), "${KORT");
  file_routines::closef(fh, ierr);
  g_unsetenv("KORTEST_NDIR");

  struct Case {
    // The last character that is not a blank is replaced by a blank if it is a line feed or a
    // carriage return. The length stays the same, and only one goes: "ab\r\n" becomes "ab\r ".
    std::string in, out;
  } cases[] = {{"abc\r   ", "abc    "}, {"abc\n", "abc "}, {"ab\r\n", "ab\r "}, {"abc", "abc"}, {"   ", "   "}};
  for (auto& c : cases) {
    std::string t = c.in;
    file_routines::chomp(kor::ftext(t.data(), static_cast<int>(t.size())));
    EXPECT_EQ(t, c.out);
  }
}

TEST(HandOver, ArrayCopiesAndAddresses) {
  EXPECT_EQ(cio_routines::cintarrdup(nullptr, 0), nullptr);
  EXPECT_EQ(cio_routines::crealarrdup(nullptr, 0), nullptr);
  int a[3] = {1, 2, 3};
  float r[2] = {0.5f, 2.0f};
  int* ac = cio_routines::cintarrdup(a, 3);
  float* rc = cio_routines::crealarrdup(r, 2);
  ASSERT_NE(ac, a);
  EXPECT_EQ(std::vector<int>(ac, ac + 3), std::vector<int>(a, a + 3));
  EXPECT_EQ(rc[1], 2.0f);
  // The copies belong to the caller and are released with g_free.
  g_free(ac);
  g_free(rc);
  double x = 1;
  // The arguments are taken by reference: the address is that of the caller's own variable, so it
  // is good for as long as that variable lives.
  EXPECT_EQ(cio_routines::addrof(x), &x);
  EXPECT_EQ(cio_routines::addrof_int(a[1]), &a[1]);
}

// A replaced output file: the old one stays until a clean close, after an
// error it is left as it was; a compressed name is compressed in place;
// no new file is left behind either way; counts left in a file.
TEST(Replace, OldFileStaysUntilACleanClose) {
  ScratchDir dir;
  const std::string out = dir / "out.txt";
  kortest::write_file(out, "old\n");
  file_routines::output_file fh;
  int ierr = 0;
  file_routines::openf_replace(fh, out, ierr);
  ASSERT_EQ(ierr, 0);
  file_routines::writelinef(fh, "new");
  // The new line goes elsewhere until the close, so a reader of this name still sees the old
  // contents.
  EXPECT_EQ(kortest::read_file(out), "old\n");
  ierr = 1;  // a failure while writing
  // The flag passed in decides the outcome. Set, it makes the close discard the new file; at 0,
  // the close puts the new file in place of the old one.
  file_routines::closef_replace(fh, out, ierr);
  EXPECT_EQ(kortest::read_file(out), "old\n");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.txt"});
  // The flag stays set after the discarded round, so it is cleared before the same owner is used
  // again.
  ierr = 0;
  file_routines::openf_replace(fh, out, ierr);
  file_routines::writelinef(fh, "new");
  file_routines::closef_replace(fh, out, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(kortest::read_file(out), "new\n");
  const std::string gz = dir / "out.gz";
  file_routines::openf_replace(fh, gz, ierr);
  ASSERT_EQ(ierr, 0);
  file_routines::writelinef(fh, "packed");
  file_routines::closef_replace(fh, gz, ierr);
  EXPECT_EQ(ierr, 0);
  // The two bytes that begin gzip data: the ending of the final name made the close compress the
  // file.
  EXPECT_EQ(kortest::read_file(gz).substr(0, 2), "\x1f\x8b");
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"out.gz", "out.txt"}));
  kor_file* in = nullptr;
  file_routines::openf(in, gz, "r", ierr);
  ASSERT_EQ(ierr, 0);
  // The count is of the unpacked text: "packed" and its line feed make 7 bytes.
  EXPECT_EQ(cio_routines::remaining_bytes(in), 7);
  file_routines::closef(in, ierr);
  // A writer unwound by a failed allocation, or one that returns without
  // its close: the owner closes the file and discards its new file, and
  // the old file stays as it was.
  for (const std::string& name : {out, gz}) {
    try {
      file_routines::output_file unwound;
      file_routines::openf_replace(unwound, name, ierr);
      ASSERT_EQ(ierr, 0);
      file_routines::writelinef(unwound, "lost");
      // Leaving the block by an exception runs the destructor of the owner, which has to clean up
      // without any call to closef_replace.
      throw std::bad_alloc();
    } catch (const std::bad_alloc&) {
    }
    {
      file_routines::output_file returned;
      file_routines::openf_replace(returned, name, ierr);
      file_routines::writelinef(returned, "lost");
    }
    // A new file left behind would show up as a further entry here.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"out.gz", "out.txt"})) << name;
  }
  EXPECT_EQ(kortest::read_file(out), "new\n");
  EXPECT_EQ(kortest::read_file(gz).substr(0, 2), "\x1f\x8b");
}
