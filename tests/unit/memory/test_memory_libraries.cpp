// The libraries object: the new object, the capacity rules of its raiser,
// growth that keeps the per-residue-type and per-atom-type tables (and the
// embedded topology and parameters), and its measure.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/dynmem_common.h"
#include "memory/memory_libraries.h"
#include "memory_fixtures.h"
#include "memory/alloc_routines.h"
#include "exported/ranlib_routines.h"

using memory_libraries::libraries;

namespace {
struct Libs {
  kortest::Initialized init;
  libraries* libs = memory_libraries::new_libraries();
  ~Libs() { memory_libraries::free_libraries(libs); }
};
}  // namespace

TEST(Libraries, NewObject) {
  Libs l;
  const libraries& b = *l.libs;
  EXPECT_EQ(dynmem_common.first_libraries, l.libs);
  EXPECT_EQ(b.nrestyp, 0);
  for (int c : {b.maxrestyp, b.maxatmtyp, b.maxdihcls, b.maxss, b.maxresss}) EXPECT_EQ(c, 1);
  EXPECT_EQ(b.tpl.nresdef, 0);
  EXPECT_EQ(b.tpl.submodel, 3);
  EXPECT_EQ(b.prm.nbnd, 0);
  EXPECT_EQ(std::string(b.mnchsym, 64), std::string(64, ' '));
  EXPECT_EQ(std::string(b.dihnam[8], 4), "    ");
  bool all_zero = true;
  for (auto& r : b.mnchmap)
    for (auto& i : r)
      for (int32_t v : i) all_zero = all_zero && v == 0;
  EXPECT_TRUE(all_zero);
  EXPECT_EQ(b.frontend_ref, nullptr);
  // The random-number state is defined before the front end seeds it.
  EXPECT_EQ(b.rand_state.seed, ranlib_routines::kDefaultSeed);
  EXPECT_EQ(b.rand_state.table_ready, 0);
  EXPECT_EQ(b.rand_state.shuffle_ready, 0);
  EXPECT_TRUE(ranlib_routines::rand_state_valid(b.rand_state));
  for (auto* a : {&b.brkres, &b.chmres, &b.modres, &b.chmatm}) EXPECT_EQ(a->ub(), 1);
  EXPECT_EQ(b.brkres.elen(), 25);
  EXPECT_EQ(b.dihcls.ub(1), 2);
  EXPECT_EQ(b.dihcls.ub(3), 9);
  EXPECT_EQ(b.vdwcnt.ub(2), 11);
}

TEST(Libraries, TwoObjectsDrawIndependently) {
  Libs a, b;
  // Both start from the default seed; drawing from one leaves the other.
  const float x = ranlib_routines::ran3(a.libs->rand_state);
  const float y = ranlib_routines::ran3(a.libs->rand_state);
  EXPECT_NE(x, y);
  EXPECT_EQ(ranlib_routines::ran3(b.libs->rand_state), x);
}

TEST(Libraries, DihedralClassCapacityIsOneAboveTheLargestClassCount) {
  Libs l;
  alloc_routines::amaxlibraries(*l.libs);
  EXPECT_EQ(l.libs->maxdihcls, 1);
  l.libs->nrestyp = 4;
  alloc_routines::amaxlibraries(*l.libs);
  l.libs->ndihopt(5, 3) = 7;
  alloc_routines::amaxlibraries(*l.libs);
  EXPECT_EQ(l.libs->maxdihcls, 8);
  EXPECT_EQ(l.libs->adihlib.ub(1), 8);
  EXPECT_EQ(l.libs->dihcls.ub(2), 8);
  l.libs->ndihopt(5, 3) = 2;  // never lower
  alloc_routines::amaxlibraries(*l.libs);
  EXPECT_EQ(l.libs->maxdihcls, 8);
  // The secondary-structure residue capacity follows the largest nresss.
  l.libs->nss = 3;
  alloc_routines::amaxlibraries(*l.libs);
  l.libs->nresss(2) = 12;
  alloc_routines::amaxlibraries(*l.libs);
  EXPECT_EQ(l.libs->maxss, 3);
  EXPECT_EQ(l.libs->maxresss, 12);
  EXPECT_EQ(l.libs->dstss.ub(1), 12);
  EXPECT_EQ(l.libs->dstss.ub(3), 3);
}

