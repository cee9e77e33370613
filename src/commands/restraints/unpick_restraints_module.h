// Unpicking the restraints defined on exactly a given set of atoms.
#pragma once

#include <cstdint>

namespace memory_restraints {
struct restraints;
}

namespace unpick_restraints_module {

// Sets to 0 the picked-list entry of every picked restraint that has
// exactly n atoms and holds each of atoms[0..n) (in any order). With compact
// the zero entries are then removed (message 441 with their number);
// without it the list keeps them, for the caller to compact.
void unpick_restraints(memory_restraints::restraints& rsr, const int32_t* atoms, int n, bool compact);

}  // namespace unpick_restraints_module
