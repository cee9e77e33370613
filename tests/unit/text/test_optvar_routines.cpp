// Option variables: reading and checking a value, chosen words, positions.
#include <gtest/gtest.h>

#include <string>

#include "routines/text/optvar_routines.h"
#include "test_support.h"

using optvar_routines::optvar;
using optvar_routines::read_optvar;

namespace {
// Reads value into v; returns the error flag.
int rd(optvar& v, std::string_view allowed, std::string_view value, bool many = false, bool none = false) {
  int ierr = -1;
  read_optvar(allowed, value, v, "ALIGNMENT_FORMAT", many, none, ierr);
  return ierr;
}
bool logged(const kortest::LogCapture& log, const std::string& number) {
  return log.joined().find(number) != std::string::npos;
}
}  // namespace

TEST(Optvar, AcceptedValues) {
  struct c {
    const char* allowed;
    const char* value;
    bool many, none;
    const char* chosen;
    int ichosen;
  } cases[] = {
      {"PIR FASTA", "pir", false, false, "PIR", 1},
      {"PIR FASTA", "  Fasta ", false, false, "  FASTA", 2},  // the value is kept as given, in upper case
      {"pir fasta", "FASTA PIR", true, false, "FASTA PIR", 1},  // the position of the last word checked
      {"PIR FASTA", "ALL", false, false, "PIR FASTA", 7},       // ichosen untouched
      {"PIR FASTA", "all   ", true, false, "PIR FASTA", 7},
      {"PIR FASTA", "   ", false, true, "", 7},                   // no word, and none allowed
      {"PDB PDB2 MMCIF", "pdb2", false, false, "PDB2", 2},
      {"PDB PDB2 MMCIF", "PDB", false, false, "PDB", 1},
  };
  for (auto& k : cases) {
    optvar v;
    v.ichosen = 7;
    kortest::LogCapture log;
    EXPECT_EQ(rd(v, k.allowed, k.value, k.many, k.none), 0) << k.value;
    EXPECT_EQ(v.chosen.str(), k.chosen) << k.value;
    EXPECT_EQ(v.ichosen, k.ichosen) << k.value;
    EXPECT_EQ(v.single, !k.many);
    EXPECT_TRUE(log.lines().empty()) << log.joined();
  }
}

TEST(Optvar, RefusedValues) {
  struct c {
    const char* allowed;
    const char* value;
    bool many, none;
    const char* message;
  } cases[] = {
      {"PIR FASTA", "FASTA PIR", false, false, "662"},  // more than one word for a single choice
      {"PIR FASTA", "PAP", true, false, "662"},
      {"PIR FASTA", "PIR PAP", true, false, "662"},
      {"PIR FASTA", "PDB2", false, false, "662"},
      {"PIR FASTA", "    ", false, false, "663"},
      {"PIR FASTA", "", true, false, "663"},
      {"     ", "PIR", false, false, "661"},
      {"PIR FASTA", "PI", false, false, "662"},  // whole words only
  };
  for (auto& k : cases) {
    optvar v;
    kortest::LogCapture log;
    EXPECT_EQ(rd(v, k.allowed, k.value, k.many, k.none), 1) << k.value;
    EXPECT_TRUE(logged(log, k.message)) << k.value << ": " << log.joined();
  }
  // The messages name the option, the value, the word count and the allowed words.
  {
    optvar v;
    kortest::LogCapture log;
    rd(v, "pir fasta", "fasta pir");
    rd(v, "pir fasta", "pap", true, true);
    rd(v, "pir fasta", " ");
    rd(v, " ", "pir");
    ASSERT_EQ(log.lines().size(), 4u) << log.joined();
    EXPECT_EQ(log.lines()[0], "read_op_662E> Invalid value FASTA PIR for option ALIGNMENT_FORMAT; it takes one of: PIR FASTA");
    EXPECT_EQ(log.lines()[1], "read_op_662E> Invalid value PAP for option ALIGNMENT_FORMAT; it takes none, one or more of: PIR FASTA");
    EXPECT_EQ(log.lines()[2], "read_op_663E> Option ALIGNMENT_FORMAT needs one of: PIR FASTA");
    EXPECT_EQ(log.lines()[3], "read_op_661E> No allowed values are defined for option ALIGNMENT_FORMAT");
  }
  // After a failure the texts are the new ones and ichosen may hold an
  // allowed word checked before the bad one.
  optvar v;
  EXPECT_EQ(rd(v, "pir fasta", "fasta pap", true), 1);
  EXPECT_EQ(v.possibles.str(), "PIR FASTA");
  EXPECT_EQ(v.chosen.str(), "FASTA PAP");
  EXPECT_EQ(v.ichosen, 2);
}

TEST(Optvar, ChosenWordsAndPosition) {
  optvar v;
  ASSERT_EQ(rd(v, "PDB PDB2 MMCIF", "ALL", true), 0);
  EXPECT_TRUE(optvar_routines::have_opt(v, "PDB"));
  EXPECT_TRUE(optvar_routines::have_opt(v, "MMCIF"));
  ASSERT_EQ(rd(v, "PDB PDB2 MMCIF", "pdb2"), 0);
  EXPECT_TRUE(optvar_routines::have_opt(v, "PDB2"));
  EXPECT_FALSE(optvar_routines::have_opt(v, "PDB"));  // allowed, not chosen; told apart from PDB2
  EXPECT_EQ(optvar_routines::num_optvar(v), 2);
}

TEST(OptvarDeathTest, Misuse) {
  optvar v;
  ASSERT_EQ(rd(v, "PIR FASTA", "PIR"), 0);
  EXPECT_ABORT(optvar_routines::have_opt(v, "PAP"), "assertion indexw\\(var%possibles, opt\\) /= 0 failed");
  optvar m;
  ASSERT_EQ(rd(m, "PIR FASTA", "PIR", true), 0);
  EXPECT_ABORT(optvar_routines::num_optvar(m), "assertion var%single failed");
}

TEST(Optvar, LongWordsAndManyWords) {
  // Words are compared on their first 150 bytes.
  std::string a(160, 'A'), b = std::string(150, 'A') + "BBBBB";
  optvar v;
  EXPECT_EQ(rd(v, "X " + a, b), 0);
  EXPECT_EQ(v.ichosen, 2);
  // More than 30 words on either side are checked all the same.
  std::string allowed, value;
  for (int i = 1; i <= 40; ++i) allowed += "W" + std::to_string(i) + " ";
  for (int i = 40; i >= 1; --i) value += "w" + std::to_string(i) + " ";
  EXPECT_EQ(rd(v, allowed, value, true), 0);
  EXPECT_EQ(v.ichosen, 1);
  EXPECT_EQ(rd(v, allowed, value + "W41", true), 1);
}
