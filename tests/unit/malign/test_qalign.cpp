// The multiple alignment command and its position-position matrix: the
// compaction of a group's rows, the matrix helpers, the gap correction, the
// merge of a pairwise result, the group profiles, the structural features
// with missing data, and whole runs on three cytochromes c (tests/data) in
// the pairwise, progressive and tree orders, by sequence and by structure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdio>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "api/entry_routines_gen.h"
#include "commands/malign/qalign_module.h"
#include "installed_libraries.h"
#include "memory/memory_alignment.h"
#include "routines/comparison/compare_routines.h"
#include "routines/malign/qalign_matrix.h"
#include "routines/malign/qalign_routines.h"
#include "routines/malign/qalign_seq_feature.h"
#include "routines/malign/qalign_struct_feature.h"
#include "routines/pairwise/align2d_routines.h"
#include "routines/text/optvar_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/residues/rdlib_routines.h"
#include "routines/structure/getdata_routines.h"
#include "commands/structure/template_structures_module.h"
#include "test_support.h"

namespace {

using memory_alignment::alignment;
using qalign_routines::qalign_settings;

// An alignment of n entries and m positions with the given rows (residue
// numbers, 0 for a gap), every residue an alanine.
void make_alignment(alignment& aln, const std::vector<std::vector<int>>& rows) {
  const int n = static_cast<int>(rows.size()), m = static_cast<int>(rows[0].size());
  aln.maxseq = n;
  aln.maxaln = m;
  memory_alignment::alloc_alignment(aln);
  aln.nseq = n;
  aln.naln = m;
  for (int k = 1; k <= n; ++k) {
    int nres = 0;
    for (int p = 1; p <= m; ++p) {
      aln.ialn(p, k) = rows[static_cast<size_t>(k - 1)][static_cast<size_t>(p - 1)];
      nres = std::max(nres, aln.ialn(p, k));
    }
    auto& s = aln.seq(k);
    s.maxres = std::max(1, nres);
    s.irestyp.resize({1}, {s.maxres}, false, "test", "irestyp");
    s.nres = nres;
    for (int r = 1; r <= nres; ++r) s.irestyp(r) = 1;
  }
}

}  // namespace

// Members 2 and 5 of five entries over four positions: positions 1, 3 and 4
// are kept, the map says where each went, the other rows stay as they were;
// a second pass changes nothing.
TEST(QalignRoutines, CompactionMovesOnlyTheMembersRows) {
  kortest::ResidueTypes types;
  alignment* aln = memory_alignment::new_alignment();
  make_alignment(*aln, {{1, 2, 3, 4}, {1, 0, 0, 2}, {1, 0, 2, 3}, {0, 1, 2, 3}, {1, 0, 2, 3}});
  const int members[2] = {2, 5};
  int npos = 4, map[4] = {};
  qalign_routines::rm3empty_as(&aln->ialn(1, 1), aln->maxaln, npos, members, 2, map);
  EXPECT_EQ(npos, 3);
  EXPECT_EQ(std::vector<int>(map, map + 4), (std::vector<int>{1, 0, 2, 3}));
  std::vector<int> r2, r5, r3;
  for (int p = 1; p <= 4; ++p) {
    r2.push_back(aln->ialn(p, 2));
    r5.push_back(aln->ialn(p, 5));
    r3.push_back(aln->ialn(p, 3));
  }
  EXPECT_EQ(r2, (std::vector<int>{1, 0, 2, 0}));
  EXPECT_EQ(r5, (std::vector<int>{1, 2, 3, 0}));
  EXPECT_EQ(r3, (std::vector<int>{1, 0, 2, 3}));
  qalign_routines::rm3empty_as(&aln->ialn(1, 1), aln->maxaln, npos, members, 2, map);
  EXPECT_EQ(npos, 3);
  EXPECT_EQ(std::vector<int>(map, map + 3), (std::vector<int>{1, 2, 3}));
  memory_alignment::free_alignment(aln);
}

