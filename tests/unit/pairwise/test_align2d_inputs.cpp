// The inputs of sequence-structure alignment: the structural profile of a
// block of templates and the gap-penalty factors of its stretches, on
// hand-built C-alpha templates.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "derived_fixtures.h"
#include "memory/memory_alignment.h"
#include "memory/memory_model.h"
#include "routines/pairwise/align2d_routines.h"

namespace {

using kortest::built_residue;

struct Align2dInputs : ::testing::Test {
  kortest::DerivedLibs libs;
  memory_alignment::alignment* aln = nullptr;
  void TearDown() override {
    if (aln) memory_alignment::free_alignment(aln);
  }
  // Entry i: a template of one atom per residue on the x axis, 3.8 A apart
  // (C-alpha atoms unless named otherwise).
  // With chains, residue r of chain chains[r].
  void template_entry(int i, int nres, std::vector<std::string> names = {}, std::string chains = "") {
    std::vector<built_residue> res;
    for (int r = 0; r < nres; ++r)
      res.push_back({"ALA",
                     {{names.empty() ? "CA" : names[static_cast<size_t>(r)], 3.8f * static_cast<float>(r), 0.0f, 0.0f}},
                     chains.empty() ? "A" : chains.substr(static_cast<size_t>(r), 1)});
    memory_model::model* m = memory_model::new_model();
    kortest::build_model(*m, *libs.libs, res);
    kortest::fill_entry(*aln, i, *m);
    memory_model::free_model(m);
  }
  void column(int j, std::vector<int> residues) {
    for (size_t k = 0; k < residues.size(); ++k) aln->ialn(static_cast<int>(k) + 1, j) = residues[k];
  }
};

TEST_F(Align2dInputs, ProfileOfTheTemplateBlock) {
  aln = kortest::new_alignment(3, 7);
  template_entry(1, 5);
  template_entry(2, 2);
  aln->naln = 6;
  column(1, {1, 2, 3, 4, 5, 0});
  column(2, {1, 0, 2, 0, 0, 0});
  column(3, {1, 2, 3, 4, 5, 6});  // an entry beyond the block is not looked at
  auto& s1 = aln->struc(1);
  const int ss[5] = {2, -2, 2, -1, 1};
  const float acc[5] = {150.0f, -5.0f, 50.0f, 100.0f, 0.0f};
  const float curv[5] = {180.0f, 200.0f, 90.0f, -10.0f, 0.0f};
  for (int r = 1; r <= 5; ++r) {
    s1.isstruc(r) = ss[r - 1];
    s1.acc(r) = acc[r - 1];
    s1.curvn(r) = curv[r - 1];
  }
  auto& s2 = aln->struc(2);
  s2.isstruc(1) = 1;
  s2.isstruc(2) = -2;  // a kink after a strand residue counts as strand
  s2.acc(1) = s2.acc(2) = 0.0f;
  s2.curvn(1) = s2.curvn(2) = 0.0f;
  for (int k = 1; k <= 7; ++k)
    for (int c = 1; c <= 4; ++c) aln->prof(k, c) = -7.0f;
  align2d_routines::make_aln_prof(*aln, 6, 2);
  // helix, strand, burial, straightness per position.
  const float want[6][4] = {{0.5f, 0.5f, 0.5f, 0.5f},  // (helix, 150, 180) and (strand, 0, 0)
                            {1.0f, 0.0f, 1.0f, 0.0f},  // a kink after a helix residue counts as helix
                            {0.5f, 0.5f, 0.75f, 0.75f},
                            {1.0f, 0.0f, 0.0f, 1.0f},  // a chain end after a helix residue
                            {0.0f, 1.0f, 1.0f, 1.0f},
                            {0.0f, 0.0f, 0.0f, 0.0f}};  // no template residue
  for (int k = 1; k <= 6; ++k)
    for (int c = 1; c <= 4; ++c) EXPECT_FLOAT_EQ(aln->prof(k, c), want[k - 1][c - 1]) << k << " " << c;
  EXPECT_EQ(aln->prof(7, 1), -7.0f);  // beyond n
}

TEST_F(Align2dInputs, GapFactorsOfTheStretches) {
  aln = kortest::new_alignment(2, 5);
  // Residue 4 has no C-alpha atom: it takes no part in the distance term.
  template_entry(1, 4, {"CA", "CA", "CA", "CB"});
  aln->naln = 4;
  column(1, {1, 2, 3, 4});
  const float prof[4][4] = {{1.0f, 0.0f, 0.2f, 0.4f}, {0.5f, 0.5f, 0.4f, 0.8f}, {1.0f, 1.0f, 0.6f, 0.0f},
                            {0.0f, 0.0f, 0.0f, 0.0f}};
  for (int k = 1; k <= 4; ++k)
    for (int c = 1; c <= 4; ++c) aln->prof(k, c) = prof[k - 1][c - 1];
  kor::garray<float, 2> g;
  g.resize({0, 0}, {6, 6}, false, "test", "gapdst");
  const float p1 = 0.35f, p2 = 1.2f, p3 = 0.9f, p4 = 1.2f, p5 = 0.6f, p6 = 2.0f, p7 = 1.0f, p8 = 2.0f;
  const align2d_routines::structure_gap_weights w = {.helix = p1,
                                                     .strand = p2,
                                                     .buried = p3,
                                                     .straight = p4,
                                                     .distance = p5,
                                                     .distance_offset = p6,
                                                     .distance_power = p7,
                                                     .profile = p8};
  const float t[4] = {1.0f, 3.0f, 0.0f, 0.0f};
  int ierr = -1;
  align2d_routines::calc_gapdst(w, 4, 1, g, *aln, ierr, t);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(aln->struc(1).idsta1(2), 2);  // the C-alpha atoms are marked
  auto factor = [&](int i1, int i2, float d) {
    float h = 1e9f, s = 1e9f, b = 0, st = 0, tw = 0;
    for (int k = i1; k <= i2; ++k) {
      h = std::min(h, prof[k - 1][0]);
      s = std::min(s, prof[k - 1][1]);
      b += prof[k - 1][2];
      st += prof[k - 1][3];
      tw += t[k - 1];
    }
    const float n = static_cast<float>(i2 - i1 + 1);
    return ((((p1 * h + 1.0f) + p2 * s) + p3 * (b / n)) + p4 * (st / n)) + p5 * std::pow(std::max(0.0f, d - p6), p7) +
           p8 * (tw / n);
  };
  EXPECT_FLOAT_EQ(g(1, 3), factor(1, 3, 7.6f));  // the minimum helix fraction over the stretch
  EXPECT_FLOAT_EQ(g(2, 2), factor(2, 2, 0.0f));  // one position: distance 0
  EXPECT_FLOAT_EQ(g(1, 4), factor(1, 4, 15.0f));  // no pair of C-alpha atoms: 15.0
  EXPECT_EQ(aln->struc(1).idsta1(4), 0);
  EXPECT_EQ(g(3, 1), 0.0f);                       // below the diagonal
  for (int k = 1; k <= 5; ++k) {
    EXPECT_FLOAT_EQ(g(0, k), (p3 * 0.2f + 1.0f) + p4 * 0.4f);
    EXPECT_FLOAT_EQ(g(k, 5), (p3 * 0.0f + 1.0f) + p4 * 0.0f);
  }
  EXPECT_EQ(g(0, 0), 0.0f);
  // A stretch from one chain to the next joins nothing: no distance term,
  // however far apart the chains lie.
  template_entry(1, 4, {}, "AABB");
  aln->struc(1).cd.x(3) = 80.0f;
  aln->struc(1).cd.x(4) = 83.8f;
  align2d_routines::calc_gapdst(w, 4, 1, g, *aln, ierr, t);
  ASSERT_EQ(ierr, 0);
  EXPECT_FLOAT_EQ(g(1, 2), factor(1, 2, 3.8f));
  EXPECT_FLOAT_EQ(g(2, 3), factor(2, 3, 0.0f));
  EXPECT_FLOAT_EQ(g(1, 4), factor(1, 4, 0.0f));
  EXPECT_NEAR(g(3, 4), factor(3, 4, 3.8f), 1e-5f);
  // A distance at or below the offset with the exponent 0 still gives 1.
  align2d_routines::calc_gapdst({.helix = 0.0f,
                                 .strand = 0.0f,
                                 .buried = 0.0f,
                                 .straight = 0.0f,
                                 .distance = 1.0f,
                                 .distance_offset = 10.0f,
                                 .distance_power = 0.0f},
                                4, 1, g, *aln, ierr);
  EXPECT_FLOAT_EQ(g(1, 2), 2.0f);
}

// The 2D gap penalties of the exported functions name the weights in their
// order: the eighth is the engine's gap diagonal penalty (none of them),
// the ninth the profile weight where the command takes one.
TEST(Align2dWeights, TheGapPenaltiesInTheirOrder) {
  const float g[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  for (const int n : {8, 9}) {
    const align2d_routines::structure_gap_weights w = align2d_routines::gap_weights_of(g, n);
    const float got[8] = {w.helix,    w.strand,          w.buried,          w.straight,
                          w.distance, w.distance_offset, w.distance_power, w.profile};
    const float want[8] = {1, 2, 3, 4, 5, 6, 7, n == 9 ? 9.0f : 0.0f};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(got[k], want[k]) << "n " << n << ", weight " << k + 1;
  }
}

}  // namespace
