// One-atom restraints: the one-atom group restraints of the model's atom
// classes copied onto the selected atoms of those classes.
#pragma once

namespace memory_group_restraints {
struct group_restraints;
}
namespace memory_libraries {
struct libraries;
}
namespace memory_model {
struct model;
}
namespace memory_restraints {
struct restraints;
}
namespace memory_state_optimizer {
struct energy_selection;
}

namespace r_one_atom_module {

// Appends (and picks) one restraint per selected atom whose class has a
// one-atom group restraint (messages 599 for an atom without a class, 600
// and 601 errors, 598 the counts).
void r_one_atom(memory_restraints::restraints& rsr, const memory_group_restraints::group_restraints& gprsr,
                const memory_state_optimizer::energy_selection& sel, const memory_model::model& mdl,
                const memory_libraries::libraries& libs, int& ierr);

}  // namespace r_one_atom_module
