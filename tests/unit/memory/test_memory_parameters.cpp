// The parameter library inside a libraries object: first allocation and its
// measure, growth of the entry tables by their own capacities and of the
// non-bonded arrays by the libraries' atom-type capacity.
#include <gtest/gtest.h>

#include "memory/memory_libraries.h"
#include "memory/memory_parameters.h"
#include "memory_fixtures.h"
#include "memory/alloc_routines.h"

using memory_parameters::parameters;

namespace {
struct Libs {
  kortest::Initialized init;
  memory_libraries::libraries* libs = memory_libraries::new_libraries();
  ~Libs() { memory_libraries::free_libraries(libs); }
};
}  // namespace

TEST(Parameters, FreshRecordMeasure) {
  Libs l;
  const parameters& p = l.libs->prm;
  EXPECT_EQ(p.nbnd + p.nang + p.ndih + p.nimp, 0);
  EXPECT_EQ(p.bnd.ub(1), 2);
  EXPECT_EQ(p.imp.ub(1), 4);
  EXPECT_EQ(p.bnd(2, 1), "    ");
  // Eighteen arrays at 4 bytes per element: 8 + 12 + 16 + 16 for the type
  // tables, 40 for the ten entry arrays, 16 for the non-bonded arrays; and
  // 32 for the counts and capacities.
  EXPECT_EQ(memory_parameters::mem1parameters(p, "", 0), 140);
}

TEST(Parameters, RaisingCapacitiesNeverShrinksThem) {
  Libs l;
  parameters& p = l.libs->prm;
  p.fdih(1) = 2.0f;
  p.dih(4, 1).assign("CT");
  p.ndih = 6;
  alloc_routines::amaxparameters(p, *l.libs);
  EXPECT_EQ(p.maxdih, 6);
  EXPECT_EQ(p.dih.ub(2), 6);
  EXPECT_EQ(p.idih.ub(), 6);
  EXPECT_EQ(p.fdih(1), 2.0f);
  EXPECT_EQ(p.dih(4, 1).view(), "CT  ");
  EXPECT_EQ(p.dih(1, 6).view(), "    ");
  EXPECT_EQ(p.maxbnd, 1);
  p.ndih = 2;
  const float* before = p.fdih.data();
  alloc_routines::amaxparameters(p, *l.libs);
  EXPECT_EQ(p.maxdih, 6);
  EXPECT_EQ(p.fdih.data(), before);
}

TEST(Parameters, NonBondedArraysFollowTheAtomTypeCapacity) {
  Libs l;
  parameters& p = l.libs->prm;
  p.eminat(1) = -0.1f;
  p.eminat2(1) = -0.2f;
  p.rminat(1) = 1.9f;
  p.rminat2(1) = 1.8f;
  p.fbnd(1) = 300.0f;
  l.libs->natmtyp = 40;
  alloc_routines::amaxlibraries(*l.libs);
  for (auto* a : {&p.eminat, &p.eminat2, &p.rminat, &p.rminat2}) EXPECT_EQ(a->ub(), 40);
  EXPECT_EQ(p.eminat(1), -0.1f);
  EXPECT_EQ(p.eminat2(1), -0.2f);
  EXPECT_EQ(p.rminat(1), 1.9f);
  EXPECT_EQ(p.rminat2(1), 1.8f);
  EXPECT_EQ(p.rminat2(40), 0.0f);
  EXPECT_EQ(p.fbnd.ub(), 1);
  EXPECT_EQ(p.fbnd(1), 300.0f);
}
