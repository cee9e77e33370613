// Position-pair scores, sequence weights and profiles, the sequence and
// profile alignment driver and the commands built on it (pairwise,
// progressive and consensus alignment) on small alignments of one-letter
// rows, with the installation's similarity matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "alignment_fixtures.h"
#include "commands/pairwise/align2d_module.h"
#include "commands/pairwise/align_module.h"
#include "commands/pairwise/malign_module.h"
#include "file_support.h"
#include "routines/pairwise/alnseq_routines.h"
#include "routines/pairwise/position_score_routines.h"
#include "routines/pairwise/seq_weight_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/residues/rdlib_routines.h"
#include "test_support.h"

using kortest::LogCapture;
using memory_sequence::sequence;

namespace {

const std::string kRq1 = kortest::source_dir() + "/korlib/rq1.sim.mat";

struct Pairwise : kortest::AlignmentTest {
  // Entry j's residue types as the tables hold them.
  const sequence* seq() const { return &aln->seq(1); }
  const int32_t* tab() const { return &aln->ialn(1, 1); }
  int ld() const { return aln->ialn.ub(1); }
  std::vector<float> rr() {
    std::vector<float> m(21 * 21);
    float sign = 0;
    int ierr = 0;
    rdlib_routines::rdrrwght(kRq1, m.data(), 21, sign, *libs, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(sign, -1.0f);
    return m;
  }
  int residue_type(char c) const { return atom_residue_routines::ichr2int(c, *libs); }
  std::vector<std::string> rows_now() const {
    std::vector<std::string> v;
    for (int j = 1; j <= aln->nseq; ++j) v.push_back(row(j));
    return v;
  }
};

// ---- the similarity matrices of the installation --------------------------

TEST_F(Pairwise, InstalledMatricesAreSymmetricSimilarities) {
  for (std::string name : {"rq1.sim.mat", "gonnet.sim.mat"}) {
    std::vector<float> m(21 * 21);
    float sign = 0;
    int ierr = 0;
    LogCapture quiet;
    rdlib_routines::rdrrwght(kortest::source_dir() + "/korlib/" + name, m.data(), 21, sign, *libs, ierr);
    ASSERT_EQ(ierr, 0) << name;
    EXPECT_EQ(sign, -1.0f);
    const int w = residue_type('W'), a = residue_type('A');
    for (int i = 1; i <= 20; ++i)
      for (int j = 1; j <= 20; ++j) EXPECT_EQ(m[(i - 1) + 21 * (j - 1)], m[(j - 1) + 21 * (i - 1)]);
    EXPECT_GT(m[(w - 1) + 21 * (w - 1)], m[(a - 1) + 21 * (w - 1)]);
    // The gap scores as the least alike value against every residue.
    const int g = libs->igaptyp;
    for (int i = 1; i <= 20; ++i)
      for (int j = 1; j <= 20; ++j) EXPECT_LE(m[(g - 1) + 21 * (i - 1)], m[(i - 1) + 21 * (j - 1)]);
  }
}

// ---- position-pair scores ----------------------------------------------------

TEST_F(Pairwise, MatrixScoresOfPositions) {
  rows({{"a", "AC-"}, {"b", "CC-"}, {"c", "W-A"}, {"d", "AWA"}, {"e", "CAC"}, {"f", "-WW"}});
  const auto m = rr();
  auto R = [&](char x, char y) {
    const int a = x == '-' ? libs->igaptyp : residue_type(x), b = y == '-' ? libs->igaptyp : residue_type(y);
    return m[(a - 1) + 21 * (b - 1)];
  };
  using namespace position_score_routines;
  // A gap scores as the gap type.
  EXPECT_EQ(distseq4(tab(), ld(), 1, 6, 3, 1, seq(), m.data(), 21, *libs), R('-', '-'));
  EXPECT_EQ(distseq4(tab(), ld(), 3, 4, 1, 2, seq(), m.data(), 21, *libs), R('W', 'W'));
  // Ranks 1-4, 2-5, 3-6 at positions 1 and 2, divided by 3.
  EXPECT_FLOAT_EQ(distseq3(tab(), ld(), 1, 3, 4, 1, 2, seq(), m.data(), 21, *libs),
                  (R('A', 'W') + R('C', 'A') + R('W', 'W')) / 3.0f);
  // Weights 0.5 each: the plain mean of the four values, divided by 4.
  const float w[6] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
  EXPECT_FLOAT_EQ(distseq2(tab(), ld(), 1, 2, 3, 4, 1, 2, seq(), m.data(), 21, w, *libs),
                  (R('A', '-') + R('A', 'W') + R('C', '-') + R('C', 'W')) / 4.0f / 4.0f);
  // A type above the gap type scores as the gap type.
  aln->seq(1).irestyp(1) = 25;
  EXPECT_EQ(distseq4(tab(), ld(), 1, 4, 1, 1, seq(), m.data(), 21, *libs), R('-', 'A'));
}

TEST(PositionScores, Profiles) {
  using namespace position_score_routines;
  float a[20], b[20], z[20] = {};
  for (int t = 0; t < 20; ++t) {
    a[t] = static_cast<float>(t % 7) - 2.5f;
    b[t] = -a[t];
  }
  EXPECT_FLOAT_EQ(distseq5(a, a), 1.0f);
  EXPECT_FLOAT_EQ(distseq5_goose(a, b), -1.0f);
  EXPECT_EQ(distseq5(a, z), 0.0f);  // no NaN for an empty profile
  EXPECT_EQ(distseq5_goose(a, z), 0.0f);
  float t1[400], t2[400];
  for (int k = 0; k < 400; ++k) t1[k] = t2[k] = static_cast<float>(k % 11);
  EXPECT_FLOAT_EQ(distseq6(t1, t2), 1.0f);
}

// ---- weights and profiles ------------------------------------------------------

TEST_F(Pairwise, SequenceWeights) {
  rows({{"a", "ACDE"}, {"b", "ACDE"}, {"c", "WYWY"}, {"d", "ACDE"}});
  float w[4] = {-1, -1, -1, 9};
  seq_weight_routines::seq_weight(seq(), tab(), ld(), 4, 1, 3, 4, w);
  EXPECT_FLOAT_EQ(w[0], 0.25f);
  EXPECT_FLOAT_EQ(w[1], 0.25f);
  EXPECT_FLOAT_EQ(w[2], 0.5f);
  EXPECT_EQ(w[3], 9.0f);  // outside the group
  seq_weight_routines::seq_weight(seq(), tab(), ld(), 4, 4, 4, 4, w);
  EXPECT_EQ(w[3], 1.0f);
  // Residues of other types count nowhere: an entry of them gets 0.
  reset();
  rows({{"a", "ACDE"}, {"x", "XXXX"}});
  float v[2];
  seq_weight_routines::seq_weight(seq(), tab(), ld(), 2, 1, 2, 4, v);
  EXPECT_FLOAT_EQ(v[0], 1.0f);
  EXPECT_EQ(v[1], 0.0f);
}

TEST_F(Pairwise, ProfilesAndPseudocounts) {
  float wpc, wobs;
  seq_weight_routines::weights(1.0f, 20, 1.0f, wpc, wobs);
  EXPECT_NEAR(wpc, 20.0f / 21.0f, 1e-6f);
  EXPECT_NEAR(wobs, 1.0f / 21.0f, 1e-6f);
  seq_weight_routines::weights(1.0e-11f, 20, 3.0f, wpc, wobs);
  EXPECT_EQ(wpc, 0.0f);
  rows({{"a", "A-"}, {"b", "A-"}});
  const float w[2] = {0.5f, 0.5f};
  const int a = residue_type('A');
  for (float pcount : {0.0f, 1.0f}) {
    std::vector<float> p(static_cast<size_t>(ld()) * 20);
    seq_weight_routines::seq_profile(seq(), tab(), ld(), 2, 1, 2, 2, w, pcount, p.data(), true);
    for (int t = 1; t <= 20; ++t) {
      // A position without a standard residue: the background, log-odds 0.
      EXPECT_EQ(p[1 + static_cast<size_t>(ld()) * (t - 1)], 0.0f);
      const float v = p[static_cast<size_t>(ld()) * (t - 1)];
      EXPECT_TRUE(std::isfinite(v));
      if (pcount == 0.0f) {
        EXPECT_EQ(v, t == a ? std::log(1.0f / seq_weight_routines::background[a - 1]) : std::log(1e-10f));
      }
    }
  }
}

// ---- the driver and the alignment command ------------------------------------

alnseq_routines::settings options(const std::string& what = "BLOCK") {
  alnseq_routines::settings o;
  o.rr_file = kRq1;
  o.diagonal = 100;
  o.gap_open = -600.0f;
  o.gap_ext = -100.0f;
  static std::string w;
  w = what;
  o.align_what = w;
  o.weights_type = "SIMILAR";
  return o;
}

TEST_F(Pairwise, AlignCommandMergesTheBlocks) {
  rows({{"t1", "MKV-LWAGH"}, {"t2", "MKIQLWAGH"}, {"s", "MKVQWAGH"}});
  LogCapture cap;
  int ierr = -1;
  auto o = options();
  o.align_block = 2;
  align_module::align(*aln, o, 0, *libs, ierr);
  ASSERT_EQ(ierr, 0) << cap.joined();
  // Block 1 keeps its own alignment; the sequence gets one gap.
  EXPECT_EQ(rows_now(), (std::vector<std::string>{"MKV-LWAGH", "MKIQLWAGH", "MKVQ-WAGH"}));
  const std::string log = cap.joined();
  EXPECT_NE(log.find("Pairwise dynamic programming alignment (ALIGN):"), std::string::npos);
  EXPECT_NE(log.find("  Length of alignment      :            9"), std::string::npos) << log;
  EXPECT_NE(log.find("  Local alignment          :            F"), std::string::npos);
  // The residue index follows the text.
  EXPECT_EQ(aln->invaln(5, 3), 6);
}

TEST_F(Pairwise, ScoringModesOnTwoSequences) {
  // PROFILE without pseudocounts has unobserved types and positions without
  // standard residues (X): still no NaN.
  for (std::string what : {"BLOCK", "LAST", "PROFILE", "PROFILE0"}) {
    reset();
    rows({{"a", "GHWKLMVNDX"}, {"b", "GHWLMVNDX"}});
    LogCapture cap;
    int ierr = -1;
    auto o = options(what == "PROFILE0" ? "PROFILE" : what);
    o.profile_weight = what == "PROFILE0" ? 0.0f : 1.0f;
    o.sequence_weighting = true;
    align_module::align(*aln, o, 0, *libs, ierr);
    ASSERT_EQ(ierr, 0) << what << cap.joined();
    EXPECT_EQ(row(2), "GHW-LMVNDX") << what;
    EXPECT_EQ(cap.joined().find("nan"), std::string::npos);
    EXPECT_EQ(cap.joined().find("NaN"), std::string::npos);
    if (what != "LAST") {
      EXPECT_NE(cap.joined().find("alnseq_sw___> Sequence weights      2:   1.000"), std::string::npos);
    }
  }
}

TEST_F(Pairwise, RefusalsLeaveTheAlignmentAsItWas) {
  const std::vector<std::string> input = {"MKV-LWAGH", "MK--LWAGH", "MKVQWAGH-"};
  struct Case {
    std::string what;
    int block;
    int message;
  };
  for (const Case& c : {Case{"ALL", 1, 63}, Case{"BLOCK LAST", 1, 662}, Case{"ALIGNMENT", 1, 235},
                        Case{"ALIGNMENT", 3, 69}}) {
    reset();
    rows({{"a", input[0]}, {"b", input[1]}, {"c", input[2]}});
    LogCapture cap;
    int ierr = 0;
    const int naln = aln->naln;
    alnseq_routines::settings s;
    s.rr_file = kRq1;
    s.align_block = c.block;
    s.align_what = c.what;
    int overhang = 0;
    float score = 0;
    dynprog_routines::pair_table idisp;
    idisp.resize({1, 1}, {aln->maxaln, 2}, false, "test", "idisp");
    alnseq_routines::alnseq(s, overhang, idisp, score, *aln, *libs, ierr);
    EXPECT_EQ(ierr, 1) << c.what;
    std::vector<int> msg = kortest::message_numbers(cap, "alnseq");
    if (c.message == 662) msg = kortest::message_numbers(cap, "read_optvar");
    EXPECT_EQ(msg, std::vector<int>{c.message}) << c.what;
    EXPECT_EQ(aln->naln, naln);
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(row(j), input[j - 1]);
    std::vector<int> before = residues(2);
    EXPECT_EQ(before[2], 0);
  }
}

TEST_F(Pairwise, AlignmentModeScoresWithoutMerging) {
  rows({{"a", "GHWKLMVND"}, {"b", "GHWLMVND"}});
  LogCapture cap;
  int ierr = -1;
  align_module::align(*aln, options("ALIGNMENT"), 0, *libs, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(kortest::message_numbers(cap, "align"), std::vector<int>{64});
  EXPECT_EQ(rows_now(), (std::vector<std::string>{"GHWKLMVND", "GHWLMVND-"}));
  EXPECT_NE(cap.joined().find("  Length of alignment      :            9"), std::string::npos);
}

TEST_F(Pairwise, BlockOutOfRangeAndSingleEntry) {
  rows({{"a", "GHWKLMVND"}, {"b", "GHWLMVND"}});
  LogCapture cap;
  int ierr = -1;
  auto o = options();
  o.align_block = 2;
  align_module::align(*aln, o, 0, *libs, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(kortest::message_numbers(cap, "align"), std::vector<int>{276});
  EXPECT_NE(cap.joined().find("  Alignment block          :            1"), std::string::npos);
  reset();
  rows({{"a", "GHWK"}});
  align_module::align(*aln, options(), 0, *libs, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(row(1), "GHWK");
}

TEST_F(Pairwise, WeightsFilesRoundTrip) {
  kortest::ScratchDir dir;
  const std::string file = dir / "w.mat";
  rows({{"a", "GHWKLMVND"}, {"b", "GHWLMVND"}});
  LogCapture cap;
  int ierr = -1;
  auto o = options();
  o.weights_out = true;
  o.weights_out_file = file;
  align_module::align(*aln, o, 0, *libs, ierr);
  ASSERT_EQ(ierr, 0);
  const std::vector<std::string> once = rows_now();
  // The same alignment again from the written matrix.
  reset();
  rows({{"a", "GHWKLMVND"}, {"b", "GHWLMVND"}});
  o = options("not a word");
  o.weights_in = true;
  o.weights_in_file = file;
  align_module::align(*aln, o, 0, *libs, ierr);
  ASSERT_EQ(ierr, 0) << cap.joined();
  EXPECT_EQ(rows_now(), once);
  // A matrix that does not fit the blocks is refused before anything is
  // changed.
  reset();
  rows({{"a", "GHWK"}, {"b", "GHW"}});
  align_module::align(*aln, o, 0, *libs, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(rows_now(), (std::vector<std::string>{"GHWK", "GHW-"}));
}

// ---- the profile-weight file of the sequence-structure command ---------------

TEST(ProfileWeightFile, ReadsCheckedLines) {
  struct Case {
    std::string text;
    int ierr;
    int message;  // 0: none
    std::vector<float> weights;
  };
  const std::vector<Case> cases = {
      {"# weights\n2\n3 0.5\n1, 1.5\n", 0, 0, {1.5f, 0.0f, 0.5f, 0.0f}},
      // Fewer lines than the count: the end of the file, after what was read.
      {"3\n1 0.5\n2 1.5\n", 1, 261, {0.5f, 1.5f, 0.0f, 0.0f}},
      {"5\n1 0.5\n", 1, 68, {0.0f, 0.0f, 0.0f, 0.0f}},  // more than the capacity: nothing read
      {"2\n0 0.5\n", 1, 66, {0.0f, 0.0f, 0.0f, 0.0f}},
      {"2\n1 x\n", 1, 67, {0.0f, 0.0f, 0.0f, 0.0f}},
      // A weight that is not a finite number: the line is refused.
      {"2\n1 0.5\n2 nan\n", 1, 67, {0.5f, 0.0f, 0.0f, 0.0f}},
      {"1\n3 -inf\n", 1, 67, {0.0f, 0.0f, 0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    kortest::TempFile f(c.text);
    std::vector<float> w(4, 0.0f);
    int ierr = -1;
    LogCapture cap;
    align2d_module::read_profile_from_file(f.path(), w.data(), 4, ierr);
    EXPECT_EQ(ierr, c.ierr) << c.text;
    EXPECT_EQ(w, c.weights) << c.text;
    std::vector<int> msg = kortest::message_numbers(cap, "read_profile_from_file");
    if (c.message == 261) msg = kortest::message_numbers(cap, "readdatalinef");
    EXPECT_EQ(msg, c.message ? std::vector<int>{c.message} : std::vector<int>{}) << c.text;
    if (c.message == 261) {
      EXPECT_NE(cap.joined().find("profile_wgt>     2     1.5000"), std::string::npos);
    }
  }
}

// ---- progressive and consensus alignment ---------------------------------------

TEST_F(Pairwise, ProgressiveAlignmentAddsEachEntry) {
  rows({{"a", "GHWKLMVNDA"}, {"b", "--G-HW-LMVNDA"}, {"c", "GHWKLMVDA"}});
  malign_module::malign_options o;
  o.rr_file = kRq1;
  o.diagonal = 100;
  o.gap_open = -600.0f;
  o.gap_ext = -100.0f;
  LogCapture cap;
  int ierr = -1;
  malign_module::malign(*aln, o, *libs, ierr);
  ASSERT_EQ(ierr, 0) << cap.joined();
  // Earlier gaps of a later entry do not matter: it enters as its sequence.
  EXPECT_EQ(rows_now(), (std::vector<std::string>{"GHWKLMVNDA", "GHW-LMVNDA", "GHWKLMV-DA"}));
  EXPECT_NE(cap.joined().find("  Length of alignment     :           10"), std::string::npos);
  // diagonal <= overhang is refused; an entry without residues too, after the
  // entries before it were added, and the alignment is left as it was.
  o.overhang = 100;
  cap.clear();
  malign_module::malign(*aln, o, *libs, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(kortest::message_numbers(cap, "malign"), std::vector<int>{316});
  reset();
  rows({{"a", "GHWKLMV"}, {"b", "GHWLMV"}, {"c", "---"}});
  o.overhang = 0;
  cap.clear();
  malign_module::malign(*aln, o, *libs, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(kortest::message_numbers(cap, "malign"), std::vector<int>{695});
  EXPECT_EQ(rows_now(), (std::vector<std::string>{"GHWKLMV", "GHWLMV-", "-------"}));
}

}  // namespace

namespace {

// A position's score against the entries aligned so far is the average over
// their rows: with one row, that row's score as it stands. The two penalty
// scales below bracket the pair: at the first the gaps inside pay, at twice
// it only the end gap does, so an average over one row too many (which
// halves every score, as doubling the penalties does) changes the first.
TEST_F(Pairwise, ProgressiveAlignmentScoresTheColumnAverage) {
  const struct {
    float open, ext;
    std::vector<std::string> rows;
  } cases[] = {{-600.0f, -100.0f, {"R-PTL--F", "HFAALSGH"}}, {-1200.0f, -200.0f, {"RPTLF---", "HFAALSGH"}}};
  for (const auto& c : cases) {
    reset();
    rows({{"a", "RPTLF"}, {"b", "HFAALSGH"}});
    malign_module::malign_options o;
    o.rr_file = kRq1;
    o.diagonal = 100;
    o.gap_open = c.open;
    o.gap_ext = c.ext;
    LogCapture cap;
    int ierr = -1;
    malign_module::malign(*aln, o, *libs, ierr);
    ASSERT_EQ(ierr, 0) << cap.joined();
    EXPECT_EQ(rows_now(), c.rows) << c.open;
  }
}

}  // namespace
