// The covalent structure of a model as atom tuples: bond angles (vertex
// second), bonds, dihedrals, impropers, and per atom the atoms bonded to it
// (at most 5). Embedded in the model, which passes its atom capacity A.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/garray.h"

namespace memory_model_topology {

using kor::garray;

struct model_topology {
  int32_t nang = 0;
  int32_t nbnd = 0;
  int32_t ndih = 0;
  int32_t nimp = 0;
  int32_t maxang = 1;
  int32_t maxbnd = 1;
  int32_t maxdih = 1;
  int32_t maximp = 1;
  garray<int32_t, 2> iata;  // (1..3, 1..maxang)
  garray<int32_t, 2> iatb;  // (1..2, 1..maxbnd)
  garray<int32_t, 2> iatd;  // (1..4, 1..maxdih)
  garray<int32_t, 2> iati;  // (1..4, 1..maximp)
  garray<int32_t, 1> natc;  // (1..A) number of bonded atoms
  garray<int32_t, 2> iatc;  // (1..5, 1..A) bonded atoms
};

// Counts 0, capacities 1, no arrays (the model allocates).
void init_model_topology(model_topology& t);
// Grows the tuple arrays to their capacities and the per-atom arrays to
// natom_capacity, keeping contents.
void alloc_model_topology(model_topology& t, int natom_capacity);
void dealloc_model_topology(model_topology& t);
// Bytes of the six arrays plus 32; the record's row at level > 1.
int64_t mem1model_topology(const model_topology& t, std::string_view label, int level);

}  // namespace memory_model_topology
