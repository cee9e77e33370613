// Template-derived dihedral restraints: for every residue with a dihedral of
// the chosen type (phi, psi, omega, chi1..chi5), one multiple Gaussian over
// the dihedral classes of its residue type, the class weights mixed from
// the feature table's class distributions of the aligned template residues.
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

namespace r_dihedral_module {

// Appends the restraints of dihedral type `type` (2..9) in group `group`,
// unpicked: residues whose dihedral atoms are all, or at least minsel of
// them, selected (picatm). The mode weights come from the templates
// (weighted by local similarity when `local`, else by identity), or from the
// library without templates or with ignore; compressed with threshold,
// widened where modes lie over 40 deviations apart, splined when `spline`.
void r_dihedral(int type, int group, bool local, float threshold, bool spline, int minsel, bool ignore,
                const memory_model::model& mdl, const int32_t* picatm, memory_alignment::alignment& aln,
                memory_restraints::restraints& rsr, kor_mdt& mdt, mdt_library& lib, energy_data& edat, float width,
                int minpts, float spacing, memory_libraries::libraries& libs, int maxresf, int& ierr);

// Row k (1-based) of the class-distribution table pdf (row extent ldpdf,
// nbinx columns): the table's distribution over the classes for template
// entry j at residue jr, target residue i at alignment position ip; classes
// whose library weight wlib is below 1.0e-6 get 0, the rest normalised
// (messages 389, 392, 393).
void getpdf(int jr, int i, int j, int ip, const float* wlib, int nclass, float* pdf, int ldpdf, int k, kor_mdt& mdt,
            const mdt_library& lib, const memory_alignment::alignment& aln, const memory_libraries::libraries& libs,
            energy_data& edat, int& ierr);

}  // namespace r_dihedral_module
