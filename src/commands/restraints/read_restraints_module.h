// Reading a restraint file (the text form that write_restraints_module
// writes) into a model: restraints (picked as they are added), excluded
// pairs and parameter arrays into its restraint set, pseudo atoms, symmetry
// segments and rigid bodies into its own records. Everything is appended.
//
// The file is outside input: every count is checked against the values the
// line holds and every atom number against the model (restraint atoms,
// excluded pairs and symmetry atoms 1 .. atoms + pseudo atoms after the
// file, a pseudo atom's own number after the real atoms, defining atoms and
// rigid-body atoms 1 .. atoms). A line that fails gives its message, then
// message 308 naming the file and the line, and the model is left exactly
// as it was before the file.
#pragma once

#include <cstdint>
#include <string_view>

namespace memory_model {
struct model;
}
namespace memory_restraints {
struct restraints;
}
namespace memory_pseudo_atoms {
struct pseudo_atoms;
}
namespace memory_symmetry {
struct symmetry;
}
namespace memory_rigid_body {
struct rigid_body;
}

namespace read_restraints_module {

// Reads the file into the model. A file whose first line holds "USER" is
// refused (message 703). In count-only mode the set's restraint and
// header-word counts and its number of parameter arrays are raised as if the
// file were added, and nothing is stored; otherwise the restraints read are
// picked and message 304 reports the totals. maxresf is raised to the
// largest feature count met.
void read_restraints(std::string_view fname, memory_model::model& mdl, int nform, int nfeat, int ngroup,
                     bool count_only, int& maxresf, int& ierr);

// 1 when the first line (80 characters) of the file holds "USER", else 0.
int rsrtyp(std::string_view fname, int& ierr);

// Reads the lines of the file (no picking). natm is the model's number of
// real atoms, which bounds the atom numbers of the file.
void rdcsr2(std::string_view fname, memory_restraints::restraints& rsr, int nform, int nfeat, int ngroup,
            memory_pseudo_atoms::pseudo_atoms& psd, memory_rigid_body::rigid_body*& rigid,
            memory_symmetry::symmetry& sym, int natm, bool count_only, int& maxresf, int& ierr);

// The number of the first pseudo atom whose defining atoms are exactly
// atoms[0..n) in this order, 0 when none.
int ifndpsd(const int32_t* atoms, int n, const memory_pseudo_atoms::pseudo_atoms& psd);

}  // namespace read_restraints_module
