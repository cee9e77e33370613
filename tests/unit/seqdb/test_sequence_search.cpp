// The sequence-database commands on small databases: conversion to the
// binary form, filtering by identity groups, the search of a target against
// the chains with its ranking, report and group expansion, the sequence
// comparison of an alignment, and chain files.
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "alignment_fixtures.h"
#include "exported/dstr.h"
#include "installed_libraries.h"
#include "commands/seqdb/convert_sequence_db_module.h"
#include "commands/seqdb/make_chains_module.h"
#include "commands/seqdb/read_sequence_db_module.h"
#include "commands/seqdb/seqfilter_module.h"
#include "commands/seqdb/sequence_comparison_module.h"
#include "commands/seqdb/sequence_search_module.h"
#include "routines/pairwise/dynprog_vector_routines.h"
#include "exported/ranlib_routines.h"
#include "memory/memory_array.h"
#include "memory/memory_coordinates.h"
#include "memory/memory_sequence.h"
#include "memory/memory_sequence_db.h"
#include "routines/residues/atom_residue_routines.h"

using kortest::LogCapture;
using kortest::ScratchDir;
using memory_sequence_db::sequence_db;

namespace {

std::string slurp(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void spit(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

const std::string kMatrix = kortest::source_dir() + "/korlib/rq1.sim.mat";

// Crambin, a homologue of it with a third of its residues changed, and
// unrelated sequences drawn from a fixed seed.
const std::string kTarget = "TTCCPSIVARSNFNVCRLPGTPEALCATYTGCIIIPGATCPGDYAN";
const std::string kHomologue = "TTCCPSIVARSNFNVCRLPGTPEAICATYTGCIIIPGATCPGDYAN";
const std::string kDistant = "KSCCPTTAARNQYNICRLPGTPRPVCAALSGCKIISGTGCPPGYRH";

std::string unrelated(int32_t& seed, int n) {
  static const char letters[] = "ACDEFGHIKLMNPQRSTVWY";
  std::string s;
  for (int k = 0; k < n; ++k) s += letters[ranlib_routines::iran2(seed, 1, 20) - 1];
  return s;
}

struct Commands : kortest::AlignmentTest {
  sequence_db* sdb = memory_sequence_db::new_sequence_db();
  ScratchDir dir;
  void TearDown() override {
    memory_sequence_db::free_sequence_db(sdb);
    AlignmentTest::TearDown();
  }
  // A database of the entries ("code", "sequence", resolution), as PIR.
  void database(const std::vector<std::tuple<std::string, std::string, float>>& entries) {
    std::string pir;
    for (auto& [code, seq, resol] : entries)
      pir += ">P1;" + code + "\nstructureX:" + code + ":FIRST:A:LAST:A:::" + std::to_string(resol) + ":-1.00\n" +
             seq + "*\n\n";
    spit(dir / "db.pir", pir);
    int ierr = -1;
    read_sequence_db_module::read_sequence_db("all", dir / "db.pir", "PIR", *sdb, false, 0, 100000, *libs, ierr);
    ASSERT_EQ(ierr, 0);
  }
  // The homologues and n unrelated chains.
  void search_database(int n) {
    int32_t seed = 4711;
    std::vector<std::tuple<std::string, std::string, float>> e;
    for (int k = 1; k <= n; ++k) e.emplace_back("rand" + std::to_string(k), unrelated(seed, 40 + k % 15), 2.0f);
    e.insert(e.begin() + n / 2, {"homol", kHomologue, 1.5f});
    e.emplace_back("distant", kDistant, 2.5f);
    database(e);
  }
  sequence_search_module::search_options options() const {
    sequence_search_module::search_options o;
    o.n_randomizations = 30;
    o.n_listed = 5;
    o.gap_open = -1100.0f;
    o.gap_ext = -100.0f;
    o.signif_cutoff[0] = 999.0f;
    o.signif_cutoff[1] = 999.0f;
    o.matrix_file = kMatrix;
    o.overhang = 0;
    return o;
  }
  // A fast search with the cut-off, randomizations, rows listed and output
  // words.
  sequence_search_module::search_options fast_options(float cutoff, int nrand, int listed,
                                                      std::string_view output) const {
    auto o = options();
    o.fast = true;
    o.fast_cutoff = cutoff;
    o.n_randomizations = nrand;
    o.n_listed = listed;
    o.output = output;
    return o;
  }
  // The options of a search whose significant hits bring their groups, read
  // from dir/groups and dir/members.pir.
  sequence_search_module::search_options group_options() {
    auto o = options();
    o.signif_cutoff[0] = 6.0f;
    o.signif_cutoff[1] = 100.0f;
    groups = dir / "groups";
    members = dir / "members.pir";
    o.group_file = groups;
    o.group_sequence_file = members;
    return o;
  }
  std::string groups, members;
  int search(const sequence_search_module::search_options& o) {
    int ierr = -1;
    sequence_search_module::sequence_search(*aln, *io, o, *sdb, *libs, ierr);
    return ierr;
  }
  // The rows of the ranked table in the log: (code, %ID columns, SIGNI).
  static std::vector<std::vector<std::string>> table(const LogCapture& cap) {
    std::vector<std::vector<std::string>> rows;
    bool in = false;
    std::istringstream all(cap.joined());
    for (std::string l; std::getline(all, l);) {
      if (l.rfind("-----", 0) == 0) {
        in = true;
        continue;
      }
      if (!in) continue;
      std::istringstream w(l);
      std::vector<std::string> f;
      for (std::string x; w >> x;) f.push_back(x);
      if (f.size() != 12) break;
      rows.push_back(f);
    }
    return rows;
  }
};

TEST_F(Commands, ConversionGivesTheDatabaseThatReadingGives) {
  const std::string pir = kortest::source_dir() + "/tests/data/seqdb/small.pir";
  const std::string list = dir / "list";
  spit(list, "1igqB\nseq1\n1ejgA\n");  // against the file's order
  int ierr = -1;
  LogCapture cap;
  kortest::NotesOn notes;
  convert_sequence_db_module::convert_sequence_db(list, pir, "PIR", dir / "db.h5", *sdb, true, 10, 100, *libs, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(sdb->ndbseq, 0);
  const std::string log = cap.joined();
  EXPECT_NE(log.find("Original number of sequences       :         3"), std::string::npos) << log;
  EXPECT_NE(log.find("Filtered number of sequences       :         2"), std::string::npos) << log;
  // Fewer than 16 codes: a progress line for each.
  EXPECT_NE(log.find("        3 of         3 chains converted"), std::string::npos) << log;
  sequence_db* text = memory_sequence_db::new_sequence_db();
  read_sequence_db_module::read_sequence_db(list, pir, "PIR", *text, true, 10, 100, *libs, ierr);
  ASSERT_EQ(ierr, 0);
  read_sequence_db_module::read_sequence_db("all", dir / "db.h5", "BINARY", *sdb, false, 0, 0, *libs, ierr);
  ASSERT_EQ(ierr, 0);
  ASSERT_EQ(sdb->ndbseq, 2);
  ASSERT_EQ(text->ndbseq, 2);
  EXPECT_EQ(sdb->ndbres, text->ndbres);
  for (int k = 1; k <= 2; ++k) {
    EXPECT_EQ(sdb->codep(k).view(), text->codep(k).view());
    EXPECT_EQ(sdb->prottypdb(k).view(), text->prottypdb(k).view());
    EXPECT_EQ(sdb->iseqdb(k), text->iseqdb(k));
    EXPECT_FLOAT_EQ(sdb->resoldb(k), text->resoldb(k));
  }
  for (int p = 1; p <= sdb->ndbres; ++p) EXPECT_EQ(sdb->seqdb(p), text->seqdb(p)) << p;
  memory_sequence_db::free_sequence_db(text);

  // A code that is not there: an error, and no output file.
  spit(list, "1ejgA\nnone\n");
  convert_sequence_db_module::convert_sequence_db(list, pir, "PIR", dir / "bad.h5", *sdb, false, 0, 100, *libs, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(kortest::message_numbers(cap, "convert_db"), std::vector<int>{367});
  EXPECT_FALSE(g_file_test((dir / "bad.h5").c_str(), G_FILE_TEST_EXISTS));
}

TEST_F(Commands, FilteringGroupsIdenticalAndContainedSequences) {
  const std::string mutated = "TTCCPSIVARSNFNVCRLPGTPEAICATYTGCIIIPGATCPGDYAN";  // 97.8 %
  database({{"a1", kTarget, 2.2f},
            {"b1", kDistant, 1.0f},
            {"a2", kTarget, 1.1f},
            {"a3", kTarget.substr(3, 40), 0.9f},  // contained, 6 residues shorter
            {"a4", mutated, -1.0f},
            {"a5", kTarget.substr(0, 20), 0.5f}});  // too much shorter to be aligned
  int ierr = -1;
  seqfilter_module::seqfilter(-1100.0f, -100.0f, 0.0f, kMatrix, 98, 10, *sdb, dir / "groups", dir / "reps", *libs,
                              ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(slurp(dir / "groups"), "a3 : a1 a2 a3\nb1 : b1\na4 : a4\na5 : a5\n");
  EXPECT_EQ(slurp(dir / "reps"), "a3\nb1\na4\na5\n");
  // At 95 % the mutated sequence joins the first group.
  seqfilter_module::seqfilter(-1100.0f, -100.0f, 0.0f, kMatrix, 95, 10, *sdb, dir / "groups", dir / "reps", *libs,
                              ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(slurp(dir / "groups"), "a3 : a1 a2 a3 a4\nb1 : b1\na5 : a5\n");
}

// A sequence without residues joins no group and founds its own; the filter
// failed on it (message 251) and wrote nothing.
TEST_F(Commands, FilteringKeepsASequenceWithoutResiduesApart) {
  database({{"a1", kTarget, 2.2f}, {"e1", "A", 1.0f}, {"a2", kTarget, 1.1f}, {"e2", "A", 1.0f}});
  for (const int k : {2, 4}) sdb->nseqdb(k) = 0;
  int ierr = -1;
  for (const int diff : {10, 100}) {
    seqfilter_module::seqfilter(-1100.0f, -100.0f, 0.0f, kMatrix, 90, diff, *sdb, dir / "groups", dir / "reps",
                                *libs, ierr);
    ASSERT_EQ(ierr, 0);
    EXPECT_EQ(slurp(dir / "groups"), "a2 : a1 a2\ne1 : e1\ne2 : e2\n");
  }
}

TEST_F(Commands, FilteringThatFailsWritesNothing) {
  database({{"a1", kTarget, 2.2f}, {"a2", kTarget, 1.1f}});
  LogCapture cap;
  int ierr = -1;
  // No pair of residues scores above 0 with this offset.
  seqfilter_module::seqfilter(-1100.0f, -100.0f, -5000.0f, kMatrix, 90, 10, *sdb, dir / "groups", dir / "reps",
                              *libs, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(kortest::message_numbers(cap, "align_lingp"), std::vector<int>{251});
  EXPECT_TRUE(dir.entries().size() == 1);  // db.pir only
}

TEST_F(Commands, TheSearchRanksTheHomologuesFirst) {
  search_database(24);
  rows({{"target", kTarget}});
  const std::string before = row(1);
  LogCapture cap;
  ASSERT_EQ(search(options()), 0);
  const auto t = table(cap);
  ASSERT_EQ(t.size(), 5u) << cap.joined();
  EXPECT_EQ(t[0][2], "homol");
  EXPECT_EQ(t[1][2], "distant");
  EXPECT_GT(std::stof(t[0][9]), 10.0f);
  EXPECT_GT(std::stof(t[1][9]), 3.0f);
  for (size_t r = 2; r < t.size(); ++r) EXPECT_LT(std::stof(t[r][9]), std::stof(t[1][9]));
  // The identity of the homologue: 45 of 46 residues.
  EXPECT_EQ(t[0][5], "45");
  const std::string log = cap.joined();
  EXPECT_NE(log.find("   Target sequence       : target"), std::string::npos) << log;
  EXPECT_NE(log.find("   # CODE_1      CODE_2 LEN1 LEN2 NID   %ID   %ID    SCORE  SIGNI SIGNI2 SIGNI3"),
            std::string::npos)
      << log;
  // No hit passes the cut-offs: the alignment keeps its target as it was.
  EXPECT_EQ(aln->nseq, 1);
  EXPECT_EQ(row(1), before);
}

TEST_F(Commands, TheSignificantHitsBringTheirGroups) {
  search_database(24);
  spit(dir / "groups", "rand3 : rand3\nhomol : homol distant\n");
  spit(dir / "members.pir", ">P1;distant\nsequence:distant:::::::-1.00:-1.00\n" + kDistant +
                                "*\n\n>P1;homol\nsequence:homol:::::::-1.00:-1.00\n" + kHomologue + "*\n");
  rows({{"target", kTarget}});
  auto o = group_options();
  ASSERT_EQ(search(o), 0);
  ASSERT_EQ(aln->nseq, 2);
  EXPECT_EQ(aln->alnseq(1).code.trimmed(), "homol");
  EXPECT_EQ(aln->alnseq(2).code.trimmed(), "distant");
  EXPECT_EQ(aln->seq(1).nres, 46);
  EXPECT_EQ(aln->seq(2).nres, 46);
}

// A group line whose members are parted by tabs brings them all; one with
// an unpaired quote is refused with an error naming the group, and so is
// one naming a member that the group sequence file lacks (it made an entry
// of that code without residues); one without members adds nothing, so the
// target stays. None may end the process.
TEST_F(Commands, GroupLinesOfAnyBlanksOrUnpairedQuotes) {
  spit(dir / "members.pir", ">P1;distant\nsequence:distant:::::::-1.00:-1.00\n" + kDistant +
                                "*\n\n>P1;homol\nsequence:homol:::::::-1.00:-1.00\n" + kHomologue +
                                "*\n\n>P1;third\nsequence:third:::::::-1.00:-1.00\n" + kDistant + "*\n");
  const struct {
    const char* line;
    int ierr;
    int message;
    std::vector<std::string> codes;
  } cases[] = {{"homol :homol\tdistant\tthird\n", 0, 0, {"homol", "distant", "third"}},
               {"homol : homol dist'ant\n", 1, 999, {}},
               {"homol : homol missing distant\n", 1, 373, {}},
               {"homol :  \n", 0, 0, {"target"}}};
  search_database(24);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    reset();
    spit(dir / "groups", std::string("rand3 : rand3\n") + c.line);
    rows({{"target", kTarget}});
    auto o = group_options();
    LogCapture cap;
    ASSERT_EQ(search(o), c.ierr) << cap.joined();
    if (c.ierr) {
      EXPECT_EQ(kortest::message_numbers(cap, "addgrp"), std::vector<int>{c.message}) << cap.joined();
      continue;
    }
    ASSERT_EQ(aln->nseq, static_cast<int>(c.codes.size()));
    for (int i = 1; i <= aln->nseq; ++i) {
      EXPECT_EQ(aln->alnseq(i).code.trimmed(), c.codes[static_cast<size_t>(i - 1)]);
      EXPECT_EQ(aln->seq(i).nres, 46);
    }
  }
}

TEST_F(Commands, TheSearchRefusesWhatItCannotSearchWith) {
  search_database(10);
  struct bad {
    std::vector<std::pair<std::string, std::string>> entries;
    bool fast;
    int message;
  };
  const std::vector<bad> cases = {
      {{}, false, 587},
      {{{"t", kTarget}, {"u", kTarget}}, false, 677},
      {{{"t", "----"}}, false, 366},
      {{{"t", kTarget}}, true, 369},  // fewer than 21 chains
  };
  for (const bad& c : cases) {
    reset();
    rows(c.entries);
    auto o = options();
    o.fast = c.fast;
    LogCapture cap;
    EXPECT_EQ(search(o), 1) << c.message;
    EXPECT_EQ(kortest::message_numbers(cap, "sequence_search"), std::vector<int>{c.message});
  }
}

TEST_F(Commands, RankingWithoutRandomizationsAndTheIdentityColumns) {
  search_database(24);
  rows({{"target", kTarget.substr(0, 30)}});
  auto o = options();
  o.n_randomizations = 1;
  o.n_listed = 3;
  const std::string cwd = std::filesystem::current_path().string();
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  o.write_data = true;
  LogCapture cap;
  const int ierr = search(o);
  ASSERT_EQ(chdir(cwd.c_str()), 0);
  ASSERT_EQ(ierr, 0);
  // SIGNI2 is -999 everywhere without the fast search: database order.
  const auto t = table(cap);
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0][2], "rand1");
  EXPECT_EQ(t[2][2], "rand3");
  // The data file holds the three rows and nothing else.
  const std::string data = slurp(dir / "seqsearch.dat");
  EXPECT_EQ(std::count(data.begin(), data.end(), '\n'), 3) << data;
  EXPECT_EQ(data.substr(0, 4), "   1") << data;
  // The homologue with SHORTER: the second column is NID over the shorter
  // length (30 residues), the first over the longer (46).
  reset();
  rows({{"target", kTarget.substr(0, 30)}});
  o.write_data = false;
  o.n_randomizations = 10;
  o.n_listed = 1;
  o.normalisation = "SHORTER";
  cap.clear();
  ASSERT_EQ(search(o), 0);
  const auto s = table(cap);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0][2], "homol");
  const int nid = std::stoi(s[0][5]);
  EXPECT_NEAR(std::stof(s[0][7]), 100.0f * nid / 30.0f, 0.051f);
  EXPECT_NEAR(std::stof(s[0][6]), 100.0f * nid / 46.0f, 0.051f);
}

// A database of a family of the target's close relatives, one after the
// other as an entry's chains stand, amid unrelated chains of lengths from
// 30 to 149 (or all of the target's length with one_length): the target's
// own sequence ("self") and its relatives have only one another about them
// in the database's order.
std::vector<std::tuple<std::string, std::string, float>> family_amid_unrelated(bool one_length = false) {
  int32_t seed = 815;
  std::vector<std::tuple<std::string, std::string, float>> e;
  for (int k = 1; k <= 60; ++k)
    e.emplace_back("rand" + std::to_string(k),
                   unrelated(seed, one_length ? static_cast<int>(kTarget.size()) : 30 + (37 * k) % 120), 2.0f);
  std::vector<std::tuple<std::string, std::string, float>> family = {{"self", kTarget, 1.0f}};
  for (int k = 1; k <= 10; ++k) {
    std::string s = kTarget;
    for (int m = 0; m < 3 + k % 4; ++m) s[static_cast<size_t>(ranlib_routines::iran2(seed, 1, 46) - 1)] = 'A';
    family.emplace_back("fam" + std::to_string(k), s, 1.0f);
  }
  e.insert(e.begin() + 30, family.begin(), family.end());
  return e;
}

// What the fast search logs with LONG VERY_LONG output: per chain (in the
// database's order) its code, identity and score, the scores of its
// randomizations, and the SIGNI values of its row of the table.
struct logged_search {
  std::vector<std::string> code;
  std::vector<float> identity, score;
  std::map<std::string, std::vector<double>> random;
  std::map<std::string, std::array<float, 3>> signi;
};
logged_search read_log(const LogCapture& cap) {
  logged_search r;
  bool table = false;
  for (const std::string& l : cap.lines()) {
    std::istringstream w(l);
    std::vector<std::string> f;
    for (std::string x; w >> x;) f.push_back(x);
    if (l.find("RELATED_SEQUENCES") != std::string::npos) table = true;
    if (table && f.size() == 12 && std::isdigit(static_cast<unsigned char>(f[0][0])))
      r.signi[f[2]] = {std::stof(f[9]), std::stof(f[10]), std::stof(f[11])};
    // A score beyond its field (f10.5) is a field of asterisks: not a number.
    if (f.size() == 7 && f[0] == "seqsearc_>" && f[1] == "randomization")
      r.random[f[4]].push_back(f[6][0] == '*' ? std::nan("") : std::stod(f[6]));
    if (f.size() == 10 && f[0] == "seqsearc_>") {
      r.code.push_back(f[3]);
      r.identity.push_back(std::stof(f[8]));
      r.score.push_back(std::stof(f[9]));
    }
  }
  return r;
}

// The fast search randomizes a chain by how its score stands among the
// scores of the whole database's chains of its length, whatever the chains
// about it: the target's own sequence and its relatives, side by side, are
// all randomized and ranked first, and the same chains are randomized in
// any order of the database. (By the z-score of its score among the 20
// chains about it, mostly relatives here, the target's own sequence was
// not randomized and ranked behind every chain that was.)
TEST_F(Commands, TheFastSearchRandomizesTheChainsThatStandOutWhereverTheyStand) {
  auto entries = family_amid_unrelated();
  std::vector<std::set<std::string>> randomized;
  for (const bool reversed : {false, true}) {
    SCOPED_TRACE(reversed);
    if (reversed) std::reverse(entries.begin(), entries.end());
    memory_sequence_db::free_sequence_db(sdb);
    sdb = memory_sequence_db::new_sequence_db();
    database(entries);
    reset();
    rows({{"target", kTarget}});
    LogCapture cap;
    ASSERT_EQ(search(fast_options(3.0f, 10, 11, "VERY_LONG")), 0) << cap.joined();
    const auto t = table(cap);
    ASSERT_EQ(t.size(), 11u) << cap.joined();
    for (const auto& row : t) {
      EXPECT_TRUE(row[2] == "self" || row[2].rfind("fam", 0) == 0) << row[2];
      EXPECT_GT(std::stof(row[9]), 10.0f) << row[2];
    }
    const logged_search got = read_log(cap);
    std::set<std::string> codes;
    for (const auto& [code, scores] : got.random) codes.insert(code);
    EXPECT_TRUE(codes.count("self"));
    EXPECT_LT(codes.size(), entries.size() / 2);
    randomized.push_back(codes);
  }
  EXPECT_EQ(randomized[0], randomized[1]);
}

// The chains a fast search randomizes (local alignments, so that every
// chain scores above 0 and has a SIGNI3): every chain whose SIGNI3 (its
// score among the 20 chains about it) exceeds the cut-off, and the whole
// family, though the family hides the SIGNI3 of some of its members. In the
// second case every chain has one length, so that the z-score is taken
// about the mean and spread of all scores (no line over ln length): the
// family stands out there, the unrelated chains do not.
TEST_F(Commands, TheFastSearchRandomizesTheChainsOfEitherRule) {
  struct {
    const char* what;
    bool one_length;
    float cutoff;
  } cases[] = {{"lengths from 30 to 149", false, 1.0f}, {"one length", true, 2.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    memory_sequence_db::free_sequence_db(sdb);
    sdb = memory_sequence_db::new_sequence_db();
    database(family_amid_unrelated(c.one_length));
    reset();
    rows({{"target", kTarget}});
    auto o = fast_options(c.cutoff, 6, 1000, "VERY_LONG");
    o.local_alignment = true;
    LogCapture cap;
    ASSERT_EQ(search(o), 0) << cap.joined();
    const logged_search got = read_log(cap);
    ASSERT_EQ(got.signi.size(), static_cast<size_t>(sdb->ndbseq));
    std::set<std::string> randomized;
    for (const auto& [code, scores] : got.random) randomized.insert(code);
    bool hidden = false;
    for (const auto& [code, signi] : got.signi) {
      const bool family = code == "self" || code.rfind("fam", 0) == 0;
      // (SIGNI3 as printed, with one decimal.)
      if (signi[2] > c.cutoff + 0.05f || family) {
        EXPECT_TRUE(randomized.count(code)) << code << " " << signi[2];
      }
      hidden |= family && signi[2] < c.cutoff;
    }
    EXPECT_TRUE(hidden);
    EXPECT_LT(randomized.size(), got.signi.size() / 2);
  }
}

// SIGNI, SIGNI2 and SIGNI3 of every chain against their definitions, from
// the values the search logs: SIGNI from the chain's score and the scores
// of its randomizations (their variance with the factor N / (N - 1)), 0
// for a chain not randomized; SIGNI2 and SIGNI3 from the chain's identity
// and score among the 20 chains about it in the database's order, itself
// left out of their mean and spread. (Local alignments: shuffled scores
// fit the logged field.)
TEST_F(Commands, TheSignificancesFollowFromTheLoggedScores) {
  database(family_amid_unrelated());
  rows({{"target", kTarget}});
  auto o = fast_options(1.0f, 8, 1000, "LONG VERY_LONG");
  o.local_alignment = true;
  LogCapture cap;
  ASSERT_EQ(search(o), 0) << cap.joined();
  const logged_search got = read_log(cap);
  const int n = static_cast<int>(got.code.size());
  ASSERT_EQ(n, sdb->ndbseq);
  ASSERT_EQ(got.signi.size(), static_cast<size_t>(n));
  auto window = [&](const std::vector<float>& v, int i) {
    const int lo = std::max(0, i - 10), hi = std::min(n - 1, i + 10);
    const int lo2 = lo - (10 - (hi - i)), hi2 = hi + (10 - (i - lo));
    double sum = 0.0, ss = 0.0;
    for (int k = lo2; k <= hi2; ++k) sum += k == i ? 0.0 : v[static_cast<size_t>(k)];
    const double mean = sum / 20.0;
    for (int k = lo2; k <= hi2; ++k) ss += k == i ? 0.0 : std::pow(v[static_cast<size_t>(k)] - mean, 2);
    return (v[static_cast<size_t>(i)] - mean) / std::sqrt(ss / 19.0);
  };
  int randomized = 0;
  double top = 0.0;
  for (int i = 0; i < n; ++i) {
    const std::string& code = got.code[static_cast<size_t>(i)];
    SCOPED_TRACE(code);
    const auto& signi = got.signi.at(code);
    const bool scored = got.score[static_cast<size_t>(i)] > 0.0f;
    EXPECT_NEAR(signi[1], scored ? window(got.identity, i) : -999.0, 0.06);
    EXPECT_NEAR(signi[2], scored ? window(got.score, i) : -999.0, 0.06);
    double expected = 0.0;
    if (got.random.count(code)) {
      const std::vector<double>& r = got.random.at(code);
      ASSERT_EQ(r.size(), 8u);
      double sum = 0.0, ss = 0.0;
      for (double v : r) {
        ASSERT_FALSE(std::isnan(v));
        sum += v, ss += v * v;
      }
      const double mean = sum / 8.0, sd = std::sqrt((ss / 8.0 - mean * mean) * 8.0 / 7.0);
      expected = (got.score[static_cast<size_t>(i)] - mean) / sd;
      ++randomized;
      top = std::max(top, expected);
    }
    EXPECT_NEAR(signi[0], expected, 0.06);
  }
  // Values large enough for a fault to show beyond the table's rounding.
  EXPECT_GT(randomized, 3);
  EXPECT_GT(top, 10.0);
}

// A local search scores on the striped integer kernel where that gives the
// linear engine's scores (the scalar fills, the reference, score
// everything themselves): the same log, randomization scores and table to
// the byte, with scores beyond the 16-bit lanes (a target of three copies
// against a chain of three copies) and settings that read the identities
// of the listed chains only (SIGNI), of every chain (SIGNI2, fewer than six
// randomizations) or of none but the listed (no fast search).
TEST_F(Commands, TheLocalSearchOnTheStripedKernelLogsTheEnginesScores) {
  auto entries = family_amid_unrelated();
  const std::string triple = std::string(kTarget) + kTarget + kTarget;
  entries.emplace_back("triple", triple, 1.0f);
  database(entries);
  struct Setting {
    const char* what;
    bool fast;
    int nrand, listed;
    float offset;
  };
  const Setting settings[] = {{"fast, SIGNI", true, 8, 12, 0.0f},
                              {"fast, SIGNI2", true, 3, 12, 0.0f},
                              {"every chain randomized", false, 6, 7, 0.0f},
                              {"fast, matrix offset", true, 8, 30, -200.0f}};
  for (const Setting& st : settings)
    for (const std::string& target : {std::string(kTarget), triple}) {
      SCOPED_TRACE(std::string(st.what) + (target == triple ? ", long target" : ""));
      std::string logs[2];
      for (int pass = 0; pass < 2; ++pass) {
        dynprog_vector_routines::set_engine(pass == 0 ? dynprog_vector_routines::engine::scalar
                                                      : dynprog_vector_routines::engine::vector);
        reset();
        rows({{"target", target}});
        auto o = fast_options(1.0f, st.nrand, st.listed, "VERY_LONG");
        o.fast = st.fast;
        o.local_alignment = true;
        o.matrix_offset = st.offset;
        libs->rand_state.seed = 1234;
        LogCapture cap;
        ASSERT_EQ(search(o), 0) << cap.joined();
        logs[pass] = cap.joined();
        EXPECT_EQ(table(cap).size(), static_cast<size_t>(st.listed));
      }
      dynprog_vector_routines::set_engine(dynprog_vector_routines::engine::vector);
      EXPECT_EQ(logs[1], logs[0]);
    }
}

// The table is the same whichever chains the search aligns with their
// pairs, and when: a long output aligns every chain in the main pass, a
// short one scores the chains first and aligns those whose identity is
// read, at once where it is bound to read most of them (a fast search
// ranked by SIGNI2 whose chains mostly score above 0).
TEST_F(Commands, TheTableIsTheSameWhicheverChainsAreAlignedWithTheirPairs) {
  database(family_amid_unrelated());
  struct Setting {
    const char* what;
    bool fast, local;
    int nrand, overhang, listed;
  };
  const Setting settings[] = {
      {"global, fast, SIGNI2, end gaps free", true, false, 3, 9999, 15},
      {"global, fast, SIGNI2, no shuffling", true, false, 0, 0, 15},
      {"global, fast, SIGNI", true, false, 8, 9999, 10},
      {"local, fast, SIGNI2", true, true, 3, 0, 15},
      {"local with an overhang, fast, SIGNI2", true, true, 3, 4, 15},
      {"global, every chain shuffled", false, false, 3, 0, 8},
  };
  for (const Setting& st : settings) {
    SCOPED_TRACE(st.what);
    std::vector<std::vector<std::string>> tables[2];
    std::string logs[2];
    for (int pass = 0; pass < 2; ++pass) {
      reset();
      rows({{"target", kTarget}});
      auto o = fast_options(1.0f, st.nrand, st.listed, pass == 0 ? "" : "LONG");
      o.fast = st.fast;
      o.local_alignment = st.local;
      o.overhang = st.overhang;
      libs->rand_state.seed = 1234;
      LogCapture cap;
      ASSERT_EQ(search(o), 0) << cap.joined();
      tables[pass] = table(cap);
      logs[pass] = cap.joined();
    }
    EXPECT_EQ(tables[0].size(), static_cast<size_t>(st.listed)) << logs[0];
    EXPECT_EQ(tables[0], tables[1]);
  }
}

TEST(SequenceSearch, ShufflingAndSorting) {
  std::vector<int32_t> v(100);
  for (int k = 0; k < 100; ++k) v[k] = k;
  int32_t seed = -12345;
  sequence_search_module::seqshuffl(v.data(), 100, seed);
  EXPECT_GT(seed, 0);
  std::vector<int32_t> sorted = v;
  std::sort(sorted.begin(), sorted.end());
  for (int k = 0; k < 100; ++k) EXPECT_EQ(sorted[k], k);
  EXPECT_NE(v, sorted);
  // Equal keys keep their order; the top two of five.
  const float s[] = {1.0f, 3.0f, 3.0f, 2.0f, 3.0f};
  int32_t index[5];
  int ierr = -1;
  sequence_search_module::sortlist(2, 5, 1, {s, s, s, s, nullptr}, index, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(index[0], 2);
  EXPECT_EQ(index[1], 3);
  LogCapture cap;
  sequence_search_module::sortlist(2, 5, 6, {s, s, s, s, nullptr}, index, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(kortest::message_numbers(cap, "sortlist"), std::vector<int>{235});
}

// The ranking is the selection sort's (step p swaps place p with the first
// later place of the largest value beating it), which is not stable: over
// long runs of equal keys, NaN, infinities and both zeros, every prefix of
// every ranking must be that sort's order.
TEST(SequenceSearch, RankingKeepsTheSelectionSortsOrderOfEqualKeys) {
  auto selection = [](int ntop, const std::vector<float>& v) {
    std::vector<int32_t> idx(v.size());
    for (size_t p = 0; p < v.size(); ++p) idx[p] = static_cast<int32_t>(p + 1);
    for (int p = 0; p < std::min<int>(ntop, static_cast<int>(v.size())); ++p) {
      int best = p;
      for (int q = p + 1; q < static_cast<int>(v.size()); ++q)
        if (v[static_cast<size_t>(idx[q] - 1)] > v[static_cast<size_t>(idx[best] - 1)]) best = q;
      std::swap(idx[p], idx[best]);
    }
    return idx;
  };
  uint32_t state = 12345;
  auto draw = [&state](uint32_t m) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % m;
  };
  const float nan = std::nanf(""), inf = INFINITY;
  const float specials[] = {nan, inf, -inf, 0.0f, -0.0f};
  for (int n : {1, 2, 3, 7, 64, 65, 300, 1000}) {
    for (int kinds : {1, 2, 3, 8}) {
      std::vector<float> v(static_cast<size_t>(n));
      for (int q = 0; q < n; ++q) {
        const uint32_t r = draw(100);
        v[static_cast<size_t>(q)] = r < 8 ? specials[r % 5] : static_cast<float>(draw(static_cast<uint32_t>(kinds)));
      }
      std::vector<int32_t> len(static_cast<size_t>(n));
      for (int q = 0; q < n; ++q) len[static_cast<size_t>(q)] = static_cast<int32_t>(draw(static_cast<uint32_t>(kinds)));
      const std::vector<float> lenf(len.begin(), len.end());
      for (int ntop : {0, 1, 5, n / 2, n - 1, n, n + 3}) {
        std::vector<int32_t> got(static_cast<size_t>(n));
        int ierr = -1;
        sequence_search_module::sortlist(ntop, n, 4, {v.data(), v.data(), v.data(), v.data(), len.data()},
                                         got.data(), ierr);
        ASSERT_EQ(ierr, 0);
        EXPECT_EQ(got, selection(ntop, v)) << "n " << n << " kinds " << kinds << " ntop " << ntop;
        sequence_search_module::sortlist(ntop, n, 5, {v.data(), v.data(), v.data(), v.data(), len.data()},
                                         got.data(), ierr);
        EXPECT_EQ(got, selection(ntop, lenf)) << "lengths, n " << n << " kinds " << kinds << " ntop " << ntop;
      }
    }
  }
}

TEST_F(Commands, TheSequenceComparisonScoresPairsAndColumns) {
  rows({{"one", "AC-W"}, {"two", "AC-W"}, {"three", "GD-W"}});
  aln->seq(1).resol = 2.0f;
  // A model of the first entry's three residues, two atoms each.
  memory_coordinates::coordinates cd;
  cd.natm = 6;
  memory_array::alloc1int(cd.iatmr1, 1, 3, false, "test", "iatmr1");
  memory_array::alloc1real(cd.biso, 1, 6, false, "test", "biso");
  for (int r = 1; r <= 3; ++r) cd.iatmr1(r) = 2 * r - 1;
  int ierr = -1;
  LogCapture cap;
  sequence_comparison_module::sequence_comparison(kMatrix, *aln, cd, 3, libs->maxrestyp, dir / "cmp", dir / "var", 0,
                                                  *libs, ierr);
  ASSERT_EQ(ierr, 0) << cap.joined();
  // A with A 400, C with C 900, W with W 1100: 800 over three positions.
  const std::string cmp = slurp(dir / "cmp");
  EXPECT_EQ(cmp.substr(0, 5), "   3\n");
  EXPECT_NE(cmp.find("   one@2.0  800.00  800.00  266.67\n"), std::string::npos) << cmp;
  EXPECT_NE(cmp.find("three@1.0"), std::string::npos) << cmp;
  const std::string var = slurp(dir / "var");
  // Column 1: A-A 400, A-G 0, A-G 0; column 3: no pair counted.
  EXPECT_NE(var.find("    1  188.56     3\n"), std::string::npos) << var;
  EXPECT_NE(var.find("    3    0.00     0\n"), std::string::npos) << var;
  EXPECT_NEAR(cd.biso(1), 18.856f, 0.01f);
  EXPECT_NEAR(cd.biso(2), 18.856f, 0.01f);
  EXPECT_FLOAT_EQ(cd.biso(6), 0.0f);

  // A distance matrix is refused before anything is written.
  std::string dist = slurp(kMatrix);
  dist.replace(0, dist.find('\n'), "#DISTANCE");
  spit(dir / "dist.mat", dist);
  sequence_comparison_module::sequence_comparison(dir / "dist.mat", *aln, cd, 3, libs->maxrestyp, dir / "cmp2",
                                                  dir / "var2", 0, *libs, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_FALSE(g_file_test((dir / "cmp2").c_str(), G_FILE_TEST_EXISTS));
}

TEST_F(Commands, ChainFilesOfAStructure) {
  memory_sequence::sequence seq;
  seq.maxres = 8;
  seq.maxseg = 3;
  memory_sequence::alloc_sequence(seq);
  seq.nres = 8;
  seq.nseg = 3;
  const int types[] = {1, 2, 3, 4, 30, 5, 6, 30};  // 30: a type beyond the standard ones
  for (int r = 1; r <= 8; ++r) seq.irestyp(r) = types[r - 1];
  const int bounds[3][2] = {{1, 5}, {6, 8}, {6, 8}};
  for (int c = 1; c <= 3; ++c) {
    seq.iress1(c) = bounds[c - 1][0];
    seq.iress2(c) = bounds[c - 1][1];
  }
  seq.segid(1).assign("A");
  seq.segid(2).assign("B");
  seq.segid(3).assign("B");
  cstring_assign(seq.prottyp, "structureX");
  seq.resol = 1.8f;
  make_chains_module::chain_filter f;
  f.allowed_types = "structureX structureN";
  f.max_resolution = 2.0f;
  f.min_length = 4;
  f.max_nonstandard = 0;
  f.trim = true;
  int first = 0, last = 0, nstd = 0;
  EXPECT_TRUE(make_chains_module::filter_chain(seq, 1, f, first, last, nstd));
  EXPECT_EQ(last, 4);
  f.trim = false;
  EXPECT_FALSE(make_chains_module::filter_chain(seq, 1, f, first, last, nstd));
  f.max_nonstandard = 1;
  f.max_resolution = 1.5f;
  EXPECT_FALSE(make_chains_module::filter_chain(seq, 1, f, first, last, nstd));
  f.max_resolution = 9.0f;
  EXPECT_TRUE(make_chains_module::filter_chain(seq, 1, f, first, last, nstd));
  EXPECT_TRUE(make_chains_module::pass_resolution("structureN", -1.0f, 1.0f));
  EXPECT_FALSE(make_chains_module::pass_prottype("structureX", "structureN"));
  EXPECT_TRUE(make_chains_module::pass_prottype("structure", "sequence"));

  std::string atom, code;
  LogCapture cap;
  make_chains_module::get_chain_names_from_file(seq, 1, "/some/dir/pdb1abc.ent", atom, code);
  EXPECT_EQ(atom, "1abc");
  EXPECT_EQ(code, "1abcA");
  make_chains_module::get_chain_names_from_file(seq, 3, "PDB1ABC.ent.gz", atom, code);
  EXPECT_EQ(atom, "PDB1ABC.ent");
  EXPECT_EQ(code, "PDB1ABC.entB3");
  EXPECT_EQ(kortest::message_numbers(cap, "get_chain_names_from_file"), std::vector<int>{649});
  seq.segid(1).assign("B");  // chain 3 repeats the identifier of two earlier chains: one number, one message
  make_chains_module::get_chain_names_from_file(seq, 3, "PDB1ABC.ent.gz", atom, code);
  EXPECT_EQ(code, "PDB1ABC.entB3");
  EXPECT_EQ(kortest::message_numbers(cap, "get_chain_names_from_file"), (std::vector<int>{649, 649}));
  seq.segid(1).assign("A");
  make_chains_module::get_chain_names_from_file(seq, 1, "pdb.ent", atom, code);
  EXPECT_EQ(atom, "pdb");

  kor::garray<kor::chr, 1> resnum{5};
  memory_array::alloc1chr(resnum, 1, 8, false, "test", "resnum");
  for (int r = 1; r <= 8; ++r) resnum(r).assign(std::to_string(10 + r));
  const std::string cwd = std::filesystem::current_path().string();
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  int ierr = -1;
  f.trim = true;
  f.max_nonstandard = 0;
  make_chains_module::make_chains(resnum, seq, 8, "pdb1abc.ent", f, "PIR", *libs, ierr);
  ASSERT_EQ(chdir(cwd.c_str()), 0);
  ASSERT_EQ(ierr, 0);
  // Chain A trimmed to its four standard residues; chain B too short.
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"1abcA.chn"});
  const std::string chn = slurp(dir / "1abcA.chn");
  EXPECT_EQ(chn.substr(0, 24), "C; Produced by KORVANEL\n");
  EXPECT_NE(chn.find(">P1;1abcA\nstructureX:1abc:11   :A:14   :A::: 1.80:"), std::string::npos) << chn;
  EXPECT_NE(chn.find("\nACDE*"), std::string::npos) << chn;
  memory_sequence::dealloc_sequence(seq);
}

// A chain without residues (a chain cleaned down to nothing), or one with
// no residue that scores above nothing against the target (a lone K against
// a target without E, K, Q and R), has no local alignment with the target: it scores 0
// and the search goes on, with and without randomizations (the aligner
// refused it, message 251, and the whole search failed). A residue the
// target lacks that scores above nothing against one it holds (a lone E
// against its D) still aligns.
TEST_F(Commands, AChainWithoutALocalAlignmentScoresNothingInALocalSearch) {
  // The target without the residues that score above 0 against K (E, Q, R
  // and K itself).
  std::string target = kTarget;
  for (char& c : target) c = c == 'R' ? 'S' : c == 'E' ? 'D' : c;
  ASSERT_EQ(target.find_first_of("EKQR"), std::string::npos);
  const struct {
    const char* what;
    const char* residues;
    bool aligns;
  } cases[] = {{"no residues", "", false},
               {"one residue the target lacks", "K", false},
               {"a residue the target lacks that scores against it", "E", true}};
  rows({{"target", target}});
  for (const auto& c : cases) {
    search_database(24);
    const int n = static_cast<int>(std::strlen(c.residues));
    sdb->nseqdb(3) = n;
    for (int k = 0; k < n; ++k)
      sdb->seqdb(sdb->iseqdb(3) + k) = int8_t(atom_residue_routines::ichr2int(c.residues[k], *libs));
    for (const int nrand : {30, 0}) {
      SCOPED_TRACE(std::string(c.what) + " " + std::to_string(nrand));
      auto o = options();
      o.local_alignment = true;
      o.n_randomizations = nrand;
      o.n_listed = 30;
      LogCapture cap;
      ASSERT_EQ(search(o), 0) << cap.joined();
      const auto t = table(cap);
      ASSERT_EQ(t.size(), 26u) << cap.joined();
      // Without randomizations the chains keep their database order.
      EXPECT_EQ(t[0][2], nrand > 0 ? "homol" : "rand1");
      const std::string code(kor::trim_right(sdb->codep(3).view()));
      bool seen = false;
      for (const auto& r : t)
        if (r[2] == code) {
          seen = true;
          EXPECT_EQ(r[4], std::to_string(n));  // LEN2
          EXPECT_EQ(r[5], "0");  // NID
          if (c.aligns)
            EXPECT_GT(std::stod(r[8]), 0.0) << r[8];  // SCORE
          else
            EXPECT_EQ(r[8], "0.");
        }
      EXPECT_TRUE(seen);
    }
  }
}

}  // namespace
