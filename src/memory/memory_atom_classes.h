// The atom classes of a set of group restraints: classes defined by residue
// type and atom name ("*" matches any). The members of class g are the
// entries iattmod(g) up to the one before iattmod(g + 1) (up to nattmod for
// the last class), each with iatmgrp = g. Embedded in group_restraints.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/garray.h"

namespace memory_atom_classes {

using kor::chr;
using kor::garray;

struct atom_classes {
  int32_t nattmod = 0;    // class members
  int32_t ngrpatm = 0;    // classes
  int32_t maxattmod = 1;  // member capacity
  int32_t maxgrpatm = 1;  // class capacity
  garray<int32_t, 1> iatmgrp;  // class of each member, 1..maxattmod
  garray<int32_t, 1> iattmod;  // first member of each class, 1..maxgrpatm
  garray<chr, 2> attmod{30};   // (1 residue type, 2 atom name; 1..maxattmod)
  garray<chr, 1> grpatm{30};   // class names, 1..maxgrpatm
};

// Counts 0, capacities 1, then alloc_atom_classes.
void init_atom_classes(atom_classes& atc);
// Grows iatmgrp, attmod, iattmod and grpatm to the capacities, keeping contents.
void alloc_atom_classes(atom_classes& atc);
void dealloc_atom_classes(atom_classes& atc);
// Bytes: 16 for the counts plus the four arrays. Level above 1: the record's row.
int64_t mem1atom_classes(const atom_classes& atc, std::string_view name, int level);

}  // namespace memory_atom_classes
