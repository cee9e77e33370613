// The alignment object: construction, growth, release, the memory measure
// and the list of live alignments.
#include <gtest/gtest.h>

#include <vector>

#include "api/alignment.h"
#include "common/dynmem_common.h"
#include "exported/dstr.h"
#include "memory/memory_alignment.h"
#include "memory/memory_array.h"
#include "memory_fixtures.h"
#include "memory/alloc_routines.h"
#include "exported/format_routines.h"

using memory_alignment::alignment;

namespace {

// Walks the list from its head along next and checks prev at every node, so comparing the result
// with an expected vector tests the links in both directions.
std::vector<alignment*> live() {
  std::vector<alignment*> v;
  alignment* prev = nullptr;
  for (alignment* a = dynmem_common.first_alignment; a; a = a->next) {
    EXPECT_EQ(a->prev, prev);
    v.push_back(a);
    prev = a;
  }
  return v;
}

// Gives each test one fresh alignment. The init member is built before SetUp and destroyed after
// TearDown, so the alignment lives entirely inside it. TearDown frees aln and expects an empty
// list, so a test must not free aln itself and must free any other alignment it creates.
struct AlignmentTest : ::testing::Test {
  kortest::Initialized init;
  alignment* aln = nullptr;
  void SetUp() override { aln = memory_alignment::new_alignment(); }
  void TearDown() override {
    memory_alignment::free_alignment(aln);
    EXPECT_EQ(dynmem_common.first_alignment, nullptr);
  }
  // Entries 1..n with codes, residues and one filled column each.
  void fill(int nseq, int naln) {
    // The counts come first because the grower sizes the arrays from them; only then are the
    // indices 1..nseq and 1..naln valid.
    aln->nseq = nseq;
    aln->naln = naln;
    alloc_routines::amaxalignment(*aln);
    for (int j = 1; j <= nseq; ++j) {
      aln->alnseq(j).code = "entry" + std::to_string(j);
      cstring_assign(aln->seq(j).name, ("protein " + std::to_string(j)).c_str());
      // Only residue 1 is written, since a fresh sequence has room for one residue.
      aln->seq(j).irestyp(1) = j;
      // Each number encodes its own indices, so a cell that lands in the wrong place is noticed.
      // Position 2 of entry 3 gets 302, 3002 and the letter F, from (2 + 3) % 20 = 5.
      for (int p = 1; p <= naln; ++p) {
        aln->ialn(p, j) = 100 * j + p;
        aln->invaln(p, j) = 1000 * j + p;
        aln->caln(p, j).assign(std::string(1, char('A' + (p + j) % 20)));
      }
    }
  }
};

}  // namespace

// A new alignment has counts of 0 but capacities of 1, so its basic arrays exist with a single
// element holding the fill value, which is a gap for caln.
TEST_F(AlignmentTest, NewAlignment) {
  EXPECT_EQ(aln->nseq, 0);
  EXPECT_EQ(aln->maxseq, 1);
  EXPECT_EQ(aln->naln, 0);
  EXPECT_EQ(aln->maxaln, 1);
  EXPECT_EQ(aln->ncomment, 0);
  EXPECT_EQ(aln->maxcomment, 1);
  EXPECT_EQ(aln->ialn.extent(1), 1);
  EXPECT_EQ(aln->ialn.extent(2), 1);
  EXPECT_EQ(aln->invaln.size(), 1);
  EXPECT_EQ(kortest::txt(aln->caln(1, 1)), "-");
  EXPECT_EQ(aln->comment.extent(), 1);
  EXPECT_EQ(aln->comment.elen(), 80);
  EXPECT_EQ(aln->alnacc.extent(), 1);
  EXPECT_EQ(aln->prof.extent(1), 1);
  EXPECT_EQ(aln->prof.extent(2), 4);
  ASSERT_EQ(aln->seq.ub(1), 1);
  EXPECT_EQ(aln->seq(1).irestyp.extent(), 1);
  EXPECT_EQ(aln->seq(1).segid.extent(), 1);
  EXPECT_EQ(kortest::txt(aln->alnseq(1).mem_chain[0][0]), "#");
  EXPECT_FALSE(aln->struc(1).present);
  EXPECT_TRUE(aln->struc(1).resolve);
  EXPECT_EQ(aln->frontend_ref, nullptr);
  // These five arrays are not created along with the alignment, and they add nothing to the byte
  // sum below.
  EXPECT_FALSE(aln->fix_position.allocated());
  EXPECT_FALSE(aln->iconf.allocated());
  EXPECT_FALSE(aln->pred_ss.allocated());
  EXPECT_FALSE(aln->fractglsim.allocated());
  EXPECT_FALSE(aln->iglbsim.allocated());
  // 28 + 80 (comment) + ialn 4 + invaln 4 + caln 1 + alnacc 4 + prof 16 +
  // struc 8 + seq 80 + alnseq 76
  EXPECT_EQ(memory_alignment::mem1alignment(aln, "alnment", 0), 301);
}

