// Profiles: the new object, growth of the member and position capacities
// keeping contents, release and re-allocation, and the measure.
#include <gtest/gtest.h>

#include <glib.h>

#include "common/dynmem_common.h"
#include "memory/memory_profile.h"
#include "memory_fixtures.h"
#include "memory/alloc_routines.h"

using namespace memory_profile;

TEST(Profile, NewObject) {
  kortest::Initialized init;
  profile* p = new_profile();
  EXPECT_EQ(dynmem_common.first_profile, p);
  EXPECT_EQ(p->nseq + p->naln, 0);
  EXPECT_EQ(p->maxseq, 1);
  EXPECT_EQ(p->maxaln, 1);
  for (auto* a : {&p->iprofile, &p->iter, &p->i1res, &p->i2res, &p->j1res, &p->j2res, &p->neqv, &p->nres})
    EXPECT_EQ(a->ub(), 1);
  EXPECT_EQ(p->sprofile.ub(1), 1);
  EXPECT_EQ(p->sprofile.ub(2), 1);
  EXPECT_EQ(p->code.elen(), 40);
  EXPECT_EQ(p->matrix_offset, 0.0f);
  EXPECT_EQ(p->n_prof_iterations, 0);
  EXPECT_EQ(p->gap_penalties_1d[0], 900.0f);
  EXPECT_EQ(p->gap_penalties_1d[1], 50.0f);
  EXPECT_EQ(p->rr_file, nullptr);
  EXPECT_EQ(p->filename, nullptr);
  EXPECT_EQ(p->frontend_ref, nullptr);
  // 36 + iprofile 4 + sprofile 4 + code 40 + prottyp 1 + seven integer
  // arrays 28 + fid 4 + evalue 8 + gap penalties 8.
  EXPECT_EQ(mem1profile(p, "", 0), 133);
  free_profile(p);
  EXPECT_EQ(dynmem_common.first_profile, nullptr);
}

TEST(Profile, PositionAndMemberGrowth) {
  kortest::Initialized init;
  profile* p = new_profile();
  p->sprofile(1, 1) = 7;
  p->code(1).assign("1abcA");
  p->evalue(1) = 1e-30;
  p->naln = 120;
  alloc_routines::amaxprofile(*p);
  EXPECT_EQ(p->sprofile.ub(1), 120);
  EXPECT_EQ(p->sprofile.ub(2), 1);
  EXPECT_EQ(p->code.ub(), 1);
  EXPECT_EQ(p->sprofile(1, 1), 7);
  p->nseq = 6;
  alloc_routines::amaxprofile(*p);
  EXPECT_EQ(p->sprofile.ub(2), 6);
  EXPECT_EQ(p->code.ub(), 6);
  EXPECT_EQ(p->evalue.ub(), 6);
  EXPECT_EQ(p->sprofile(1, 1), 7);
  EXPECT_EQ(p->sprofile(120, 6), 0);
  EXPECT_EQ(p->code(1).view().substr(0, 6), "1abcA ");
  EXPECT_EQ(p->evalue(1), 1e-30);
  EXPECT_EQ(mem1profile(p, "", 0), 36 + 6 * 4 + 120 * 6 * 4 + 6 * 40 + 6 + 7 * 6 * 4 + 6 * 4 + 6 * 8 + 8);
  free_profile(p);
}

TEST(Profile, ReleaseKeepsCapacitiesAndFreesStrings) {
  kortest::Initialized init;
  profile* p = new_profile();
  p->rr_file = g_strdup("${LIB}/blosum62.sim.mat");
  p->filename = g_strdup("x");
  p->nseq = 3;
  p->naln = 4;
  alloc_routines::amaxprofile(*p);
  dealloc_profile(*p);
  EXPECT_EQ(p->maxseq, 3);
  EXPECT_EQ(p->maxaln, 4);
  EXPECT_FALSE(p->sprofile.allocated());
  EXPECT_EQ(p->rr_file, nullptr);
  EXPECT_EQ(p->filename, nullptr);
  alloc_profile(*p);
  EXPECT_EQ(p->sprofile.ub(1), 4);
  EXPECT_EQ(p->fid.ub(), 3);
  free_profile(p);
}

TEST(Profile, ScratchRecordOutsideAnyList) {
  profile scratch;
  init_profile(scratch);
  scratch.rr_file = g_strdup("a");
  init_profile(scratch);  // what it held is released, not leaked
  EXPECT_EQ(scratch.rr_file, nullptr);
  EXPECT_EQ(scratch.code.ub(), 1);
  EXPECT_EQ(dynmem_common.first_profile, nullptr);
  dealloc_profile(scratch);
}
