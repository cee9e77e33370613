// Putting the atoms of every residue of a model into the order of the
// residue topology library.
#pragma once

#include <cstdint>
#include <vector>

#include "memory/memory_libraries.h"
#include "memory/memory_model.h"

namespace reorder_atoms_module {

// Residue by residue, moves every atom to the library position of its name
// (messages 255, 490, 489 end the call with ierr 1; 488 for a missing "O"
// of the last residue, which alone may hold one extra atom), then rebuilds
// the dihedral atom table. Whatever has moved when the call returns, also
// after an error, moves completely: every per-atom array of the model
// follows its atoms and every list that names atoms by index (bonds,
// angles, dihedrals, impropers, connectivity, internal coordinates,
// restraints, excluded pairs, the pair list, pseudo-atom definitions, rigid
// bodies, symmetry pairs) is renumbered.
void reorder_atoms(memory_model::model& mdl, const memory_libraries::libraries& libs, int& ierr);

// Applies a renumbering of the real atoms: atom i (1..natm) moves to
// inew[i] (inew[0] unused; a permutation of 1..natm), with every per-atom
// array and every atom-index list of the model as above.
void renumber_atoms(memory_model::model& mdl, const std::vector<int32_t>& inew);

}  // namespace reorder_atoms_module
