// Entry routines of alignment objects (declared in entry_routines_gen.h):
//   kor_alignment_new_f(value)  a new alignment holding the front end's value
//   kor_alignment_free_f(aln)   destroys it
#pragma once

#include "api/entry_routines_gen.h"
#include "memory/memory_alignment.h"
