// The hot atoms of a selection: the selected atoms of every picked restraint
// whose relative heavy violation exceeds the cut-off of its physical group,
// and the selected atoms within a radius of one of them (not transitively).
#pragma once

#include <cstdint>

namespace memory_model {
struct model;
}
namespace memory_restraints {
struct restraints;
}
namespace memory_libraries {
struct libraries;
}
namespace memory_coordinates {
struct coordinates;
}
struct energy_data;

namespace pick_hot_atoms_module {

// selected_atoms (room for the model's atoms, pseudo atoms included) and
// n_selected: on entry the selection in any order, on success the hot real
// atoms in increasing order, each once; left as they came after a failure.
// Writes the settings of the evaluation, three count lines and the residue
// segments of the result to the run log.
void pick_hot_atoms(float* group_terms, int nphycns, memory_model::model& mdl, int* selected_atoms, int& n_selected,
                    memory_restraints::restraints& rsr, energy_data& edat, int& pairs_routine,
                    memory_libraries::libraries& libs, const float* viol_report_cut, float neighbourhood_radius,
                    const float* schedule_scale, int maxresf, int& ierr);

// The marked real atoms (mark per atom, 1-based) residue by residue into
// atoms(1..n), and a mark per residue that holds one.
void picka3(const int32_t* iatmr1, const int32_t* marks, const memory_coordinates::coordinates& cd, int* atoms,
            int& n, int32_t* residue_marks, int nres);

}  // namespace pick_hot_atoms_module
