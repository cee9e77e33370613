// The shared restraint-set operations and the excluded-pair table.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "memory/memory_array.h"
#include "routines/records/check_routines.h"
#include "routines/restraints/restraint_routines.h"
#include "rsr_fixtures.h"

using namespace restraint_routines;

namespace {

std::vector<int> header(const memory_restraints::restraints& rsr, int i, int len) {
  const int h = rsr.ispec(i);
  return std::vector<int>(rsr.itcsr.data() + h - 1, rsr.itcsr.data() + h - 1 + len);
}

TEST(Addone, FirstRestraintGrowsToTheMinimaAndIsPicked) {
  kortest::ModelHolder m;
  auto& rsr = m->rsr;
  const int atoms[2] = {1, 7};
  const float params[2] = {3.8f, 0.1f};
  addone(rsr, atoms, 2, params, 2, 3, 1, 1, 1);
  EXPECT_EQ(rsr.ncsr, 1);
  EXPECT_EQ(rsr.nselcsr, 1);
  EXPECT_EQ(rsr.indcsr(1), 1);
  EXPECT_EQ(rsr.maxcsr, 2048);
  EXPECT_EQ(rsr.maxtcsr, 2048);
  EXPECT_EQ(rsr.maxprmcsr, 8192);
  EXPECT_EQ(rsr.maxatmcsr, 8192);
  EXPECT_EQ(header(rsr, 1, 7), (std::vector<int>{3, 1, 1, 1, 2, 2, 1}));
  EXPECT_EQ(rsr.indatm(rsr.iatm(1) + 1), 7);
  EXPECT_FLOAT_EQ(rsr.pcsr(rsr.ipcsr(1) + 1), 0.1f);
}

TEST(Addone, OneAtomOneParameterLeavesThoseCapacitiesAtOne) {
  kortest::ModelHolder m;
  auto& rsr = m->rsr;
  const int atom = 4;
  const float p = 1.0f;
  addone(rsr, &atom, 1, &p, 1, 3, 1, 1, 1);
  EXPECT_EQ(rsr.maxprmcsr, 1);
  EXPECT_EQ(rsr.maxatmcsr, 1);
  EXPECT_EQ(rsr.maxcsr, 2048);
}

TEST(Addone, BinormalGetsTwoFeaturesOfFourAtoms) {
  kortest::ModelHolder m;
  auto& rsr = m->rsr;
  const int atoms[8] = {1, 2, 3, 4, 2, 3, 4, 5};
  const float p[6] = {1, 0, 0, 1, 1, 0};
  addone(rsr, atoms, 8, p, 6, 9, 1, 3, 25);
  addone(rsr, atoms, 2, p, 2, 3, 1, 1, 1);
  EXPECT_EQ(header(rsr, 1, 10), (std::vector<int>{9, 1, 3, 25, 8, 6, 2, 1, 3, 4}));
  EXPECT_EQ(rsr.ispec(2), 11);
  EXPECT_EQ(rsr.ntcsr, 17);
  const int* h = rsr.itcsr.data();
  EXPECT_EQ(check_routines::get_multi_restraint_natm(h, 10, 1, 2, 8), 4);
  EXPECT_EQ(check_routines::get_multi_restraint_natm(h, 10, 2, 2, 8), 4);
}

TEST(Rmrsrs, KeepsPositiveEntriesInOrder) {
  std::vector<int32_t> v = {3, 0, 5, -1, 2};
  int n = 5;
  rmrsrs(v.data(), n);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(std::vector<int32_t>(v.begin(), v.begin() + 3), (std::vector<int32_t>{3, 5, 2}));
  n = 0;
  rmrsrs(v.data(), n);
  EXPECT_EQ(n, 0);
}

TEST(Nselat, CountsSelectedAndRefusesAtomsOutsideTheModel) {
  const int32_t sel[4] = {1, 0, 1, 1};
  const int32_t atoms[3] = {1, 2, 4};
  int ierr = 0;
  EXPECT_EQ(nselat(atoms, 3, sel, 4, ierr), 2);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(nselat(atoms, 0, nullptr, 4, ierr), 0);
  const int32_t bad[2] = {1, 5};
  kortest::LogCapture cap;
  nselat(bad, 2, sel, 4, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(cap.joined().find("596"), std::string::npos);
}

TEST(ForceConstants, AreInverseAndGuardTinyValues) {
  EXPECT_FLOAT_EQ(for2st(1.0f), 0.54318464f);
  EXPECT_NEAR(st2for(0.54318464f), 1.0f, 1e-6f);
  EXPECT_NEAR(for2st(st2for(0.37f)), 0.37f, 1e-6f);
  kortest::LogCapture cap;
  EXPECT_EQ(for2st(0.0f), 1.0e10f);
  EXPECT_EQ(st2for(0.0f), 1.0e-10f);
  EXPECT_NE(cap.joined().find("438"), std::string::npos);
  EXPECT_NE(cap.joined().find("437"), std::string::npos);
}

TEST(ResidueSeparation, ThroughADisulfideBridge) {
  kor::garray<int32_t, 2> ss;
  memory_array::alloc2int(ss, 1, 2, 1, 1, false, "test", "ss");
  ss(1, 1) = 12;
  ss(2, 1) = 48;
  EXPECT_TRUE(covalent_dist_ss(10, 50, 1, 5, ss, 1));
  EXPECT_FALSE(covalent_dist_ss(10, 50, 6, 100, ss, 1));
  EXPECT_TRUE(covalent_dist_ss(10, 50, 1, 40, ss, 0));
  EXPECT_FALSE(covalent_dist_ss(10, 50, 1, 39, ss, 0));
  EXPECT_TRUE(covalent_dist_pept_sign(3, 5, true, -2, 0));
  EXPECT_FALSE(covalent_dist_pept_sign(3, 5, false, -2, 0));
  EXPECT_TRUE(covalent_dist_pept(3, 5, 2, 2, ss, 1));
}

bool exact(std::string_view a, std::string_view b) { return a == b; }

TEST(Ifndprms, FindsTheFirstEntryForwardsOrBackwards) {
  kor::garray<kor::chr, 2> table{4};
  memory_array::alloc2chr(table, 1, 3, 1, 3, false, "test", "ang");
  const char* rows[3][3] = {{"CT1 ", "CT2 ", "CT3 "}, {"HA  ", "CT2 ", "CT1 "}, {"CT1 ", "CT2 ", "HA  "}};
  for (int k = 1; k <= 3; ++k)
    for (int i = 1; i <= 3; ++i) table(i, k).assign(rows[k - 1][i - 1]);
  const char* want_text = "CT1 CT2 HA  ";
  const kor::ftext_list want(want_text, 3, 4);
  EXPECT_EQ(ifndprms(want, 3, table, 1, 3, exact), 2);
  EXPECT_EQ(ifndprms(want, 3, table, 3, 3, exact), 3);
  EXPECT_EQ(ifndprms(want, 3, table, 3, 2, exact), 0);
  EXPECT_EQ(ifndprms(want, 0, table, 2, 3, exact), 2);
}

TEST(Lnrdcrm, GeometricMeansOfDepthsAndZeroRows) {
  const float eps[3] = {-0.1f, -0.4f, 0.0f};
  const float r[3] = {1.0f, 2.0f, 1.5f};
  kor::garray<float, 2> a, b;
  memory_array::alloc2real(a, 1, 3, 1, 3, false, "test", "a");
  memory_array::alloc2real(b, 1, 3, 1, 3, false, "test", "b");
  int ierr = 0;
  lnrdcrm(1.0f, eps, r, a, b, 3, ierr);
  ASSERT_EQ(ierr, 0);
  const float sigma = 3.0f / 1.122462f;
  EXPECT_FLOAT_EQ(a(1, 2), std::pow(0.8f, 1.0f / 12.0f) * sigma);
  EXPECT_FLOAT_EQ(b(2, 1), std::pow(0.8f, 1.0f / 6.0f) * sigma);
  EXPECT_EQ(a(1, 2), a(2, 1));
  EXPECT_EQ(a(3, 1), 0.0f);
  EXPECT_EQ(b(2, 3), 0.0f);
  const float bad[2] = {-0.1f, 0.2f};
  kortest::LogCapture cap;
  lnrdcrm(1.0f, bad, r, a, b, 2, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(cap.joined().find("275"), std::string::npos);
}

TEST(CheckNphycns, WantsOneEntryPerGroup) {
  kortest::RestraintTables t(10, 12, 5);
  int ierr = 0;
  check_nphycns(5, "restraints_filter", "kor_restraints_pick_f", ierr);
  EXPECT_EQ(ierr, 0);
  kortest::LogCapture cap;
  check_nphycns(4, "restraints_filter", "kor_restraints_pick_f", ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(cap.joined().find("kor_res_683E>"), std::string::npos);
}

// ---- the excluded-pair table ---------------------------------------

struct Topology {
  kor::garray<int32_t, 2> excl, bonds, angles, dihedrals;
  kor::garray<int32_t, 1> types, residues;
  Topology(int natm) {
    memory_array::alloc1int(types, 1, natm, false, "t", "t");
    memory_array::alloc1int(residues, 1, natm, false, "t", "r");
    for (int a = 1; a <= natm; ++a) residues(a) = (a + 2) / 3;
  }
  static void fill(kor::garray<int32_t, 2>& g, int w, const std::vector<std::vector<int>>& rows) {
    memory_array::alloc2int(g, 1, w, 1, std::max<int>(1, static_cast<int>(rows.size())), false, "t", "g");
    for (size_t k = 0; k < rows.size(); ++k)
      for (int i = 0; i < w; ++i) g(i + 1, static_cast<int>(k) + 1) = rows[k][static_cast<size_t>(i)];
  }
  // Sources of forty atoms: four bonds, two explicit pairs, two angles,
  // three dihedrals.
  void fill_forty() {
    fill(bonds, 2, {{30, 23}, {15, 30}, {1, 2}, {2, 1}});
    fill(excl, 2, {{1, 2}, {5, 9}});
    fill(angles, 3, {{1, 2, 3}, {2, 3, 4}});
    fill(dihedrals, 4, {{1, 2, 3, 4}, {4, 3, 2, 1}, {2, 3, 4, 5}});
  }
};

TEST(ExcludedPairs, BondBucketAndLookup) {
  kortest::ModelHolder m;
  auto& h = m->hash;
  Topology t(10);
  Topology::fill(t.bonds, 2, {{3, 1}});
  Topology::fill(t.excl, 2, {});
  Topology::fill(t.angles, 3, {});
  Topology::fill(t.dihedrals, 4, {});
  mkexcl(0, t.excl, t.bonds, 1, t.angles, 0, t.dihedrals, 0, true, true, true, true, h, t.types, t.residues, 10);
  EXPECT_EQ(h.nbuckets, 80);
  EXPECT_EQ(indhash(1, 3, 10, h), 24);
  EXPECT_EQ(h.nentries(24), 1);
  EXPECT_EQ(gethash_blk(1, 3, t.types, t.residues, 10, h), 0);
  EXPECT_EQ(gethash_blk(1, 4, t.types, t.residues, 10, h), 1);
  int lo, hi;
  intsrt(7, 2, lo, hi);
  EXPECT_EQ(std::make_pair(lo, hi), std::make_pair(2, 7));
}

TEST(ExcludedPairs, SourcesEachPairOnceAndRebuilds) {
  kortest::ModelHolder m;
  auto& h = m->hash;
  const int natm = 40;
  Topology t(natm);
  // Pairs (j-7, j) and (j-15, j) share a bucket; a bond listed twice and
  // also as an explicit pair is stored once.
  t.fill_forty();
  mkexcl(2, t.excl, t.bonds, 4, t.angles, 2, t.dihedrals, 3, true, true, true, true, h, t.types, t.residues, natm);
  EXPECT_EQ(indhash(23, 30, natm, h), indhash(15, 30, natm, h));
  std::set<std::pair<int, int>> stored;
  int total = 0;
  for (int b = 1; b <= h.nbuckets; ++b)
    for (int k = 1; k <= h.nentries(b); ++k) {
      stored.insert({h.ientry(k, b), h.jentry(k, b)});
      ++total;
    }
  const std::set<std::pair<int, int>> want = {{23, 30}, {15, 30}, {1, 2}, {5, 9}, {1, 3}, {2, 4}, {1, 4}, {2, 5}};
  EXPECT_EQ(stored, want);
  EXPECT_EQ(total, 8);
  // Only the 1-4 pairs.
  mkexcl(2, t.excl, t.bonds, 4, t.angles, 2, t.dihedrals, 3, false, false, true, false, h, t.types, t.residues, natm);
  EXPECT_EQ(gethash_noblk(1, 4, h, natm), 0);
  EXPECT_EQ(gethash_noblk(2, 5, h, natm), 0);
  EXPECT_EQ(gethash_noblk(1, 2, h, natm), 1);
  // A smaller model: buckets follow, nothing of the earlier build remains.
  mkexcl(0, t.excl, t.bonds, 0, t.angles, 0, t.dihedrals, 0, true, true, true, true, h, t.types, t.residues, 20);
  EXPECT_EQ(h.nbuckets, 160);
  EXPECT_EQ(gethash_noblk(1, 4, h, 20), 1);
}

// The sources of forty atoms (Topology::fill_forty) built into a table,
// with every source or (all false) the dihedrals and explicit pairs only.
struct FortyAtoms {
  static constexpr int natm = 40;
  Topology t{natm};
  FortyAtoms() { t.fill_forty(); }
  void build(memory_hash_contacts::hash_contacts& into, bool all) {
    mkexcl(2, t.excl, t.bonds, 4, t.angles, 2, t.dihedrals, 3, all, all, true, all, into, t.types, t.residues, natm);
  }
};

// A table built again from sources that did not change is left as it was;
// a table changed since, a source or an atom type changed in place, or other
// sources chosen, give the table a build into a fresh one gives.
TEST(ExcludedPairs, BuiltAgainItIsTheFreshBuild) {
  kortest::ModelHolder m, fresh;
  auto& h = m->hash;
  FortyAtoms forty;
  const int natm = forty.natm;
  Topology& t = forty.t;
  auto build = [&](memory_hash_contacts::hash_contacts& into, bool all) { forty.build(into, all); };
  auto entries = [](const memory_hash_contacts::hash_contacts& x) {
    std::vector<std::vector<std::pair<int, int>>> v(static_cast<size_t>(x.nbuckets));
    for (int b = 1; b <= x.nbuckets; ++b)
      for (int k = 1; k <= x.nentries(b); ++k)
        v[static_cast<size_t>(b - 1)].push_back({x.ientry(k, b), x.jentry(k, b)});
    return v;
  };
  auto same_as_fresh = [&](bool all) {
    build(h, all);
    build(fresh->hash, all);
    build(h, all);
    return entries(h) == entries(fresh->hash);
  };
  EXPECT_TRUE(same_as_fresh(true));
  // The table changed where it is.
  const int b = indhash(1, 2, natm, h);
  ASSERT_EQ(h.nentries(b), 1);
  h.nentries(b) = 0;
  build(h, true);
  EXPECT_EQ(gethash_noblk(1, 2, h, natm), 0);
  EXPECT_TRUE(same_as_fresh(true));
  // A bond changed where it is.
  t.bonds(1, 1) = 31;
  build(h, true);
  EXPECT_EQ(gethash_noblk(23, 31, h, natm), 0);
  EXPECT_TRUE(same_as_fresh(true));
  // Other sources.
  build(h, false);
  EXPECT_EQ(gethash_noblk(1, 2, h, natm), 1);
  EXPECT_TRUE(same_as_fresh(false));
  // The atoms of a residue of the undefined type.
  const int saved = special_common.iatund;
  special_common.iatund = 7;
  build(h, true);
  for (int a = 1; a <= 3; ++a) t.types(a) = 7;
  build(h, true);
  EXPECT_EQ(gethash_blk(1, 2, t.types, t.residues, natm, h), 0);
  EXPECT_EQ(gethash_noblk(1, 2, h, natm), 1);
  EXPECT_TRUE(same_as_fresh(true));
  special_common.iatund = saved;
}

// Each source or stored pair changed where it stands, the counts kept, is
// seen at the next build: the table is then what a build of the edited
// sources into a fresh table is.
TEST(ExcludedPairs, EditsInPlaceAreSeenAtTheNextBuild) {
  using memory_hash_contacts::hash_contacts;
  struct Case {
    const char* what;
    bool source;  // the edit changes what the table is made of
    void (*edit)(Topology&, hash_contacts&);
  };
  const Case cases[] = {
      {"a stored first atom", false,
       [](Topology&, hash_contacts& h) { h.ientry(1, indhash(1, 2, FortyAtoms::natm, h)) = 3; }},
      {"a stored second atom", false,
       [](Topology&, hash_contacts& h) { h.jentry(1, indhash(5, 9, FortyAtoms::natm, h)) = 17; }},
      {"the first atom of a bond", true, [](Topology& t, hash_contacts&) { t.bonds(1, 3) = 7; }},
      {"the second atom of a bond", true, [](Topology& t, hash_contacts&) { t.bonds(2, 4) = 8; }},
      {"the last atom of an angle", true, [](Topology& t, hash_contacts&) { t.angles(3, 2) = 11; }},
      {"the first atom of a dihedral", true, [](Topology& t, hash_contacts&) { t.dihedrals(1, 3) = 12; }},
      {"the last atom of a dihedral", true, [](Topology& t, hash_contacts&) { t.dihedrals(4, 2) = 20; }},
      {"an explicit pair", true, [](Topology& t, hash_contacts&) { t.excl(2, 2) = 14; }},
  };
  auto entries = [](const hash_contacts& x) {
    std::vector<std::vector<std::pair<int, int>>> v(static_cast<size_t>(x.nbuckets));
    for (int b = 1; b <= x.nbuckets; ++b)
      for (int k = 1; k <= x.nentries(b); ++k)
        v[static_cast<size_t>(b - 1)].push_back({x.ientry(k, b), x.jentry(k, b)});
    return v;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kortest::ModelHolder m, fresh;
    FortyAtoms forty;
    forty.build(m->hash, true);
    const auto before = entries(m->hash);
    c.edit(forty.t, m->hash);
    forty.build(m->hash, true);
    forty.build(fresh->hash, true);
    EXPECT_EQ(entries(m->hash), entries(fresh->hash));
    // Built again unchanged, a second build leaves it so.
    forty.build(m->hash, true);
    EXPECT_EQ(entries(m->hash), entries(fresh->hash));
    // A source edited gives another table; a stored pair edited, the one
    // of before.
    if (c.source)
      EXPECT_NE(entries(m->hash), before);
    else
      EXPECT_EQ(entries(m->hash), before);
  }
  // With atoms of the undefined type, a residue number changed in place.
  const int saved = special_common.iatund;
  special_common.iatund = 7;
  {
    kortest::ModelHolder m, fresh;
    FortyAtoms forty;
    for (int a = 1; a <= 3; ++a) forty.t.types(a) = 7;
    forty.build(m->hash, true);
    EXPECT_EQ(gethash_blk(1, 2, forty.t.types, forty.t.residues, FortyAtoms::natm, m->hash), 0);
    forty.t.residues(2) = 9;  // atoms 1 and 2 no longer in one residue: the bond is stored
    forty.build(m->hash, true);
    EXPECT_EQ(gethash_noblk(1, 2, m->hash, FortyAtoms::natm), 0);
    forty.build(fresh->hash, true);
    EXPECT_EQ(entries(m->hash), entries(fresh->hash));
  }
  special_common.iatund = saved;
}

// A table whose pair arrays were released or made smaller since it was
// built, its counts kept, is not read where it has no storage: it is built
// again, and holds what a build into a fresh table holds.
TEST(ExcludedPairs, ATableWithoutRoomForItsPairsIsBuiltAgain) {
  FortyAtoms forty;
  const int natm = forty.natm;
  using memory_hash_contacts::hash_contacts;
  struct Case {
    const char* what;
    void (*edit)(hash_contacts&);
  };
  const Case cases[] = {
      {"first atoms released", [](hash_contacts& h) { h.ientry.release(); }},
      {"second atoms released", [](hash_contacts& h) { h.jentry.release(); }},
      {"both of one bucket",
       [](hash_contacts& h) {
         for (auto* a : {&h.ientry, &h.jentry}) memory_array::alloc2int(*a, 1, a->ub(1), 1, 1, true, "test", "entries");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kortest::ModelHolder m, fresh;
    auto& h = m->hash;
    forty.build(fresh->hash, true);
    forty.build(h, true);
    c.edit(h);
    forty.build(h, true);
    ASSERT_TRUE(h.ientry.allocated() && h.jentry.allocated());
    EXPECT_GE(h.ientry.ub(2), h.nbuckets);
    EXPECT_GE(h.jentry.ub(2), h.nbuckets);
    for (int b = 1; b <= h.nbuckets; ++b) {
      ASSERT_EQ(h.nentries(b), fresh->hash.nentries(b)) << b;
      for (int k = 1; k <= h.nentries(b); ++k) {
        EXPECT_EQ(h.ientry(k, b), fresh->hash.ientry(k, b));
        EXPECT_EQ(h.jentry(k, b), fresh->hash.jentry(k, b));
      }
    }
    EXPECT_EQ(gethash_noblk(1, 2, h, natm), 0);
  }
}

// A table keeps its stamp while it stays as it is (a build again from the
// same sources leaves it) and takes one no table had before at every
// change: a reader that kept what it read with the stamp reads it again
// only then.
TEST(ExcludedPairs, EveryChangeGivesTheTableANewStamp) {
  kortest::ModelHolder m, other;
  auto& h = m->hash;
  FortyAtoms forty;
  const int natm = forty.natm;
  auto build = [&](bool all) { forty.build(h, all); };
  build(true);
  const uint64_t built = h.stamp;
  EXPECT_NE(built, other->hash.stamp);
  build(true);
  EXPECT_EQ(h.stamp, built);
  build(false);
  const uint64_t rebuilt = h.stamp;
  EXPECT_NE(rebuilt, built);
  puthash(6, 7, natm, h);
  EXPECT_NE(h.stamp, rebuilt);
  EXPECT_NE(h.stamp, built);
  EXPECT_EQ(gethash_noblk(6, 7, h, natm), 0);
}

TEST(ExcludedPairs, UndefinedTypesWithinAResidue) {
  kortest::ModelHolder m;
  auto& h = m->hash;
  Topology t(9);
  const int saved = special_common.iatund;
  special_common.iatund = 7;
  for (int a = 1; a <= 9; ++a) t.types(a) = 7;
  Topology::fill(t.bonds, 2, {{1, 4}});
  Topology::fill(t.excl, 2, {});
  Topology::fill(t.angles, 3, {});
  Topology::fill(t.dihedrals, 4, {});
  mkexcl(0, t.excl, t.bonds, 1, t.angles, 0, t.dihedrals, 0, false, false, false, false, h, t.types, t.residues, 9);
  EXPECT_EQ(gethash_blk(1, 2, t.types, t.residues, 9, h), 0);  // one residue: excluded
  EXPECT_EQ(gethash_blk(1, 4, t.types, t.residues, 9, h), 1);  // two residues: allowed
  puthash(1, 4, 9, h);
  EXPECT_EQ(gethash_blk(1, 4, t.types, t.residues, 9, h), 1);  // even when stored
  special_common.iatund = saved;
}

TEST(ModeStatistics, TiesKeepTheLowerMode) {
  kortest::ModelHolder m;
  auto& rsr = m->rsr;
  const int atoms[2] = {1, 2};
  const float p[9] = {0.3f, 0.3f, 0.4f, 2.0f, 5.0f, 2.0f, 0.1f, 0.2f, 0.3f};
  addone(rsr, atoms, 2, p, 9, 4, 3, 1, 9);
  EXPECT_EQ(iming1(1, rsr), 1);
  EXPECT_EQ(imaxg1(1, rsr), 2);
  EXPECT_FLOAT_EQ(rmean1(1, 3, rsr), 2.0f);
  EXPECT_FLOAT_EQ(rstdv1(1, 2, rsr), 0.2f);
}

}  // namespace
