// The symmetry restraints of a model: pairs of atoms that are to be
// equivalent, grouped in segments, each with a weight. The pairs of segment
// s run from isegsym(s) to the pair before isegsym(s + 1) (to natmsym for
// the last segment). Embedded in the model.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/garray.h"

namespace memory_symmetry {

using kor::garray;

struct symmetry {
  int32_t natmsym = 0;
  int32_t maxatmsym = 1;  // capacity of the per-pair arrays
  int32_t nsegsym = 0;
  int32_t maxsegsym = 1;       // capacity of isegsym
  garray<float, 1> wghsym;     // (1..maxatmsym) weight of each pair
  garray<int32_t, 1> isegsym;  // (1..maxsegsym) first pair of each segment
  garray<int32_t, 1> iatsym1;  // (1..maxatmsym) first atom of each pair
  garray<int32_t, 1> iatsym2;  // (1..maxatmsym) second atom of each pair
};

// Counts 0, capacities 1, no arrays (the model allocates).
void init_symmetry(symmetry& s);
void alloc_symmetry(symmetry& s);
void dealloc_symmetry(symmetry& s);
// Bytes of the four arrays plus 16; the record's row at level > 1.
int64_t mem1symmetry(const symmetry& s, std::string_view label, int level);

}  // namespace memory_symmetry
