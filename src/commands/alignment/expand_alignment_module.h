// Entries for a numbered series of model files, each aligned like the last
// entry of the alignment.
#pragma once

#include <string_view>

namespace memory_alignment {
struct alignment;
}

namespace expand_alignment_module {

// r[0..1]: range of the first number, r[2..3]: of the second; r[4] places
// the new entries: they start at entry nseq - r[4] (0: in place of the last
// entry, -1: after it). Each new entry has the type "structureM", the code
// of the last entry followed by "_" and the two numbers (four digits
// each), and the atom file name built from root, middle part (".B" when it
// is DEFAULT), the two numbers and the suffix. A bad range: message 354;
// new entries that would not follow on the entries kept, or a code that
// would not fit: messages 799 and 223; ierr 1 and nothing changed.
void expand_alignment(memory_alignment::alignment& aln, const int r[5], std::string_view root,
                      std::string_view middle, std::string_view suffix, int& ierr);

}  // namespace expand_alignment_module
