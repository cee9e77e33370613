// Placing hits into a profile, and profile building against a database of
// random sequences with a few planted relatives of the query.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "commands/profiles/build_profile_module.h"
#include "file_support.h"
#include "memory/memory_sequence_db.h"
#include "profile_fixtures.h"
#include "memory/alloc_routines.h"

namespace bp = build_profile_module;
using kortest::LogCapture;
using kortest::OwnedProfile;

namespace {

bp::pair_table pairs(std::initializer_list<std::pair<int, int>> rows) {
  bp::pair_table t;
  t.resize({1, 1}, {static_cast<int>(rows.size()) + 5, 2}, false, "test", "ialn");
  int k = 0;
  for (auto [a, b] : rows) {
    ++k;
    t(k, 1) = a;
    t(k, 2) = b;
  }
  return t;
}

std::vector<int32_t> codes(const std::string& s, const memory_libraries::libraries& libs) {
  std::vector<int32_t> v;
  for (char c : s) v.push_back(atom_residue_routines::ichr2int(c, libs));
  return v;
}

// Adds member m (rows of the profile must have room).
void add_member(OwnedProfile& p, int m) {
  p->nseq = m;
  if (p->maxseq < m || p->maxaln < p->naln + 10) {
    p->maxseq = m + 2;
    p->maxaln = p->naln + 10;
    alloc_routines::amaxprofile(*p);
  }
}

}  // namespace

TEST(ProfilePlacement, InsertionsKeptOrDropped) {
  kortest::ResidueTypes libs;
  const std::string ten = "ACDEFGHIKL";
  // Sequence WW inserted after profile position 3, the rest aligned.
  const std::vector<int32_t> seq = codes("ACDWWEFGHIKL", *libs);
  for (bool keep : {true, false}) {
    OwnedProfile p({ten}, *libs);
    add_member(p, 2);
    bp::pair_table t = pairs({{1, 1}, {2, 2}, {3, 3}, {0, 4}, {0, 5}, {4, 6}, {5, 7}, {6, 8}, {7, 9}, {8, 10},
                              {9, 11}, {10, 12}});
    int L = 10, n = 12, g = 0;
    bp::count_gaps(&t(1, 1), n, g);
    EXPECT_EQ(g, 2);
    if (keep) bp::disperse_profile(*p, L, 2, seq.data(), 12, t, n, *libs);
    else bp::disperse6_en(*p, 2, L, seq.data(), 12, t, n, *libs);
    p->naln = L;
    EXPECT_EQ(L, keep ? 12 : 10);
    EXPECT_EQ(p->sprofile(4, 1), keep ? -1 : atom_residue_routines::ichr2int('E', *libs));
    bp::profile_convert(*p, 2, L, *libs);
    EXPECT_EQ(p.row(1, *libs), keep ? "ACD--EFGHIKL" : ten);
    EXPECT_EQ(p.row(2, *libs), keep ? "ACDWWEFGHIKL" : ten);
    int nid = 0, neqv = 0;
    float fid = 0.0f;
    bp::get_id_eqv(*p, 2, L, t, n, *libs, nid, neqv, fid);
    EXPECT_EQ(nid, 10);
    EXPECT_EQ(neqv, 10);
    EXPECT_FLOAT_EQ(fid, 100.0f * 10 / 12);
  }
}

TEST(ProfilePlacement, LaterHitsMeetInsertedColumns) {
  kortest::ResidueTypes libs;
  OwnedProfile p({"ACDEFGHIKL"}, *libs);
  add_member(p, 2);
  // Hit 1 inserts W after position 3.
  bp::pair_table t1 = pairs({{1, 1}, {2, 2}, {3, 3}, {0, 4}, {4, 5}, {5, 6}});
  const std::vector<int32_t> s1 = codes("ACDWEF", *libs);
  int L = 10, n = 6;
  bp::disperse_profile(*p, L, 2, s1.data(), 6, t1, n, *libs);
  EXPECT_EQ(L, 11);
  // Hit 2 crosses that column without an insertion: an empty row for it.
  add_member(p, 3);
  bp::pair_table t2 = pairs({{2, 1}, {3, 2}, {4, 3}, {5, 4}});
  const std::vector<int32_t> s2 = codes("CDEF", *libs);
  n = 4;
  bp::disperse_profile(*p, L, 3, s2.data(), 4, t2, n, *libs);
  EXPECT_EQ(n, 5);
  EXPECT_EQ(L, 11);
  // Hit 3 has its own insertion there: its residue fills the column.
  add_member(p, 4);
  bp::pair_table t3 = pairs({{3, 1}, {0, 2}, {4, 3}});
  const std::vector<int32_t> s3 = codes("DYE", *libs);
  n = 3;
  bp::disperse_profile(*p, L, 4, s3.data(), 3, t3, n, *libs);
  EXPECT_EQ(L, 11);
  p->naln = L;
  bp::profile_convert(*p, 4, L, *libs);
  EXPECT_EQ(p.row(1, *libs), "ACD-EFGHIKL");
  EXPECT_EQ(p.row(2, *libs), "ACDWEF-----");
  EXPECT_EQ(p.row(3, *libs), "-CD-EF-----");
  EXPECT_EQ(p.row(4, *libs), "--DYE------");
  // An alignment over positions 5..8 of the profile: gaps around it.
  OwnedProfile q({"ACDEFGHIKL"}, *libs);
  add_member(q, 2);
  bp::pair_table t4 = pairs({{5, 1}, {6, 2}, {7, 3}, {8, 4}});
  const std::vector<int32_t> s4 = codes("FGHI", *libs);
  L = 10;
  n = 4;
  bp::disperse6_en(*q, 2, L, s4.data(), 4, t4, n, *libs);
  EXPECT_EQ(q.row(2, *libs), "----FGHI--");
  EXPECT_TRUE(bp::is_seq_in_profile(std::vector<int32_t>{0, 4, 9}.data(), 3, 9));
  EXPECT_FALSE(bp::is_seq_in_profile(std::vector<int32_t>{0, 4, 9}.data(), 3, 0 + 1));
}

