// Initial values, growth, release and size of the restraint set.
#include "memory/memory_restraints.h"

#include "memory/memory_array.h"
#include "memory/memory_report.h"

namespace memory_restraints {

using namespace memory_array;

// Unlike init_profile, this leaves the arrays unallocated although the capacities already read 1,
// so alloc_restraints must run before any element is used.
void init_restraints(restraints& rsr) {
  rsr.natmcsr = 0;
  rsr.maxatmcsr = 1;
  rsr.ncsr = 0;
  rsr.maxcsr = 1;
  rsr.ntcsr = 0;
  rsr.maxtcsr = 1;
  rsr.nexcl = 0;
  rsr.maxexcl = 1;
  rsr.nselcsr = 0;
  rsr.npairs = 0;
  rsr.maxpairs = 1;
  rsr.nprmcsr = 0;
  rsr.maxprmcsr = 1;
  rsr.narrays = 0;
  rsr.maxarrays = 1;
  // The position of this call does not matter, as dealloc_restraints touches no count or capacity.
  dealloc_restraints(rsr);
}

// Each array follows its own capacity, which the caller raises beforehand. With maxcsr 500, iatm,
// indcsr, ipcsr and ispec get 500 elements each; indatm, itcsr and pcsr grow separately, since one
// restraint takes several entries in those runs.
void alloc_restraints(restraints& rsr) {
  constexpr std::string_view r = "alloc_restraints";
  alloc1real(rsr.pcsr, 1, rsr.maxprmcsr, true, r, "pcsr");
  // Capacity counts pairs, not integers: maxpairs 1000 gives 2 by 1000, that is 2000 integers.
  // iexcl works the same way with maxexcl.
  alloc2int(rsr.iapairs, 1, 2, 1, rsr.maxpairs, true, r, "iapairs");
  alloc1int(rsr.iatm, 1, rsr.maxcsr, true, r, "iatm");
  alloc1int(rsr.indatm, 1, rsr.maxatmcsr, true, r, "indatm");
  alloc1int(rsr.indcsr, 1, rsr.maxcsr, true, r, "indcsr");
  alloc1int(rsr.ipcsr, 1, rsr.maxcsr, true, r, "ipcsr");
  alloc1int(rsr.itcsr, 1, rsr.maxtcsr, true, r, "itcsr");
  alloc1int(rsr.ispec, 1, rsr.maxcsr, true, r, "ispec");
  alloc2int(rsr.iexcl, 1, 2, 1, rsr.maxexcl, true, r, "iexcl");
  memory_vector::alloc1realvec(rsr.arrays, 1, rsr.maxarrays, true, r, "arrays");
}

void dealloc_restraints(restraints& rsr) {
  rsr.pcsr.release();
  rsr.iapairs.release();
  rsr.iatm.release();
  rsr.indatm.release();
  rsr.indcsr.release();
  rsr.ipcsr.release();
  rsr.itcsr.release();
  rsr.ispec.release();
  rsr.iexcl.release();
  // Releasing the list destroys each vector, which frees its storage.
  rsr.arrays.release();
}

int64_t mem1restraints(const restraints& rsr, std::string_view name, int level) {
  // 60 is the fifteen int32 counts and capacities at 4 bytes each.
  int64_t bytes = 60;
  bytes += mem1real(rsr.pcsr, "", 0);
  bytes += mem2int(rsr.iapairs, "", 0);
  bytes += mem1int(rsr.iatm, "", 0);
  bytes += mem1int(rsr.indatm, "", 0);
  bytes += mem1int(rsr.indcsr, "", 0);
  bytes += mem1int(rsr.ipcsr, "", 0);
  bytes += mem1int(rsr.itcsr, "", 0);
  bytes += mem2int(rsr.iexcl, "", 0);
  bytes += mem1int(rsr.ispec, "", 0);
  // After init_restraints the list is not allocated and has no slots to visit. Otherwise every
  // slot up to the array's bound is measured, including those beyond narrays.
  if (rsr.arrays.allocated())
    for (int i = rsr.arrays.lb(); i <= rsr.arrays.ub(); ++i) bytes += memory_vector::mem1realvec(rsr.arrays(i), "", 0);
  return memory_report::record_row(name, level, bytes);
}

}  // namespace memory_restraints
