// The members of a profile appended to an alignment as new entries (one
// chain each, entry type "structure" for members of type X, "sequence"
// otherwise); a longer profile pads the earlier entries with gaps.
#pragma once

#include "memory/memory_alignment.h"
#include "memory/memory_libraries.h"
#include "memory/memory_profile.h"

namespace prof_to_aln_module {

void prof_to_aln(memory_alignment::alignment& aln, const memory_profile::profile& prf,
                 const memory_libraries::libraries& libs);

}  // namespace prof_to_aln_module
