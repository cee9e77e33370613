// Name expansion, compressed files (read and written in process) and the
// search for structure files.
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "exported/kor_file.h"
#include "exported/kor_filename.h"
#include "exported/kor_system.h"
#include "file_support.h"
#include "routines/text/cio_routines.h"
#include "routines/text/file_routines.h"
#include "test_support.h"

using kortest::LogCapture;
using kortest::ScratchDir;

namespace {

// Counts captured log entries, not occurrences: an entry that holds the text twice still adds one.
// Several callers search for text with line breaks in it, which matches only when a single
// captured entry holds the whole message.
int count_containing(const LogCapture& log, const std::string& what) {
  int n = 0;
  for (auto& l : log.lines())
    if (l.find(what) != std::string::npos) ++n;
  return n;
}

std::string structure() { return kortest::read_file(kortest::data_dir() + "/1znf.pdb"); }

// The whole text read line by line through the file layer ("\n" after each
// line), and the name of the file actually read.
std::string read_through_layer(const std::string& name, std::string* realname = nullptr, int* ierr_out = nullptr) {
  int ierr = 0;
  kor_file* fh = nullptr;
  file_routines::openf_c(fh, name.c_str(), "r", ierr);
  // Stored before the null check, so a caller sees the status of a failed open too. After a
  // successful open the value is replaced below by the status of the close.
  if (ierr_out) *ierr_out = ierr;
  // The marker differs from the texts the tests compare with, so a failed open shows up as a
  // mismatch even where the caller does not ask for the status.
  if (!fh) return "<not opened>";
  // Copied while the handle is still open, so that the caller can test after the close whether the
  // temporary copy is gone.
  if (realname) *realname = fh->realname;
  GString* d = g_string_new("");
  std::string all;
  bool eof = false;
  for (;;) {
    cio_routines::dstr_readline(fh, d, eof, ierr);
    // Leaves the loop before the append, so whatever the buffer holds at the end of the file or
    // after an error is not added. A read error stays in ierr and goes into closef as its incoming
    // status.
    if (eof || ierr) break;
    all.append(d->str, d->len);
    all += '\n';
  }
  g_string_free(d, TRUE);
  file_routines::closef(fh, ierr);
  if (ierr_out) *ierr_out = ierr;
  return all;
}

// Writes the text through the file layer and closes with the given status. A failed ASSERT in this
// helper ends the helper, not the test that called it, so the caller goes on to its own checks.
void write_through_layer(const std::string& name, const std::string& text, int close_flag = 0) {
  int ierr = 0;
  kor_file* fh = nullptr;
  file_routines::openf_c(fh, name.c_str(), "w", ierr);
  ASSERT_NE(fh, nullptr);
  file_routines::writetextf(fh, text);
  // closef reads ierr as well as setting it. Zero asks for the normal close, which compresses the
  // copy into the output; a non-zero value takes the error path, which drops the written data and
  // is expected to hand the same value back.
  ierr = close_flag;
  file_routines::closef(fh, ierr);
  EXPECT_EQ(ierr, close_flag);
}

// Lists the entries of GLib's temporary directory whose names begin with the stem; rfind with
// position 0 matches at the start of the name alone. Copies made in a directory set by
// KORVANEL_TMPDIR are not seen here.
std::vector<std::string> tmp_leftovers(const std::string& stem) {
  std::vector<std::string> v;
  for (auto& e : std::filesystem::directory_iterator(g_get_tmp_dir()))
    if (e.path().filename().string().rfind(stem, 0) == 0) v.push_back(e.path().string());
  return v;
}

// Unusual base names: blanks, quotes, a semicolon and a leading "-".
const char* const kOddNames[] = {"model.pdb", "-lead dash.pdb", "it's \"quoted\"; x.pdb"};

}  // namespace

TEST(Expand, LibraryJobAndEnvironmentReferences) {
  // The last two values refer to KORTEST_B, which is set three lines further down. The expected
  // "/b/bin/" and "/b/ini.top" can therefore only come from an expansion done after this call, not
  // while the values are stored.
  set_libs_c("/opt/k/lib", "surf.lib", "pair.lib", "${KORTEST_B}/bin/", "$(KORTEST_B)/ini.top");
  kor_jobname_set("run1");
  g_setenv("KORTEST_HOME", "/home/u", TRUE);
  g_setenv("KORTEST_B", "/b", TRUE);
  g_setenv("KORTEST_REF", "${KORTEST_HOME}", TRUE);
  g_unsetenv("KORTEST_UNSET");
  // Both bracket styles are covered, for the library and job names set above and for environment
  // variables. A closed reference to an unset variable vanishes, while one without its closing
  // bracket stays in the text as it is.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"${LIB}/x.$(JOB).pdb", "/opt/k/lib/x.run1.pdb"},
      {"$(LIB)${JOB}", "/opt/k/librun1"},
      {"${KORTEST_HOME}/a", "/home/u/a"},
      {"$(KORTEST_HOME)/a", "/home/u/a"},
      {"a${KORTEST_UNSET}b", "ab"},
      {"a${}b", "ab"},
      {"${KORTEST_REF}/z", "${KORTEST_HOME}/z"},  // a value is not expanded again
      {"x${KORTEST_HOME", "x${KORTEST_HOME"},
      {"a}${KORTEST_HOME}", "a}${KORTEST_HOME}"},  // the first "}" comes before the "${"
      {"$()", ""},
      {"$(K", "$(K"},
      {"plain.pdb", "plain.pdb"},
      {"", ""},
  };
  for (auto& c : cases) {
    // The result is a heap string that the caller frees with g_free, also when nothing was
    // expanded and, as checked after the loop, for a null input.
    char* e = kor_file_expand(c.in);
    EXPECT_STREQ(e, c.out) << c.in;
    g_free(e);
  }
  char* e = kor_file_expand(nullptr);
  EXPECT_STREQ(e, "");
  g_free(e);
  // A fixed-width character field with no room for a terminating zero. The expansion
  // "/home/u/abcdef" has 14 characters, so 12 of them, "/home/u/abcd", fill the field and the rest
  // is cut. The check must pass the length 12 for the same reason.
  char buf[12];
  expand_filename("$(KORTEST_HOME)/abcdef   ", kor::ftext(buf));
  EXPECT_EQ(std::string(buf, 12), "/home/u/abcd");
  char* b = kor_bindir_get();
  char* i = kor_inifil_get();
  EXPECT_STREQ(b, "/b/bin/");
  EXPECT_STREQ(i, "/b/ini.top");
  g_free(b);
  g_free(i);
  // The job name is state of the whole process; clearing it keeps "run1" from reaching tests that
  // run later.
  kor_jobname_set(nullptr);
}

