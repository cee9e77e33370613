// The sequence identity table of an alignment: residue counts, identical
// aligned residues and percentage identities of every pair of entries in
// the run log, and the percentage differences (100 - identity) as a
// labelled distance matrix file.
#pragma once

#include <string_view>

namespace memory_alignment {
struct alignment;
}

namespace id_table_module {

// Entries are labelled by the first six characters of their code, "@" and
// their resolution (at most 9.9; "n/a" when the entry has none). The file
// is written under a new name and put in place when complete. Without
// entries or positions: message 587; an entry without residues: 162; a
// file that cannot be written: the file layer's message; each ierr 1.
void id_table(const memory_alignment::alignment& aln, std::string_view file, int& ierr);

}  // namespace id_table_module
