// Unpicking redundant dihedral restraints, and condensing a restraint set
// to its picked restraints.
#pragma once

#include <cstdint>

namespace memory_restraints {
struct restraints;
}

namespace condense_restraints_module {

// Unpicks every picked cosine-form dihedral restraint (form 7, feature 3)
// for which a later picked restraint of a group other than 4 is a dihedral
// on the same four atoms (in the same or reversed order) or a dihedral pair
// (feature 4) with them as its first or second four. The picked list is
// compacted; message 427 gives the number unpicked, which is the result.
int rmdupl(int& nselcsr, int32_t* indcsr, const int32_t* itcsr, const int32_t* ispec, const int32_t* indatm,
           const int32_t* iatm);

// True when a[0..4) equals b[0..4) in the same or in reversed order.
bool atmset(const int32_t* a, const int32_t* b);

// Keeps only the picked restraints, in the order of the picked list (which
// must be increasing), renumbered from 1 and all picked; message 443 gives
// the numbers before and after.
void condense_restraints(memory_restraints::restraints& rsr);

}  // namespace condense_restraints_module