TEST(Exists, PlainCompressedAndDelete) {
  ScratchDir dir;
  kortest::write_file(dir / "a.pdb.bz2", "x");
  // Neither 0 nor 1, so a call that left the flag untouched would fail the check below.
  int flag = -5;
  kor_inquire((dir / "a.pdb.bz2").c_str(), &flag);
  EXPECT_EQ(flag, 1);
  // The plain test looks for exactly this name, while the "_z" form also accepts the name with a
  // compression ending. With just "a.pdb.bz2" on disk they give 0 and 1.
  EXPECT_EQ(kor_file_exists((dir / "a.pdb").c_str()), 0);
  EXPECT_EQ(kor_file_exists_z((dir / "a.pdb").c_str()), 1);
  std::string name = dir / "a.pdb";
  const char* held = name.c_str();
  // This variant takes the address of a pointer to the name, so the pointer needs a variable of
  // its own, and the string behind it must outlive the call.
  EXPECT_EQ(kor_file_exists_z_(&held), 1);
  EXPECT_EQ(kor_file_exists_z((dir / "b.pdb").c_str()), 0);
  int ierr = 5;
  // The three blanks after the name are not part of it: the file removed is "a.pdb.bz2", as the
  // next checks confirm.
  delete_file(dir / "a.pdb.bz2   ", ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_FALSE(kortest::exists(dir / "a.pdb.bz2"));
  // Capturing starts after the successful deletion, so the one message counted below belongs to
  // the second attempt. That attempt fails because the file is already gone, and it reports
  // through the status, the log and the stored error code.
  LogCapture log;
  kor_file_delete((dir / "a.pdb.bz2").c_str(), &ierr);
  EXPECT_EQ(ierr, -1);
  EXPECT_EQ(count_containing(log, "kor_file_d_E> Cannot delete file " + (dir / "a.pdb.bz2") +
                                      ": No such file or directory"),
            1);
  ASSERT_NE(kor_error_get(), nullptr);
  EXPECT_EQ(kor_error_get()->code, 10);
}

TEST(Compressed, EveryFormatIsReadThroughATemporaryCopy) {
  ScratchDir dir;
  std::string src = kortest::data_dir() + "/1znf.pdb";
  std::string text = structure();
  // One way of making a compressed file. The commands without "{}" write to standard output, which
  // run_tool sends to the path; 7za creates the archive itself and so needs the path among its
  // arguments.
  struct Tool {
    const char* ending;
    std::vector<std::string> argv;  // the compressed file is appended, or "{}" replaced
  } tools[] = {
      {".gz", {"gzip", "-c"}},
      {".bz2", {"bzip2", "-c"}},
      {".Z", {"compress", "-c"}},
      {".Z", {"gzip", "-c"}},  // gzip data under ".Z", as older versions wrote
      {".7z", {"7za", "a", "-bd", "{}", src}},
  };
  for (const char* base : kOddNames) {
    for (auto& t : tools) {
      std::string path = dir / (std::string(base) + t.ending);
      // The ending ".Z" occurs twice in the table, so for one base name both rounds use the same
      // path. Removing it first makes the second round start without the file of the first.
      std::filesystem::remove(path);
      if (std::string(t.ending) == ".7z") {
        std::vector<std::string> a = t.argv;
        for (auto& s : a)
          if (s == "{}") s = path;
        ASSERT_EQ(kortest::run_tool(a), 0) << "7za";
      } else {
        std::vector<std::string> a = t.argv;
        a.push_back(src);
        ASSERT_EQ(kortest::run_tool(a, path), 0) << a[0];
      }
      std::string realname;
      int ierr = -1;
      // The "Uncompressing" note counted below is not logged unless notes are on. They are turned
      // off again right after the read, so the setting does not carry over to other tests.
      kor_log_set(1, 1);  // notes on
      LogCapture log;
      EXPECT_EQ(read_through_layer(path, &realname, &ierr), text) << path;
      kor_log_set(1, 0);
      EXPECT_EQ(ierr, 0);
      // The temporary copy: base name without the ending, six unique characters.
      std::string tmpbase = std::filesystem::path(realname).filename().string();
      // The last seven characters are the dot and the six unique ones. For "model.pdb.gz" the
      // copy's name has 16 characters, and the first 16 - 7 = 9 must be "model.pdb".
      EXPECT_EQ(tmpbase.substr(0, tmpbase.size() - 7), base) << realname;
      EXPECT_EQ(tmpbase[tmpbase.size() - 7], '.');
      EXPECT_EQ(std::filesystem::path(realname).parent_path(), std::filesystem::path(g_get_tmp_dir()));
      EXPECT_FALSE(kortest::exists(realname));  // deleted at closing
      EXPECT_TRUE(kortest::exists(path));
      EXPECT_EQ(count_containing(log, "Uncompressing"), 1);
      EXPECT_EQ(count_containing(log, path + " > " + realname), 1);
    }
  }
}

TEST(Compressed, AMissingFileIsFoundWithAnEnding) {
  ScratchDir dir;
  std::string name = dir / "model.pdb";
  // Creates "model.pdb.bz2" alone. The read below asks for "model.pdb", which does not exist, so
  // it succeeds only if the layer tries the endings by itself.
  ASSERT_EQ(kortest::run_tool({"bzip2", "-c", kortest::data_dir() + "/1znf.pdb"}, name + ".bz2"), 0);
  EXPECT_EQ(read_through_layer(name), structure());

  // With both ".Z" and ".gz" present, ".Z" comes first in the table.
  kortest::write_file(dir / "zsrc", "from Z\n");
  kortest::write_file(dir / "gsrc", "from gz\n");
  ASSERT_EQ(kortest::run_tool({"compress", "-c", dir / "zsrc"}, dir / "two.pdb.Z"), 0);
  ASSERT_EQ(kortest::run_tool({"gzip", "-c", dir / "gsrc"}, dir / "two.pdb.gz"), 0);
  EXPECT_EQ(read_through_layer(dir / "two.pdb"), "from Z\n");
  // Here the full name is given and the file exists, so the order of the endings plays no part and
  // the gzip data are read.
  EXPECT_EQ(read_through_layer(dir / "two.pdb.gz"), "from gz\n");
}

TEST(Compressed, WrittenFilesAreRealCompressedData) {
  ScratchDir dir;
  std::string text = structure();
  // The output is judged by outside programs as well as by the layer's own reader, so an error
  // shared by the layer's writer and reader would still be caught.
  struct Case {
    const char* ending;
    std::vector<std::string> test;    // integrity test
    std::vector<std::string> decode;  // decompression to standard output
    // The first bytes tell the formats apart: gzip and LZW data both begin with 0x1f and differ in
    // the second byte. gzip can also test LZW data, so its "-t" passing on a ".Z" file would not
    // prove the format; this prefix does.
    std::string magic;
  } cases[] = {
      {".gz", {"gzip", "-t"}, {"gzip", "-dc"}, "\x1f\x8b"},
      {".bz2", {"bzip2", "-t"}, {"bzip2", "-dc"}, "BZh"},
      {".Z", {"gzip", "-t"}, {"uncompress", "-c"}, "\x1f\x9d"},  // LZW, not gzip
  };
  for (const char* base : kOddNames) {
    for (auto& c : cases) {
      std::string path = dir / (std::string(base) + c.ending);
      write_through_layer(path, text);
      std::string bytes = kortest::read_file(path);
      EXPECT_EQ(bytes.substr(0, c.magic.size()), c.magic) << path;
      auto t = c.test;
      t.push_back(path);
      EXPECT_EQ(kortest::run_tool(t), 0) << path;
      auto d = c.decode;
      d.push_back(path);
      EXPECT_EQ(kortest::run_tool(d, dir / "decoded"), 0);
      EXPECT_EQ(kortest::read_file(dir / "decoded"), text);
      // The decoded text lies in the same directory as the outputs. It has to go before the
      // entries are counted, where 3 base names times 3 endings must give exactly 9.
      std::filesystem::remove(dir / "decoded");
      EXPECT_EQ(read_through_layer(path), text);
    }
  }
  // Nothing but the outputs is left behind, here or in the temporary directory.
  EXPECT_EQ(dir.entries().size(), 9u);
  // Empty data make valid empty compressed files.
  for (auto& c : cases) {
    std::string path = dir / (std::string("empty.pdb") + c.ending);
    write_through_layer(path, "");
    auto t = c.test;
    t.push_back(path);
    EXPECT_EQ(kortest::run_tool(t), 0) << path;
    int ierr = -1;
    EXPECT_EQ(read_through_layer(path, nullptr, &ierr), "") << path;
    EXPECT_EQ(ierr, 0);
  }
  // The stem ends with the dot that precedes the unique characters, so it matches the copies made
  // for all three endings of this base name.
  EXPECT_TRUE(tmp_leftovers("-lead dash.pdb.").empty());
}

TEST(Compressed, AnOlderOutputIsReplacedOnlyByACompleteNewOne) {
  ScratchDir dir;
  std::string path = dir / "out.pdb.gz";
  write_through_layer(path, "old\n");
  write_through_layer(path, "new\n");
  EXPECT_EQ(read_through_layer(path), "new\n");
  // An exact listing rather than a test for the one name: a partial output left beside the
  // finished file would also fail it.
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.pdb.gz"});

  // The output cannot take the place of a directory: the write-back fails,
  // the directory stays, and neither the partial output nor the temporary
  // copy is left.
  std::string blocked = dir / "blocked.pdb.gz";
  std::filesystem::create_directory(blocked);
  int ierr = 0;
  kor_file* fh = nullptr;
  // Opening for writing succeeds although a directory has the output's name, because the data go
  // to the temporary copy first. The output's own place matters only at closing.
  file_routines::openf_c(fh, blocked.c_str(), "w", ierr);
  ASSERT_NE(fh, nullptr);
  // Taken before closef, because the message and the cleanup are checked after the handle has been
  // closed.
  std::string realname = fh->realname;
  file_routines::writelinef(fh, "data");
  LogCapture log;
  file_routines::closef(fh, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(count_containing(log, "Cannot compress " + realname + " into " + blocked), 1);
  EXPECT_TRUE(std::filesystem::is_directory(blocked));
  EXPECT_FALSE(kortest::exists(realname));
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"blocked.pdb.gz", "out.pdb.gz"}));
}

