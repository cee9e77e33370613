// The pseudo-atom definitions of a model: points placed from other atoms,
// appended to the model's atoms after the real ones (pseudo atom k is atom
// natm + k). The defining atoms of pseudo atom k are
// indpsd(ipsd(k)) .. indpsd(ipsd(k) + npsdef(k) - 1). Embedded in the model.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/garray.h"

namespace memory_pseudo_atoms {

using kor::garray;

struct pseudo_atoms {
  int32_t nindpsd = 0;    // used entries of indpsd
  int32_t maxindpsd = 1;  // capacity of indpsd
  int32_t npsdsv = 0;     // used entries of psdsv
  int32_t maxpsdsv = 1;   // capacity of psdsv
  int32_t npsd = 0;       // pseudo atoms
  int32_t maxpsd = 1;     // capacity of the per-pseudo-atom arrays
  garray<float, 1> psdsv;     // (1..maxpsdsv) values saved by the placement
  garray<int32_t, 1> iatpsd;  // (1..maxpsd) atom index of each pseudo atom
  garray<int32_t, 1> indpsd;  // (1..maxindpsd) defining atoms, end to end
  garray<int32_t, 1> ipsd;    // (1..maxpsd) first defining atom in indpsd
  garray<int32_t, 1> ipsdsv;  // (1..maxpsd) first saved value in psdsv
  garray<int32_t, 1> ipstyp;  // (1..maxpsd) pseudo-atom type
  garray<int32_t, 1> npsdef;  // (1..maxpsd) number of defining atoms
};

// Counts 0, capacities 1, then alloc_pseudo_atoms (one element each).
void init_pseudo_atoms(pseudo_atoms& p);
void alloc_pseudo_atoms(pseudo_atoms& p);
void dealloc_pseudo_atoms(pseudo_atoms& p);
// Bytes of the seven arrays plus 24; the record's row at level > 1.
int64_t mem1pseudo_atoms(const pseudo_atoms& p, std::string_view label, int level);

}  // namespace memory_pseudo_atoms
