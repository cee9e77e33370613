// Lifecycle, growth, release and size of group restraints.
#include "memory/memory_group_restraints.h"

#include "memory/memory_array.h"
#include "common/dynmem_common.h"
#include "memory/include/free_type.h"
#include "memory/include/new_type.h"
#include "memory/memory_report.h"

namespace memory_group_restraints {

group_restraints* new_group_restraints() { return kor::new_type(dynmem_common.first_group_restraints, init_group_restraints, "group_restraints"); }

void free_group_restraints(group_restraints* obj) { kor::free_type(dynmem_common.first_group_restraints, obj, dealloc_group_restraints); }

using namespace memory_array;

void init_group_restraints(group_restraints& g) {
  g.prev = nullptr;
  g.next = nullptr;
  // Arrays of an earlier use are dropped before the capacities return to 1, because the allocation
  // at the end grows arrays and would carry old contents over.
  dealloc_group_restraints(g);
  g.ntacsr = 0;
  g.maxtacsr = 1;
  g.nacsr = 0;
  g.nattacns = 0;
  g.maxattacns = 1;
  g.maxacsr = 1;
  g.nprmacns = 0;
  g.maxprmacns = 1;
  g.frontend_ref = nullptr;
  // The atom classes must be initialised before the allocation below, which reads maxgrpatm from
  // them to size iarsr and iarsr2.
  memory_atom_classes::init_atom_classes(g.atc);
  alloc_group_restraints(g);
}

void alloc_group_restraints(group_restraints& g) {
  constexpr std::string_view r = "alloc_group_restraints";
  // The class capacity lives in the embedded atom classes and has to be raised there before this
  // call. The pair table grows with its square: 20 classes need 20 entries in iarsr but 400 in
  // iarsr2.
  const int maxgrpatm = g.atc.maxgrpatm;
  memory_atom_classes::alloc_atom_classes(g.atc);
  alloc1real(g.pacsr, 1, g.maxprmacns, true, r, "pacsr");
  alloc1int(g.iarsr, 1, maxgrpatm, true, r, "iarsr");
  alloc2int(g.iarsr2, 1, maxgrpatm, 1, maxgrpatm, true, r, "iarsr2");
  // The arrays iatt, ispec and ipacsr share the capacity maxacsr because all three are indexed by
  // restraint number. The lists they point into, indatt, itacsr and pacsr, have capacities of
  // their own.
  alloc1int(g.iatt, 1, g.maxacsr, true, r, "iatt");
  alloc1int(g.ispec, 1, g.maxacsr, true, r, "ispec");
  alloc1int(g.indatt, 1, g.maxattacns, true, r, "indatt");
  alloc1int(g.ipacsr, 1, g.maxacsr, true, r, "ipacsr");
  alloc1int(g.itacsr, 1, g.maxtacsr, true, r, "itacsr");
}

void dealloc_group_restraints(group_restraints& g) {
  memory_atom_classes::dealloc_atom_classes(g.atc);
  g.pacsr.release();
  g.iarsr.release();
  g.iarsr2.release();
  g.iatt.release();
  g.indatt.release();
  g.ipacsr.release();
  g.itacsr.release();
  g.ispec.release();
}

int64_t mem1group_restraints(const group_restraints* first, std::string_view name, int level) {
  return memory_report::list_total(first, name, level, [](const group_restraints& g) {
    return 36 + mem1real(g.pacsr, "", 0) + mem1int(g.iarsr, "", 0) + mem2int(g.iarsr2, "", 0) +
           mem1int(g.iatt, "", 0) + mem1int(g.indatt, "", 0) + mem1int(g.ipacsr, "", 0) +
           mem1int(g.itacsr, "", 0) + mem1int(g.ispec, "", 0) +
           memory_atom_classes::mem1atom_classes(g.atc, "", 0);
  });
}

}  // namespace memory_group_restraints
