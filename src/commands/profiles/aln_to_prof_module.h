// A profile from an alignment: one member per entry, one position per
// alignment position; the profile's header values stay as they were.
#pragma once

#include "memory/memory_alignment.h"
#include "memory/memory_libraries.h"
#include "memory/memory_profile.h"

namespace aln_to_prof_module {

// An alignment without entries or positions: message 587, ierr 1, the
// profile unchanged.
void aln_to_prof(memory_profile::profile& prf, const memory_alignment::alignment& aln,
                 const memory_libraries::libraries& libs, int& ierr);

}  // namespace aln_to_prof_module
