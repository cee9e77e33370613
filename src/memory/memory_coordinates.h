// The atoms of one structure: per atom its name, residue, position,
// occupancy, temperature factor, accessibility and element; per residue its first
// atom and residue number text. Embedded in every model (real atoms first,
// then the pseudo atoms) and every template structure; the container
// supplies the residue capacity R and drives the routines here.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/garray.h"

namespace memory_coordinates {

using kor::chr;
using kor::garray;

struct coordinates {
  int32_t natm = 0;     // real atoms
  int32_t natmall = 0;  // real atoms plus the pseudo atoms that follow them
  int32_t maxatm = 1;   // capacity of the per-atom arrays
  garray<int32_t, 1> iresatm;  // (1..maxatm) residue of each atom
  garray<int32_t, 1> iatmr1;   // (1..R) first atom of each residue
  garray<float, 1> occ;        // (1..maxatm)
  garray<float, 1> biso;
  garray<float, 1> x;
  garray<float, 1> y;
  garray<float, 1> z;
  garray<float, 1> atmacc;
  garray<chr, 1> atmnam{4};  // (1..maxatm) atom names, 4 characters
  garray<chr, 1> resnum{5};  // (1..R) residue number texts, 5 characters
  // (1..maxatm) element symbols as a coordinate file gave them, right-
  // justified in 2 characters; blank when the file gave none (the writers
  // then take it from the atom type or the name).
  garray<chr, 1> element{2};
};

// natm 0, natmall 0, maxatm 1, no arrays (the container allocates).
void init_coordinates(coordinates& cd);
// Grows the atom arrays to maxatm and the residue arrays to nres_capacity,
// keeping contents.
void alloc_coordinates(coordinates& cd, int nres_capacity);
// Releases every allocated array; counts and maxatm stay.
void dealloc_coordinates(coordinates& cd);
// Bytes of the arrays plus 12; the record's row when level > 1.
int64_t mem1coordinates(const coordinates& cd, std::string_view label, int level);

}  // namespace memory_coordinates
