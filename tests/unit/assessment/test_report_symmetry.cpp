// The symmetry-breaking report: its heading, the pairs it reports (within
// segments only, strictly above the cut-off, either sign), the row layout,
// and records whose indices do not fit the model.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/assessment/report_symmetry_module.h"
#include "memory/memory_symmetry.h"
#include "objfn_test_model.h"
#include "test_support.h"

namespace {

struct Sym {
  kortest::Model m;
  // Copy A: atoms 1..4 on the x axis at 0, 1, 3, 6; copy B: atoms 5..8 at 0, 1, 3.5, 5.
  Sym() {
    m.set_atoms({{0, 0, 0}, {1, 0, 0}, {3, 0, 0}, {6, 0, 0}, {0, 5, 0}, {1, 5, 0}, {3.5f, 5, 0}, {5, 5, 0}});
  }
  void define(const std::vector<std::array<int, 2>>& pairs, const std::vector<float>& w,
              const std::vector<int>& segments) {
    auto& s = m.mdl->sym;
    s.maxatmsym = static_cast<int>(pairs.size()) + 1;
    s.maxsegsym = static_cast<int>(segments.size()) + 1;
    memory_symmetry::alloc_symmetry(s);
    s.natmsym = static_cast<int>(pairs.size());
    s.nsegsym = static_cast<int>(segments.size());
    for (size_t e = 0; e < pairs.size(); ++e) {
      s.iatsym1(static_cast<int>(e) + 1) = pairs[e][0];
      s.iatsym2(static_cast<int>(e) + 1) = pairs[e][1];
      s.wghsym(static_cast<int>(e) + 1) = w[e];
    }
    for (size_t g = 0; g < segments.size(); ++g) s.isegsym(static_cast<int>(g) + 1) = segments[g];
  }
  std::vector<std::string> report(float cutoff) {
    kortest::LogCapture cap;
    report_symmetry_module::report_symmetry(*m.mdl, m.mdl->sym, cutoff);
    return cap.lines();
  }
};

const std::vector<std::string> kHeading = {
    "",
    "report__> Symmetry breaking contribution to -Ln[Molec.pdf]:",
    "          All Diff larger than cutoff are reported:    0.40000",
    "",
    " Atm1A Atm2A Atm1B Atm2B    WghA    WghB   DistA   DistB    Diff    Term",
    std::string(72, '-'),
};

TEST(SymmetryReport, PairsWithinSegmentsAboveTheCutoff) {
  Sym s;
  // Segment 1: entries 1-3 (atoms 1/5, 2/6, 3/7); segment 2: entry 4 (4/8).
  s.define({{1, 5}, {2, 6}, {3, 7}, {4, 8}}, {1.0f, 0.5f, 2.0f, 1.0f}, {1, 4});
  auto lines = s.report(0.4f);
  std::string all;
  for (auto& l : lines) all += l + "\n";
  std::string want;
  for (auto& l : kHeading) want += l + "\n";
  // Pairs (1,2): 1 vs 1; (1,3): 3 vs 3.5 (diff -0.5); (2,3): 2 vs 2.5.
  want += "     1     3     5     7   1.000   2.000   3.000   3.500  -0.500   0.500\n";
  want += "     2     3     6     7   0.500   2.000   2.000   2.500  -0.500   0.250\n";
  EXPECT_EQ(all, want);
  // A cut-off equal to the difference reports nothing; a negative one every pair.
  EXPECT_EQ(s.report(0.5f).size(), 1u);
  EXPECT_EQ(s.report(-1.0f).size(), 1u + 3u);
}

TEST(SymmetryReport, EmptyRecordAndBadIndices) {
  Sym s;
  auto lines = s.report(0.4f);
  ASSERT_EQ(lines.size(), 1u);
  std::string heading;
  for (size_t i = 0; i < kHeading.size(); ++i) heading += (i ? "\n" : "") + kHeading[i];
  EXPECT_EQ(lines[0], heading);
  s.define({{1, 5}, {2, 9}}, {1.0f, 1.0f}, {1});
  kor_error_clear();
  EXPECT_EQ(s.report(-1.0f).size(), 2u);  // the heading and the message
  ASSERT_NE(kor_error_get(), nullptr);
  EXPECT_NE(kortest::squeezed(kor_error_get()->message).find("names atom 9, outside the model's 8 atoms"),
            std::string::npos);
  Sym t;
  t.define({{1, 5}, {2, 6}}, {1.0f, 1.0f}, {2, 1});
  kor_error_clear();
  t.report(-1.0f);
  ASSERT_NE(kor_error_get(), nullptr);
  EXPECT_NE(kortest::squeezed(kor_error_get()->message).find("Symmetry segment 2 starts at entry 1"), std::string::npos);
}

}  // namespace