TEST(Compressed, ClosingAfterAnErrorRemovesTheTemporaryCopies) {
  ScratchDir dir;
  std::string path = dir / "e.pdb.gz";
  write_through_layer(path, "kept\n");
  // Read, then closed on an error path.
  int ierr = 0;
  kor_file* fh = nullptr;
  file_routines::openf_c(fh, path.c_str(), "r", ierr);
  ASSERT_NE(fh, nullptr);
  std::string realname = fh->realname;
  EXPECT_FALSE(kortest::exists(realname));  // a read copy loses its name once open
  // A non-zero status going into closef stands for a failure somewhere in the caller. For a file
  // that was read there is no output to protect, so only the cleanup is tested.
  ierr = 1;
  file_routines::closef(fh, ierr);
  EXPECT_FALSE(kortest::exists(realname));
  // Written, then closed on an error path: the older output stays as it was.
  file_routines::openf_c(fh, path.c_str(), "w", ierr);
  ASSERT_NE(fh, nullptr);
  // Each open makes a copy with a name of its own, so the name has to be taken again; the one from
  // the read above would prove nothing about this write.
  realname = fh->realname;
  file_routines::writelinef(fh, "lost");
  ierr = 1;
  file_routines::closef(fh, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_FALSE(kortest::exists(realname));
  EXPECT_EQ(read_through_layer(path), "kept\n");
  // A new output name closed on an error path produces no file.
  write_through_layer(dir / "never.pdb.bz2", "x\n", 1);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"e.pdb.gz"});
}

