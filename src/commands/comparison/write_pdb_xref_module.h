// A file that cross-references, for a range of a model's residues, the
// residue index with the residue number and chain of the coordinate file
// and the residue's three-letter name.
#pragma once

#include <string_view>

namespace memory_model {
struct model;
}
namespace memory_libraries {
struct libraries;
}

namespace write_pdb_xref_module {

// The range runs from the residue the first specifier names (residue 1
// when it names none) to the one the second names (the last residue when
// none); rows are written only for residues of the model. The file is
// written under a new name and put in place when complete; one that cannot
// be written: the file layer's message and ierr 1.
void write_pdb_xref(std::string_view file, const memory_model::model& mdl, std::string_view first,
                    std::string_view last, const memory_libraries::libraries& libs, int& ierr);

}  // namespace write_pdb_xref_module
