// Removing the atoms and bonded entries that a patch deletes: the deleted
// atoms are marked "####", every atom gets its new number (deleted atoms
// dropped, the patch's new atoms, appended after the first natm0 atoms,
// moved into their residues: at the place of the residue's first deleted
// atom, else after its last atom), the per-atom arrays follow their atoms,
// and the bonded lists are renumbered and cleared of entries with a
// deleted atom or listed for deletion by the patch.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "common/garray.h"

namespace memory_model {
struct model;
}
namespace memory_patch_type {
struct patch_type;
}

namespace patch_routines {

// Marks, numbers and reorders. inewat gets, per atom 1..natm (index i at
// inewat[i]), its new number or 0; nnew the number of atoms kept. Every
// per-atom array of the model moves with its atoms (names, residues, atom
// types and classes, charges, coordinates, B-factors, occupancies,
// accessibilities, velocities, gradients), and the first atom of every
// residue is set again, a residue left without atoms starting where the
// next one does. natm is not changed. A deleted-atom specifier naming a
// residue beyond the list is message 283 and ierr 1 (before any change
// but the marks).
void patmdel(std::span<const int32_t> irs, int nirs, const memory_patch_type::patch_type& pt, int natm0,
             std::vector<int32_t>& inewat, int& nnew, memory_model::model& mdl, int& ierr);

// Renumbers the natf-atom entries of a bonded list through inewat, then
// drops the entries that the deletion list names (natf specifiers of 7
// characters an entry, resolved among the nnew renumbered atoms; either
// direction; the first match only) and those with a deleted atom, keeping
// the order. A blank specifier is message 247, one naming a residue
// beyond the list message 283; ierr 1 then, with the list renumbered only.
void pfeatdel(std::span<const int32_t> irs, int nirs, const std::vector<int32_t>& inewat, int nnew,
              const memory_model::model& mdl, int natf, kor::garray<int32_t, 2>& list, int32_t& count,
              const char* deletions, int ndeletions, int& ierr);

// Moves element i of a (i = 1..n, a[i - 1]) to position map[i] when that is
// not 0; positions 1..nnew receive them, later positions keep their values.
void isort(int32_t* a, const std::vector<int32_t>& map, int n, int nnew);
void rsort(float* a, const std::vector<int32_t>& map, int n, int nnew);
void csort(char* a, const std::vector<int32_t>& map, int n, int nnew, int elen);

// The first column (1-based) of table (n rows, m columns) equal to t or to
// t reversed; 0 when none.
int ifndint(const int32_t* t, int n, const kor::garray<int32_t, 2>& table, int m);

}  // namespace patch_routines
