// The topology library of a libraries object: one residue-type record per
// residue type of the libraries' residue-type table, the patch types, the
// mass of every atom type and the pool of patch names (the identifier of a
// patch name is the index of its patch). restyp follows the libraries'
// residue-type capacity and amrt its atom-type capacity; patchtyp grows on
// its own. Embedded in the libraries object, which drives these routines.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/garray.h"
#include "memory/memory_patch_type.h"
#include "memory/memory_residue_type.h"

struct strpool;

namespace memory_libraries {
struct libraries;
}

namespace memory_topology {

struct topology {
  int32_t submodel = 3;     // sub-model column of atmtypsub in use
  int32_t nresdef = 0;      // highest residue type defined; nonzero: a topology is present
  int32_t nreads = 0;       // topology files read since the library was emptied
  int32_t nsubmodel = 0;    // sub-model columns read from the sub-model library
  int32_t autang = 0;       // 1: automatic angles (AUTO line)
  int32_t autdih = 0;       // 1: automatic dihedrals (AUTO line)
  int32_t npatchtyp = 0;    // patch types in use
  int32_t maxpatchtyp = 1;  // capacity of patchtyp
  memory_residue_type::restyp_array restyp;  // 1..maxrestyp of the libraries
  memory_patch_type::patchtyp_array patchtyp;  // 1..maxpatchtyp
  kor::garray<float, 1> amrt;  // mass of each atom type, 1..maxatmtyp of the libraries
  strpool* patnam = nullptr;   // names of the patch types (owned)
};

// Scalars to their initial values (autang and autdih untouched), a new empty
// patch-name pool, then alloc_topology. Run by the libraries' initialisation
// after its capacities have their initial values.
void init_topology(topology& tpl, const memory_libraries::libraries& libs);
// Grows amrt (maxatmtyp), restyp (maxrestyp) and patchtyp (maxpatchtyp),
// keeping contents.
void alloc_topology(topology& tpl, const memory_libraries::libraries& libs);
// Releases restyp, patchtyp and amrt, then the patch-name pool.
void dealloc_topology(topology& tpl);
// Bytes: the residue types, 32 for the scalars, the masses and the patch
// types; the pool is not counted. With level above 1 writes the record's row.
int64_t mem1topology(const topology& tpl, std::string_view name, int level);

}  // namespace memory_topology
