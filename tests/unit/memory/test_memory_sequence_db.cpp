// Sequence databases: the new object, growth keeping the first entries, the
// residue store of a large database and the list measure.
#include <gtest/gtest.h>

#include "common/dynmem_common.h"
#include "memory/memory_sequence_db.h"
#include "memory_fixtures.h"
#include "memory/alloc_routines.h"

using namespace memory_sequence_db;

TEST(SequenceDb, NewObjectAndGrowth) {
  kortest::Initialized init;
  sequence_db* s = new_sequence_db();
  EXPECT_EQ(s->ndbseq + s->ndbres, 0);
  for (auto* a : {&s->iseqdb, &s->nseqdb}) EXPECT_EQ(a->ub(), 1);
  EXPECT_EQ(s->codep.elen(), 40);
  EXPECT_EQ(s->prottypdb.elen(), 1);
  EXPECT_EQ(s->seqdb.ub(), 1);
  // Every array holds one entry at this point: 20 fixed bytes, 4 each for iseqdb, nseqdb and
  // resoldb, 40 characters of codep and 1 byte each for prottypdb and seqdb, 74 in all.
  EXPECT_EQ(mem1sequence_db(s, "", 0), 20 + 4 + 4 + 40 + 1 + 1 + 4);
  s->iseqdb(1) = 0;
  s->nseqdb(1) = 300;
  s->codep(1).assign("1fdn");
  s->seqdb(1) = 17;
  s->resoldb(1) = 1.8f;
  // The counts are raised first because amaxsequence_db sizes from them: seqdb follows ndbres, the
  // other arrays follow ndbseq.
  s->ndbres = 10000;
  s->ndbseq = 50;
  alloc_routines::amaxsequence_db(*s);
  EXPECT_EQ(s->seqdb.ub(), 10000);
  for (auto* a : {&s->iseqdb, &s->nseqdb}) EXPECT_EQ(a->ub(), 50);
  EXPECT_EQ(s->codep.ub(), 50);
  EXPECT_EQ(s->prottypdb.ub(), 50);
  EXPECT_EQ(s->resoldb.ub(), 50);
  EXPECT_EQ(s->nseqdb(1), 300);
  EXPECT_EQ(s->seqdb(1), 17);
  EXPECT_EQ(s->resoldb(1), 1.8f);
  // Five characters are compared so that the blank padding after the code is checked too.
  EXPECT_EQ(s->codep(1).view().substr(0, 5), "1fdn ");
  EXPECT_EQ(s->seqdb(10000), 0);
  free_sequence_db(s);
  EXPECT_EQ(dynmem_common.first_sequence_db, nullptr);
}

TEST(SequenceDb, LargeDatabaseMeasure) {
  kortest::Initialized init;
  sequence_db* a = new_sequence_db();
  sequence_db* b = new_sequence_db();
  b->ndbseq = 1000;
  b->ndbres = 300000;
  alloc_routines::amaxsequence_db(*b);
  const int64_t small = mem1sequence_db(a, "", 0);
  // One byte per residue and 53 per sequence: 20 + 300000 + 53000 = 353020.
  const int64_t large = 20 + 300000 + 1000 * (4 + 4 + 40 + 1 + 4);
  kortest::MemoryLog mem(1);
  // Measuring from b takes in a as well, 353020 + 74 = 353094, yet one row is logged.
  EXPECT_EQ(mem1sequence_db(b, "sequence_db", 2), small + large);
  EXPECT_EQ(mem.lines().size(), 1u);
  free_sequence_db(a);
  free_sequence_db(b);
}
