// A model's topology generated from one alignment entry: each chain of the
// entry's sequence becomes a new segment of the model (patch_module::genseg),
// with its atoms, residues, bonded lists and internal coordinates from the
// residue topology library and, when asked, the default terminal patches;
// residues the library does not define take their atoms from the other
// entries' template structures. Generation only appends to the model.
#pragma once

#include "korvanel.h"

namespace memory_alignment {
struct alignment;
}
namespace memory_model {
struct model;
}
namespace memory_topology {
struct topology;
}
namespace memory_libraries {
struct libraries;
}

namespace generate_topology_module {

// entry is 0-based (entry + 1 of the alignment is generated). An alignment
// without entries or positions is message 587, an entry outside the
// alignment message 214; residues without topology need a second entry
// (message 477) and every other entry's structure (read through io, in
// entry order, stopping at the first that fails). The model's segments are
// named "A", "B", ... when it has more than one. ierr 1 after an error;
// what was built before stays.
void generate_topology(int entry, bool terminal_patches, memory_alignment::alignment& aln,
                       memory_model::model& mdl, const memory_topology::topology& tpl, const io_data& io,
                       memory_libraries::libraries& libs, int& ierr);

}  // namespace generate_topology_module