TEST(Compressed, SevenZipCannotBeWritten) {
  ScratchDir dir;
  std::string path = dir / "a.pdb.7z";
  int ierr = 0;
  kor_file* fh = nullptr;
  file_routines::openf_c(fh, path.c_str(), "w", ierr);
  // The format is not refused at opening. The handle is valid and lines can be written to the
  // temporary copy; the refusal comes from closef, which must then remove the copy and leave no
  // output.
  ASSERT_NE(fh, nullptr);
  std::string realname = fh->realname;
  file_routines::writelinef(fh, "x");
  LogCapture log;
  file_routines::closef(fh, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(count_containing(log, "kor_file_u_E> Cannot curently compress " + path + ": format not supported"), 1);
  ASSERT_NE(kor_error_get(), nullptr);
  EXPECT_EQ(kor_error_get()->code, 5);
  EXPECT_FALSE(kortest::exists(path));
  EXPECT_FALSE(kortest::exists(realname));
}

TEST(Compressed, DamagedOrUncompressedDataFailsToOpen) {
  ScratchDir dir;
  ASSERT_EQ(kortest::run_tool({"gzip", "-c", kortest::data_dir() + "/1znf.pdb"}, dir / "whole.gz"), 0);
  std::string gz = kortest::read_file(dir / "whole.gz");
  // The ending decides how a file is decoded, so each case pairs an ending with bytes that are no
  // complete data of that format. Plain text under ".gz" is refused and not passed through as
  // text.
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"plain.pdb.gz", "ATOM      1  N   TYR E   1\n"},
      {"cut.pdb.gz", gz.substr(0, gz.size() / 2)},
      {"empty.pdb.bz2", ""},
      {"junk.pdb.7z", "7z? no"},
  };
  for (auto& c : cases) {
    kortest::write_file(dir / c.name, c.bytes);
    // Made anew for each case, so the count of one applies to this file's message and not to the
    // sum over the loop.
    LogCapture log;
    int ierr = 0;
    kor_file* fh = nullptr;
    file_routines::openf_c(fh, (dir / c.name).c_str(), "r", ierr);
    EXPECT_EQ(fh, nullptr) << c.name;
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(count_containing(log, "kor_file_p_E> Cannot uncompress " + (dir / c.name)), 1) << c.name;
  }
  EXPECT_TRUE(tmp_leftovers("plain.pdb.").empty());
  EXPECT_TRUE(tmp_leftovers("cut.pdb.").empty());
}

TEST(TemporaryFiles, DirectoriesAreTriedInOrder) {
  ScratchDir dir;
  std::string own = dir / "tmpd";
  std::filesystem::create_directory(own);
  const char* old = g_getenv("KORVANEL_TMPDIR");
  // The value is copied because the pointer from g_getenv need not stay valid once the variable is
  // set again. Whether the variable existed at all is told by old being null, not by the copy.
  std::string saved = old ? old : "";
  char* t = nullptr;
  g_setenv("KORVANEL_TMPDIR", own.c_str(), TRUE);
  // The second argument is the number of characters of the name to use. "/x/y/name.pdb.gz" cut at
  // 13 is "/x/y/name.pdb", so the ".gz" is dropped; the folder is then replaced by the temporary
  // directory.
  t = kor_file_tmpname("/x/y/name.pdb.gz", 13);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(std::filesystem::path(t).parent_path(), own);
  EXPECT_EQ(std::filesystem::path(t).filename().string().substr(0, 9), "name.pdb.");
  EXPECT_TRUE(kortest::exists(t));  // made empty at once
  // The call has already created the file to reserve its name, so the caller must delete the file
  // as well as free the string.
  g_remove(t);
  g_free(t);

  // A directory that does not exist is passed over without an error, and the next choice is GLib's
  // temporary directory.
  g_setenv("KORVANEL_TMPDIR", (dir / "missing").c_str(), TRUE);
  t = kor_file_tmpname("name.pdb", 8);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(std::filesystem::path(t).parent_path(), std::filesystem::path(g_get_tmp_dir()));
  g_remove(t);
  g_free(t);

  // The last choice is the current directory. The test moves into its scratch directory for this,
  // and has to move back afterwards because the working directory belongs to the whole process.
  char* cwd = g_get_current_dir();
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  g_setenv("KORVANEL_TMPDIR", "", TRUE);
  t = kor_file_tmpname("name.pdb", 8);
  ASSERT_NE(t, nullptr);
  // A name without a slash is relative to the current directory, which the next check confirms by
  // looking for the file in the scratch directory.
  EXPECT_EQ(std::string(t).find('/'), std::string::npos);
  EXPECT_TRUE(kortest::exists(dir / t));
  g_free(t);
  ASSERT_EQ(chdir(cwd), 0);
  g_free(cwd);
  if (old) g_setenv("KORVANEL_TMPDIR", saved.c_str(), TRUE);
  else g_unsetenv("KORVANEL_TMPDIR");
}

