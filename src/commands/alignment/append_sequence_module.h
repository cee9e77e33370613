// Appending one entry to an alignment from a text of one-letter residue
// codes: the chain-break letter ends a chain (and takes no position), the
// gap letter takes a position without a residue, every other letter is one
// residue. The entry is a plain sequence (type "sequence", blank code).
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

namespace append_sequence_module {

using memory_alignment::alignment;
using memory_libraries::libraries;

// Appends the entry; a text without a residue (empty, or gaps and breaks
// only) is message 817 and a letter that is no residue code of the library
// message 375, each with ierr 1, and the alignment keeps its earlier
// entries, count and length.
void append_sequence(alignment& aln, std::string_view text, const libraries& libs, int& ierr);
// The entry as the text lays it out, without the refusal of an entry
// without residues (such an entry as an alignment file can hold); message
// 375 as above.
void append_text(alignment& aln, std::string_view text, const libraries& libs, int& ierr);
// Over the text without its trailing blanks: residues (neither break nor
// gap), segments (1 + breaks) and positions (all but breaks).
void count_nres_nseg_naln(std::string_view text, int& nres, int& nseg, int& npos);
// Fills entry n's sequence record, row and range from the text.
void string_to_sequence(std::string_view text, memory_sequence::sequence& seq, int nres, int nseg, alignment& aln,
                        int n, const libraries& libs, int& ierr);

}  // namespace append_sequence_module
