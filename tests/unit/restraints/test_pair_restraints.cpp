// Non-bonded pair restraints of a real chain against a brute-force search
// (soft spheres, the contact shell, the residue span, selections, 1-4 pairs,
// Coulomb charges, atoms without types) and one-atom restraints copied from
// the group restraints.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "derived_fixtures.h"
#include "memory/memory_energy_data.h"
#include "memory/memory_group_restraints.h"
#include "memory/memory_state_optimizer.h"
#include "nonbonded_fixture.h"
#include "pdb_loader.h"
#include "routines/restraints/r_nonb_pair_module.h"
#include "routines/restraints/r_one_atom_module.h"
#include "routines/restraints/restraint_routines.h"
#include "routines/records/selection_routines.h"
#include "test_support.h"
#include "installed_libraries.h"

namespace {

struct Pairs : ::testing::Test {
  kortest::ResidueTypes types;
  memory_libraries::libraries* libs = types.libs;
  kortest::OwnedModel owned;
  memory_model::model* mdl = owned.mdl;
  energy_data* edat = memory_energy_data::new_energy_data();
  memory_state_optimizer::energy_selection sel;
  void SetUp() override {
    ASSERT_EQ(types.ierr, 0);
    ASSERT_TRUE(kortest::load_pdb(*mdl, *libs, {kortest::data_dir() + "/d1yeb__.pdb.gz"}));
    mdl->cd.natmall = mdl->cd.natm;
    kortest::element_types(*mdl, *libs);
    kortest::set_topology(*mdl, {}, {}, {});
    select({});
    edat->radii_factor = 0.82f;
    mdl->rsr.residue_span_range[0] = 0;
    mdl->rsr.residue_span_range[1] = 99999;
  }
  void TearDown() override {
    selection_routines::free_energy_selection(sel);
    memory_energy_data::free_energy_data(edat);
  }
  // The listed atoms, or all.
  void select(std::vector<int> atoms) {
    if (atoms.empty())
      for (int a = 1; a <= mdl->cd.natm; ++a) atoms.push_back(a);
    selection_routines::free_energy_selection(sel);
    int ierr = 0;
    selection_routines::new_energy_selection(*mdl, atoms.data(), static_cast<int>(atoms.size()), sel, ierr);
  }
  int run(bool sphere, bool lj, bool coulomb, bool only14) {
    mdl->rsr.ncsr = mdl->rsr.ntcsr = mdl->rsr.natmcsr = mdl->rsr.nprmcsr = mdl->rsr.nselcsr = 0;
    const bool f[4] = {sphere, lj, coulomb, only14};
    int ierr = -1;
    r_nonb_pair_module::r_nonb_pair(f, true, false, mdl->rsr, sel, *mdl, *edat, *libs, ierr);
    return ierr;
  }
  int brute(float shell, int lo, int hi, int only = 0) {
    int n = 0;
    for (int i = 1; i <= mdl->cd.natm; ++i) {
      if (only && i != only) continue;
      for (int j = i + 1; j <= mdl->cd.natm; ++j) {
        const float dx = mdl->cd.x(i) - mdl->cd.x(j), dy = mdl->cd.y(i) - mdl->cd.y(j),
                    dz = mdl->cd.z(i) - mdl->cd.z(j);
        const int sep = std::abs(mdl->cd.iresatm(i) - mdl->cd.iresatm(j));
        n += std::sqrt((dx * dx + dy * dy) + dz * dz) < shell && sep >= lo && sep <= hi;
      }
    }
    return n;
  }
};

}  // namespace