namespace {
// In a fresh process: no temporary directory can be used. Opening must
// fail and leave the uncompressed file beside the compressed one alone.
[[noreturn]] void open_without_temporary_directory(const std::string& dir) {
  std::string sibling = dir + "/model.pdb";
  // Exit status 3 marks a failed preparation. It differs from 1, a wrong result, and from 0, the
  // one status the parent accepts.
  if (kortest::run_tool({"gzip", "-c", kortest::data_dir() + "/1znf.pdb"}, sibling + ".gz") != 0) std::_Exit(3);
  // This is the compressed file's name without its ending. If opening fell back to uncompressing
  // beside the source, it would overwrite this text, and the comparison further down would show
  // it.
  kortest::write_file(sibling, "precious\n");
  // Both variables name directories that do not exist: the first is the program's own setting, the
  // second the one from which GLib takes its temporary directory. The current directory is dealt
  // with next.
  g_setenv("KORVANEL_TMPDIR", (dir + "/missing1").c_str(), TRUE);
  g_setenv("TMPDIR", (dir + "/missing2").c_str(), TRUE);
  std::string gone = dir + "/gone";
  std::filesystem::create_directory(gone);
  if (chdir(gone.c_str()) != 0) std::_Exit(3);
  std::filesystem::remove(gone);  // the current directory no longer exists
  kor_file* fh = kor_file_open((sibling + ".gz").c_str(), "r");
  bool intact = kortest::read_file(sibling) == "precious\n";
  // The parent matches this line on standard error, so a failure there shows which of the two
  // conditions did not hold.
  std::fprintf(stderr, "opened=%d intact=%d\n", fh != nullptr, intact);
  std::error_code ec;
  // _Exit runs no destructors, so the directory has to be removed by hand. The form with an error
  // code does not throw if that fails.
  std::filesystem::remove_all(dir, ec);  // this process's own scratch directory
  std::_Exit(fh == nullptr && intact ? 0 : 1);
}
}  // namespace

TEST(TemporaryFilesDeathTest, NoUsableDirectoryIsAClearError) {
  // In this style the child starts the test program again and runs this test from its beginning.
  // It thus has its own ScratchDir, and GLib has not yet settled on a temporary directory when the
  // variables are changed.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ScratchDir dir;
  EXPECT_EXIT(open_without_temporary_directory(dir.path()), testing::ExitedWithCode(0), "opened=0 intact=1");
}

