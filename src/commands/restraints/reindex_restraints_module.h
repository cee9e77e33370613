// Moving a restraint set onto the atoms of another model: the set's atom
// numbers, made for a second model, are renumbered to the model that owns
// the set by residue position and atom name.
#pragma once

#include <cstdint>

#include "common/garray.h"

namespace memory_restraints {
struct restraints;
}
namespace memory_pseudo_atoms {
struct pseudo_atoms;
}
namespace memory_symmetry {
struct symmetry;
}

namespace reindex_restraints_module {

// The atoms of one model: residue count, atom names (4 characters), first
// atom of each residue, real atom count.
struct model_atoms {
  int nres;
  const kor::garray<kor::chr, 1>& atmnam;
  const kor::garray<int32_t, 1>& iatmr1;
  int natm;
};

// map[a - 1] for every atom a of model 2: the atom of model 1 with the same
// name in the same residue position, 0 when there is none. A blank atom
// name of model 2 is message 247 and ierr 1.
void eqvind(const model_atoms& m1, const model_atoms& m2, int32_t* map, int& ierr);

// Renumbers every restraint of the set (made for model 2) to model 1 and
// picks exactly those of which every atom has a match; the others are left
// unpicked with their old numbers. The excluded pairs and symmetry pairs are
// renumbered too, and removed where an atom has no match; the pseudo atoms'
// defining atoms must all have one. Models of different residue counts are
// refused (message 500 and ierr 1), as are pseudo atoms that cannot be
// moved; nothing is then changed.
void reindex_restraints(const model_atoms& m1, const model_atoms& m2, memory_restraints::restraints& rsr,
                        memory_pseudo_atoms::pseudo_atoms& psd, memory_symmetry::symmetry& sym, int& ierr);

}  // namespace reindex_restraints_module
