// Appending a model to an alignment as a new entry with a structure: the
// model's sequence, one position per residue, and a copy of its
// coordinates, which count as read for the entry's range and file.
#pragma once

#include <string_view>

namespace memory_alignment {
struct alignment;
}
namespace memory_libraries {
struct libraries;
}
namespace memory_sequence {
struct sequence;
}
namespace memory_coordinates {
struct coordinates;
}

namespace sequence_to_ali_module {

// code and atom_file fill in for each other when one is blank (message 338
// when both are; the entry is appended all the same).
void sequence_to_ali(memory_alignment::alignment& aln, const memory_sequence::sequence& mseq,
                     const memory_coordinates::coordinates& cd, std::string_view atom_file, std::string_view code,
                     const memory_libraries::libraries& libs);

}  // namespace sequence_to_ali_module
