// Group restraints and their atom classes: the fresh object, growth of the
// class tables through the two capacity raisers, release, and the list
// measure.
#include <gtest/gtest.h>

#include "common/dynmem_common.h"
#include "memory/memory_group_restraints.h"
#include "memory_fixtures.h"
#include "memory/alloc_routines.h"

using namespace memory_group_restraints;

TEST(GroupRestraints, FreshObjectIsFullyAllocatedAtMinimalSize) {
  kortest::Initialized init;
  group_restraints* g = new_group_restraints();
  EXPECT_EQ(dynmem_common.first_group_restraints, g);
  EXPECT_EQ(g->nacsr + g->nattacns + g->nprmacns + g->ntacsr, 0);
  EXPECT_EQ(g->atc.nattmod + g->atc.ngrpatm, 0);
  EXPECT_EQ(g->iarsr2.ub(1), 1);
  EXPECT_EQ(g->iarsr2.ub(2), 1);
  EXPECT_EQ(g->atc.attmod.ub(1), 2);
  EXPECT_EQ(g->atc.grpatm.elen(), 30);
  EXPECT_EQ(g->frontend_ref, nullptr);
  // 36 + 4 x 7 one-element arrays + 4 (iarsr2) + the atom classes: 16 + 4 +
  // 4 + 2 x 30 + 30.
  EXPECT_EQ(mem1group_restraints(g, "", 0), 36 + 7 * 4 + 4 + 16 + 8 + 60 + 30);
  free_group_restraints(g);
  EXPECT_EQ(dynmem_common.first_group_restraints, nullptr);
}

TEST(GroupRestraints, ClassTablesGrowWithTheClassCapacity) {
  kortest::Initialized init;
  group_restraints* g = new_group_restraints();
  g->atc.ngrpatm = 3;
  alloc_routines::amaxgroup_restraints(*g);
  for (int i = 1; i <= 3; ++i) {
    g->iarsr(i) = 10 * i;
    for (int j = 1; j <= 3; ++j) g->iarsr2(i, j) = 10 * i + j;
  }
  g->atc.grpatm(2).assign("HYDROPHOBIC");

  // Through the atom classes' own raiser the class tables stay at 3.
  g->atc.ngrpatm = 5;
  alloc_routines::amaxatom_classes(g->atc);
  EXPECT_EQ(g->atc.maxgrpatm, 5);
  EXPECT_EQ(g->atc.grpatm.ub(), 5);
  EXPECT_EQ(g->iarsr.ub(), 3);
  EXPECT_EQ(g->iarsr2.ub(1), 3);

  // Through the group restraints' raiser they follow, keeping the 3 x 3 block.
  alloc_routines::amaxgroup_restraints(*g);
  ASSERT_EQ(g->iarsr.ub(), 5);
  ASSERT_EQ(g->iarsr2.ub(1), 5);
  ASSERT_EQ(g->iarsr2.ub(2), 5);
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(g->iarsr(i), i <= 3 ? 10 * i : 0);
    for (int j = 1; j <= 5; ++j) EXPECT_EQ(g->iarsr2(i, j), i <= 3 && j <= 3 ? 10 * i + j : 0) << i << "," << j;
  }
  EXPECT_EQ(g->atc.grpatm(2).view(), "HYDROPHOBIC                   ");
  free_group_restraints(g);
}

TEST(GroupRestraints, ReleaseAndListMeasure) {
  kortest::Initialized init;
  kortest::MemoryLog mem(1);
  EXPECT_EQ(mem1group_restraints(nullptr, "group_restraints", 2), 0);
  EXPECT_EQ(mem.lines().size(), 1u);  // the row of an empty list
  group_restraints* a = new_group_restraints();
  group_restraints* b = new_group_restraints();
  b->nprmacns = 100;
  alloc_routines::amaxgroup_restraints(*b);
  // The list is b, a: measured from a it holds a alone.
  const int64_t one = mem1group_restraints(a, "", 0);
  EXPECT_EQ(mem1group_restraints(b, "", 0), 2 * one + 99 * 4);
  dealloc_group_restraints(*b);
  EXPECT_EQ(b->maxprmacns, 100);
  EXPECT_FALSE(b->pacsr.allocated());
  EXPECT_FALSE(b->atc.attmod.allocated());
  free_group_restraints(b);
  free_group_restraints(a);
}
