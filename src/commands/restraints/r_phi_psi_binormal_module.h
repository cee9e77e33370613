// Phi/psi binormal restraints: for every residue with phi and psi, one
// multiple binormal over the main-chain classes of its residue type, the
// class weights mixed from the feature table's class distributions of the
// aligned template residues, or prior weights without templates.
#pragma once

#include <cstdint>

#include "korvanel.h"

namespace memory_alignment {
struct alignment;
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

namespace r_phi_psi_binormal_module {

// Appends the restraints (group `group`, unpicked) for the residues whose 8
// dihedral atoms are all, or at least minsel of them, selected. Prior
// weights: 1 the class weights of the residue type, 2 by the previous
// residue's type, 3 by the next one's, 4 by both (the installation has no
// table of these: refused, message 888).
void r_phi_psi_binormal(int phi, int psi, int group, bool local, float threshold, int minsel, bool ignore,
                        int prior, const memory_model::model& mdl, const int32_t* picatm,
                        memory_restraints::restraints& rsr, kor_mdt& mdt, mdt_library& lib,
                        memory_alignment::alignment& aln, memory_libraries::libraries& libs, energy_data& edat,
                        int& ierr);

}  // namespace r_phi_psi_binormal_module
