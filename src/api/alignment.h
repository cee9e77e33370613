// Entry routines of alignment objects (declared in entry_routines_gen.h):
// construction, codes, comments and aligned-sequence records, deletion of
// entries, gap editing, entry structures, insertions and deletions, the
// segment editor, reading, writing, appending and clearing.
//
// Entry indices from the front end are 0-based (shifted by one here);
// those of the gap operations (iseq, ires) are passed unchanged.
#pragma once

#include "api/entry_routines_gen.h"
#include "memory/memory_alignment.h"

namespace api_alignment {

// Moves entry src into slot dst of the alignment: the position columns,
// the structure, sequence and aligned-sequence records (arrays change owner;
// strings are copied).
void alignment_move_seq(memory_alignment::alignment& aln, int dst, int src);
void structure_move(memory_structure::structure& dst, memory_structure::structure& src);
void sequence_move(memory_sequence::sequence& dst, memory_sequence::sequence& src);
void alnsequence_move(memory_alnsequence::alnsequence& dst, const memory_alnsequence::alnsequence& src);

}  // namespace api_alignment
