// PSSM databases: the new object, matrices of several lengths, release of
// partly filled databases, and databases of no matrices.
#include <gtest/gtest.h>

#include "common/dynmem_common.h"
#include "memory/memory_array.h"
#include "memory/memory_pssmdbobj.h"
#include "memory_fixtures.h"

using namespace memory_pssmdbobj;

TEST(PssmDb, MatricesOfSeveralLengths) {
  kortest::Initialized init;
  pssmdbobj* db = new_pssmdbobj();
  EXPECT_EQ(dynmem_common.first_pssmdbobj, db);
  EXPECT_EQ(db->npssm, 0);
  EXPECT_FALSE(db->ipssm.allocated());
  db->npssm = 3;
  alloc_pssmdbobj(*db);
  const int lengths[] = {100, 250, 80};
  for (int i = 1; i <= 3; ++i) {
    pssmobj& m = db->ipssm(i);
    m.pssm_len = lengths[i - 1];
    m.pssm_code = ">entry";
    memory_array::alloc2int2(m.wmat, 1, m.pssm_len, 1, 20, false, "read_pssmdb", "pssmdb%ipssm%wmat");
    m.wmat(m.pssm_len, 20) = static_cast<int16_t>(-i);
  }
  EXPECT_EQ(db->ipssm(2).wmat.size(), 250 * 20);
  EXPECT_EQ(memory_array::array_bytes(db->ipssm(3).wmat), 80 * 20 * 2);
  // Growing keeps the matrices already there.
  db->npssm = 4;
  alloc_pssmdbobj(*db);
  EXPECT_EQ(db->ipssm(2).wmat(250, 20), -2);
  EXPECT_EQ(db->ipssm(1).pssm_code.trimmed(), ">entry");
  EXPECT_FALSE(db->ipssm(4).wmat.allocated());  // this one never got scores
  dealloc_pssmdbobj(*db);
  EXPECT_EQ(db->npssm, 0);
  EXPECT_FALSE(db->ipssm.allocated());
  free_pssmdbobj(db);
  EXPECT_EQ(dynmem_common.first_pssmdbobj, nullptr);
}

TEST(PssmDb, NoMatricesIsValid) {
  kortest::Initialized init;
  pssmdbobj* db = new_pssmdbobj();
  alloc_pssmdbobj(*db);  // npssm 0: no records, no abort
  EXPECT_EQ(db->ipssm.size(), 0);
  db->npssm = 2;
  alloc_pssmdbobj(*db);
  EXPECT_EQ(db->ipssm.ub(), 2);
  db->npssm = 0;
  alloc_pssmdbobj(*db);  // back to none
  EXPECT_EQ(db->ipssm.size(), 0);
  free_pssmdbobj(db);
}
