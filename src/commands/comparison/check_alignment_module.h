// Checks of an alignment of a target sequence (the last entry) with
// template structures (the entries before it) for signs of alignment
// errors, on the templates' CA atoms: template pairs that disagree about an
// aligned position after their superposition, and consecutive target
// residues that the alignment would give an over-long CA-CA step.
#pragma once

#include "korvanel.h"

namespace memory_alignment {
struct alignment;
}
namespace memory_libraries {
struct libraries;
}

namespace check_alignment_module {

// Superposes every pair of templates i < j (j moved onto i) through the
// alignment on their CA atoms and lists the aligned CA pairs farther apart
// than cutoff; count receives the number of rows. The templates stay read,
// with idsta1 their CA atoms, and moved. Without positions: message 335;
// with fewer than two entries: 336; a template that cannot be read or has
// no structure, or an atom index outside it: that message; each ierr 1.
void check_alignment_structures(memory_alignment::alignment& aln, const io_data& io, memory_libraries::libraries& libs,
                                float cutoff, int& count, int& ierr);

// Lists, for every two consecutive target residues, the templates whose CA
// atoms of the residues aligned with them are farther apart than cutoff;
// count receives the number of rows. Failures as above; no coordinates move.
void check_alignment_seqstruc(memory_alignment::alignment& aln, const io_data& io, memory_libraries::libraries& libs,
                              float cutoff, int& count, int& ierr);

}  // namespace check_alignment_module