TEST(Libraries, ResidueTypeGrowthKeepsTablesAndTopologyEntries) {
  Libs l;
  libraries& b = *l.libs;
  b.brkres(1).assign("ALA");
  b.modres(1).assign("A");
  b.hetatm(1) = true;
  b.stdres(1) = 1;
  b.rrwght(1, 1) = 4.0f;
  b.dihlib(4, 9, 1).assign("CG");
  b.tpl.restyp(1).natm = 5;
  b.nrestyp = 30;
  alloc_routines::amaxlibraries(b);
  EXPECT_EQ(b.maxrestyp, 30);
  EXPECT_EQ(b.brkres(1).view(), std::string("ALA") + std::string(22, ' '));
  EXPECT_EQ(b.modres(1).view(), "A");
  EXPECT_TRUE(b.hetatm(1));
  EXPECT_EQ(b.stdres(1), 1);
  EXPECT_EQ(b.rrwght(1, 1), 4.0f);
  EXPECT_EQ(b.rrwght.ub(2), 30);
  EXPECT_EQ(b.dihlib(4, 9, 1).view(), "CG  ");
  EXPECT_EQ(b.tpl.restyp.ub(), 30);
  EXPECT_EQ(b.tpl.restyp(1).natm, 5);
  EXPECT_EQ(std::string(b.tpl.restyp(30).patch[1], 4), "NONE");
  EXPECT_EQ(b.brkres(30).view(), std::string(25, ' '));
  EXPECT_FALSE(b.hetatm(30));
  EXPECT_EQ(b.amnch.ub(3), 30);
}

TEST(Libraries, AtomTypeGrowthMovesAllAtomTypeTablesTogether) {
  Libs l;
  libraries& b = *l.libs;
  b.chmatm(1).assign("CT1");
  b.vdwcnt(1, 11) = 1.9f;
  b.tpl.amrt(1) = 12.011f;
  b.natmtyp = 25;
  alloc_routines::amaxlibraries(b);
  EXPECT_EQ(b.chmatm.ub(), 25);
  EXPECT_EQ(b.vdwcnt.ub(1), 25);
  EXPECT_EQ(b.vdwcnt14.ub(1), 25);
  EXPECT_EQ(b.tpl.amrt.ub(), 25);
  EXPECT_EQ(b.prm.rminat.ub(), 25);
  EXPECT_EQ(b.chmatm(1).view(), "CT1 ");
  EXPECT_EQ(b.vdwcnt(1, 11), 1.9f);
  EXPECT_EQ(b.tpl.amrt(1), 12.011f);
  EXPECT_EQ(b.maxrestyp, 1);
}

TEST(Libraries, Measure) {
  EXPECT_EQ(memory_libraries::mem1libraries(nullptr, "libs", 0), 0);
  Libs l;
  const int64_t fixed_tables = 4 * (256 + 55 + 97 + 36 * 36 * 21 + 9 + 5) + 64 * 5 * 22;
  // Growable tables at one residue type, one atom type, one class, one
  // secondary-structure entry of one residue.
  const int64_t grown = 25 + 4 + 1 + 4 + 1          // brkres chmres modres hetatm stdres
                        + 4 * (12 + 12 + 6 + 6 + 1)  // amnch smnch rmnch wmnch rrwght
                        + 4 * (9 + 18 + 9 + 9)       // adihlib dihcls sdihlib wdihlib
                        + 4 * (1 + 9 + 36)           // ndihlib ndihopt dihlib
                        + 4 * (11 + 11 + 1)          // vdwcnt vdwcnt14 chmatm
                        + 4 * (1 + 1 + 1 + 6);       // nresss itypss dstss sscut
  const int64_t one = 152 + fixed_tables + grown + 52300 + 140;
  EXPECT_EQ(memory_libraries::mem1libraries(l.libs, "", 0), one);
  Libs m;  // m is the head now; the list holds both
  m.libs->nrestyp = 2;
  alloc_routines::amaxlibraries(*m.libs);
  kortest::MemoryLog mem(1);
  const int64_t both = memory_libraries::mem1libraries(dynmem_common.first_libraries, "libs", 2);
  EXPECT_GT(both, 2 * one);
  EXPECT_EQ(mem.lines().size(), 1u);
}