TEST(Search, StructureFilesAreFoundByCodeInDirectoryLists) {
  ScratchDir dir;
  std::string d1 = dir / "d1", d2 = dir / "d2";
  std::filesystem::create_directory(d1);
  std::filesystem::create_directory(d2);
  ASSERT_EQ(kortest::run_tool({"gzip", "-c", kortest::data_dir() + "/1znf.pdb"}, d2 + "/pdb1znf.ent.gz"), 0);
  const char* dirs[] = {d1.c_str(), d2.c_str(), nullptr};
  // Starts with an old heap string to show that the call replaces what it finds. The same variable
  // is passed to the later calls, and after a failed search it must be null.
  char* path = g_strdup("old value");
  int ierr = -1;
  pdbnam(dirs, "1znf", path, ierr);
  EXPECT_EQ(ierr, 0);
  ASSERT_NE(path, nullptr);
  // The file on disk is "pdb1znf.ent.gz", but the name returned has no compression ending. It can
  // still be opened, because the file layer tries the endings itself, as the next line shows.
  EXPECT_EQ(std::string(path), d2 + "/pdb1znf.ent");
  EXPECT_EQ(read_through_layer(path), structure());

  // An earlier candidate wins: the code itself in d1 with an extension.
  kortest::write_file(d1 + "/1znf.crd", "crd\n");
  pdbnam(dirs, "1znf", path, ierr);
  EXPECT_EQ(std::string(path), d1 + "/1znf.crd");
  kortest::write_file(d2 + "/1znf.atm", "atm\n");  // later directory: loses
  // The directory counts before the extension. ".atm" comes ahead of ".crd" in the list of
  // extensions, but all candidates in d1 are tried before those in d2, so "d1/1znf.crd" still
  // wins.
  pdbnam(dirs, "1znf", path, ierr);
  EXPECT_EQ(std::string(path), d1 + "/1znf.crd");

  LogCapture log;
  pdbnam(dirs, "9xyz", path, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(path, nullptr);
  EXPECT_EQ(count_containing(log, "pdbnam_____E> Filename for PDB code not found: 9xyz\n"
                                  "              Directories: " +
                                      d1 + ":" + d2 +
                                      "\n              Extensions : :.atm:.pdb:.ent:.crd\n"
                                      "              (Also tried prepending 'pdb', and looking for .Z, .gz, .bz2, .7z)"),
            1);

  const char* exts[] = {".ent", nullptr};
  char* found = kor_fullfn("pdb1znf", dirs, exts, &ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_STREQ(found, (d2 + "/pdb1znf.ent").c_str());
  g_free(found);
  // A null directory list is accepted and gives no candidates here, so the search fails with
  // status 1 and a null result. The message then shows an empty list of directories.
  found = kor_fullfn("nothing", nullptr, exts, &ierr);
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(count_containing(log, "kor_fullfn_E> File not found: nothing\n              Directories: \n"
                                  "              Extensions : .ent\n              Prefixes   : nothing, pdb"),
            1);
  EXPECT_EQ(kor_file_exists_z_path("1znf", dirs, nullptr), nullptr);  // no extensions: no candidates
}

// A folder named after a code (a user's folder of that entry's files) is no
// structure file: the search goes on to the file, as it does for a name
// given with its folder.
TEST(Search, DirectoriesNamedLikeACodeAreNotTaken) {
  ScratchDir dir;
  std::string d1 = dir / "d1", d2 = dir / "d2";
  // The parents come first in the list because create_directory makes a single level. Each inner
  // folder has a name that the search tries before the real file: two in d1, and "1znf.pdb" in d2,
  // since ".pdb" comes ahead of ".ent".
  for (const std::string& d : {d1, d2, d1 + "/1znf", d1 + "/pdb1znf.ent", d2 + "/1znf.pdb"})
    std::filesystem::create_directory(d);
  ASSERT_EQ(kortest::run_tool({"gzip", "-c", kortest::data_dir() + "/1znf.pdb"}, d2 + "/1znf.ent.gz"), 0);
  const char* dirs[] = {d1.c_str(), d2.c_str(), nullptr};
  char* path = nullptr;
  int ierr = -1;
  pdbnam(dirs, "1znf", path, ierr);
  EXPECT_EQ(ierr, 0);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(std::string(path), d2 + "/1znf.ent");
  EXPECT_EQ(read_through_layer(path), structure());
  g_free(path);
  // A list with nothing but its terminator. The name already includes its folder and is tested as
  // given, so no directory is needed.
  const char* none[] = {nullptr};
  const char* exts[] = {"", nullptr};
  EXPECT_EQ(kor_file_exists_z_path((d1 + "/1znf").c_str(), none, exts), nullptr);
  char* found = kor_file_exists_z_path((d2 + "/1znf.ent").c_str(), none, exts);
  EXPECT_STREQ(found, (d2 + "/1znf.ent").c_str());
  g_free(found);
}

TEST(Plan, CompressionPlanOfNamesAndModes) {
  ScratchDir dir;
  char *open = nullptr, *comp = nullptr;
  int format = -1;
  // A return of 1 means that the file goes through a temporary copy: open receives the name to
  // work on, comp the compressed file, and both are heap strings for the caller to free.
  EXPECT_EQ(kor_file_compression((dir / "w.pdb.bz2").c_str(), "w", nullptr, &open, &comp, &format), 1);
  EXPECT_EQ(format, KOR_COMPRESSION_BZ2);
  EXPECT_STREQ(comp, (dir / "w.pdb.bz2").c_str());
  EXPECT_TRUE(kortest::exists(open));
  // Planning a write already creates the temporary file. Nothing here opens or closes it through
  // the layer, so the test has to delete it.
  g_remove(open);
  g_free(open);
  g_free(comp);
  // A given temporary name is used as it is.
  EXPECT_EQ(kor_file_compression((dir / "w.Z").c_str(), "wb", "given", &open, &comp, &format), 1);
  // The name comes back as a copy on the heap, not as the pointer passed in; otherwise the g_free
  // below would be called on a string literal.
  EXPECT_STREQ(open, "given");
  EXPECT_EQ(format, KOR_COMPRESSION_Z);
  g_free(open);
  g_free(comp);
  // Reading a missing name with no compressed form, or a name that is only an ending.
  for (const char* n : {"missing.pdb.gz", ".gz"}) {
    EXPECT_EQ(kor_file_compression((dir / n).c_str(), "r", nullptr, &open, &comp, &format), 0) << n;
    // comp still held the freed pointer of the previous call, so the function must set it to null
    // itself when there is no compressed file. The name to open is then the name as given.
    EXPECT_EQ(comp, nullptr);
    EXPECT_STREQ(open, (dir / n).c_str());
    g_free(open);
  }
  EXPECT_EQ(kor_file_compression(".gz", "w", nullptr, &open, &comp, &format), 0);
  g_free(open);
  // Planning does not create the outputs: although two writes into this directory were planned, it
  // is still empty.
  EXPECT_EQ(dir.entries(), std::vector<std::string>{});
}

namespace {

// Opens the file for reading through the layer; the log lines of the attempt.
struct open_attempt {
  bool opened = false;
  int ierr = 0;
  std::string log;
};

// Tries one open and gathers its outcome. The log is taken after a possible close, so it can hold
// messages from both steps.
open_attempt try_open(const std::string& path) {
  open_attempt r;
  LogCapture log;
  kor_file* fh = nullptr;
  file_routines::openf_c(fh, path.c_str(), "r", r.ierr);
  r.opened = fh != nullptr;
  if (fh) {
    // The close gets its own status variable, so that r.ierr keeps the result of the open.
    int e = 0;
    file_routines::closef(fh, e);
  }
  r.log = log.joined();
  return r;
}

}  // namespace

TEST(Compressed, EveryGzipMemberIsCheckedAgainstItsTrailer) {
  ScratchDir dir;
  const std::string text = structure();
  const size_t half = text.size() / 2;
  kortest::write_file(dir / "part1", text.substr(0, half));
  kortest::write_file(dir / "part2", text.substr(half));
  // With "-n" gzip stores neither file name nor time, which leaves a header of exactly 10 bytes.
  // The case that cuts the second member after 12 bytes relies on this.
  ASSERT_EQ(kortest::run_tool({"gzip", "-c", "-n", dir / "part1"}, dir / "m1.gz"), 0);
  ASSERT_EQ(kortest::run_tool({"gzip", "-c", "-n", dir / "part2"}, dir / "m2.gz"), 0);
  const std::string m1 = kortest::read_file(dir / "m1.gz"), m2 = kortest::read_file(dir / "m2.gz");
  const std::string both = m1 + m2;

  // Good files: two members, and zero padding after the last one.
  for (const std::string& bytes : {both, both + std::string(16, '\0')}) {
    // Joined gzip members are one valid file whose text is the texts in sequence. The second round
    // adds 16 zero bytes, which must be taken as padding and not as the start of a damaged member.
    kortest::write_file(dir / "good.pdb.gz", bytes);
    int ierr = -1;
    EXPECT_EQ(read_through_layer(dir / "good.pdb.gz", nullptr, &ierr), text);
    EXPECT_EQ(ierr, 0);
  }
  // Other bytes after the last member are ignored with a warning, as gzip does.
  kortest::write_file(dir / "tail.pdb.gz", both + "junk");
  {
    LogCapture log;
    EXPECT_EQ(read_through_layer(dir / "tail.pdb.gz"), text);
    EXPECT_EQ(count_containing(log, "Data after the last gzip member of " + (dir / "tail.pdb.gz") + " ignored"), 1);
  }

  // Takes the string by value, so the stored members stay intact and each case has a single fault.
  auto flip = [](std::string s, size_t at, unsigned char mask) {
    s[at] = static_cast<char>(s[at] ^ mask);
    return s;
  };
  // A member ends with 8 bytes: a 4-byte CRC, then a 4-byte length, lowest byte first. Offset size
  // - 8 thus hits the CRC, and size - 1 the highest length byte, changing the length by 16777216.
  // Cutting 3 bytes leaves 5 of the trailer. A flipped data byte may be noticed while decoding or
  // at the CRC, so that case asks just for "damaged".
  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"a flipped data byte in the second member", m1 + flip(m2, m2.size() / 2, 0x10), "damaged"},
      {"a wrong CRC in the first member", flip(m1, m1.size() - 8, 0x01) + m2, "damaged (incorrect data check)"},
      {"a wrong length in the last member", m1 + flip(m2, m2.size() - 1, 0x01), "damaged (incorrect length check)"},
      {"a cut trailer", both.substr(0, both.size() - 3), "truncated"},
      {"a second member cut after its header", m1 + m2.substr(0, 12), "truncated"},
  };
  for (const Case& c : cases) {
    const std::string path = dir / "bad.pdb.gz";
    kortest::write_file(path, c.bytes);
    open_attempt r = try_open(path);
    EXPECT_FALSE(r.opened) << c.what;
    EXPECT_EQ(r.ierr, 1) << c.what;
    EXPECT_NE(r.log.find("Cannot uncompress " + path + ": "), std::string::npos) << c.what << "\n" << r.log;
    EXPECT_NE(r.log.find(c.reason), std::string::npos) << c.what << "\n" << r.log;
    // The members before the fault are sound, so some text may have been decoded already; that
    // part must not remain either.
    EXPECT_TRUE(tmp_leftovers("bad.pdb.").empty()) << c.what;
  }
}

