// Entry routines of alignment objects.
#pragma once

#include "memory/memory_alignment.h"

// A new alignment holding the front end's value (given by address).
memory_alignment::alignment* kor_alignment_new_f(void* const* value);
void kor_alignment_free_f(memory_alignment::alignment* aln);
