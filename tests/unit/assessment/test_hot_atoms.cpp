// The hot atoms of a selection: a model with one stretched bond gives the two
// atoms of the bond and the selected atoms near them, in increasing order;
// the cut-off is its group's and strict; atoms outside the selection and
// pseudo atoms never enter; the count lines and the residue segments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "commands/building/pick_atoms_module.h"
#include "commands/assessment/pick_hot_atoms_module.h"
#include "energy_fixtures.h"
#include "routines/numerics/algebra_routines.h"
#include "routines/assessment/violations_routines.h"
#include "test_support.h"

namespace {

// The peptide GDVAK with every bond of its chain restrained at its length but
// C(1)-N(2), restrained 0.2 A shorter (group 1, relative violation 10).
struct Stretched {
  kortest::Feats feats;
  kortest::LoadedModel lm{{"peptide5.pdb"}};
  kortest::EnergyData ed;
  kortest::GroupArrays g{feats.n(), 5.0f};
  memory_model::model& mdl = lm.mdl();
  int c1 = lm.at(1, "C"), n2 = lm.at(2, "N");
  Stretched() {
    auto& cd = mdl.cd;
    for (int a = 1; a <= cd.natm; ++a)
      for (int b = a + 1; b <= cd.natm; ++b) {
        const float d = kortest::feature_value(lm.m, 1, {a, b});
        if (d > 1.7f) continue;
        kortest::add_restraint(mdl.rsr, 3, 1, {{1, {a, b}}}, {a == c1 && b == n2 ? d - 0.2f : d, 0.02f});
      }
  }
  struct Run {
    std::vector<int> atoms;
    int ierr = -1;
    std::string log;
  };
  Run run(std::vector<int> sel, float radius) {
    Run r;
    const int n0 = static_cast<int>(sel.size());
    sel.resize(std::max<size_t>(sel.size(), static_cast<size_t>(mdl.cd.natmall)));
    int n = n0, pairs_routine = 0;
    std::vector<float> terms(static_cast<size_t>(feats.n()));
    kortest::LogCapture cap;
    pick_hot_atoms_module::pick_hot_atoms(terms.data(), feats.n(), mdl, sel.data(), n, mdl.rsr, *ed.ed,
                                          pairs_routine, lm.libs(), g.cut.data(), radius, g.scale.data(),
                                          restr_common.maxresf, r.ierr);
    r.atoms.assign(sel.begin(), sel.begin() + n);
    r.log = cap.joined();
    return r;
  }
  float dist(int a, int b) {
    auto& cd = mdl.cd;
    return algebra_routines::dist1(cd.x(a), cd.y(a), cd.z(a), cd.x(b), cd.y(b), cd.z(b));
  }
};

TEST(HotAtoms, TheStretchedBondAndItsNeighbourhood) {
  Stretched s;
  auto all = s.lm.all_atoms();
  std::reverse(all.begin(), all.end());  // any order in, increasing order out
  auto r0 = s.run(all, 0.0f);
  ASSERT_EQ(r0.ierr, 0);
  EXPECT_EQ(r0.atoms, (std::vector<int>{s.c1, s.n2}));
  EXPECT_NE(r0.log.find("Number of initially selected atoms                    :       33\n"), std::string::npos)
      << r0.log;
  EXPECT_NE(r0.log.find("Number of sufficiently violated selected atoms        :        2\n"), std::string::npos);
  EXPECT_NE(r0.log.find("Neighbourhood, number of initial hot atoms            :   0.00    2\n"), std::string::npos);
  EXPECT_NE(r0.log.find("List of segments of contiguous residues with at least one selected atom: \n\n"
                        "SEGMENT  RESNUM   AA ---  RESNUM   AA    LEN\n"),
            std::string::npos);
  // Residues 1 and 2 hold the result: one segment of 2 residues.
  EXPECT_NE(r0.log.find("      1    1 :A GLY  ---    2 :A ASP       2\n"), std::string::npos) << r0.log;
  // A radius of 2.5 A: every selected atom closer than that to C(1) or N(2).
  auto r = s.run(s.lm.all_atoms(), 2.5f);
  std::vector<int> want;
  for (int a = 1; a <= s.mdl.cd.natm; ++a)
    if (a == s.c1 || a == s.n2 || s.dist(a, s.c1) < 2.5f || s.dist(a, s.n2) < 2.5f) want.push_back(a);
  EXPECT_EQ(r.atoms, want);
  EXPECT_GT(want.size(), 4u);
  // Atoms outside the selection never enter; one atom of the bond selected
  // is the only hot atom.
  auto half = s.run({s.n2, s.lm.at(2, "CA"), s.lm.at(4, "CA")}, 2.0f);
  EXPECT_EQ(half.atoms, (std::vector<int>{s.n2, s.lm.at(2, "CA")}));
}

TEST(HotAtoms, TheCutoffIsStrictAndOfTheRestraintsOwnGroup) {
  Stretched s;
  // A cut-off equal to the bond's relative violation: not violated; just
  // below it: violated.
  auto& rsr = s.mdl.rsr;
  int k = 1;
  while (!(rsr.indatm(rsr.iatm(k)) == s.c1 && rsr.indatm(rsr.iatm(k) + 1) == s.n2)) ++k;
  const int32_t* h = rsr.itcsr.data() + (rsr.ispec(k) - 1);
  const float x = kortest::feature_value(s.lm.m, 1, {s.c1, s.n2});
  int ierr = 0;
  const float rv = violations_routines::rvheavy(h, 7, &x, rsr.pcsr.data() + (rsr.ipcsr(k) - 1), 2, *s.ed.ed, ierr);
  EXPECT_NEAR(rv, 10.0f, 1e-2);
  s.g.cut[0] = rv;
  EXPECT_TRUE(s.run(s.lm.all_atoms(), 3.0f).atoms.empty());
  s.g.cut[0] = std::nextafter(rv, 0.0f);
  EXPECT_EQ(s.run(s.lm.all_atoms(), 0.0f).atoms, (std::vector<int>{s.c1, s.n2}));
  s.g.cut[0] = 9.0f;
  s.g.cut[1] = -1.0f;  // another group's cut-off changes nothing
  EXPECT_EQ(s.run(s.lm.all_atoms(), 0.0f).atoms, (std::vector<int>{s.c1, s.n2}));
  // No violated restraint: an empty result and no segment.
  s.g.cut[0] = 100.0f;
  auto none = s.run(s.lm.all_atoms(), 5.0f);
  EXPECT_TRUE(none.atoms.empty());
  EXPECT_NE(none.log.find("Number of sufficiently violated selected atoms        :        0\n"), std::string::npos);
  // A selection index outside the model: the selection's error, the list as it came.
  auto bad = s.run({1, 2, 999}, 1.0f);
  EXPECT_EQ(bad.ierr, 1);
  EXPECT_EQ(bad.atoms, (std::vector<int>{1, 2, 999}));
}

TEST(HotAtoms, SegmentListing) {
  kortest::LoadedModel lm({"peptide5.pdb", "1znf.pdb"});  // two chains
  const int nres = lm.mdl().seq.nres;
  std::vector<int32_t> marks(static_cast<size_t>(nres), 0);
  marks[0] = 1;                                          // a run of one residue
  marks[3] = marks[4] = marks[5] = 1;                    // across the chain boundary
  marks[static_cast<size_t>(nres - 1)] = 1;              // the last residue
  kortest::LogCapture cap;
  pick_atoms_module::dispsel(marks.data(), lm.mdl(), lm.libs());
  const auto& lines = cap.lines();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[1], "      1    1 :A GLY  ---    1 :A GLY       1");
  EXPECT_EQ(lines[2], "      2    4 :A ALA  ---    1 :E TYR       3");
  EXPECT_EQ(lines[3].substr(0, 8), "      3 ");
  EXPECT_EQ(lines[3].substr(lines[3].size() - 4), "   1");
  EXPECT_EQ(lines[4], "");
}

}  // namespace
