// The template structure of one alignment entry: its atoms and the
// per-residue data derived from them. One per alignment entry, with the
// entry's sequence record supplying the residue capacity R (its maxres).
// There is no init routine: a record gets its initial values as a new
// element of an array grown by alloc1struc. `acc` allocated marks a record
// whose arrays have been created.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/garray.h"
#include "memory/memory_coordinates.h"

namespace memory_structure {

using kor::garray;

struct structure {
  bool present = false;  // the coordinates are read for the current file and range
  bool resolve = true;   // resolve the atom file name again before each check
  memory_coordinates::coordinates cd;
  garray<int32_t, 2> idih;     // (1..R, 1..9) integer datum per residue and dihedral kind
  garray<int32_t, 2> idihc;    // (1..R, 1..9) dihedral class
  garray<int32_t, 1> imnchw;   // (1..R) main-chain class
  garray<int32_t, 1> idsta1;   // (1..R) atom representing each residue (<= 0: none)
  garray<int32_t, 1> idsta2;   // (1..R)
  garray<int32_t, 1> neigh;    // (1..R) number of neighbour residues
  garray<int32_t, 2> ineigh;   // (1..50, 1..R) neighbour residues
  garray<int32_t, 1> isstruc;  // (1..R) secondary-structure code
  garray<int32_t, 1> iacc;     // (1..R) optional, created by its user
  garray<int32_t, 1> ibiso;    // (1..R) optional, created by its user
  garray<float, 2> dih;        // (1..R, 1..9) dihedral angles
  garray<float, 1> acc;        // (1..R) solvent accessibility
  garray<float, 1> curvn;      // (1..R) main-chain curvature
  int32_t iacontent = 0;       // alpha-content bin of the whole structure (feature tables)
};

// Grows cd (its own atom capacity, nres_capacity residues), then every
// per-residue array (iacc and ibiso only when they exist), keeping contents.
void alloc_structure(structure& s, int nres_capacity);
// Releases cd's arrays and every existing array; present becomes false.
void dealloc_structure(structure& s);
// Bytes of all records of the array (8 each, plus the arrays of those whose
// acc exists, plus iacc and ibiso where they exist); one row for the whole
// array at level > 1 (its bounds, the largest record, the sum).
int64_t mem1struc(const garray<structure, 1>& a, std::string_view label, int level);
// Gives an array of structure records the bounds lo..hi (record_array.h);
// new records: cd initialised, no arrays, present false, resolve true.
void alloc1struc(garray<structure, 1>& a, int lo, int hi, bool keep, std::string_view routine,
                 std::string_view label, int* status = nullptr);

}  // namespace memory_structure
