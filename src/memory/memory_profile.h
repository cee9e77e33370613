// A sequence profile: member sequences aligned to the profile's positions,
// with per-member search data and the settings the profile was built with.
// A top-level object (list dynmem_common.first_profile); the profile commands
// also keep scratch records of their own through init, alloc and dealloc.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/garray.h"

namespace memory_profile {

using kor::chr;
using kor::garray;

struct profile {
  int32_t nseq = 0;    // members
  int32_t naln = 0;    // positions
  int32_t maxseq = 1;  // member capacity (M)
  int32_t maxaln = 1;  // position capacity (P)
  garray<int32_t, 1> iprofile;  // one integer per member
  garray<int32_t, 2> sprofile;  // (P, M) residue type of each member at each position
  garray<chr, 1> code{40};      // member codes
  garray<chr, 1> prottyp{1};    // "X" structure, "S" sequence
  garray<int32_t, 1> iter;      // search iteration in which the member joined
  garray<int32_t, 1> i1res;     // match range as the profile commands record it
  garray<int32_t, 1> i2res;
  garray<int32_t, 1> j1res;     // match range in the member's own sequence
  garray<int32_t, 1> j2res;
  garray<int32_t, 1> neqv;      // equivalent positions
  garray<int32_t, 1> nres;      // residues of the member
  garray<float, 1> fid;         // sequence identity
  garray<double, 1> evalue;     // E-value
  float matrix_offset = 0.0f;
  int32_t n_prof_iterations = 0;
  float gap_penalties_1d[2] = {900.0f, 50.0f};
  char* rr_file = nullptr;      // residue-residue matrix file (owned)
  char* filename = nullptr;     // the file the profile was last read from (owned)
  void* frontend_ref = nullptr; // the front end's value, kept unchanged
  profile* prev = nullptr;
  profile* next = nullptr;
};

profile* new_profile();
void free_profile(profile* prf);
// Every field to its initial value (links and frontend_ref included), then
// alloc_profile. Arrays and strings the record still held are released.
void init_profile(profile& prf);
// Grows the thirteen arrays to the capacities, keeping contents.
void alloc_profile(profile& prf);
// Releases the arrays and both strings; counts, capacities and settings stay.
void dealloc_profile(profile& prf);
// Bytes of every profile of the list from first on (36 + 8 each besides the
// arrays); with level above 1 the list's row.
int64_t mem1profile(const profile* first, std::string_view name, int level);

}  // namespace memory_profile
