// Group restraints: statistical non-bonded restraints between atom classes,
// which the objective function applies to every atom pair whose classes have
// a restraint. A top-level object (list dynmem_common.first_group_restraints)
// embedding its atom classes. The header of a group restraint has the layout
// of a restraint header with classes in place of atoms.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/garray.h"
#include "memory/memory_atom_classes.h"

namespace memory_group_restraints {

using kor::garray;

struct group_restraints {
  memory_atom_classes::atom_classes atc;
  int32_t ntacsr = 0;      // used entries of itacsr
  int32_t maxtacsr = 1;    // capacity of itacsr
  int32_t nacsr = 0;       // group restraints
  int32_t nattacns = 0;    // used entries of indatt
  int32_t maxattacns = 1;  // capacity of indatt
  int32_t maxacsr = 1;     // capacity of iatt, ispec, ipacsr
  int32_t nprmacns = 0;    // used entries of pacsr
  int32_t maxprmacns = 1;  // capacity of pacsr
  garray<float, 1> pacsr;    // parameters of all group restraints, end to end
  garray<int32_t, 1> iarsr;  // per class: the restraint of that single class, 0 none
  garray<int32_t, 2> iarsr2; // per class pair (both orders): its restraint, 0 none
  garray<int32_t, 1> iatt;   // per restraint: first position in indatt
  garray<int32_t, 1> indatt; // class numbers of all restraints, end to end
  garray<int32_t, 1> ipacsr; // per restraint: first position in pacsr
  garray<int32_t, 1> itacsr; // headers of all restraints, end to end
  garray<int32_t, 1> ispec;  // per restraint: position of its header in itacsr
  void* frontend_ref = nullptr;  // the front end's value, kept unchanged
  group_restraints* prev = nullptr;
  group_restraints* next = nullptr;
};

group_restraints* new_group_restraints();
void free_group_restraints(group_restraints* gprsr);
// Links null, counts 0, capacities 1, frontend_ref 0, the atom classes
// initialised, then everything allocated at its minimal size.
void init_group_restraints(group_restraints& gprsr);
// Grows the atom classes, then pacsr, iarsr, iarsr2 (maxgrpatm of the atom
// classes, both dimensions), iatt, ispec, indatt, ipacsr, itacsr.
void alloc_group_restraints(group_restraints& gprsr);
void dealloc_group_restraints(group_restraints& gprsr);
// Bytes of every object of the list from first on (36 each for the scalars,
// the arrays and the atom classes); with level above 1 the list's row.
int64_t mem1group_restraints(const group_restraints* first, std::string_view name, int level);

}  // namespace memory_group_restraints
