// Picking restraints: adds to the picked list the restraints that are
// strong enough for their group's threshold, span a residue separation in
// the set's residue span range and touch enough selected atoms.
#pragma once

#include <cstdint>

namespace memory_restraints {
struct restraints;
}
namespace memory_state_optimizer {
struct energy_selection;
}

namespace pick_restraints_module {

// Rebuilds the picked list in restraint order from the restraints picked
// before and those that pass csrsel with the threshold of their group
// (thresholds[0..ngroup), undefined: no threshold). iresatm is the residue
// of each of the natm atoms (real and pseudo). On failure the picked list is
// left as it was.
void pick_restraints(const memory_state_optimizer::energy_selection& sel, memory_restraints::restraints& rsr,
                     const float* thresholds, int ngroup, const int32_t* iresatm, int natm, int minsel, int& ierr);

// Strength, then residue span (span_lo..span_hi), then selected atoms: all
// of the n atoms, or at least minsel of them.
bool csrsel(float threshold, const float* params, int modality, const int32_t* atoms, int n, const int32_t* iresatm,
            int natm, int span_lo, int span_hi, int minsel, int npar, int form, const int32_t* selected, int& ierr);

// Standard deviations below the threshold (forms 1 to 3, any mode of form
// 4), a force constant above it (form 7); every other form, and every
// restraint when the threshold is undefined, is strong enough. A restraint
// without the parameter the test reads is not.
bool is_restraint_strong_enough(int form, int modality, const float* params, int npar, float threshold);

// True when one atom pair of the restraint lies in residues whose separation
// is in span_lo..span_hi (always for one atom). An atom outside 1..natm is
// message 299 and ierr 1, with the result true.
bool csrrng(const int32_t* atoms, int n, const int32_t* iresatm, int natm, int span_lo, int span_hi, int& ierr);

}  // namespace pick_restraints_module