TEST_F(AlignmentTest, MorePositionsKeepCellsAndFillGaps) {
  fill(3, 10);
  // The capacity is raised while naln stays at 10, so the arrays follow maxaln and not the count.
  // The first dimension grows, which moves every later column: column 2 starts at offset 20
  // instead of 10, and cells have to be copied by index, not as one block.
  aln->maxaln = 20;
  alloc_routines::amaxalignment(*aln);
  ASSERT_EQ(aln->caln.extent(1), 20);
  ASSERT_EQ(aln->caln.extent(2), 3);
  for (int j = 1; j <= 3; ++j) {
    for (int p = 1; p <= 10; ++p) {
      EXPECT_EQ(aln->ialn(p, j), 100 * j + p);
      EXPECT_EQ(aln->invaln(p, j), 1000 * j + p);
      EXPECT_EQ(kortest::txt(aln->caln(p, j)), std::string(1, char('A' + (p + j) % 20)));
    }
    for (int p = 11; p <= 20; ++p) EXPECT_EQ(kortest::txt(aln->caln(p, j)), "-");
  }
  EXPECT_EQ(aln->prof.extent(1), 20);
  EXPECT_EQ(aln->alnacc.extent(), 20);
}

TEST_F(AlignmentTest, MoreEntriesKeepEntriesAndAddFreshOnes) {
  fill(3, 4);
  // These pointers are compared after the growth to show that an entry's own storage is handed
  // over and not duplicated. Pointers to the arrays inside an entry therefore survive, although
  // the records holding them are placed in a larger array.
  const int32_t* res2 = aln->seq(2).irestyp.data();
  const char* name3 = aln->seq(3).name;
  aln->maxseq = 5;
  alloc_routines::amaxalignment(*aln);
  ASSERT_EQ(aln->seq.ub(1), 5);
  ASSERT_EQ(aln->struc.ub(1), 5);
  ASSERT_EQ(aln->alnseq.ub(1), 5);
  EXPECT_EQ(aln->seq(2).irestyp.data(), res2);
  EXPECT_EQ(aln->seq(3).name, name3);
  for (int j = 1; j <= 3; ++j) {
    EXPECT_EQ(aln->alnseq(j).code.trimmed(), "entry" + std::to_string(j));
    EXPECT_EQ(aln->seq(j).irestyp(1), j);
    for (int p = 1; p <= 4; ++p) EXPECT_EQ(aln->ialn(p, j), 100 * j + p);
  }
  // The added entries look like the one in a new alignment: room for one residue, no name, a blank
  // code, no structure and gaps in each position.
  for (int j = 4; j <= 5; ++j) {
    EXPECT_EQ(aln->seq(j).maxres, 1);
    EXPECT_EQ(aln->seq(j).irestyp.extent(), 1);
    EXPECT_EQ(aln->seq(j).name, nullptr);
    EXPECT_EQ(aln->alnseq(j).code.trimmed(), "");
    EXPECT_FALSE(aln->struc(j).present);
    for (int p = 1; p <= 4; ++p) EXPECT_EQ(kortest::txt(aln->caln(p, j)), "-");
  }
}

