// Initial values, growth, release and size of the atom classes.
#include "memory/memory_atom_classes.h"

#include "memory/memory_array.h"
#include "memory/memory_report.h"

namespace memory_atom_classes {

using namespace memory_array;

// Releasing first means the growth step, which keeps contents, finds nothing to carry over from
// earlier use.
void init_atom_classes(atom_classes& atc) {
  dealloc_atom_classes(atc);
  atc.nattmod = 0;
  atc.ngrpatm = 0;
  atc.maxattmod = 1;
  atc.maxgrpatm = 1;
  alloc_atom_classes(atc);
}

// Members and classes grow independently: with maxattmod 10 and maxgrpatm 3, attmod becomes 2 by
// 10 and iattmod gets 3 elements.
void alloc_atom_classes(atom_classes& atc) {
  constexpr std::string_view r = "alloc_atom_classes";
  alloc1int(atc.iatmgrp, 1, atc.maxattmod, true, r, "iatmgrp");
  alloc2chr(atc.attmod, 1, 2, 1, atc.maxattmod, true, r, "attmod");
  alloc1int(atc.iattmod, 1, atc.maxgrpatm, true, r, "iattmod");
  alloc1chr(atc.grpatm, 1, atc.maxgrpatm, true, r, "grpatm");
}

// Counts and capacities stay as they were.
void dealloc_atom_classes(atom_classes& atc) {
  atc.iatmgrp.release();
  atc.iattmod.release();
  atc.attmod.release();
  atc.grpatm.release();
}

// A freshly initialised record gives 16 + 4 + 4 + 60 + 30 = 114 bytes; capacity counts, not use.
int64_t mem1atom_classes(const atom_classes& atc, std::string_view name, int level) {
  const int64_t bytes = 16 + mem1int(atc.iatmgrp, "", 0) + mem1int(atc.iattmod, "", 0) +
                        mem2chr(atc.attmod, "", 0) + mem1chr(atc.grpatm, "", 0);
  return memory_report::record_row(name, level, bytes);
}

}  // namespace memory_atom_classes
