#include "api/alignment.h"

#include <algorithm>

#include "routines/io_routines.h"

void* kor_alignment_new_f(void* const& value) {
  memory_alignment::alignment* aln = memory_alignment::new_alignment();
  aln->frontend_ref = value;
  return aln;
}

void kor_alignment_free_f(void* aln) { memory_alignment::free_alignment(static_cast<memory_alignment::alignment*>(aln)); }

// The sequence and the structure record of entry i + 1, inside the alignment;
// an entry outside the alignment's entry slots: message 214 and a null handle.
namespace {
bool entry_in_range(const memory_alignment::alignment& aln, int i, const char* routine) {
  const int n = aln.seq.allocated() && aln.struc.allocated() ? std::min(aln.seq.ub(1), aln.struc.ub(1)) : 0;
  if (i >= 0 && i < n) return true;
  io_routines::wrtmsg(214, routine, {.I = {i, 0, n - 1}});
  return false;
}
}  // namespace

void* kor_alignment_sequence_get_f(void* aln_, const int& i) {
  auto& aln = *static_cast<memory_alignment::alignment*>(aln_);
  return entry_in_range(aln, i, "kor_alignment_sequence_get_f") ? &aln.seq(i + 1) : nullptr;
}

void* kor_alignment_structure_get_f(void* aln_, const int& i) {
  auto& aln = *static_cast<memory_alignment::alignment*>(aln_);
  return entry_in_range(aln, i, "kor_alignment_structure_get_f") ? &aln.struc(i + 1) : nullptr;
}