namespace {

const char kOrder[] = "ACDEFGHIKLMNPQRSTVWY";

// A database of random sequences and, at its positions 5, 40 and 77,
// relatives of the query (about 60 % identical); the query is its own
// first sequence too.
struct TestDb {
  kortest::Initialized init;
  memory_sequence_db::sequence_db* sdb = memory_sequence_db::new_sequence_db();
  std::string query;
  std::vector<int> relatives{5, 40, 77};
  // With fixed_length every unrelated sequence has that length.
  explicit TestDb(const memory_libraries::libraries& libs, int nseq = 400, int fixed_length = 0) {
    std::mt19937 rng(11);
    auto random_seq = [&](int len) {
      std::string s;
      for (int k = 0; k < len; ++k) s += kOrder[rng() % 20];
      return s;
    };
    query = random_seq(120);
    std::vector<std::string> seqs;
    for (int i = 1; i <= nseq; ++i) {
      if (i == 1) {
        seqs.push_back(query);
      } else if (std::find(relatives.begin(), relatives.end(), i) != relatives.end()) {
        std::string s = query;
        for (char& c : s)
          if (rng() % 10 < 4) c = kOrder[rng() % 20];
        seqs.push_back(random_seq(10 + static_cast<int>(rng() % 30)) + s.substr(0, 60) + "W" + s.substr(60));
      } else {
        seqs.push_back(random_seq(fixed_length > 0 ? fixed_length : 40 + static_cast<int>(rng() % 400)));
      }
    }
    int total = 0;
    for (auto& s : seqs) total += static_cast<int>(s.size());
    sdb->ndbseq = nseq;
    sdb->ndbres = total;
    alloc_routines::amaxsequence_db(*sdb);
    int at = 1;
    for (int i = 1; i <= nseq; ++i) {
      const std::string& s = seqs[static_cast<size_t>(i - 1)];
      sdb->iseqdb(i) = at;
      sdb->nseqdb(i) = static_cast<int>(s.size());
      sdb->codep(i).assign("seq" + std::to_string(i));
      sdb->prottypdb(i).assign("S");
      for (char c : s) sdb->seqdb(at++) = static_cast<int8_t>(atom_residue_routines::ichr2int(c, libs));
    }
  }
  ~TestDb() { memory_sequence_db::free_sequence_db(sdb); }
};

struct BuildRun {
  int ierr = -1;
  std::string log;
};

BuildRun build(OwnedProfile& p, const TestDb& db, const memory_libraries::libraries& libs, int iterations,
               bool use_statistics = true, bool insert_gaps = true, const std::string& scores = "",
               const std::string& pssm = "") {
  p->gap_penalties_1d[0] = -1000.0f;
  p->gap_penalties_1d[1] = -100.0f;
  p->matrix_offset = 0.0f;
  p->n_prof_iterations = iterations;
  BuildRun r;
  LogCapture cap;
  bp::build_profile(kortest::korlib("rq1.sim.mat"), *db.sdb, *p, 0.01f, std::log(2.0f) / 200.0f, false,
                    !scores.empty(), scores, insert_gaps, use_statistics, "HH1", libs, !pssm.empty(), pssm, r.ierr);
  r.log = cap.joined();
  return r;
}

}  // namespace

