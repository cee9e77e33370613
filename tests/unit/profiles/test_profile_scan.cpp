// The PSSM database file, profile-profile scoring, the scan in its two
// modes with its output files, the aligned profile of a hit, and the
// conversions between profiles and alignments.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "alignment_fixtures.h"
#include "commands/profiles/aln_to_prof_module.h"
#include "commands/profiles/make_pssmdb_module.h"
#include "commands/profiles/prof_to_aln_module.h"
#include "commands/profiles/profile_profile_scan_module.h"
#include "commands/profiles/read_profile_module.h"
#include "commands/profiles/read_pssmdb_module.h"
#include "commands/profiles/write_profile_module.h"
#include "exported/dstr.h"
#include "file_support.h"
#include "memory/memory_pssmdbobj.h"
#include "profile_fixtures.h"

namespace sc = profile_profile_scan_module;
using kortest::LogCapture;
using kortest::OwnedProfile;

namespace {

const char kOrder[] = "ACDEFGHIKLMNPQRSTVWY";
const float kLambda = 0.003466f;  // ln 2 / 200: the installed similarity matrices' units

std::vector<std::string> lines_of(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> v;
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

// A family of three relatives of a random sequence of length len.
std::vector<std::string> family(std::mt19937& rng, int len) {
  std::string root;
  for (int k = 0; k < len; ++k) root += kOrder[rng() % 20];
  std::vector<std::string> v{root};
  for (int m = 0; m < 2; ++m) {
    std::string s = root;
    for (char& c : s)
      if (rng() % 10 < 3) c = kOrder[rng() % 20];
    v.push_back(s);
  }
  return v;
}

struct PssmDb {
  kortest::Initialized init;
  memory_pssmdbobj::pssmdbobj* db = memory_pssmdbobj::new_pssmdbobj();
  ~PssmDb() { memory_pssmdbobj::free_pssmdbobj(db); }
};

// Writes n profiles of random families (lengths 40..300) into dir, and as
// profile k0 a relative of the family given; the list file names them.
std::string write_profiles(const kortest::ScratchDir& d, const memory_libraries::libraries& libs, int n, int k0,
                           const std::vector<std::string>& relative, std::vector<std::string>& names) {
  std::mt19937 rng(5);
  std::string list;
  for (int k = 1; k <= n; ++k) {
    std::vector<std::string> rows = k == k0 ? relative : family(rng, 40 + static_cast<int>(rng() % 261));
    OwnedProfile p(rows, libs);
    const std::string name = d / ("p" + std::to_string(k) + ".prf");
    int ierr = -1;
    write_profile_module::write_profile_text(name, *p, libs, ierr);
    EXPECT_EQ(ierr, 0);
    names.push_back(name);
    list += name + "\n";
  }
  std::ofstream(d / "list") << "# profiles\n" << list;
  return d / "list";
}

// The database of 120 profiles of write_profiles, with the relatives of a
// family of length 110 as profile 57, made and read into db; profile
// empty_at (when not 0) has no positions.
struct FamilyDb {
  kortest::ScratchDir d;
  std::vector<std::string> fam;
  PssmDb db;
  std::string list;
  FamilyDb(const memory_libraries::libraries& libs, int empty_at = 0) {
    std::mt19937 rng(4);
    fam = family(rng, 110);
    std::vector<std::string> names;
    list = write_profiles(d, libs, 120, 57, {fam[1], fam[2]}, names);
    int ierr = -1;
    if (empty_at > 0) {
      OwnedProfile empty({""}, libs);
      write_profile_module::write_profile_text(names[static_cast<size_t>(empty_at - 1)], *empty, libs, ierr);
      EXPECT_EQ(ierr, 0);
    }
    make_pssmdb_module::make_pssmdb(list, "text", kortest::korlib("rq1.sim.mat"), 0.0f, kLambda, d / "db", "HH1",
                                    libs, ierr);
    EXPECT_EQ(ierr, 0);
    read_pssmdb_module::read_pssmdb(d / "db", "text", *db.db, ierr);
    EXPECT_EQ(ierr, 0);
  }
};

void query_settings(memory_profile::profile& q) {
  q.gap_penalties_1d[0] = -600.0f;
  q.gap_penalties_1d[1] = -60.0f;
  q.matrix_offset = 0.0f;
  cstring_assign(q.rr_file, "rq1.sim.mat");
}

}  // namespace

TEST(PssmDatabase, MakeReadBackAndRefuse) {
  kortest::ResidueTypes libs;
  kortest::ScratchDir d;
  std::vector<std::string> names;
  std::mt19937 rng(2);
  const std::string list = write_profiles(d, *libs, 3, 0, {}, names);
  int ierr = -1;
  make_pssmdb_module::make_pssmdb(list, "text", kortest::korlib("rq1.sim.mat"), 0.0f, kLambda, d / "db", "HH1", *libs,
                                  ierr);
  ASSERT_EQ(ierr, 0);
  const std::vector<std::string> l = lines_of(d / "db");
  EXPECT_EQ(l[0], names[0]);
  EXPECT_EQ(l[2].size(), 120u);
  PssmDb db;
  read_pssmdb_module::read_pssmdb(d / "db", "TEXT", *db.db, ierr);
  ASSERT_EQ(ierr, 0);
  ASSERT_EQ(db.db->npssm, 3);
  std::vector<int32_t> irr(441);
  profile_routines::integer_rr_matrix(kortest::korlib("rq1.sim.mat"), *libs, irr.data(), ierr);
  for (int k = 1; k <= 3; ++k) {
    OwnedProfile p;
    read_profile_module::read_profile(names[static_cast<size_t>(k - 1)].c_str(), *p, "", *libs, ierr);
    const memory_vector::pssmobj& e = db.db->ipssm(k);
    EXPECT_EQ(e.pssm_code.trimmed(), names[static_cast<size_t>(k - 1)]);
    ASSERT_EQ(e.pssm_len, p->naln);
    std::vector<int16_t> m(static_cast<size_t>(p->naln) * 21);
    profile_routines::get_pssm_pc1(m.data(), p->naln, p->nseq, irr.data(), p->sprofile.data(), p->maxaln, 0, kLambda,
                                   "HH1", *libs, ierr);
    for (int i = 1; i <= p->naln; ++i)
      for (int t = 1; t <= 20; ++t) ASSERT_EQ(e.wmat(i, t), m[(i - 1) + static_cast<size_t>(p->naln) * (t - 1)]);
  }
  // A name line that starts with "//" (a path written so) is no separator:
  // the database of two profiles reads back as two, not with an empty third.
  ASSERT_EQ(names[0].substr(0, 1), "/");
  std::ofstream(d / "list2") << "/" << names[0] << "\n" << names[1] << "\n";
  make_pssmdb_module::make_pssmdb(d / "list2", "text", kortest::korlib("rq1.sim.mat"), 0.0f, kLambda, d / "db2", "HH1",
                                  *libs, ierr);
  ASSERT_EQ(ierr, 0);
  {
    PssmDb two;
    read_pssmdb_module::read_pssmdb(d / "db2", "text", *two.db, ierr);
    EXPECT_EQ(ierr, 0);
    ASSERT_EQ(two.db->npssm, 2);
    EXPECT_EQ(two.db->ipssm(1).pssm_code.trimmed(), "/" + names[0]);
    EXPECT_EQ(two.db->ipssm(2).pssm_code.trimmed(), names[1]);
    EXPECT_EQ(two.db->ipssm(2).pssm_len, db.db->ipssm(2).pssm_len);
  }
  // Another format is refused and reads nothing.
  {
    LogCapture cap;
    PssmDb other;
    read_pssmdb_module::read_pssmdb(d / "db", "binary", *other.db, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(other.db->npssm, 0);
  }
  // Broken files: a row of 19 values, an impossible length, a missing
  // separator (only the entries before it count).
  const std::string row20 = " 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20\n";
  const char* broken[] = {"a\n1\n 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19\n//\n", "a\n-3\n//\n",
                          "a\n999999\n//\n"};
  for (const char* b : broken) {
    kortest::TempFile f(b);
    LogCapture cap;
    PssmDb x;
    read_pssmdb_module::read_pssmdb(f.path(), "text", *x.db, ierr);
    EXPECT_EQ(ierr, 1) << b;
  }
  kortest::TempFile tail("a\n1\n" + row20 + "//\n# c\nb\n0\n");
  PssmDb x;
  read_pssmdb_module::read_pssmdb(tail.path(), "text", *x.db, ierr);
  EXPECT_EQ(ierr, 0);
  ASSERT_EQ(x.db->npssm, 1);
  EXPECT_EQ(x.db->ipssm(1).wmat(1, 20), 20);
}

TEST(ProfileProfileScoring, MatricesAndTies) {
  // Query position 1: largest value at types 2 and 3 (2 wins); position 2
  // without a positive value scores 0 everywhere.
  std::vector<int16_t> a(2 * 21, 0), b(3 * 20, 0), c(2 * 3, 99);
  a[0 + 2 * 1] = 5;
  a[0 + 2 * 2] = 5;
  a[1 + 2 * 0] = -1;
  for (int j = 0; j < 3; ++j) b[j + 3 * 1] = static_cast<int16_t>(10 + j);
  sc::get_consensus_mat(2, a.data(), 3, b.data(), 3, 20, c.data());
  EXPECT_EQ(c[0], 10);
  EXPECT_EQ(c[0 + 2 * 2], 12);
  EXPECT_EQ(c[1], 0);
  // The correlation matrix has mean 0 and spread 250; flat rows score 0.
  std::mt19937 rng(1);
  std::vector<int16_t> qa(30 * 21), qb(40 * 20), cc(30 * 40);
  for (auto& v : qa) v = static_cast<int16_t>(static_cast<int>(rng() % 21) - 10);
  for (auto& v : qb) v = static_cast<int16_t>(static_cast<int>(rng() % 21) - 10);
  sc::get_ccmat(30, qa.data(), 40, qb.data(), 40, 20, cc.data());
  double s = 0, ss = 0;
  for (int16_t v : cc) {
    s += v;
    ss += static_cast<double>(v) * v;
  }
  EXPECT_NEAR(s / cc.size(), 0.0, 1.0);
  EXPECT_NEAR(std::sqrt(ss / cc.size()), 250.0, 3.0);
  std::vector<int16_t> flat(1 * 21, 3), one(1 * 20, 4), c1(1, 7);
  sc::get_ccmat(1, flat.data(), 1, one.data(), 1, 20, c1.data());
  EXPECT_EQ(c1[0], 0);
}

TEST(ProfileScan, ListModeAlignsEveryProfileAndWritesItsFiles) {
  kortest::ResidueTypes libs;
  kortest::ScratchDir d;
  std::mt19937 rng(9);
  const std::vector<std::string> fam = family(rng, 90);
  std::vector<std::string> names;
  const std::string list = write_profiles(d, *libs, 4, 3, {fam[1], fam[2]}, names);
  OwnedProfile q({fam[0]}, *libs);
  query_settings(*q);
  PssmDb db;
  int ierr = -1;
  LogCapture cap;
  sc::profile_profile_scan(*q, list, "text", kortest::korlib("rq1.sim.mat"), kLambda, 0.01f, d / "run", false, true,
                           false, "", "HH1", true, d / "summary", *db.db, -50.0f, "CONS_BY_MAXPSSM", *libs, ierr);
  ASSERT_EQ(ierr, 0) << cap.joined();
  const std::vector<std::string> sum = lines_of(d / "summary");
  ASSERT_EQ(sum.size(), 4u);
  // The relative scores highest; its aligned profile holds both members.
  int best = 0;
  long best_score = -1;
  for (size_t k = 0; k < sum.size(); ++k) {
    const long score = std::stol(sum[k].substr(2 * (40 + 1 + 24 + 2) + 8, 12));
    if (score > best_score) {
      best_score = score;
      best = static_cast<int>(k) + 1;
    }
  }
  EXPECT_EQ(best, 3);
  EXPECT_NE(sum[2].find(d / "run_0003.ali"), std::string::npos);
  OwnedProfile ap;
  read_profile_module::read_profile((d / "run_0003.ali").c_str(), *ap, "text", *libs, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(ap->nseq, 3);
  EXPECT_GE(ap->naln, 90);
  EXPECT_EQ(ap->iter(2), 3);
  EXPECT_GT(ap->fid(2), 50.0f);
  // A score type outside the list of words, positive gap values, a
  // missing list file: each an error before anything is written.
  for (int variant = 0; variant < 3; ++variant) {
    OwnedProfile q2({fam[0]}, *libs);
    query_settings(*q2);
    if (variant == 1) q2->gap_penalties_1d[1] = 10.0f;
    sc::profile_profile_scan(*q2, variant == 2 ? d / "nolist" : list, "text", kortest::korlib("rq1.sim.mat"),
                             kLambda, 0.01f, d / "bad", false, true, false, "", "HH1", false, "", *db.db, 0.0f,
                             variant == 0 ? "CONS" : "CCMAT", *libs, ierr);
    EXPECT_EQ(ierr, 1) << variant;
  }
  EXPECT_FALSE(std::ifstream(d / "bad_0001.ali").good());
}

TEST(ProfileScan, DatabaseModeRanksTheFamilyFirst) {
  kortest::ResidueTypes libs;
  FamilyDb f(*libs);
  const kortest::ScratchDir& d = f.d;
  const std::vector<std::string>& fam = f.fam;
  const std::string& list = f.list;
  PssmDb& db = f.db;
  ASSERT_EQ(db.db->npssm, 120);
  int ierr = -1;
  for (const char* type : {"CCMAT", "CONS_BY_MAXPSSM"}) {
    OwnedProfile q({fam[0]}, *libs);
    query_settings(*q);
    LogCapture cap;
    sc::profile_profile_scan(*q, list, "text", kortest::korlib("rq1.sim.mat"), kLambda, 0.001f, d / "hit", true,
                             false, true, d / "scores", "HH1", true, d / "summary", *db.db, -50.0f, type, *libs, ierr);
    ASSERT_EQ(ierr, 0) << type << cap.joined();
    const std::vector<std::string> sum = lines_of(d / "summary");
    ASSERT_GE(sum.size(), 1u) << type;
    EXPECT_LE(sum.size(), 2u) << type;
    EXPECT_NE(sum[0].find("p57.prf"), std::string::npos) << type;
    EXPECT_EQ(lines_of(d / "scores").size(), 120u);
    EXPECT_EQ(lines_of(d / "scores")[0].size(), 500u);
  }
  // The database must stand for the list: counts compared first.
  memory_pssmdbobj::pssmdbobj* small = memory_pssmdbobj::new_pssmdbobj();
  OwnedProfile q({fam[0]}, *libs);
  query_settings(*q);
  LogCapture cap;
  sc::profile_profile_scan(*q, list, "text", kortest::korlib("rq1.sim.mat"), kLambda, 0.001f, d / "x", true, false,
                           false, "", "HH1", false, "", *small, 0.0f, "CCMAT", *libs, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(kortest::message_numbers(cap, "profile_profile_scan"), std::vector<int>{687});
  memory_pssmdbobj::free_pssmdbobj(small);
}

// A listed profile of no positions scores nothing: the statistics of the
// scan leave it out and it is no hit (its ln 0 made every length bin
// unusable and the scan failed with message 657).
TEST(ProfileScan, AProfileWithoutPositionsIsLeftOutOfTheStatistics) {
  kortest::ResidueTypes libs;
  FamilyDb f(*libs, 3);
  ASSERT_EQ(f.db.db->npssm, 120);
  ASSERT_EQ(f.db.db->ipssm(3).pssm_len, 0);
  int ierr = -1;
  OwnedProfile q({f.fam[0]}, *libs);
  query_settings(*q);
  LogCapture cap;
  sc::profile_profile_scan(*q, f.list, "text", kortest::korlib("rq1.sim.mat"), kLambda, 0.001f, f.d / "hit", true,
                           false, true, f.d / "scores", "HH1", true, f.d / "summary", *f.db.db, -50.0f, "CCMAT", *libs,
                           ierr);
  ASSERT_EQ(ierr, 0) << cap.joined();
  const std::vector<std::string> sum = lines_of(f.d / "summary");
  ASSERT_GE(sum.size(), 1u);
  EXPECT_NE(sum[0].find("p57.prf"), std::string::npos);
  EXPECT_EQ(lines_of(f.d / "scores").size(), 120u);
  EXPECT_NE(cap.joined().find("      119 scores,"), std::string::npos) << cap.joined();
}

using ProfileConversion = kortest::AlignmentTest;

TEST_F(ProfileConversion, AlignmentToProfileAndBack) {
  rows({{"first", "ACD-EFG"}, {"second", "-CDWEF-"}});
  OwnedProfile p;
  p->matrix_offset = -7.0f;
  int ierr = -1;
  aln_to_prof_module::aln_to_prof(*p, *aln, *libs, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(p->nseq, 2);
  EXPECT_EQ(p->naln, 7);
  EXPECT_EQ(p.row(2, *libs), "-CDWEF-");
  EXPECT_EQ(p->i2res(1), 6);
  EXPECT_EQ(p->nres(2), 5);
  EXPECT_EQ(p->prottyp(1).view(), "S");
  EXPECT_EQ(p->matrix_offset, -7.0f);
  p->j1res(1) = 123456;
  reset();
  prof_to_aln_module::prof_to_aln(*aln, *p, *libs);
  EXPECT_EQ(aln->nseq, 2);
  EXPECT_EQ(aln->naln, 7);
  EXPECT_EQ(row(1), "ACD-EFG");
  EXPECT_EQ(row(2), "-CDWEF-");
  EXPECT_EQ(residues(2), (std::vector<int>{0, 1, 2, 3, 4, 5, 0}));
  EXPECT_EQ(code(2), "second");
  EXPECT_EQ(aln->seq(1).resrng[0].view(), "*****");
  EXPECT_STREQ(aln->seq(2).prottyp, "sequence");
  // Appending to a shorter alignment pads its entries with gaps.
  reset();
  rows({{"short", "AC"}});
  prof_to_aln_module::prof_to_aln(*aln, *p, *libs);
  EXPECT_EQ(aln->nseq, 3);
  EXPECT_EQ(row(1), "AC-----");
  // An empty alignment is refused and leaves the profile alone.
  reset();
  LogCapture cap;
  aln_to_prof_module::aln_to_prof(*p, *aln, *libs, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(p->nseq, 2);
}
