// Editing a restraint set: picking, unpicking by atoms,
// redundant dihedral restraints, condensing, symmetry segments and moving a
// set onto another model.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "commands/restraints/condense_restraints_module.h"
#include "commands/objective/define_symmetry_module.h"
#include "commands/restraints/pick_restraints_module.h"
#include "commands/restraints/reindex_restraints_module.h"
#include "commands/restraints/unpick_restraints_module.h"
#include "memory/memory_state_optimizer.h"
#include "memory/alloc_routines.h"
#include "routines/restraints/restraint_routines.h"
#include "routines/records/selection_routines.h"
#include "rsr_fixtures.h"

using memory_model::model;
using restraint_routines::addone;

namespace {

// Only the first nselcsr entries of indcsr count as picked; whatever lies behind them is left
// over. The entries come back in stored order and unfiltered, so a 0 or a repeated number would
// show up in a comparison.
std::vector<int> picked(const memory_restraints::restraints& rsr) {
  return std::vector<int>(rsr.indcsr.data(), rsr.indcsr.data() + rsr.nselcsr);
}

// The header of restraint i starts at ispec(i), and its fifth integer, at offset 4, is the atom
// count. iatm(i) is a 1-based position in indatm, hence the - 1 on the raw pointer: atoms that
// start at position 3 are read from data() + 2.
std::vector<int> atoms_of(const memory_restraints::restraints& rsr, int i) {
  const int m = rsr.itcsr(rsr.ispec(i) + 4);
  return std::vector<int>(rsr.indatm.data() + rsr.iatm(i) - 1, rsr.indatm.data() + rsr.iatm(i) - 1 + m);
}

// addone also puts the new restraint on the picked list, which the unpicking, redundancy and
// condensing tests rely on. A test that needs an empty or hand-made list therefore sets nselcsr
// after its last add.
void add(memory_restraints::restraints& rsr, std::vector<int> atoms, std::vector<float> p, int form, int modality,
         int feature, int group) {
  addone(rsr, atoms.data(), static_cast<int>(atoms.size()), p.data(), static_cast<int>(p.size()), form, modality,
         feature, group);
}

// Ten residues of five atoms each: atom a lies in residue (a + 4) / 5.
struct EditTest : ::testing::Test {
  kortest::RestraintTables tables{10, 12, 5};
  kortest::ModelHolder m;
  memory_state_optimizer::energy_selection sel;
  void SetUp() override {
    std::vector<kortest::test_residue> res;
    for (int r = 1; r <= 10; ++r) res.push_back({std::to_string(r), {"N", "CA", "C", "O", "CB"}});
    kortest::build_model(*m, res);
  }
  void TearDown() override { selection_routines::free_energy_selection(sel); }
  // The old selection is freed before the new one is built, so a test may select repeatedly;
  // TearDown frees the last one.
  void select(std::vector<int> atoms) {
    selection_routines::free_energy_selection(sel);
    int ierr = 0;
    selection_routines::new_energy_selection(*m, atoms.data(), static_cast<int>(atoms.size()), sel, ierr);
    ASSERT_EQ(ierr, 0);
  }
  // The residue span travels inside the restraint set and not as an argument, so it is written
  // there before the call. nselcsr is left alone: a test that wants the picks of this call only
  // has to zero it first. The threshold for group g is thresholds[g - 1].
  int pick(std::vector<float> thresholds, int lo, int hi, int minsel) {
    m->rsr.residue_span_range[0] = lo;
    m->rsr.residue_span_range[1] = hi;
    int ierr = 0;
    pick_restraints_module::pick_restraints(sel, m->rsr, thresholds.data(), static_cast<int>(thresholds.size()),
                                            m->cd.iresatm.data(), m->cd.natmall, minsel, ierr);
    return ierr;
  }
  std::vector<int> all_atoms() {
    std::vector<int> v;
    for (int a = 1; a <= m->cd.natmall; ++a) v.push_back(a);
    return v;
  }
};

TEST_F(EditTest, PickingByStrengthSpanAndSelection) {
  auto& rsr = m->rsr;
  add(rsr, {1, 2}, {1.5f, 0.1f}, 3, 1, 1, 1);                      // 1: within residue 1
  add(rsr, {1, 12}, {5.0f, 0.5f}, 3, 1, 1, 2);                     // 2: residues 1 and 3
  add(rsr, {3}, {1.0f, 0.1f}, 3, 1, 1, 1);                         // 3: one atom
  add(rsr, {1, 6, 11, 16}, {0.7f, 10.0f, 3.0f}, 7, 1, 3, 3);       // 4: cosine, force 10
  add(rsr, {2, 40}, {0.3f, 0.3f, 0.4f, 3, 6, 9, 1, 1, 0.2f}, 4, 3, 1, 4);  // 5: multiple Gaussian
  rsr.nselcsr = 0;
  select(all_atoms());
  // A threshold of -999 switches the strength test off for its group: no width lies below -999,
  // yet the Gaussians are picked.
  ASSERT_EQ(pick({-999, -999, -999, -999, -999}, 0, 99999, 0), 0);
  EXPECT_EQ(picked(rsr), (std::vector<int>{1, 2, 3, 4, 5}));
  // A minimum span of 1 drops the restraint within one residue; thresholds
  // are strict: a width equal to it or a force constant equal to it fails.
  rsr.nselcsr = 0;
  ASSERT_EQ(pick({0.1f, 0.6f, 10.0f, 0.21f, -999}, 1, 99999, 0), 0);
  // Restraint 1 fails by its span, 3 because its width 0.1 equals the threshold of group 1, and 4
  // because its force constant 10 equals that of group 3. Restraint 2 passes with 0.5 below 0.6.
  // Restraint 5 passes through its width 0.2, below 0.21, although its other two widths are 1.
  EXPECT_EQ(picked(rsr), (std::vector<int>{2, 5}));
  rsr.nselcsr = 0;
  ASSERT_EQ(pick({-999, -999, 9.0f, 0.2f, -999}, 1, 99999, 0), 0);
  // Restraint 3 has a single atom and passes a minimum span of 1, so the span does not count
  // against it. The cosine passes with 10 above 9, the opposite direction to a width, while 5
  // fails because 0.2 is not below 0.2.
  EXPECT_EQ(picked(rsr), (std::vector<int>{2, 3, 4}));
  // Picking only adds: the union of both calls.
  ASSERT_EQ(pick({-999, 0.4f, -999, 0.25f, -999}, 0, 99999, 0), 0);
  // Taken alone, the last call would refuse restraint 2, whose width 0.5 is not below 0.4; it
  // stays because it was picked before. Restraint 1 comes in through the span of 0 and 5 through
  // 0.2 below 0.25, and the merged list is in ascending order.
  EXPECT_EQ(picked(rsr), (std::vector<int>{1, 2, 3, 4, 5}));
  // Selected atoms: 2 of the cosine's 4 with a minimum of 2; the one-atom
  // restraint because its only atom is selected.
  rsr.nselcsr = 0;
  select({1, 11, 3});
  ASSERT_EQ(pick({-999, -999, -999, -999, -999}, 0, 99999, 2), 0);
  // Restraints 1 and 2 have only atom 1 selected and 5 has none, so these three miss the minimum
  // of 2.
  EXPECT_EQ(picked(rsr), (std::vector<int>{3, 4}));
}

// The pick over a whole set gives, restraint by restraint, the answer of the
// test of one restraint (csrsel): every combination of atoms selected,
// residue separations, minimum selected atoms and thresholds.
TEST_F(EditTest, PickingAgreesWithTheTestOfOneRestraint) {
  auto& rsr = m->rsr;
  // The seed is fixed so that a failing trial can be repeated exactly. The generator relies on
  // unsigned arithmetic, which wraps by definition; a signed seed would overflow.
  unsigned seed = 12345;
  auto next = [&](int n) {
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short periods, so the upper 16 are used. The
    // result lies in 0..n-1, and n must not be 0.
    return static_cast<int>((seed >> 16) % static_cast<unsigned>(n));
  };
  // Atoms are drawn independently, so a restraint may hold the same atom twice. Groups run from 1
  // to 5 to reach each threshold, and about half of the four-atom restraints become cosines, so
  // that both directions of the strength test occur.
  for (int k = 0; k < 400; ++k) {
    const int na = 1 + next(4);
    std::vector<int> atoms;
    for (int a = 0; a < na; ++a) atoms.push_back(1 + next(50));
    const float sd = 0.1f * static_cast<float>(1 + next(10));
    if (na == 4 && next(2))
      add(rsr, atoms, {0.7f, 2.0f * sd, 3.0f}, 7, 1, 3, 1 + next(5));
    else
      add(rsr, atoms, {1.5f, sd}, 3, 1, 1, 1 + next(5));
  }
  const std::vector<std::vector<float>> thresholds = {{-999, -999, -999, -999, -999}, {0.5f, 0.3f, 1.0f, 0.8f, 0.2f}};
  const int spans[][2] = {{0, 99999}, {1, 99999}, {2, 3}, {0, 0}};
  // Trial 0 selects all 50 atoms. After that trial % 4 sets the share: 1 selects about a quarter
  // of the atoms, 2 a half and 3 three quarters.
  for (int trial = 0; trial < 12; ++trial) {
    std::vector<int> atoms;
    for (int a = 1; a <= 50; ++a)
      if (trial == 0 || next(4) < trial % 4) atoms.push_back(a);
    // In trials 4 and 8 the remainder is 0 and the draw selects nothing, so atom 7 stands in and
    // the selection is not empty.
    if (atoms.empty()) atoms.push_back(7);
    select(atoms);
    for (const auto& th : thresholds)
      for (const auto& span : spans)
        for (int minsel : {0, 1, 2, 3}) {
          rsr.nselcsr = 0;
          ASSERT_EQ(pick(th, span[0], span[1], minsel), 0);
          std::vector<int> expected;
          for (int i = 1; i <= rsr.ncsr; ++i) {
            // The header is read as h[0] form, h[1] modality, h[2] feature, h[3] group, h[4] atom
            // count and h[5] parameter count. The group is 1-based, hence h[3] - 1 as the index of
            // its threshold.
            const int32_t* h = &rsr.itcsr(rsr.ispec(i));
            int ierr = 0;
            if (pick_restraints_module::csrsel(th[static_cast<size_t>(h[3] - 1)], &rsr.pcsr(rsr.ipcsr(i)), h[1],
                                               &rsr.indatm(rsr.iatm(i)), h[4], m->cd.iresatm.data(), m->cd.natmall,
                                               span[0], span[1], minsel, h[5], h[0], sel.picatm.data(), ierr))
              expected.push_back(i);
            ASSERT_EQ(ierr, 0);
          }
          // The expected numbers were collected in rising order, so the comparison also demands
          // that a pick from an empty list comes out sorted and without repeats.
          EXPECT_EQ(picked(rsr), expected) << "trial " << trial << " span " << span[0] << ".." << span[1]
                                           << " minsel " << minsel;
        }
  }
}

// A set edited between two picks, through the library or where it stands,
// is picked as it is then: the picks after the edit are those of the test
// of one restraint (csrsel) over the set as edited, with the restraints
// picked before, also when the same set is picked again.
TEST_F(EditTest, PicksFollowTheSetEditedBetweenThem) {
  using memory_restraints::restraints;
  struct Case {
    const char* what;
    void (*edit)(restraints&);
  };
  // Restraints 1..30 with no atom of 1..5 (those selected) but restraint
  // 31 (atoms 41, then 3 and 44 of restraint 32).
  auto fill = [](restraints& rsr) {
    // Setting the counts to 0 restarts the set in the same storage, so each case begins from the
    // same 32 restraints at the same places. That is the hard situation for a pick that keeps
    // anything from the call before: the set is the same object and only its contents differ.
    rsr.ncsr = rsr.natmcsr = rsr.ntcsr = rsr.nprmcsr = rsr.nselcsr = 0;
    for (int k = 0; k < 30; ++k) add(rsr, {6 + k % 40, 8 + (3 * k) % 40}, {1.5f, 0.1f}, 3, 1, 1, 1);
    add(rsr, {41}, {1.5f, 0.1f}, 3, 1, 1, 1);
    add(rsr, {3, 44}, {1.5f, 0.1f}, 3, 1, 1, 1);
    rsr.nselcsr = 0;
  };
  const Case cases[] = {
      {"nothing", [](restraints&) {}},
      {"a restraint added on a selected atom", [](restraints& r) { add(r, {30, 2}, {1.5f, 0.1f}, 3, 1, 1, 1); }},
      {"restraints deleted",
       [](restraints& r) {
         // The even numbers 2 to 32 are kept, 16 in all, and condensing renumbers them 1 to 16.
         // The restraint on atoms 3 and 44 thereby moves from number 32 to 16, so a result
         // remembered under the old number would be wrong.
         for (int i = 1; i <= 16; ++i) r.indcsr(i) = 2 * i;
         r.nselcsr = 16;
         condense_restraints_module::condense_restraints(r);
       }},
      {"the picked list emptied", [](restraints& r) { r.nselcsr = 0; }},
      {"restraints picked by hand, with numbers of none",
       [](restraints& r) {
         // The list is out of order, holds 7 twice, and has 0 and ncsr + 5 = 37, which name no
         // restraint. After the pick it must read 3, 7, 32: sorted, without the repeat and without
         // the two numbers that are out of range.
         r.indcsr(1) = 7, r.indcsr(2) = 3, r.indcsr(3) = 0, r.indcsr(4) = 7, r.indcsr(5) = r.ncsr + 5;
         r.nselcsr = 5;
       }},
      {"an atom changed in place", [](restraints& r) { r.indatm(r.iatm(5) + 1) = 4; }},
      {"an atom count changed in place", [](restraints& r) { r.itcsr(r.ispec(31) + 4) = 2; }},
      {"atoms taken from another place", [](restraints& r) { r.iatm(9) = r.iatm(32); }},
      {"restraints removed by their count", [](restraints& r) { r.ncsr = 20; }},
  };
  select({1, 2, 3, 4, 5});
  auto& rsr = m->rsr;
  const std::vector<float> th = {-999, -999, -999, -999, -999};
  // Builds the wanted list from the set as it stands now: a restraint is in it if csrsel accepts
  // it or if it was picked before. Since the loop ends at ncsr, an earlier pick beyond the end
  // drops out. With ncsr cut to 20, for example, the earlier pick 32 goes and the list is empty.
  // The restraints are all of group 1, so th[0] serves for each.
  auto expected = [&](const std::vector<int>& before) {
    std::vector<int> want;
    for (int i = 1; i <= rsr.ncsr; ++i) {
      const int32_t* h = &rsr.itcsr(rsr.ispec(i));
      int ierr = 0;
      const bool in = pick_restraints_module::csrsel(th[0], &rsr.pcsr(rsr.ipcsr(i)), h[1], &rsr.indatm(rsr.iatm(i)),
                                                     h[4], m->cd.iresatm.data(), m->cd.natmall, 0, 99999, 1, h[5],
                                                     h[0], sel.picatm.data(), ierr);
      if (in || std::find(before.begin(), before.end(), i) != before.end()) want.push_back(i);
    }
    return want;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fill(rsr);
    // The same set picked twice (the second through what the first kept).
    for (int twice = 0; twice < 2; ++twice) {
      rsr.nselcsr = 0;
      ASSERT_EQ(pick(th, 0, 99999, 1), 0);
      EXPECT_EQ(picked(rsr), (std::vector<int>{32}));
    }
    c.edit(rsr);
    for (int twice = 0; twice < 2; ++twice) {
      // The list is read before the call because the pick rewrites it. nselcsr is deliberately not
      // zeroed here, unlike in the loop above: the edit may have changed the list itself, and
      // earlier picks have to survive.
      const std::vector<int> before = picked(rsr);
      ASSERT_EQ(pick(th, 0, 99999, 1), 0);
      EXPECT_EQ(picked(rsr), expected(before)) << "pick " << twice + 1 << " after the edit";
    }
  }
}

TEST_F(EditTest, PickingErrorsLeaveThePickedListAsItWas) {
  auto& rsr = m->rsr;
  add(rsr, {1, 2}, {1.5f, 0.1f}, 3, 1, 1, 1);
  add(rsr, {3, 4}, {1.5f, 0.1f}, 3, 1, 1, 1);
  add(rsr, {5, 77}, {1.5f, 0.1f}, 3, 1, 1, 1);  // beyond the model
  add(rsr, {99}, {1.5f, 0.1f}, 3, 1, 1, 1);     // one atom beyond the model
  // The list is set by hand to restraint 2 alone. A pick that failed halfway and had already added
  // restraint 1 would therefore be noticed.
  rsr.indcsr(1) = 2;
  rsr.nselcsr = 1;
  select(all_atoms());
  kortest::LogCapture cap;
  EXPECT_EQ(pick({-999, -999, -999, -999, -999}, 0, 99999, 0), 1);
  EXPECT_NE(cap.joined().find("csrrng__299E>"), std::string::npos);
  EXPECT_EQ(picked(rsr), (std::vector<int>{2}));
  // The same set picked again, with a minimum of one selected atom: the
  // same error each time.
  for (int again = 0; again < 2; ++again) {
    EXPECT_EQ(pick({-999, -999, -999, -999, -999}, 0, 99999, 1), 1);
    EXPECT_EQ(picked(rsr), (std::vector<int>{2}));
  }
  // Lowering ncsr drops the two faulty restraints, and the next one added becomes number 3. addone
  // picks it as well, so nselcsr goes back to 1 to leave only restraint 2 on the list.
  rsr.ncsr = 2;
  add(rsr, {99}, {1.5f, 0.1f}, 3, 1, 1, 1);
  rsr.nselcsr = 1;
  EXPECT_EQ(pick({-999, -999, -999, -999, -999}, 0, 99999, 0), 1);
  EXPECT_NE(cap.joined().find("nselat__596E>"), std::string::npos);
  EXPECT_EQ(picked(rsr), (std::vector<int>{2}));
  // An atom 0 among atoms all within the model: the same error at every
  // pick of the same set.
  rsr.ncsr = 2;
  // Atom numbers start at 1, so 0 breaks the lower bound as 77 broke the upper one.
  add(rsr, {0, 3}, {1.5f, 0.1f}, 3, 1, 1, 1);
  rsr.nselcsr = 1;
  for (int again = 0; again < 2; ++again) {
    // The log is emptied before each pick; otherwise the message of an earlier pick would satisfy
    // the search.
    cap.clear();
    EXPECT_EQ(pick({-999, -999, -999, -999, -999}, 0, 99999, 1), 1);
    EXPECT_NE(cap.joined().find("csrrng__299E>"), std::string::npos);
    EXPECT_EQ(picked(rsr), (std::vector<int>{2}));
  }
  // A model without atoms.
  kortest::ModelHolder none;
  memory_state_optimizer::energy_selection nothing;
  const float th[5] = {-999, -999, -999, -999, -999};
  int ierr = 0;
  // With no atoms there is no residue table to pass, hence the null pointer with a count of 0; the
  // call has to report the error and not read through it.
  pick_restraints_module::pick_restraints(nothing, none->rsr, th, 5, nullptr, 0, 0, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(cap.joined().find("pick_re_450E>"), std::string::npos);
}

TEST_F(EditTest, UnpickingByExactAtomSets) {
  auto& rsr = m->rsr;
  add(rsr, {1, 2, 3}, {1.9f, 0.1f}, 3, 1, 2, 2);
  add(rsr, {1, 2, 3, 4}, {1.9f, 0.1f}, 3, 1, 3, 3);
  add(rsr, {3, 5}, {1.9f, 0.1f}, 3, 1, 1, 1);
  add(rsr, {3, 5, 7}, {1.9f, 0.1f}, 3, 1, 2, 2);
  const int three[3] = {3, 2, 1};
  unpick_restraints_module::unpick_restraints(rsr, three, 3, true);
  // The atoms match in any order, but the sets must be equal: restraint 2 contains 1, 2 and 3 and
  // stays because of its fourth atom. With the last argument true the list closes up over the
  // removed entry.
  EXPECT_EQ(picked(rsr), (std::vector<int>{2, 3, 4}));
  const int two[2] = {5, 3};
  unpick_restraints_module::unpick_restraints(rsr, two, 2, false);
  // With false the entry becomes 0 and the others keep their positions, so nselcsr stays 3. Code
  // that walks the list afterwards has to expect the 0.
  EXPECT_EQ(picked(rsr), (std::vector<int>{2, 0, 4}));
}

TEST_F(EditTest, RedundantCosineDihedrals) {
  auto& rsr = m->rsr;
  add(rsr, {1, 2, 3, 4}, {1, 2, 3}, 7, 1, 3, 3);      // 1: redundant with 2
  add(rsr, {4, 3, 2, 1}, {0.5f, 0.1f}, 3, 1, 3, 3);   // 2
  add(rsr, {5, 6, 7, 8}, {1, 2, 3}, 7, 1, 3, 3);      // 3: partner 4 is group 4
  add(rsr, {8, 7, 6, 5}, {0.5f, 0.1f}, 3, 1, 3, 4);   // 4
  add(rsr, {9, 10, 11, 12}, {0.5f, 0.1f}, 3, 1, 3, 3);  // 5: before its cosine
  add(rsr, {9, 10, 11, 12}, {1, 2, 3}, 7, 1, 3, 3);   // 6
  add(rsr, {13, 14, 15, 16}, {1, 2, 3}, 7, 1, 3, 3);  // 7: second four of a pair
  add(rsr, {1, 2, 3, 4, 13, 14, 15, 16}, {1, 0, 0, 1, 1, 0}, 9, 1, 4, 25);
  kortest::LogSwitches switches;
  kor_log_set(1, 1);
  kortest::LogCapture cap;
  const int removed = condense_restraints_module::rmdupl(rsr.nselcsr, rsr.indcsr.data(), rsr.itcsr.data(),
                                                         rsr.ispec.data(), rsr.indatm.data(), rsr.iatm.data());
  EXPECT_EQ(removed, 2);
  // Restraint 1 goes because 2 holds its four atoms in reverse, and 7 because they are the second
  // four of restraint 8. Cosine 6 stays although 5 has the same atoms, since only restraints later
  // in the list count as partners.
  EXPECT_EQ(picked(rsr), (std::vector<int>{2, 3, 4, 5, 6, 8}));
  EXPECT_NE(cap.joined().find("rmdupl__427_> Restraints:        2"), std::string::npos) << cap.joined();
}

TEST_F(EditTest, CondensingKeepsThePickedRestraints) {
  auto& rsr = m->rsr;
  add(rsr, {1, 2}, {1.0f, 0.1f}, 3, 1, 1, 1);
  add(rsr, {1, 2, 3, 4, 2, 3, 4, 5}, {1, 0, 0, 1, 1, 0}, 9, 1, 3, 25);
  add(rsr, {3, 4}, {3.0f, 0.3f}, 3, 1, 1, 1);
  add(rsr, {5, 6, 7}, {2.0f, 0.2f, 7.0f}, 3, 1, 2, 2);
  // Nothing unpicked: nothing changes.
  condense_restraints_module::condense_restraints(rsr);
  EXPECT_EQ(rsr.ncsr, 4);
  rsr.indcsr(1) = 2;
  rsr.indcsr(2) = 4;
  rsr.nselcsr = 2;
  condense_restraints_module::condense_restraints(rsr);
  // The kept restraints have headers of 10 and 7 integers, the first being longer by 3 for its
  // second feature. So the second header starts at 11 and ntcsr is 17, while the parameters add up
  // to 6 + 3 = 9.
  EXPECT_EQ(rsr.ncsr, 2);
  EXPECT_EQ(picked(rsr), (std::vector<int>{1, 2}));
  EXPECT_EQ(atoms_of(rsr, 1), (std::vector<int>{1, 2, 3, 4, 2, 3, 4, 5}));
  EXPECT_EQ(atoms_of(rsr, 2), (std::vector<int>{5, 6, 7}));
  EXPECT_EQ(rsr.ispec(2), 11);
  EXPECT_EQ(rsr.ntcsr, 17);
  EXPECT_EQ(rsr.nprmcsr, 9);
  EXPECT_FLOAT_EQ(rsr.pcsr(rsr.ipcsr(2) + 2), 7.0f);
  // A picked list out of order is kept in its order.
  add(rsr, {8, 9}, {4.0f, 0.4f}, 3, 1, 1, 1);
  // Restraint 3 has to move to the front, where the data of restraint 1 still lie and are needed
  // next. Copying straight over the old storage in this order would destroy them.
  rsr.indcsr(1) = 3;
  rsr.indcsr(2) = 1;
  rsr.nselcsr = 2;
  condense_restraints_module::condense_restraints(rsr);
  EXPECT_EQ(atoms_of(rsr, 1), (std::vector<int>{8, 9}));
  EXPECT_EQ(atoms_of(rsr, 2), (std::vector<int>{1, 2, 3, 4, 2, 3, 4, 5}));
  // Nothing picked: an empty set.
  rsr.nselcsr = 0;
  condense_restraints_module::condense_restraints(rsr);
  EXPECT_EQ(rsr.ncsr, 0);
  EXPECT_EQ(rsr.ntcsr, 0);
}

TEST_F(EditTest, SymmetrySegments) {
  auto& sym = m->sym;
  const int a1[3] = {1, 2, 3}, a2[3] = {11, 12, 13};
  int ierr = 0;
  // The first flag keeps the pairs defined so far, the second puts the new pairs into the last
  // segment. With {1, 0} the second segment starts at pair 4, after the three of the first; with
  // {0, 1} the old pairs go and a single segment is left.
  const int fresh[2] = {0, 0}, keep_new[2] = {1, 0}, keep_last[2] = {1, 1}, replace_last[2] = {0, 1};
  define_symmetry_module::define_symmetry(3, 3, sym, a1, a2, fresh, 1.0f, ierr);
  EXPECT_EQ(sym.nsegsym, 1);
  EXPECT_EQ(sym.isegsym(1), 1);
  EXPECT_EQ(sym.natmsym, 3);
  define_symmetry_module::define_symmetry(2, 2, sym, a1, a2, keep_new, 0.5f, ierr);
  EXPECT_EQ(sym.nsegsym, 2);
  EXPECT_EQ(sym.isegsym(2), 4);
  define_symmetry_module::define_symmetry(1, 1, sym, a1, a2, keep_last, 0.5f, ierr);
  EXPECT_EQ(sym.nsegsym, 2);
  EXPECT_EQ(sym.natmsym, 6);
  define_symmetry_module::define_symmetry(2, 2, sym, a1, a2, replace_last, 2.0f, ierr);
  EXPECT_EQ(sym.nsegsym, 1);
  EXPECT_EQ(sym.natmsym, 2);
  EXPECT_EQ(sym.wghsym(2), 2.0f);
  // Exactly filling the capacity does not grow it.
  const int cap0 = sym.maxatmsym;
  std::vector<int> many(static_cast<size_t>(cap0 - sym.natmsym), 5);
  define_symmetry_module::define_symmetry(static_cast<int>(many.size()), static_cast<int>(many.size()), sym,
                                          many.data(), many.data(), keep_last, 1.0f, ierr);
  EXPECT_EQ(sym.maxatmsym, cap0);
  kortest::LogCapture cap;
  define_symmetry_module::define_symmetry(2, 3, sym, a1, a2, fresh, 1.0f, ierr);
  EXPECT_EQ(ierr, 1);
  // The flags ask for a fresh start, yet the old pairs are still there: the unequal counts 2 and 3
  // are refused before anything is cleared.
  EXPECT_EQ(sym.natmsym, cap0);
  EXPECT_NE(cap.joined().find("595E>"), std::string::npos);
}

TEST_F(EditTest, ReindexingMovesEveryRecordByResidueAndName) {
  // Model 2: residue 5 holds an extra atom OXT, residue 2 lacks CB.
  kortest::ModelHolder two;
  std::vector<kortest::test_residue> res;
  for (int r = 1; r <= 10; ++r) {
    // CB comes first here and last in the fixture's model, so equal atom numbers mean different
    // atoms and a record left unmoved is noticed.
    std::vector<std::string> names = {"CB", "N", "CA", "C", "O"};
    if (r == 2) names = {"N", "CA", "C", "O"};
    if (r == 5) names.push_back("OXT");
    res.push_back({std::to_string(r), names});
  }
  kortest::build_model(*two, res);
  // Model 2 atoms: residue 1 = 1..5 (CB N CA C O), residue 2 = 6..9,
  // residue 3 = 10..14, residue 4 = 15..19, residue 5 = 20..25 (OXT 25).
  auto& rsr = m->rsr;
  add(rsr, {1, 2}, {1.5f, 0.1f}, 3, 1, 1, 1);   // CB-N of residue 1 -> 5, 1
  add(rsr, {25, 20}, {1.5f, 0.1f}, 3, 1, 1, 1);  // OXT: no match
  add(rsr, {6, 51}, {1.5f, 0.1f}, 3, 1, 1, 1);  // pseudo atom 1 of model 2 -> 51
  add(rsr, {3, 99}, {1.5f, 0.1f}, 3, 1, 1, 1);  // beyond model 2
  rsr.nselcsr = 1;
  // The counts are set before the allocation call, which gets nothing but the set and has to find
  // the needed size there.
  rsr.nexcl = 2;
  alloc_routines::amaxrestraints(rsr);
  rsr.iexcl(1, 1) = 1;
  rsr.iexcl(2, 1) = 3;
  rsr.iexcl(1, 2) = 2;
  rsr.iexcl(2, 2) = 25;
  auto& psd = m->psd;
  psd.npsd = 1;
  psd.nindpsd = 2;
  alloc_routines::amaxpseudo_atoms(psd);
  psd.ipsd(1) = 1;
  psd.npsdef(1) = 2;
  psd.indpsd(1) = 10;
  psd.indpsd(2) = 11;
  int ierr = 0;
  const int s1[2] = {1, 25}, s2[2] = {10, 11}, fl[2] = {0, 0};
  define_symmetry_module::define_symmetry(2, 2, m->sym, s1, s2, fl, 1.0f, ierr);
  const reindex_restraints_module::model_atoms m1{m->seq.nres, m->cd.atmnam, m->cd.iatmr1, m->cd.natm};
  const reindex_restraints_module::model_atoms m2{two->seq.nres, two->cd.atmnam, two->cd.iatmr1, two->cd.natm};
  reindex_restraints_module::reindex_restraints(m1, m2, rsr, psd, m->sym, ierr);
  ASSERT_EQ(ierr, 0);
  // The list held restraint 1 alone before the call; afterwards it names the restraints that could
  // be moved. Those that could not stay in the set unpicked, so a later condensing would remove
  // them.
  EXPECT_EQ(picked(rsr), (std::vector<int>{1, 3}));
  EXPECT_EQ(atoms_of(rsr, 1), (std::vector<int>{5, 1}));
  EXPECT_EQ(atoms_of(rsr, 3), (std::vector<int>{6, 51}));
  EXPECT_EQ(atoms_of(rsr, 2), (std::vector<int>{25, 20}));  // unmapped: as it was
  EXPECT_EQ(rsr.nexcl, 1);
  // The pair 1, 3 maps to 5, 2 and is stored with the smaller number first. The other pair
  // contains OXT, which has no counterpart, and is dropped.
  EXPECT_EQ(rsr.iexcl(1, 1), 2);
  EXPECT_EQ(rsr.iexcl(2, 1), 5);
  EXPECT_EQ(psd.indpsd(1), 15);
  EXPECT_EQ(psd.indpsd(2), 11);
  // Both models have 50 real atoms, so the first pseudo atom is number 51 in either.
  EXPECT_EQ(psd.iatpsd(1), 51);
  EXPECT_EQ(m->sym.natmsym, 1);
  EXPECT_EQ(m->sym.iatsym1(1), 5);
  EXPECT_EQ(m->sym.iatsym2(1), 15);
}

TEST_F(EditTest, ReindexingRefusesWhatItCannotMove) {
  auto& rsr = m->rsr;
  add(rsr, {1, 2}, {1.5f, 0.1f}, 3, 1, 1, 1);
  kortest::ModelHolder shorter;
  std::vector<kortest::test_residue> res;
  for (int r = 1; r <= 9; ++r) res.push_back({std::to_string(r), {"N", "CA", "C", "O", "CB"}});
  kortest::build_model(*shorter, res);
  const reindex_restraints_module::model_atoms m1{m->seq.nres, m->cd.atmnam, m->cd.iatmr1, m->cd.natm};
  const reindex_restraints_module::model_atoms m2{shorter->seq.nres, shorter->cd.atmnam, shorter->cd.iatmr1,
                                                  shorter->cd.natm};
  kortest::LogCapture cap;
  int ierr = 0;
  reindex_restraints_module::reindex_restraints(m1, m2, rsr, m->psd, m->sym, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(cap.joined().find("500E>"), std::string::npos);
  // A blank atom name in the second model.
  kortest::ModelHolder blank;
  // The tenth residue makes the residue counts agree, so that the call gets past that check and
  // reaches the atom names. The blank name is on atom 3, which the restraint on atoms 1 and 2 does
  // not use.
  res.push_back({"10", {"N", "CA", "C", "O", "CB"}});
  kortest::build_model(*blank, res);
  blank->cd.atmnam(3).assign("");
  const reindex_restraints_module::model_atoms m3{blank->seq.nres, blank->cd.atmnam, blank->cd.iatmr1,
                                                  blank->cd.natm};
  reindex_restraints_module::reindex_restraints(m1, m3, rsr, m->psd, m->sym, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(cap.joined().find("eqvind__247E>"), std::string::npos);
  // A pseudo atom on an atom that this model lacks.
  auto& psd = m->psd;
  psd.npsd = 1;
  psd.nindpsd = 1;
  alloc_routines::amaxpseudo_atoms(psd);
  psd.ipsd(1) = 1;
  psd.npsdef(1) = 1;
  psd.indpsd(1) = 77;
  reindex_restraints_module::reindex_restraints(m1, m1, rsr, psd, m->sym, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(cap.joined().find("860E>"), std::string::npos);
  EXPECT_EQ(atoms_of(rsr, 1), (std::vector<int>{1, 2}));
  // Identical models: everything maps to itself and is picked.
  psd.npsd = 0;
  rsr.nselcsr = 0;
  reindex_restraints_module::reindex_restraints(m1, m1, rsr, psd, m->sym, ierr);
  // ierr still held 1 from the refused call, so the 0 also shows that a successful call resets it.
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(picked(rsr), (std::vector<int>{1}));
}

}  // namespace