TEST_F(Pairs, SoftSpheresOfAllCloseAtomPairs) {
  edat->contact_shell = 4.0f;
  ASSERT_EQ(run(true, false, false, false), 0);
  const auto& s = mdl->rsr;
  EXPECT_EQ(s.ncsr, brute(4.0f, 0, 99999));
  EXPECT_EQ(s.nselcsr, s.ncsr);
  for (int r = 1; r <= s.ncsr; ++r) {
    const int32_t* h = &s.itcsr(s.ispec(r));
    const int a = s.indatm(s.iatm(r)), b = s.indatm(s.iatm(r) + 1);
    ASSERT_LT(a, b);
    EXPECT_EQ(h[0], 1);
    EXPECT_EQ(h[3], 5);
    EXPECT_FLOAT_EQ(s.pcsr(s.ipcsr(r)), 0.82f * (libs->vdwcnt(mdl->iatttyp(a), 3) + libs->vdwcnt(mdl->iatttyp(b), 3)));
    EXPECT_EQ(s.pcsr(s.ipcsr(r) + 1), 1.0f);
  }
  // A residue span of 2 or more; no contact shell.
  mdl->rsr.residue_span_range[0] = 2;
  ASSERT_EQ(run(true, false, false, false), 0);
  EXPECT_EQ(mdl->rsr.ncsr, brute(4.0f, 2, 99999));
  edat->contact_shell = 0.0f;
  ASSERT_EQ(run(true, false, false, false), 0);
  EXPECT_EQ(mdl->rsr.ncsr, 0);
}

TEST_F(Pairs, SelectionsOneFourPairsChargesAndUntypedAtoms) {
  edat->contact_shell = 6.0f;
  // Only atom 10 selected: nothing without NONBONDED_SEL_ATOMS, its pairs
  // with later atoms with it.
  select({10});
  edat->nonbonded_sel_atoms = 0;
  ASSERT_EQ(run(true, false, false, false), 0);
  EXPECT_EQ(mdl->rsr.ncsr, 0);
  edat->nonbonded_sel_atoms = 1;
  ASSERT_EQ(run(true, false, false, false), 0);
  EXPECT_EQ(mdl->rsr.ncsr, brute(6.0f, 0, 99999, 10));
  // 1-4 pairs only: the first and last atoms of the dihedrals.
  select({});
  kortest::set_topology(*mdl, {}, {}, {{1, 2, 3, 4}, {2, 3, 4, 5}, {5, 6, 7, 200}});
  ASSERT_EQ(run(true, false, false, true), 0);
  const bool far = std::hypot(std::hypot(mdl->cd.x(5) - mdl->cd.x(200), mdl->cd.y(5) - mdl->cd.y(200)),
                              mdl->cd.z(5) - mdl->cd.z(200)) >= 6.0f;
  EXPECT_EQ(mdl->rsr.ncsr, far ? 2 : 3);
  // Coulomb pairs need two charged atoms.
  for (int a = 1; a <= mdl->cd.natm; ++a) mdl->charge(a) = 0.0f;
  mdl->charge(1) = 0.5f;
  mdl->charge(4) = -0.5f;
  ASSERT_EQ(run(false, false, true, true), 0);
  ASSERT_EQ(mdl->rsr.ncsr, 1);
  EXPECT_EQ(mdl->rsr.itcsr(mdl->rsr.ispec(1)), 6);
  EXPECT_EQ(mdl->rsr.pcsr(mdl->rsr.ipcsr(1) + 1), -0.5f);
  // An atom without a type in a soft-sphere pair: message 597.
  kortest::set_topology(*mdl, {}, {}, {});
  mdl->iatttyp(3) = 0;
  kortest::LogCapture cap;
  EXPECT_EQ(run(true, false, false, false), 1);
  EXPECT_EQ(kortest::message_numbers(cap, "r_nonb_pair"), (std::vector<int>{597}));
}

