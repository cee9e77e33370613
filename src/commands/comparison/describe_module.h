// A description of every entry of an alignment in the run log: the
// positions of its cysteines, its charged residues and net charge and, for
// an entry with a structure, its disulfide bridges, the peptide bonds whose
// omega angle lies far from 180 degrees and the chain breaks between
// consecutive CA atoms.
#pragma once

#include "korvanel.h"

namespace memory_alignment {
struct alignment;
}
namespace memory_libraries {
struct libraries;
}

namespace describe_module {

// Reads the structures of the entries that have one and leaves them read,
// with their dihedral angles and, in idsta1 and idsta2, the CA and SG atom
// of each residue. An alignment without entries or positions: message 587,
// ierr 1; a structure that cannot be read, or an atom index outside its
// structure: that routine's message and ierr 1.
void describe(memory_alignment::alignment& aln, const io_data& io, memory_libraries::libraries& libs, int& ierr);

}  // namespace describe_module