// A process killed while it uncompresses a file for reading leaves no copy:
// the copy's name goes before its data are written. Four gigabytes of zeros in
// 4,096 gzip members take long enough that the kill comes in the middle.
TEST(Compressed, AProcessKilledWhileItUncompressesLeavesNoCopy) {
  ScratchDir dir;
  const std::string copies = dir / "copies";
  // A separate directory for the copies keeps the archive and its sources out of the way, so the
  // final check can demand that it be empty.
  ASSERT_EQ(g_mkdir(copies.c_str(), 0700), 0);
  kortest::write_file(dir / "zeros", std::string(1 << 20, '\0'));
  ASSERT_EQ(kortest::run_tool({"gzip", "-c", "-n", dir / "zeros"}, dir / "m.gz"), 0);
  const std::string member = kortest::read_file(dir / "m.gz");
  std::string many;
  // One compressed megabyte is repeated instead of compressing 4 GB. The archive stays small,
  // because zeros shrink about a thousandfold, but reading it still produces 4,096 x 1 MiB.
  for (int k = 0; k < 4096; ++k) many += member;
  kortest::write_file(dir / "big.pdb.gz", many);
  const std::string before = g_getenv("KORVANEL_TMPDIR") ? g_getenv("KORVANEL_TMPDIR") : "";
  const bool had = g_getenv("KORVANEL_TMPDIR") != nullptr;
  // Has to be set before the fork, since the child inherits the environment as it is at that
  // moment.
  g_setenv("KORVANEL_TMPDIR", copies.c_str(), TRUE);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    kor_file* fh = kor_file_open((dir / "big.pdb.gz").c_str(), "r");
    // _exit ends the child at once, without running the destructors or exit handlers it inherited
    // from the test program.
    _exit(fh ? 0 : 1);
  }
  usleep(100000);
  // SIGKILL cannot be caught, so no cleanup code runs in the child. An empty directory afterwards
  // means the copy had lost its name before the signal came.
  kill(pid, SIGKILL);
  int status = 0;
  // Waits until the child has really ended before the directory is examined, and supplies the
  // status that tells a kill from a normal exit.
  waitpid(pid, &status, 0);
  if (had) g_setenv("KORVANEL_TMPDIR", before.c_str(), TRUE);
  else g_unsetenv("KORVANEL_TMPDIR");
  EXPECT_TRUE(WIFSIGNALED(status)) << "the child ended before it was killed: the test proves nothing";
  EXPECT_TRUE(std::filesystem::is_empty(copies));
}

TEST(Compressed, ErrorTextsGiveTheReason) {
  ScratchDir dir;
  ASSERT_EQ(kortest::run_tool({"7za", "a", "-bd", dir / "whole.7z", kortest::data_dir() + "/1znf.pdb"}), 0);
  const std::string z7 = kortest::read_file(dir / "whole.7z");
  kortest::write_file(dir / "half.pdb.7z", z7.substr(0, z7.size() / 2));
  std::string claim = z7;  // the start header claims a 4 GB next header
  // In the 7z start header the size of the next header is stored from byte 20, lowest byte first.
  // Setting its four low bytes to 0xff raises it to about 4 GB, far past the end of this small
  // file.
  for (int k = 20; k < 24; ++k) claim[k] = '\xff';
  kortest::write_file(dir / "claim.pdb.7z", claim);
  // A directory with a compression ending: the failure comes from the system when it is read, and
  // the system's own text must reach the message.
  std::filesystem::create_directory(dir / "dir.pdb.bz2");
  // The fuzz corpus's archive whose header claims 100,000,000 files.
  std::filesystem::copy_file(kortest::source_dir() + "/tests/fuzz/repro/compressed/7z_claims_many_files",
                             dir / "many.pdb.7z");
  struct Case {
    std::string path;
    const char* reason;
  } cases[] = {
      {dir / "half.pdb.7z", "truncated or damaged"},
      {dir / "claim.pdb.7z", "its header lies past the end of the file"},
      {dir / "dir.pdb.bz2", "Is a directory"},
      // A header of 86 bytes that claims 100,000,000 files: refused before
      // the decoder sizes its table of files (gigabytes) from the claim.
      {dir / "many.pdb.7z", "its header claims 100000000 files in a header of"},
  };
  for (const Case& c : cases) {
    open_attempt r = try_open(c.path);
    EXPECT_FALSE(r.opened) << c.path;
    EXPECT_NE(r.log.find("Cannot uncompress " + c.path + ": "), std::string::npos) << r.log;
    EXPECT_NE(r.log.find(c.reason), std::string::npos) << r.log;
    // The general text for an unexplained failure must not appear even beside the right reason.
    EXPECT_EQ(r.log.find("unknown error"), std::string::npos) << r.log;
  }
}

