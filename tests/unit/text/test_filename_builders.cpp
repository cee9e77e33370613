// File-name builders of the numerical code.
#include <gtest/gtest.h>

#include <string>

#include "memory/memory_alnsequence.h"
#include "routines/text/filename_routines.h"
#include "test_support.h"

using namespace filename_routines;

// The name is built only when fname holds DEFAULT as a whole word in either case, and it then
// replaces the entire text, so "x default y" becomes "abcp12340000.pdb". A part of DEFAULT gives
// way to alt, and each number takes four zero-padded digits: 3 and 12 give 00030012.
TEST(FileNameBuilders, NumberedDefaultNames) {
  struct Case {
    const char *part, *alt, *fname;
    int n1, n2;
    const char* want;
  } cases[] = {
      {"DEFAULT", ".B", "DEFAULT", 3, 12, "abc.B00030012.pdb"},
      {" .X ", ".B", "default", 7, 12, "abc.X00070012.pdb"},
      {"p", "", "x default y", 1234, 0, "abcp12340000.pdb"},
      {"p", "", "DEFAULTS", 1, 2, "DEFAULTS"},  // not the whole word
      {"p", "", "mine.pdb", 1, 2, "mine.pdb"},
  };
  for (auto& c : cases) {
    kor::fchar<30> f(c.fname);
    gennam2("abc   ", c.part, c.alt, c.n1, c.n2, f, "  .pdb ");
    EXPECT_EQ(f.str(), c.want) << c.fname;
  }
}

TEST(FileNameBuildersDeathTest, ANumberedNameThatDoesNotFitEndsTheRun) {
  // "abc.B" is 5 characters; 5 + 8 = 13 are needed and 12 are there.
  EXPECT_EXIT(
      {
        kor::fchar<12> f("DEFAULT");
        gennam2("abc", "DEFAULT", ".B", 3, 12, f, ".pdb");
      },
      testing::ExitedWithCode(1), "");
  // Exactly 13 characters with a blank extension is the limit that still fits.
  kor::fchar<13> f("DEFAULT");
  gennam2("abc", "DEFAULT", ".B", 3, 12, f, "");
  EXPECT_EQ(f.str(), "abc.B00030012");
}

// One slash joins directory and name whether neither or one of them brings it, and a blank
// directory adds none.
TEST(FileNameBuilders, PrefixAdddirRootfn) {
  struct Case {
    const char *dir, *fname, *want;
  } cases[] = {
      {"dir", "x.pdb", "dir/x.pdb"}, {"dir/", "x.pdb", "dir/x.pdb"}, {"  dir", "/x.pdb", "dir/x.pdb"},
      {"   ", "x.pdb", "x.pdb"},      {"d", "  x.pdb", "d/x.pdb"},
  };
  for (auto& c : cases) {
    kor::fchar<20> f(c.fname);
    prefix(c.dir, f);
    EXPECT_EQ(f.str(), c.want) << c.dir << "|" << c.fname;
  }
  // Unlike gennam2, prefix cuts an overlong result silently: "longdir/x.pdb" keeps its first 6
  // characters.
  kor::fchar<6> cut("x.pdb");
  prefix("longdir", cut);
  EXPECT_EQ(cut.str(), "longdi");

  kor::fchar<5> d("ab");
  adddir(d);
  EXPECT_EQ(d.str(), "ab/");
  adddir(d);
  EXPECT_EQ(d.str(), "ab/");
  // With no room for the slash the text stays as it is, and a blank one does not become "/".
  kor::fchar<2> full("ab");
  adddir(full);
  EXPECT_EQ(full.str(), "ab");
  kor::fchar<3> none;
  adddir(none);
  EXPECT_EQ(none.str(), "");

  kor::fchar<10> b;
  rootfn("d1/sub/x.pdb", b);
  EXPECT_EQ(b.str(), "x.pdb");
}

// A name already ending in new_ext is kept, otherwise "1abc_fit.pdb" would become
// "1abc_fit_fit.pdb". A blank new_ext also changes nothing, and an unmatched old_ext means new_ext
// is appended.
TEST(FileNameBuilders, ExtensionSwap) {
  struct Case {
    const char *file, *old_ext, *new_ext, *want;
  } cases[] = {
      {"1abc.pdb", ".pdb", "_fit.pdb", "1abc_fit.pdb"},
      {"1abc", ".pdb", "_fit.pdb", "1abc_fit.pdb"},
      {"1abc_fit.pdb", ".pdb", "_fit.pdb", "1abc_fit.pdb"},
      {"1abc.pdb", ".pdb   ", "", "1abc.pdb"},
      {"1abc.ent", ".pdb", ".fit", "1abc.ent.fit"},
  };
  for (auto& c : cases) {
    memory_alnsequence::alnsequence e;
    memory_alnsequence::init_alnsequence(e);
    e.atom_file = g_strdup(c.file);
    e.atom_path = g_strdup("/data/str/1abc.pdb.gz");
    char* n = edit_file_extension(e, c.old_ext, c.new_ext, 1);
    EXPECT_STREQ(n, c.want) << c.file;
    g_free(n);
    // With 0 as the last argument the directory of atom_path goes in front, while the name still
    // comes from atom_file, so ".gz" does not appear.
    n = edit_file_extension(e, c.old_ext, c.new_ext, 0);
    EXPECT_EQ(std::string(n), std::string("/data/str/") + c.want);
    g_free(n);
    memory_alnsequence::dealloc_alnsequence(e);
  }
}
