// Emptying an alignment: no entries, positions or comments; capacities and
// entry records stay for the next fill.
#pragma once

namespace memory_alignment {
struct alignment;
}

namespace alignment_clear_module {

void alignment_clear(memory_alignment::alignment& aln);

}  // namespace alignment_clear_module