TEST(Compressed, NamesAreExpandedOnce) {
  ScratchDir dir;
  // Directories whose names hold references, reached through a variable's value.
  const std::string data = dir / "a$(KORTEST_NOPE)b", tmp = dir / "t${KORTEST_NOPE}u";
  // The brackets and dollar signs are literal parts of these folder names. A second expansion
  // would turn "a$(KORTEST_NOPE)b" into "ab", a folder that does not exist.
  std::filesystem::create_directory(data);
  std::filesystem::create_directory(tmp);
  g_setenv("KORTEST_DATA_DIR", data.c_str(), TRUE);
  // Unset, so that a second expansion would drop the reference and change the path; with the
  // variable undefined the mistake cannot go unnoticed.
  g_unsetenv("KORTEST_NOPE");
  const char* old = g_getenv("KORVANEL_TMPDIR");
  const std::string saved = old ? old : "";
  // The temporary directory has a reference in its name too, so the names made for the copies must
  // likewise be used as they are.
  g_setenv("KORVANEL_TMPDIR", tmp.c_str(), TRUE);

  const std::string text = structure();
  ASSERT_EQ(kortest::run_tool({"gzip", "-c", kortest::data_dir() + "/1znf.pdb"}, data + "/m.pdb.gz"), 0);
  int ierr = -1;
  // The texts are compared inside EXPECT_TRUE, so a failure does not print the whole structure
  // twice.
  EXPECT_TRUE(read_through_layer("${KORTEST_DATA_DIR}/m.pdb.gz", nullptr, &ierr) == text);
  EXPECT_EQ(ierr, 0);
  EXPECT_TRUE(read_through_layer("${KORTEST_DATA_DIR}/m.pdb", nullptr, &ierr) == text);  // found with its ending
  EXPECT_EQ(ierr, 0);

  kor_file* fh = nullptr;
  file_routines::openf_c(fh, "${KORTEST_DATA_DIR}/out.pdb.bz2", "w", ierr);
  ASSERT_NE(fh, nullptr);
  file_routines::writetextf(fh, text);
  file_routines::closef(fh, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(kortest::run_tool({"bzip2", "-t", data + "/out.pdb.bz2"}), 0);
  EXPECT_TRUE(read_through_layer("${KORTEST_DATA_DIR}/out.pdb.bz2") == text);
  // Nothing is left in the temporary directory; the data directory holds the two files.
  EXPECT_TRUE(std::filesystem::is_empty(tmp));
  // Exactly two, "m.pdb.gz" and "out.pdb.bz2": an unfinished output left behind would make it
  // three.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(data), std::filesystem::directory_iterator()), 2);

  if (old) g_setenv("KORVANEL_TMPDIR", saved.c_str(), TRUE);
  else g_unsetenv("KORVANEL_TMPDIR");
  g_unsetenv("KORTEST_DATA_DIR");
}

TEST(Compressed, AReadCopyHasNoNameOnceOpen) {
  ScratchDir dir;
  ASSERT_EQ(kortest::run_tool({"gzip", "-c", kortest::data_dir() + "/1znf.pdb"}, dir / "m.pdb.gz"), 0);
  kor_file* fh = nullptr;
  int ierr = 0;
  file_routines::openf_c(fh, (dir / "m.pdb.gz").c_str(), "r", ierr);
  ASSERT_NE(fh, nullptr);
  // The handle remembers that it came from a compressed file, which is how a close can tell that a
  // copy was involved. realname keeps its text although no file has that name any more.
  EXPECT_EQ(fh->compressed, 1);
  EXPECT_FALSE(kortest::exists(fh->realname));  // a killed process leaves no copy
  GString* line = g_string_new("");
  bool eof = false;
  // Reading works without a name because an open file keeps its data on POSIX systems until the
  // last descriptor is closed.
  cio_routines::dstr_readline(fh, line, eof, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(std::string(line->str), structure().substr(0, line->len));
  g_string_free(line, TRUE);
  file_routines::closef(fh, ierr);
  EXPECT_EQ(ierr, 0);  // closing does not miss the copy
}

TEST(Compressed, ACloseReportsZeroOrOne) {
  ScratchDir dir;
  // The temporary copy of a write is gone before closing: the data are lost,
  // and the close says so.
  kor_file* fh = nullptr;
  int ierr = 0;
  file_routines::openf_c(fh, (dir / "w.pdb.gz").c_str(), "w", ierr);
  ASSERT_NE(fh, nullptr);
  file_routines::writelinef(fh, "x");
  // Removes the copy behind the layer's back. For a read a missing copy is normal at closing, but
  // here it held the data still to be compressed, so the close has to fail and must not create an
  // output.
  g_remove(fh->realname);
  LogCapture log;
  file_routines::closef(fh, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(count_containing(log, "no longer exists"), 1);
  EXPECT_FALSE(kortest::exists(dir / "w.pdb.gz"));
  // A read copy that cannot be removed at closing (an HDF5-style caller of
  // the compression step): 1, not -1.
  kortest::write_file(dir / "c.pdb.gz", "");
  // A start value that no outcome uses, so the 1 below must have been set by the call.
  ierr = -5;
  // Called directly, without a handle, with the compressed file, the copy, the mode and a flag
  // saying that a copy was used. Deleting a missing file gives -1 from kor_file_delete; this step
  // has to report the failure as 1.
  kor_file_unprep((dir / "c.pdb.gz").c_str(), (dir / "missing-copy").c_str(), "r", 1, &ierr);
  EXPECT_EQ(ierr, 1);
}
