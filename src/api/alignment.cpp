#include "api/alignment.h"

void* kor_alignment_new_f(void* const& value) {
  memory_alignment::alignment* aln = memory_alignment::new_alignment();
  aln->frontend_ref = value;
  return aln;
}

void kor_alignment_free_f(void* aln) { memory_alignment::free_alignment(static_cast<memory_alignment::alignment*>(aln)); }