TEST_F(Pairs, ExcludedPairsOutsideTheModelAreRefused) {
  // A count raised without setting its pairs leaves pairs of atom 0; a pair
  // may also name an atom beyond the model. Neither may reach the exclusion
  // table, which indexes the per-atom arrays by them; 1-4 pairs alone do
  // not use the explicit pairs.
  edat->contact_shell = 4.0f;
  const int natm = mdl->cd.natm;
  for (const auto& pair : std::vector<std::array<int, 2>>{{0, 0}, {1, natm + 1}, {-3, 2}}) {
    mdl->rsr.nexcl = 0;
    restraint_routines::append_excluded_pair(mdl->rsr, 1, 2);
    restraint_routines::append_excluded_pair(mdl->rsr, 3, 4);
    mdl->rsr.iexcl(1, 2) = pair[0];
    mdl->rsr.iexcl(2, 2) = pair[1];
    kortest::LogCapture cap;
    EXPECT_EQ(run(true, false, false, false), 1) << pair[0] << " " << pair[1];
    EXPECT_EQ(kortest::message_numbers(cap, "r_nonb_pair"), (std::vector<int>{919}));
    EXPECT_EQ(mdl->rsr.ncsr, 0);
    EXPECT_EQ(run(true, false, false, true), 0);
  }
  // Pairs of the model's atoms (here both within the shell): excluded from
  // the soft spheres.
  mdl->rsr.iexcl(1, 2) = 5;
  mdl->rsr.iexcl(2, 2) = 6;
  for (int k = 1; k <= 2; ++k) {
    const int a = mdl->rsr.iexcl(1, k), b = mdl->rsr.iexcl(2, k);
    ASSERT_LT(std::hypot(std::hypot(mdl->cd.x(a) - mdl->cd.x(b), mdl->cd.y(a) - mdl->cd.y(b)),
                         mdl->cd.z(a) - mdl->cd.z(b)),
              4.0f);
  }
  ASSERT_EQ(run(true, false, false, false), 0);
  EXPECT_EQ(mdl->rsr.ncsr, brute(4.0f, 0, 99999) - 2);
  mdl->rsr.nexcl = 0;
}

TEST_F(Pairs, OneAtomRestraintsFromTheGroupRestraints) {
  auto* g = memory_group_restraints::new_group_restraints();
  // Two classes: class 1 with a one-atom restraint (form 3 on feature 1,
  // group 30, parameters 2.5 and 0.3), class 2 with none.
  g->atc.maxgrpatm = g->atc.ngrpatm = 2;
  g->nacsr = g->maxacsr = 1;
  g->ntacsr = g->maxtacsr = 7;
  g->nprmacns = g->maxprmacns = 2;
  memory_group_restraints::alloc_group_restraints(*g);
  const int32_t head[7] = {3, 1, 1, 30, 1, 2, 1};
  for (int k = 0; k < 7; ++k) g->itacsr(k + 1) = head[k];
  g->ispec(1) = 1;
  g->ipacsr(1) = 1;
  g->pacsr(1) = 2.5f;
  g->pacsr(2) = 0.3f;
  g->iarsr(1) = 1;
  g->iarsr(2) = 0;
  for (int a = 1; a <= mdl->cd.natm; ++a) mdl->iatta(a) = 0;
  mdl->iatta(5) = mdl->iatta(9) = 1;
  select({5, 7, 9, 5});
  int ierr = -1;
  kortest::LogCapture cap;
  r_one_atom_module::r_one_atom(mdl->rsr, *g, sel, *mdl, *libs, ierr);
  EXPECT_EQ(ierr, 0);
  // Atom 7 has no class (599); 5 and 9 get one copy each (5 once: the
  // selection holds each atom once).
  ASSERT_EQ(mdl->rsr.ncsr, 2);
  EXPECT_EQ(mdl->rsr.nselcsr, 2);
  for (int r = 1; r <= 2; ++r) {
    EXPECT_EQ(mdl->rsr.itcsr(mdl->rsr.ispec(r) + 3), 30);
    EXPECT_EQ(mdl->rsr.pcsr(mdl->rsr.ipcsr(r)), 2.5f);
  }
  EXPECT_EQ(kortest::message_numbers(cap, "r_one_atom").front(), 599);
  // A class without a one-atom restraint, and a restraint of two atoms.
  mdl->iatta(7) = 2;
  r_one_atom_module::r_one_atom(mdl->rsr, *g, sel, *mdl, *libs, ierr);
  EXPECT_EQ(ierr, 1);
  mdl->iatta(7) = 0;
  g->itacsr(5) = 2;
  r_one_atom_module::r_one_atom(mdl->rsr, *g, sel, *mdl, *libs, ierr);
  EXPECT_EQ(ierr, 1);
  memory_group_restraints::free_group_restraints(g);
}