TEST_F(AlignmentTest, FewerEntriesReleaseTheDroppedOnes) {
  fill(3, 2);
  // Gives entry 3 a string in alnseq besides its name in seq, so the dropped entry owns text in
  // both records.
  cstring_assign(aln->alnseq(3).atom_file, "third.pdb");
  // Count and capacity go down together so that nseq stays within maxseq; alloc_alignment then
  // resizes to maxseq.
  aln->nseq = 2;
  aln->maxseq = 2;
  memory_alignment::alloc_alignment(*aln);
  EXPECT_EQ(aln->seq.ub(1), 2);
  EXPECT_EQ(aln->ialn.extent(2), 2);
  EXPECT_STREQ(aln->seq(2).name, "protein 2");
  EXPECT_EQ(aln->alnseq(1).code.trimmed(), "entry1");
}

TEST_F(AlignmentTest, StructuresWithArraysFollowTheirSequence) {
  fill(2, 3);
  // Entry 1 has a template with its arrays created; entry 2 has none.
  aln->seq(1).maxres = 3;
  memory_sequence::alloc_sequence(aln->seq(1));
  // The structure is created with the residue capacity its sequence has at this moment, 3.
  memory_structure::alloc_structure(aln->struc(1), 3);
  aln->struc(1).acc(2) = 55.0f;
  // The sequence now has room for 8 residues while its structure still has 3. The amaxalignment
  // call below brings the structure up to 8 and keeps acc(2).
  aln->seq(1).maxres = 8;
  memory_sequence::alloc_sequence(aln->seq(1));
  aln->maxaln = 6;
  alloc_routines::amaxalignment(*aln);
  EXPECT_EQ(aln->struc(1).acc.extent(), 8);
  EXPECT_EQ(aln->struc(1).acc(2), 55.0f);
  // Resizing does not create structure arrays for an entry that had none.
  EXPECT_FALSE(aln->struc(2).acc.allocated());
  EXPECT_FALSE(aln->struc(2).dih.allocated());
}

TEST_F(AlignmentTest, OptionalArraysFollowOnceCreated) {
  fill(2, 3);
  aln->maxaln = 5;
  aln->maxseq = 3;
  alloc_routines::amaxalignment(*aln);
  // Growth to 5 positions and 3 entries leaves the optional arrays absent, because they are
  // resized only once they exist.
  EXPECT_FALSE(aln->fix_position.allocated());
  EXPECT_FALSE(aln->iconf.allocated());
  EXPECT_FALSE(aln->pred_ss.allocated());
  // The bounds must match the present capacities, 5 positions and 3 entries. From here on the
  // grower keeps these arrays in step with the others.
  memory_array::alloc1int1(aln->fix_position, 1, 5, true, "test", "fix_position");
  memory_array::alloc2int(aln->iconf, 1, 5, 1, 3, true, "test", "iconf");
  memory_array::alloc2chr(aln->pred_ss, 1, 5, 1, 3, true, "test", "pred_ss");
  aln->fix_position(4) = 1;
  aln->iconf(5, 3) = 9;
  aln->pred_ss(2, 2).assign("H");
  const int64_t before = memory_alignment::mem1alignment(aln, "", 0);
  aln->maxaln = 7;
  aln->maxseq = 4;
  alloc_routines::amaxalignment(*aln);
  EXPECT_EQ(aln->fix_position.extent(), 7);
  EXPECT_EQ(aln->iconf.extent(1), 7);
  EXPECT_EQ(aln->iconf.extent(2), 4);
  EXPECT_EQ(aln->pred_ss.extent(2), 4);
  EXPECT_EQ(aln->fix_position(4), 1);
  EXPECT_EQ(aln->iconf(5, 3), 9);
  EXPECT_EQ(kortest::txt(aln->pred_ss(2, 2)), "H");
  // Growth of 2 positions and 1 entry: ialn, invaln, iconf 4 bytes a cell,
  // caln, pred_ss 1; fix_position, alnacc, prof (4 reals) per position; one
  // more entry's records (struc 8, seq 80, alnseq 76).
  const int64_t cells = 7 * 4 - 5 * 3;
  // The 13 new cells at 14 bytes make 182, the 2 positions at 21 bytes make 42 and the new entry
  // adds 164, so the size rises by 388.
  EXPECT_EQ(memory_alignment::mem1alignment(aln, "", 0),
            before + cells * (3 * 4 + 2 * 1) + 2 * (1 + 4 + 16) + 8 + 80 + 76);
}

