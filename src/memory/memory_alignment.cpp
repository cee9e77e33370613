/*
 * Creates, grows, releases and measures alignment records. A new record starts with capacities of
 * 1 and goes straight through alloc_alignment, which is also the growth step: a caller raises
 * maxseq, maxaln or maxcomment and calls it again. It sizes the arrays from those fields and
 * compares them with the bounds the arrays still have, to find which cells and entries are new.
 * Sequences, aligned-sequence records and structures share one entry index, so they are resized
 * together.
 */
#include "memory/memory_alignment.h"

#include <cstddef>
#include <type_traits>

#include "common/dynmem_common.h"
#include "memory/include/free_type.h"
#include "memory/include/new_type.h"
#include "memory/memory_array.h"
#include "memory/memory_report.h"

namespace memory_alignment {

using namespace memory_array;

// The front end reads the counts and capacities as the first six 4-byte words of the handle.
static_assert(std::is_standard_layout_v<alignment>);
// The offsets run 0, 4, 8 up to 20, so a new field has to go after maxcomment or the build stops
// here.
static_assert(offsetof(alignment, nseq) == 0 && offsetof(alignment, maxseq) == 4 && offsetof(alignment, naln) == 8 &&
              offsetof(alignment, maxaln) == 12 && offsetof(alignment, ncomment) == 16 &&
              offsetof(alignment, maxcomment) == 20);

alignment* new_alignment() { return kor::new_type(dynmem_common.first_alignment, init_alignment, "alignment"); }

void free_alignment(alignment* aln) { kor::free_type(dynmem_common.first_alignment, aln, dealloc_alignment); }

// The links are set to null here, so an alignment already in a list would lose its neighbours.
// After the call caln(1, 1) holds "-".
void init_alignment(alignment& aln) {
  aln.nseq = 0;
  aln.maxseq = 1;
  aln.naln = 0;
  aln.maxaln = 1;
  aln.ncomment = 0;
  aln.maxcomment = 1;
  aln.frontend_ref = nullptr;
  aln.prev = nullptr;
  aln.next = nullptr;
  alloc_alignment(aln);
}

namespace {
// Both ranges are inclusive, and an inverted range writes nothing.
void fill_gaps(alignment& aln, int p1, int p2, int j1, int j2) {
  for (int j = j1; j <= j2; ++j)
    for (int p = p1; p <= p2; ++p) aln.caln(p, j).assign("-");
}
}  // namespace

void alloc_alignment(alignment& aln) {
  static constexpr std::string_view r = "alloc_alignment";
  const int s = aln.maxseq;
  const int a = aln.maxaln;
  // Read before seq is resized below, because the old upper bound is the only record of how many
  // entries existed; 0 marks a first allocation.
  const int old_entries = aln.seq.allocated() ? aln.seq.ub(1) : 0;

  alloc2int(aln.ialn, 1, a, 1, s, true, r, "ialn");
  // Optional arrays are resized only if a user has already created them; growth never brings them
  // into being.
  if (aln.fix_position.allocated()) alloc1int1(aln.fix_position, 1, a, true, r, "fix_position");
  alloc2int(aln.invaln, 1, a, 1, s, true, r, "invaln");
  alloc1chr(aln.comment, 1, aln.maxcomment, true, r, "comment");
  // Has to be read before the next line changes the bound.
  const int old_positions = aln.caln.allocated() ? aln.caln.ub(1) : 0;
  alloc2chr(aln.caln, 1, a, 1, s, true, r, "caln");
  // iconf stands for the pair: pred_ss follows it without a test of its own.
  if (aln.iconf.allocated()) {
    alloc2int(aln.iconf, 1, a, 1, s, true, r, "iconf");
    alloc2chr(aln.pred_ss, 1, a, 1, s, true, r, "pred_ss");
  }
  // New positions get gaps in all columns, the new entries included. Growing from 1 position and 1
  // entry to 3 and 2 fills positions 2..3 of columns 1..2 here; position 1 of column 2 is left to
  // the last step.
  if (a > old_positions) fill_gaps(aln, old_positions + 1, a, 1, s);
  alloc1real(aln.alnacc, 1, a, true, r, "alnacc");
  alloc2real(aln.prof, 1, a, 1, 4, true, r, "prof");

  // Entries beyond the new capacity give up their components first.
  for (int i = s + 1; i <= old_entries; ++i) {
    if (aln.struc.allocated() && i <= aln.struc.ub(1)) memory_structure::dealloc_structure(aln.struc(i));
    memory_sequence::dealloc_sequence(aln.seq(i));
    if (aln.alnseq.allocated() && i <= aln.alnseq.ub(1)) memory_alnsequence::dealloc_alnsequence(aln.alnseq(i));
  }
  memory_sequence::alloc1sequence(aln.seq, 1, s, true, r, "seq");
  memory_alnsequence::alloc1alnsequence(aln.alnseq, 1, s, true, r, "alnseq");
  for (int i = old_entries + 1; i <= s; ++i) memory_sequence::alloc_sequence(aln.seq(i));
  memory_structure::alloc1struc(aln.struc, 1, s, true, r, "struc");
  // Runs after the sequences are in place, since the size of a structure comes from maxres of the
  // sequence with the same index. Structures without acc stay unallocated.
  for (int i = 1; i <= s; ++i) {
    memory_structure::structure& st = aln.struc(i);
    if (st.acc.allocated()) memory_structure::alloc_structure(st, aln.seq(i).maxres);
  }
  if (s > old_entries) fill_gaps(aln, 1, a, old_entries + 1, s);
}

// Components of the entries go before the arrays that hold them, as the strings of an alnseq
// record are plain pointers that its array does not free. naln and ncomment keep their values.
void dealloc_alignment(alignment& aln) {
  aln.nseq = 0;
  aln.ialn.release();
  aln.fix_position.release();
  aln.invaln.release();
  aln.caln.release();
  aln.alnacc.release();
  aln.prof.release();
  aln.comment.release();
  aln.iconf.release();
  aln.pred_ss.release();
  aln.fractglsim.release();
  aln.iglbsim.release();
  if (aln.struc.allocated()) {
    for (int i = aln.struc.lb(1); i <= aln.struc.ub(1); ++i) memory_structure::dealloc_structure(aln.struc(i));
    aln.struc.release();
  }
  if (aln.seq.allocated()) {
    for (int i = aln.seq.lb(1); i <= aln.seq.ub(1); ++i) memory_sequence::dealloc_sequence(aln.seq(i));
    if (aln.alnseq.allocated())
      for (int i = aln.alnseq.lb(1); i <= aln.alnseq.ub(1); ++i)
        memory_alnsequence::dealloc_alnsequence(aln.alnseq(i));
    aln.seq.release();
    aln.alnseq.release();
  }
}

namespace {
// Level 0 and empty labels keep the parts from writing their own report rows. An allocated ialn is
// taken to mean that the other fixed arrays exist too; the optional ones are tested singly.
int64_t alignment_bytes(const alignment& aln) {
  int64_t n = 28 + 80 * (aln.comment.allocated() ? aln.comment.size() : 0);
  if (aln.ialn.allocated()) {
    n += mem2int(aln.ialn, "", 0) + mem2int(aln.invaln, "", 0) + mem2chr(aln.caln, "", 0);
    n += mem1real(aln.alnacc, "", 0) + mem2real(aln.prof, "", 0);
    n += memory_structure::mem1struc(aln.struc, "", 0);
    if (aln.iconf.allocated()) n += mem2int(aln.iconf, "", 0) + mem2chr(aln.pred_ss, "", 0);
    if (aln.fix_position.allocated()) n += mem11int(aln.fix_position, "", 0);
    if (aln.fractglsim.allocated()) n += mem2real(aln.fractglsim, "", 0);
    if (aln.iglbsim.allocated()) n += mem2int(aln.iglbsim, "", 0);
  }
  if (aln.seq.allocated())
    for (int i = aln.seq.lb(1); i <= aln.seq.ub(1); ++i) n += memory_sequence::mem1sequence(aln.seq(i), "", 0);
  if (aln.alnseq.allocated())
    for (int i = aln.alnseq.lb(1); i <= aln.alnseq.ub(1); ++i)
      n += memory_alnsequence::mem1alnsequence(aln.alnseq(i), "", 0);
  return n;
}
}  // namespace

int64_t mem1alignment(const alignment* first, std::string_view label, int level) {
  return memory_report::list_total(first, label, level, alignment_bytes);
}

}  // namespace memory_alignment
