// The restraint set: first allocation, growth that keeps contents, release
// that keeps counts, and its byte count.
#include <gtest/gtest.h>

#include "memory/memory_restraints.h"
#include "memory_fixtures.h"
#include "memory/alloc_routines.h"
#include "exported/format_routines.h"

using namespace memory_restraints;

namespace {
restraints fresh() {
  restraints r;
  init_restraints(r);
  alloc_restraints(r);
  return r;
}
}  // namespace

TEST(Restraints, FirstAllocationHasOneElementPerCapacity) {
  restraints r = fresh();
  for (auto* a : {&r.iatm, &r.indatm, &r.indcsr, &r.ipcsr, &r.itcsr, &r.ispec}) {
    EXPECT_TRUE(a->allocated());
    EXPECT_EQ(a->ub(), 1);
  }
  EXPECT_EQ(r.pcsr.ub(), 1);
  EXPECT_EQ(r.iapairs.ub(1), 2);
  EXPECT_EQ(r.iapairs.ub(2), 1);
  EXPECT_EQ(r.iexcl.ub(1), 2);
  EXPECT_EQ(r.iexcl.ub(2), 1);
  EXPECT_EQ(r.arrays.ub(), 1);
  EXPECT_EQ(r.arrays(1).capacity(), 0);
  dealloc_restraints(r);
}

TEST(Restraints, RaisingTheRestraintCountGrowsOnlyThePerRestraintArrays) {
  restraints r = fresh();
  r.iatm(1) = 11;
  r.indcsr(1) = 12;
  r.ipcsr(1) = 13;
  r.ispec(1) = 14;
  r.itcsr(1) = 3;
  r.indatm(1) = 7;
  r.pcsr(1) = 1.5f;
  r.ncsr = 40;
  alloc_routines::amaxrestraints(r);
  EXPECT_EQ(r.maxcsr, 40);
  for (auto* a : {&r.iatm, &r.indcsr, &r.ipcsr, &r.ispec}) {
    EXPECT_EQ(a->ub(), 40);
    EXPECT_EQ((*a)(40), 0);
  }
  EXPECT_EQ(r.iatm(1), 11);
  EXPECT_EQ(r.indcsr(1), 12);
  EXPECT_EQ(r.ipcsr(1), 13);
  EXPECT_EQ(r.ispec(1), 14);
  EXPECT_EQ(r.indatm.ub(), 1);
  EXPECT_EQ(r.itcsr.ub(), 1);
  EXPECT_EQ(r.pcsr.ub(), 1);
  EXPECT_EQ(r.itcsr(1), 3);
  EXPECT_EQ(r.indatm(1), 7);
  EXPECT_EQ(r.pcsr(1), 1.5f);
  // A capacity never shrinks, and the pair arrays keep their pairs.
  r.iexcl(1, 1) = 5;
  r.iexcl(2, 1) = 9;
  r.ncsr = 2;
  r.nexcl = 3;
  alloc_routines::amaxrestraints(r);
  EXPECT_EQ(r.maxcsr, 40);
  EXPECT_EQ(r.iexcl.ub(2), 3);
  EXPECT_EQ(r.iexcl(1, 1), 5);
  EXPECT_EQ(r.iexcl(2, 1), 9);
  EXPECT_EQ(r.iexcl(2, 3), 0);
  dealloc_restraints(r);
}

TEST(Restraints, SharedParameterVectorsSurviveGrowth) {
  restraints r = fresh();
  memory_vector::set1realvec(r.arrays(1), 3, 2.5f, "test");
  r.narrays = 4;
  alloc_routines::amaxrestraints(r);
  ASSERT_EQ(r.arrays.ub(), 4);
  EXPECT_EQ(memory_vector::getdim1realvec(r.arrays(1)), 3);
  EXPECT_EQ(memory_vector::get1realvec(r.arrays(1), 3), 2.5f);
  EXPECT_EQ(r.arrays(4).capacity(), 0);
  dealloc_restraints(r);
  EXPECT_FALSE(r.arrays.allocated());
}

TEST(Restraints, ReleaseKeepsCountsAndCapacities) {
  restraints r = fresh();
  r.ncsr = 5;
  r.nselcsr = 5;
  alloc_routines::amaxrestraints(r);
  dealloc_restraints(r);
  EXPECT_EQ(r.ncsr, 5);
  EXPECT_EQ(r.nselcsr, 5);
  EXPECT_EQ(r.maxcsr, 5);
  EXPECT_FALSE(r.iatm.allocated());
  EXPECT_FALSE(r.iexcl.allocated());
  dealloc_restraints(r);  // nothing left to release
  EXPECT_EQ(mem1restraints(r, "", 0), 60);
}

TEST(Restraints, ByteCountCoversEverySlotOfTheVectorList) {
  restraints r = fresh();
  // 60 for the scalars, 4 bytes per element of the nine arrays (seven of
  // one element, two of 2 x 1), and the one vector slot: its length word.
  EXPECT_EQ(mem1restraints(r, "", 0), 60 + 7 * 4 + 2 * 8 + 4);
  // Slots beyond narrays count too, with the storage they hold.
  r.maxarrays = 3;
  alloc_restraints(r);
  memory_vector::set1realvec(r.arrays(3), 10, 1.0f, "test");
  EXPECT_EQ(r.narrays, 0);
  EXPECT_EQ(mem1restraints(r, "", 0), 60 + 7 * 4 + 2 * 8 + 3 * 4 + 10 * 4);
  dealloc_restraints(r);
}

TEST(Restraints, RowOnlyAboveLevelOne) {
  kortest::MemoryLog mem(1);
  restraints r = fresh();
  const int64_t total = mem1restraints(r, "rsr", 1);
  EXPECT_TRUE(mem.lines().empty());
  EXPECT_EQ(mem1restraints(r, "rsr", 2), total);
  ASSERT_EQ(mem.lines().size(), 1u);
  EXPECT_NE(mem.lines()[0].find("            rsr s    1       1"), std::string::npos) << "[" << mem.lines()[0] << "]";
  dealloc_restraints(r);
}
