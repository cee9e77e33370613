// A patch residue of the topology library: a residue_type with the atoms,
// bonds, angles, dihedrals and impropers that the patch deletes. Fixed-size
// tables, no owned storage; the deletion tables hold meaningful entries only
// up to their counts (atom name m of deleted bond k is delbond[k - 1][m - 1]).
#pragma once

#include <cstdint>
#include <string_view>

#include "common/garray.h"
#include "memory/memory_residue_type.h"

namespace memory_patch_type {

using memory_residue_type::MAPRES;
using memory_residue_type::MCNSRES;

struct patch_type {
  memory_residue_type::residue_type rt;  // the patch's own residue
  int32_t ndelatm;                       // deleted atoms, at most 100
  int32_t ndelbond;                      // deleted list entries, at most 200 each
  int32_t ndeldihe;
  int32_t ndelangl;
  int32_t ndelimpr;
  int32_t idelatm[MAPRES];               // identifiers of the deleted atom names (global pool)
  char delbond[MCNSRES][2][7];
  char deldihe[MCNSRES][4][7];
  char delangl[MCNSRES][3][7];
  char delimpr[MCNSRES][4][7];

  patch_type();                          // as init_patchtyp leaves it; deletion tables zero
};

// Bytes of one record in the memory report: its own deletion part only (the
// embedded rt is not counted), 18620.
constexpr int64_t patchtyp_bytes = 18620;

using patchtyp_array = kor::garray<patch_type, 1>;

// init_restyp on rt and the five deletion counts 0; the tables are not touched.
void init_patchtyp(patch_type& pt);
// As memory_residue_type::alloc1restyp, for patch types.
void alloc1patchtyp(patchtyp_array& a, int lower, int upper, bool keep, std::string_view routine,
                    std::string_view label, int* status = nullptr);
int64_t mem1patchtyp(const patchtyp_array& a, std::string_view name, int level);

}  // namespace memory_patch_type
