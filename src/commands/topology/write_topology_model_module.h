// Writer of the topology library in memory (whole or reduced to a
// sub-model) as a residue topology file that reads back as the same
// library: the header comments and sub-model line, a MASS line per atom
// type with a mass, the DECL, DEFA and AUTO lines (the AUTO line as the
// library's switches stand), then a block per defined residue and per
// patch (RESI/PRES, ATOM, DELE, BOND, ANGL, DIHE, IMPR, IC and, for
// residues, PATC lines, and an empty line). Names are written in full;
// a number whose fixed layout would not read back as the value held is
// written in its shortest exact form, always separated from its neighbour.
#pragma once

#include <string_view>

#include "exported/include/ftext.h"

namespace memory_topology {
struct topology;
}

namespace write_topology_model_module {

// Writes the file; atom_types are the libraries' atom-type names (atom
// type i of the library is entry i). ierr 0 on success, else the file
// layer's flag.
void write_topology_model(std::string_view file, kor::ftext_list atom_types, const memory_topology::topology& tpl,
                          int& ierr);

}  // namespace write_topology_model_module