// The rescaling uses the whole-number parts of the extremes; a constant
// matrix normalises to zeros.
TEST(QalignRoutines, RescaleAndNormalise) {
  struct Case {
    std::vector<float> in, out;
  };
  for (const Case& c : {Case{{3.2f, 3.2f}, {0.2f, 0.2f}}, Case{{-0.5f, 0.5f}, {-0.5f, 0.5f}},
                        Case{{0.0f, 1.0f, 2.0f}, {0.0f, 0.5f, 1.0f}}, Case{{0.5f, 1.5f}, {0.5f, 1.5f}}}) {
    std::vector<float> v = c.in;
    qalign_routines::rescale_rr(v.data(), static_cast<int>(v.size()), 1, 0, 1);
    for (size_t k = 0; k < v.size(); ++k) EXPECT_NEAR(v[k], c.out[k], 1e-5f) << c.in[0];
  }
  std::vector<float> two(6, 2.0f);
  qalign_routines::normalize_matrix(two.data(), 2, 2, 3);
  for (float v : two) EXPECT_EQ(v, 0.0f);
}

// Gap columns go in where the flags are 0, with the profile rows moving
// along; a length that does not add up is message 247 with the error flag.
TEST(QalignRoutines, MergeInsertsGapColumns) {
  kortest::ResidueTypes types;
  alignment* aln = memory_alignment::new_alignment();
  make_alignment(*aln, {{1, 2, 3, 0, 0}, {7, 7, 7, 7, 7}});
  std::vector<float> prof(5 * 4, 0.0f);
  for (int p = 1; p <= 3; ++p) prof[static_cast<size_t>(p - 1)] = static_cast<float>(p);
  const int32_t flags[4] = {1, 0, 1, 1};
  const int members[1] = {1};
  int ierr = -1;
  qalign_module::disperse3(flags, 4, &aln->ialn(1, 1), 3, 5, members, 1, prof.data(), 5, 4, ierr);
  EXPECT_EQ(ierr, 0);
  std::vector<int> row, other;
  for (int p = 1; p <= 4; ++p) {
    row.push_back(aln->ialn(p, 1));
    other.push_back(aln->ialn(p, 2));
  }
  EXPECT_EQ(row, (std::vector<int>{1, 0, 2, 3}));
  EXPECT_EQ(other, (std::vector<int>{7, 7, 7, 7}));
  EXPECT_EQ(std::vector<float>(prof.begin(), prof.begin() + 4), (std::vector<float>{1.0f, -1.0f, 2.0f, 3.0f}));
  kortest::LogCapture cap;
  const int32_t short_flags[4] = {1, 1, 1, 1};
  qalign_module::disperse3(short_flags, 4, &aln->ialn(1, 1), 3, 5, members, 1, prof.data(), 5, 0, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(kortest::message_numbers(cap, "disperse3"), std::vector<int>{247});
  memory_alignment::free_alignment(aln);
}

// With every feature weight 0 the matrix is the gap correction alone:
// groups of 2 and 3 entries with one and two residues at the pair of
// positions get 0.5 x GAP-RESIDUE_SCORE + 1/6 x GAP-GAP_SCORE, full
// positions nothing; an undefined score switches the correction off.
TEST(QalignRoutines, GapCorrectionByPairFractions) {
  kortest::ResidueTypes types;
  alignment* aln = memory_alignment::new_alignment();
  make_alignment(*aln, {{1, 2}, {0, 1}, {1, 2}, {1, 2}, {0, 1}});
  qalign_settings set;
  for (float& w : set.feature_weights) w = 0.0f;
  set.gap_residue_score = 2.0f;
  set.gap_gap_score = 6.0f;
  qalign_routines::run_state run;
  run.set = &set;
  optvar_routines::read_optvar("QUALITY ALIGNMENT DISSIMILARITY_MATRIX", "", run.output, "OUTPUT", true, true,
                               types.ierr);
  qalign_routines::qalign_alloc(*aln, run.work);
  const int g1[2] = {1, 2}, g2[3] = {3, 4, 5};
  int n1 = 0, n2 = 0, ierr = -1;
  qalign_matrix::rr_distance_matrix(run, g1, 2, g2, 3, n1, n2, *aln, false, *types.libs, ierr);
  ASSERT_EQ(ierr, 0);
  ASSERT_EQ(n1, 2);
  ASSERT_EQ(n2, 2);
  EXPECT_NEAR(run.work.rrdist(1, 1), 0.5f * 2.0f + 6.0f / 6.0f, 1e-5f);
  EXPECT_EQ(run.work.rrdist(2, 2), 0.0f);
  set.gap_residue_score = -999.0f;
  qalign_matrix::rr_distance_matrix(run, g1, 2, g2, 3, n1, n2, *aln, false, *types.libs, ierr);
  EXPECT_EQ(run.work.rrdist(1, 1), 0.0f);
  memory_alignment::free_alignment(aln);
}

// The profile of one sequence without gaps is the matrix row of its residue
// (alpha 0, the pseudo-counts alone); the undefined cases are refused
// instead of giving values that are not numbers.
TEST(QalignProfiles, OneSequenceAndRefusals) {
  kortest::ResidueTypes types;
  const std::string rr = kortest::source_dir() + "/korlib/rq1.sim.mat";
  kortest::TempFile bkg("ACDEFGHIKLMNPQRSTVWY\n"
                        "0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.05 "
                        "0.05 0.05\n");
  const int32_t t[3] = {1, 7, 20};  // A, H, Y
  std::vector<float> prof(3 * 20, 99.0f);
  int ierr = -1;
  qalign_seq_feature::seq_profile_qa(t, 1, 3, 1.0f, prof.data(), bkg.path(), rr, 0.0055f, *types.libs, ierr);
  ASSERT_EQ(ierr, 0);
  float s[21 * 21];
  float kind = 0.0f;
  rdlib_routines::rdrrwght_gx(rr, s, 21, kind, *types.libs, ierr);
  ASSERT_EQ(ierr, 0);
  for (int i = 1; i <= 3; ++i)
    for (int k = 1; k <= 20; ++k)
      EXPECT_EQ(prof[static_cast<size_t>((i - 1) + 3 * (k - 1))], std::round(s[(k - 1) + 21 * (t[i - 1] - 1)]))
          << i << " " << k;
  kortest::LogCapture cap;
  qalign_seq_feature::seq_profile_qa(t, 1, 3, 0.0f, prof.data(), bkg.path(), rr, 0.0055f, *types.libs, ierr);
  EXPECT_EQ(ierr, 1);
  qalign_seq_feature::seq_profile_qa(t, 1, 3, 1.0f, prof.data(), bkg.path(), rr, 0.0f, *types.libs, ierr);
  EXPECT_EQ(ierr, 1);
  kortest::TempFile partial("AC\n0.5 0.5\n");
  float zero_bkg_prof[3 * 20];
  qalign_seq_feature::seq_profile_qa(t, 1, 3, 1.0f, zero_bkg_prof, partial.path(), rr, 0.0055f, *types.libs, ierr);
  EXPECT_EQ(ierr, 0);  // the other types keep the frequencies of the earlier file
  EXPECT_EQ(kortest::message_numbers(cap, "seq_profile_qa"), (std::vector<int>{700, 981}));
}

namespace {

// Runs on the three cytochromes of tests/data (structure-based alignment).
struct Qalign : ::testing::Test {
  kortest::InstalledLibraries libs;
  alignment* aln = memory_alignment::new_alignment();
  std::string dir = kortest::data_dir();
  char* dirs[2] = {dir.data(), nullptr};
  io_data io{};
  qalign_settings set;
  qalign_module::qalign_result res;
  std::vector<std::vector<int>> given;  // the rows as read
  const std::string rr = kortest::source_dir() + "/korlib/rq1.sim.mat";
  void SetUp() override {
    ASSERT_EQ(libs.ierr, 0);
    io.atom_files_directory = dirs;
    set.rr_file = rr;
    set.gap_penalties_1d[0] = -450.0f;
    set.gap_penalties_1d[1] = -50.0f;
    const std::string codes = "d1yeb__d1lfma_d1cih__";
    const std::string path = kortest::data_dir() + "/comparison/cytc3.pir";
    int eof = 0, ierr = 1;
    kortest::LogCapture quiet;
    kor_alignment_read_f(aln, &io, libs.libs, codes.c_str(), 3, nullptr, 0, path.c_str(), 0, "PIR", &eof, ierr, 7, 0,
                         static_cast<int>(path.size()), 3);
    ASSERT_EQ(ierr, 0);
    given = rows();
  }
  void TearDown() override { memory_alignment::free_alignment(aln); }
  // A fresh copy of the three entries and the default settings.
  void reset() {
    memory_alignment::free_alignment(aln);
    aln = memory_alignment::new_alignment();
    set = qalign_settings{};
    SetUp();
  }
  std::vector<std::vector<int>> rows() const {
    std::vector<std::vector<int>> r(static_cast<size_t>(aln->nseq));
    for (int k = 1; k <= aln->nseq; ++k)
      for (int p = 1; p <= aln->naln; ++p) r[static_cast<size_t>(k - 1)].push_back(aln->ialn(p, k));
    return r;
  }
  int run(kortest::LogCapture* cap = nullptr) {
    std::unique_ptr<kortest::LogCapture> own;
    if (cap == nullptr) own = std::make_unique<kortest::LogCapture>();
    int ierr = -1;
    qalign_module::qalign(*aln, io, *libs, set, res, ierr);
    return ierr;
  }
  // Every entry holds each of its residues once, in order.
  void expect_rows_whole() const {
    for (int k = 1; k <= aln->nseq; ++k) {
      int last = 0;
      for (int p = 1; p <= aln->naln; ++p) {
        const int r = aln->ialn(p, k);
        if (r <= 0) continue;
        EXPECT_EQ(r, last + 1) << "entry " << k << " position " << p;
        last = r;
      }
      EXPECT_EQ(last, aln->seq(k).nres) << k;
    }
  }
  // The share of the residue pairs of the given alignment that the result
  // aligns too.
  double pairs_kept() const {
    int total = 0, kept = 0;
    const size_t n = given.size();
    for (size_t a = 0; a < n; ++a)
      for (size_t b = a + 1; b < n; ++b) {
        std::vector<int> at(static_cast<size_t>(aln->seq(static_cast<int>(a) + 1).nres) + 1, 0);
        for (int p = 1; p <= aln->naln; ++p)
          if (aln->ialn(p, static_cast<int>(a) + 1) > 0 && aln->ialn(p, static_cast<int>(b) + 1) > 0)
            at[static_cast<size_t>(aln->ialn(p, static_cast<int>(a) + 1))] = aln->ialn(p, static_cast<int>(b) + 1);
        for (size_t p = 0; p < given[a].size(); ++p)
          if (given[a][p] > 0 && given[b][p] > 0) {
            ++total;
            kept += at[static_cast<size_t>(given[a][p])] == given[b][p];
          }
      }
    return total > 0 ? static_cast<double>(kept) / total : 0.0;
  }
};

}  // namespace

// Sequence-only runs in the three orders keep every residue and recover the
// structure-based alignment of these close homologues almost entirely.
TEST_F(Qalign, SequenceRunsInEveryOrder) {
  for (const char* order : {"PROGRESSIVE", "TREE", "PAIRWISE"}) {
    reset();
    set.alignment_type = order;
    set.block_size = 1;
    ASSERT_EQ(run(), 0) << order;
    expect_rows_whole();
    EXPECT_GT(pairs_kept(), 0.9) << order;
    EXPECT_TRUE(std::isfinite(res.alignment_score));
  }
}

// A guide tree with FIT and IMPROVE_ALIGNMENT both off aligns nothing and
// gives the alignment back exactly as it came.
TEST_F(Qalign, TreeWithoutTheLoopLeavesTheAlignment) {
  set.alignment_type = "TREE";
  set.fit = false;
  set.improve_alignment = false;
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(rows(), given);
}

// Profiles of the groups (PSSM), weighted blocks and the structural
// features each give a whole alignment; with the quality output the score
// is the percentage of equivalent pairs that the alignment superposes.
TEST_F(Qalign, ProfileWeightedAndStructureRuns) {
  kortest::TempFile bkg("ACDEFGHIKLMNPQRSTVWY\n"
                        "0.078 0.019 0.054 0.063 0.039 0.074 0.022 0.052 0.058 0.090 0.022 0.045 0.052 0.043 "
                        "0.051 0.071 0.058 0.064 0.013 0.032\n");
  set.alignment_type = "PROGRESSIVE";
  set.align_what = "PROFILE";
  set.comparison_type = "PSSM";
  set.background_file = bkg.path();
  // Correlations are similarities: the matrix is kept a similarity, and
  // the penalties lie below its smallest value (-400) so that they stay
  // penalties after the scaling to 0..1 (-0.27 and -0.067).
  set.similarity_matrices = true;
  set.gap_penalties_1d[0] = -800.0f;
  set.gap_penalties_1d[1] = -500.0f;
  ASSERT_EQ(run(), 0);
  expect_rows_whole();
  EXPECT_GT(pairs_kept(), 0.85);

  reset();
  set.align_what = "BLOCK";
  set.weigh_sequences = true;
  set.alignment_type = "TREE";
  ASSERT_EQ(run(), 0);
  expect_rows_whole();
  EXPECT_GT(pairs_kept(), 0.9);

  reset();
  const float w[6] = {1.0f, 1.0f, 0.5f, 0.5f, 0.5f, 0.0f};
  std::copy(w, w + 6, set.feature_weights);
  set.output = "QUALITY";
  set.alignment_type = "PROGRESSIVE";
  set.gap_penalties_3d[1] = 3.5f;
  set.fit_on_first = true;
  ASSERT_EQ(run(), 0);
  expect_rows_whole();
  EXPECT_GT(pairs_kept(), 0.9);
  EXPECT_GT(res.quality_score, 70.0f);
  EXPECT_LE(res.quality_score, 100.0f);
}

// Refusals: one entry (a notice, no error), a diagonal limit not above the
// overhang, a weight that is not a number, the MAT comparison and a
// residue-residue matrix of one value.
TEST_F(Qalign, Refusals) {
  struct Case {
    const char* what;
    int msg;
    int ierr;
  };
  for (const Case& c : {Case{"one entry", 327, 0}, Case{"diagonal", 316, 1}, Case{"nan", 980, 1},
                        Case{"mat", 976, 1}, Case{"flat", 977, 1}}) {
    reset();
    const std::string w = c.what;
    std::unique_ptr<kortest::TempFile> flat;
    if (w == "one entry") aln->nseq = 1;
    if (w == "diagonal") set.off_diagonal = set.overhang;
    if (w == "nan") set.feature_weights[2] = std::numeric_limits<float>::quiet_NaN();
    if (w == "mat") {
      set.align_what = "PROFILE";
      set.comparison_type = "MAT";
    }
    if (w == "flat") {
      std::string text = "#DISTANCE\nACDEFGHIKLMNPQRSTVWY\n";
      for (int i = 0; i < 20; ++i) {
        for (int j = 0; j < 20; ++j) text += " 1";
        text += "\n";
      }
      flat = std::make_unique<kortest::TempFile>(text);
      set.rr_file = flat->path();
    }
    kortest::LogCapture cap;
    EXPECT_EQ(run(&cap), c.ierr) << w;
    const std::vector<int> nums = kortest::message_numbers(cap, c.msg == 976 ? "rr_distance_matrix1_qa" : "qalign");
    EXPECT_NE(std::find(nums.begin(), nums.end(), c.msg), nums.end()) << w << "\n" << cap.joined();
  }
}

// The structural feature realigns the two groups it compares with the gap
// factors of the first group's own structures (the gap function on), not
// with whatever an earlier pair left in the work arrays: the matrix of a
// pair and the motion of its second group are the same whatever was
// aligned before.
TEST_F(Qalign, TheStructuralFeatureTakesTheGapFactorsOfItsOwnPair) {
  set.gap_function = true;
  const float g2[8] = {0.0f, 0.0f, 0.0f, 0.0f, 0.6f, 8.6f, 1.2f, 0.0f};  // the distance term alone
  set.gap_weights_2d = align2d_routines::gap_weights_of(g2, 8);
  set.gap_diagonal_2d = g2[7];
  set.gap_penalties_3d[0] = 2.0f;
  set.gap_penalties_3d[1] = 0.5f;
  struct outcome {
    std::vector<float> matrix, moved;
  };
  // The matrix of entries 1 and 2, after the gap factors of entry 3 (the
  // pair an earlier step aligned) when earlier is set.
  auto matrix_of_one_and_two = [&](bool earlier) {
    outcome o;
    kortest::LogCapture quiet;
    int ierr = 0;
    template_structures_module::read_template_structures(*aln, 3, io, *libs, ierr);
    EXPECT_EQ(ierr, 0);
    for (int i = 1; i <= 3; ++i) {
      auto& s = aln->struc(i);
      atom_residue_routines::fndatmi(aln->seq(i).nres, s.cd.natm, s.cd.atmnam, s.cd.iatmr1, "CA",
                                     std::span<int32_t>(&s.idsta1(1), static_cast<size_t>(aln->seq(i).nres)), ierr);
      EXPECT_EQ(ierr, 0);
    }
    qalign_routines::run_state run;
    run.set = &set;
    run.weights[1] = 1.0f;
    optvar_routines::read_optvar("QUALITY ALIGNMENT DISSIMILARITY_MATRIX", set.output, run.output, "OUTPUT", true,
                                 true, ierr);
    optvar_routines::read_optvar("SIMILAR DISTANCE", set.weights_type, run.weights_type, "WEIGHTS_TYPE", false, false,
                                 ierr);
    optvar_routines::read_optvar("PAIRWISE TREE PROGRESSIVE", set.alignment_type, run.alignment_type,
                                 "ALIGNMENT_TYPE", false, false, ierr);
    optvar_routines::read_optvar("BLOCK ALIGNMENT LAST PROFILE", set.align_what, run.align_what, "ALIGN_WHAT", false,
                                 false, ierr);
    optvar_routines::read_optvar("PSSM MAT", set.comparison_type, run.comparison_type, "COMPARISON_TYPE", false,
                                 false, ierr);
    EXPECT_EQ(ierr, 0);
    run.ialn_ini.resize({1, 1}, {aln->maxaln, 3}, false, "test", "ialn_ini");
    for (int e = 1; e <= 3; ++e)
      for (int p = 1; p <= aln->maxaln; ++p) run.ialn_ini(p, e) = aln->ialn(p, e);
    run.initial_length = aln->naln;
    qalign_routines::qalign_alloc(*aln, run.work);
    if (earlier) {
      const int g3[1] = {3};
      int n3 = aln->naln;
      qalign_routines::rm3empty_as(&aln->ialn(1, 1), aln->ialn.ub(1), n3, g3, 1);
      align2d_routines::make_aln_prof(*aln, n3, 1, g3);
      qalign_routines::cover_gapdst(run.work, n3);
      align2d_routines::calc_gapdst(set.gap_weights_2d, n3, 1, run.work.gapdst, *aln, ierr, nullptr, g3);
      EXPECT_EQ(ierr, 0);
    }
    const int g1[1] = {1}, g2e[1] = {2};
    int n1 = 0, n2 = 0;
    qalign_matrix::rr_distance_matrix(run, g1, 1, g2e, 1, n1, n2, *aln, false, *libs, ierr);
    EXPECT_EQ(ierr, 0);
    o.matrix.assign(run.work.rrdist.data(), run.work.rrdist.data() + static_cast<size_t>(n1) * n2);
    const auto& cd = aln->struc(2).cd;
    for (int a = 1; a <= cd.natm; ++a) o.moved.insert(o.moved.end(), {cd.x(a), cd.y(a), cd.z(a)});
    return o;
  };
  const outcome fresh = matrix_of_one_and_two(false);
  reset();
  set.gap_function = true;
  set.gap_weights_2d = align2d_routines::gap_weights_of(g2, 8);
  set.gap_diagonal_2d = g2[7];
  set.gap_penalties_3d[0] = 2.0f;
  set.gap_penalties_3d[1] = 0.5f;
  const outcome after = matrix_of_one_and_two(true);
  ASSERT_FALSE(fresh.matrix.empty());
  EXPECT_EQ(after.matrix, fresh.matrix);
  EXPECT_EQ(after.moved, fresh.moved);
}

// A residue without a defined accessibility takes no part in feature 3: a
// position whose only residue lacks it compares like the average pair, not
// like an identical one.
TEST_F(Qalign, MissingAccessibilityIsLeftOut) {
  int ierr = -1;
  kortest::LogCapture quiet;
  template_structures_module::read_template_structures(*aln, 3, io, *libs, ierr);
  ASSERT_EQ(ierr, 0);
  getdata_routines::mkapsa(3, *aln, 8, 1, *libs, ierr);
  ASSERT_EQ(ierr, 0);
  const int g1[1] = {1}, g2[1] = {2};
  int n1 = aln->naln, n2 = aln->naln;
  qalign_routines::rm3empty_as(&aln->ialn(1, 1), aln->maxaln, n1, g1, 1);
  qalign_routines::rm3empty_as(&aln->ialn(1, 1), aln->maxaln, n2, g2, 1);
  aln->struc(1).acc(1) = -999.0f;
  std::vector<float> f(static_cast<size_t>(n1) * n2);
  qalign_struct_feature::rr_distance_matrix3(f.data(), g1, 1, g2, 1, n1, n2, *aln);
  double mean = 0.0;
  int count = 0;
  for (int j = 1; j <= n2; ++j)
    for (int i = 2; i <= n1; ++i, ++count) mean += f[static_cast<size_t>((i - 1) + n1 * (j - 1))];
  mean /= count;
  for (int j = 1; j <= n2; ++j) EXPECT_NEAR(f[static_cast<size_t>(n1 * (j - 1))], mean, 1e-4) << j;
}

// The matrix file of the last step reads back value by value (every number
// keeps a separator, however wide), and an alignment whose second entry is
// the fixed-position marks leaves one entry: nothing is joined, no error.
TEST_F(Qalign, MatrixFileAndFixedPositionsEntry) {
  kortest::TempFile out("");
  set.write_seq_feature = true;
  set.seq_feature_outfile = out.path();
  set.normalize_pp_scores = true;
  set.gap_gap_score = 1234.5f;  // wide values in the file
  set.gap_residue_score = -9876.5f;
  ASSERT_EQ(run(), 0);
  int nrow = 0, ncol = 0, ierr = -1;
  std::vector<float> m(200 * 200);
  compare_routines::read_weights_from_file(out.path(), nrow, ncol, m.data(), 200, 200, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_GT(nrow, 100);
  EXPECT_GT(ncol, 100);

  reset();
  aln->nseq = 2;
  aln->alnseq(2).code = "_fix_pos";
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(aln->nseq, 1);
}

// The guide tree joins the closest pair first, also with similarity scores
// (the most similar pair has the largest score) and in block mode (block
// size 1, every pair scored): d1yeb__ and d1cih__ (entries 1 and 3) are
// joined first, so the first listing shows no residue of d1lfma_.
TEST_F(Qalign, GuideTreeJoinsTheClosestPairFirst) {
  for (bool similarity : {false, true}) {
    reset();
    set.alignment_type = "TREE";
    set.output = "ALIGNMENT";
    set.similarity_matrices = similarity;
    if (similarity) {
      set.gap_penalties_1d[0] = -800.0f;
      set.gap_penalties_1d[1] = -500.0f;
    }
    kortest::NotesOn notes;
    kortest::LogCapture cap;
    ASSERT_EQ(run(&cap), 0);
    expect_rows_whole();
    // The rows of the first listing: between its first two rules.
    std::vector<std::string> listing;
    int rules = 0;
    for (const std::string& line : cap.lines()) {
      const std::string l = line.substr(0, line.find('\n'));  // the rule closes with line breaks
      if (l.size() > 30 && l.find_first_not_of('-') == std::string::npos) {
        if (++rules == 2) break;
        continue;
      }
      if (rules == 1) listing.push_back(l);
    }
    ASSERT_GT(listing.size(), 100u);
    for (const std::string& row : listing) {
      ASSERT_GE(row.size(), 39u + 24u) << row;
      EXPECT_EQ(row.substr(39 + 8, 7), std::string(7, ' ')) << similarity << ": " << row;
      EXPECT_NE(row.substr(39, 7), std::string(7, ' ')) << row;
    }
  }
}

// The quality report goes to the log at the output level; one line per pair
// of entries goes to standard output, beside the log, only when that
// level's switch is above 1: i, j, the codes' first six characters, the
// equivalences of the final alignment and of the tree's pairwise ones, and
// both as percentages of the shorter sequence.
TEST_F(Qalign, QualityReportAndItsPairLines) {
  kortest::LogSwitches saved;
  for (int level : {1, 2}) {
    reset();
    set.output = "QUALITY";
    set.alignment_type = "TREE";
    set.block_size = 999999;         // every entry a group of its own
    set.feature_weights[1] = 0.05f;  // the tree's pairs are counted with structures
    kor_log_set(0, level);
    kortest::LogCapture cap;
    testing::internal::CaptureStdout();
    const int ierr = run(&cap);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(ierr, 0) << cap.joined();
    const std::string log = cap.joined();
    const size_t raw = log.find("QALIGN______> Raw QUALITY_SCORE of the multiple alignment: ");
    ASSERT_NE(raw, std::string::npos) << log;
    EXPECT_NE(log.find("QALIGN______> Matrix of pairwise equivalences from individual pairwise alignments:"),
              std::string::npos);
    if (level == 1) {
      EXPECT_EQ(out, "");
      continue;
    }
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 3u) << out;
    const int want[3][2] = {{1, 2}, {1, 3}, {2, 3}};
    const char* codes[3] = {"d1yeb_", "d1lfma", "d1cih_"};
    double counts = 0.0, percent = 0.0;
    for (int k = 0; k < 3; ++k) {
      const std::string& l = lines[static_cast<size_t>(k)];
      ASSERT_EQ(l.size(), 59u) << l;
      const int i = std::stoi(l.substr(0, 7)), j = std::stoi(l.substr(7, 7));
      EXPECT_EQ(i, want[k][0]);
      EXPECT_EQ(j, want[k][1]);
      EXPECT_EQ(l.substr(14, 15), std::string(" ") + codes[i - 1] + " " + codes[j - 1] + " ") << l;
      const int final_pairs = std::stoi(l.substr(29, 7)), tree_pairs = std::stoi(l.substr(36, 7));
      EXPECT_GT(final_pairs, 80) << l;  // close homologues of about 104 residues
      EXPECT_GT(tree_pairs, 80) << l;
      const int shorter = std::min(aln->seq(i).nres, aln->seq(j).nres);
      char expect[40];
      std::snprintf(expect, sizeof expect, "%8.3f%8.3f", 100.0 * final_pairs / shorter, 100.0 * tree_pairs / shorter);
      EXPECT_EQ(l.substr(43), expect) << l;
      counts += final_pairs;
      percent += 100.0 * final_pairs / shorter;
    }
    // The report's figures are the means of the lines'.
    EXPECT_NEAR(res.quality_score, percent / 3.0, 1e-3);
    EXPECT_NEAR(std::stod(log.substr(raw + 59, 9)), counts / 3.0, 0.051);
  }
}