TEST(ProfileBuilding, FindsThePlantedRelatives) {
  kortest::ResidueTypes libs;
  TestDb db(*libs);
  OwnedProfile p({db.query}, *libs);
  kortest::ScratchDir d;
  const BuildRun r = build(p, db, *libs, 3, true, true, d / "scores", d / "pssm");
  ASSERT_EQ(r.ierr, 0) << r.log;
  // The query itself and the three relatives, nothing else.
  std::vector<int> found;
  for (int m = 2; m <= p->nseq; ++m) found.push_back(p->iprofile(m));
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<int>{1, 5, 40, 77})) << r.log;
  // Columns for the planted W (each relative's mutations may shift it).
  EXPECT_GE(p->naln, 121);
  EXPECT_LE(p->naln, 123);
  for (int m = 2; m <= p->nseq; ++m) {
    EXPECT_LE(p->evalue(m), 0.01);
    EXPECT_EQ(p->iter(m), 1);
    EXPECT_GT(p->neqv(m), 50);
    EXPECT_EQ(p->nres(m), db.sdb->nseqdb(p->iprofile(m)));
    EXPECT_LE(p->j2res(m), p->nres(m));
  }
  EXPECT_NE(r.log.find("HITS FOUND IN ITERATION:     1"), std::string::npos);
  EXPECT_NE(r.log.find("profile_iteration__> Weight Matrix           [sec]: "), std::string::npos);
  // One score line per database sequence and iteration run (the second
  // iteration adds nothing and ends the build).
  std::ifstream sf(d / "scores");
  int lines = 0;
  for (std::string l; std::getline(sf, l);) lines += l.rfind(">SCORE: ", 0) == 0;
  EXPECT_EQ(lines, 2 * db.sdb->ndbseq);
  std::ifstream pf(d / "pssm");
  std::string first;
  std::getline(pf, first);
  EXPECT_EQ(first, "PSSM USED FOR ITERATION:       1");
}

TEST(ProfileBuilding, WithoutStatisticsEverySequenceJoins) {
  kortest::ResidueTypes libs;
  TestDb db(*libs, 12);
  OwnedProfile p({db.query}, *libs);
  BuildRun r = build(p, db, *libs, 1, false, false);
  ASSERT_EQ(r.ierr, 0) << r.log;
  EXPECT_EQ(p->nseq, 13);
  EXPECT_EQ(p->naln, 120);
  for (int m = 2; m <= 13; ++m) {
    EXPECT_EQ(p->iprofile(m), m - 1);
    EXPECT_EQ(p->evalue(m), 0.0);
  }
  EXPECT_EQ(r.log.find("HISTOGRAM"), std::string::npos);
  OwnedProfile q({db.query}, *libs);
  r = build(q, db, *libs, 2, false);
  EXPECT_EQ(r.ierr, 1);
  EXPECT_EQ(q->nseq, 1);
}

TEST(ProfileBuilding, RefusesWhatCannotWork) {
  kortest::ResidueTypes libs;
  TestDb db(*libs, 12);
  OwnedProfile p({db.query}, *libs);
  // Positive gap values would make gaps score.
  p->gap_penalties_1d[0] = 900.0f;
  p->gap_penalties_1d[1] = 50.0f;
  p->n_prof_iterations = 1;
  LogCapture cap;
  int ierr = 0;
  bp::build_profile(kortest::korlib("rq1.sim.mat"), *db.sdb, *p, 0.01f, 0.0035f, false, false, "", true, true, "HH1",
                    *libs, false, "", ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(kortest::message_numbers(cap, "build_profile"), std::vector<int>{192});
  // Too few length bins for the statistics: message 657.
  TestDb same(*libs, 30, 120);
  const BuildRun r = build(p, same, *libs, 1);
  EXPECT_EQ(r.ierr, 1);
  EXPECT_NE(r.log.find("usable length bins"), std::string::npos);
  EXPECT_EQ(p->nseq, 1);
}

// A database sequence without residues (a sequence cleaned down to nothing)
// has no place on the background line of score against ln(length): it is
// left out of the statistics and is no hit. It took the whole search down
// (ln 0 made every length bin unusable, message 657) instead.
TEST(ProfileBuilding, ASequenceWithoutResiduesIsLeftOutOfTheStatistics) {
  kortest::ResidueTypes libs;
  TestDb db(*libs);
  db.sdb->nseqdb(7) = 0;
  OwnedProfile p({db.query}, *libs);
  kortest::ScratchDir d;
  const BuildRun r = build(p, db, *libs, 1, true, true, d / "scores");
  ASSERT_EQ(r.ierr, 0) << r.log;
  std::vector<int> found;
  for (int m = 2; m <= p->nseq; ++m) found.push_back(p->iprofile(m));
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<int>{1, 5, 40, 77})) << r.log;
  // The statistics count the 399 sequences with residues.
  EXPECT_NE(r.log.find("      399 scores,"), std::string::npos) << r.log;
  std::ifstream sf(d / "scores");
  int lines = 0;
  for (std::string l; std::getline(sf, l);) lines += l.rfind(">SCORE: ", 0) == 0;
  EXPECT_EQ(lines, db.sdb->ndbseq);
  // Without the statistics every other sequence joins (the build failed on
  // it with message 251).
  TestDb few(*libs, 12);
  few.sdb->nseqdb(4) = 0;
  OwnedProfile q({few.query}, *libs);
  const BuildRun all = build(q, few, *libs, 1, false, false);
  ASSERT_EQ(all.ierr, 0) << all.log;
  ASSERT_EQ(q->nseq, 12);
  for (int m = 2; m <= 12; ++m) EXPECT_EQ(q->iprofile(m), m - 1 + (m > 4 ? 1 : 0));
}
