// Cutting alignment entries to the stretch that other entries cover.
#pragma once

#include "exported/include/ftext.h"
#include "korvanel.h"

namespace memory_alignment {
struct alignment;
}
namespace memory_libraries {
struct libraries;
}

namespace edit_alignment_module {

// The edited entries (edit_codes; the first code may hold "all" or "last")
// lose every position before the first and after the last position at
// which at least minbase of the base entries (base_codes; "all", "rest" for
// the entries not edited) have had a residue, widened by overhang; their
// residues are renumbered from 1 and template entries get the start and end
// of their range from their atom files. A negative minbase stands for the
// number of base entries. Afterwards all-gap positions are removed and the
// residue data rebuilt. ierr: the atom-file search or reading failed.
void edit_alignment(memory_alignment::alignment& aln, const io_data& io, memory_libraries::libraries& libs,
                    int overhang, kor::ftext_list edit_codes, kor::ftext_list base_codes, int minbase, int& ierr);

}  // namespace edit_alignment_module
