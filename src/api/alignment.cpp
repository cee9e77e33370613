#include "api/alignment.h"

memory_alignment::alignment* kor_alignment_new_f(void* const* value) {
  memory_alignment::alignment* aln = memory_alignment::new_alignment();
  aln->frontend_ref = *value;
  return aln;
}

void kor_alignment_free_f(memory_alignment::alignment* aln) { memory_alignment::free_alignment(aln); }