TEST_F(AlignmentTest, ReleaseKeepsCapacities) {
  fill(3, 4);
  aln->ncomment = 2;
  alloc_routines::amaxalignment(*aln);
  memory_alignment::dealloc_alignment(*aln);
  // Release clears nseq but leaves naln, ncomment and the capacity, so a later alloc_alignment
  // knows what sizes to rebuild.
  EXPECT_EQ(aln->nseq, 0);
  EXPECT_EQ(aln->maxseq, 3);
  EXPECT_EQ(aln->naln, 4);
  EXPECT_EQ(aln->ncomment, 2);
  EXPECT_FALSE(aln->ialn.allocated());
  EXPECT_FALSE(aln->seq.allocated());
  EXPECT_FALSE(aln->struc.allocated());
  EXPECT_FALSE(aln->comment.allocated());
  memory_alignment::dealloc_alignment(*aln);  // releases nothing more
  // With the arrays gone only the fixed 28 bytes are counted, the first term of the sum for a new
  // alignment.
  EXPECT_EQ(memory_alignment::mem1alignment(aln, "", 0), 28);
  // The object can grow again.
  memory_alignment::alloc_alignment(*aln);
  // The size comes back but the contents do not: this cell held H before the release and is now a
  // gap.
  EXPECT_EQ(aln->seq.ub(1), 3);
  EXPECT_EQ(kortest::txt(aln->caln(4, 3)), "-");
}

TEST(AlignmentList, LiveAlignmentsThroughTheEntryRoutines) {
  kortest::Initialized init;
  int tags[4];
  alignment* a[4];
  for (int i = 0; i < 4; ++i) {
    // The addresses of the tags serve as four distinct caller references, which the alignment
    // stores and hands back unchanged.
    void* v = &tags[i];
    a[i] = static_cast<alignment*>(kor_alignment_new_f(v));
    EXPECT_EQ(a[i]->frontend_ref, &tags[i]);
  }
  // A new alignment goes in at the head, so the list runs from newest to oldest.
  EXPECT_EQ(live(), (std::vector<alignment*>{a[3], a[2], a[1], a[0]}));
  // The four releases take a middle node, the head, the tail and the last one left, since each
  // case mends different links.
  kor_alignment_free_f(a[2]);  // middle
  EXPECT_EQ(live(), (std::vector<alignment*>{a[3], a[1], a[0]}));
  kor_alignment_free_f(a[3]);  // head
  EXPECT_EQ(live(), (std::vector<alignment*>{a[1], a[0]}));
  kor_alignment_free_f(a[0]);  // tail
  EXPECT_EQ(live(), (std::vector<alignment*>{a[1]}));
  EXPECT_EQ(a[1]->next, nullptr);
  EXPECT_EQ(a[1]->prev, nullptr);
  kor_alignment_free_f(a[1]);
  EXPECT_EQ(dynmem_common.first_alignment, nullptr);
}

TEST(AlignmentList, MemoryMeasureOfTheList) {
  kortest::Initialized init;
  // A null pointer stands for an empty list and measures 0.
  EXPECT_EQ(memory_alignment::mem1alignment(nullptr, "alnment", 0), 0);
  alignment* small = memory_alignment::new_alignment();
  alignment* big = memory_alignment::new_alignment();
  big->maxcomment = 3;
  memory_alignment::alloc_alignment(*big);
  // Given the head, the measure sums the whole list. The second alignment has two extra comments
  // of 80 characters, which gives 461 instead of 301.
  EXPECT_EQ(memory_alignment::mem1alignment(dynmem_common.first_alignment, "", 0), 301 + 301 + 160);
  {
    kortest::MemoryLog mem(5);
    memory_alignment::mem1alignment(dynmem_common.first_alignment, "alnment", 2);
    memory_alignment::mem1alignment(nullptr, "alnment", 2);
    memory_alignment::mem1alignment(nullptr, "alnment", 1);
    // Three calls give two lines: those passing 2 write a row each, even for an empty list, and
    // the one passing 1 writes none.
    ASSERT_EQ(mem.lines().size(), 2u);
    // 461 is the size of the larger alignment alone, 762 the sum over both.
    EXPECT_EQ(mem.lines()[0], "        alnment s    1       2                                 461        762");
    EXPECT_EQ(mem.lines()[1], "        alnment s    1       0                                   0          0");
  }
  memory_alignment::free_alignment(small);
  memory_alignment::free_alignment(big);
}
