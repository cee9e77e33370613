// Initial values, growth, release and size of the topology library.
#include "memory/memory_topology.h"

#include "memory/memory_array.h"
#include "memory/memory_libraries.h"
#include "memory/memory_report.h"
#include "exported/strpool.h"

namespace memory_topology {

void init_topology(topology& tpl, const memory_libraries::libraries& libs) {
  tpl.submodel = 3;
  tpl.nresdef = 0;
  tpl.nreads = 0;
  tpl.nsubmodel = 0;
  tpl.npatchtyp = 0;
  tpl.maxpatchtyp = 1;
  tpl.restyp.release();
  tpl.patchtyp.release();
  tpl.amrt.release();
  strpool_new(tpl.patnam);
  alloc_topology(tpl, libs);
}

void alloc_topology(topology& tpl, const memory_libraries::libraries& libs) {
  constexpr std::string_view r = "alloc_topology";
  memory_array::alloc1real(tpl.amrt, 1, libs.maxatmtyp, true, r, "amrt");
  memory_residue_type::alloc1restyp(tpl.restyp, 1, libs.maxrestyp, true, r, "restyp");
  memory_patch_type::alloc1patchtyp(tpl.patchtyp, 1, tpl.maxpatchtyp, true, r, "patchtyp");
}

void dealloc_topology(topology& tpl) {
  tpl.restyp.release();
  tpl.patchtyp.release();
  tpl.amrt.release();
  if (tpl.patnam) strpool_free(tpl.patnam);
}

int64_t mem1topology(const topology& tpl, std::string_view name, int level) {
  int64_t bytes = memory_residue_type::mem1restyp(tpl.restyp, "", 0);
  bytes += 32;
  bytes += memory_array::mem1real(tpl.amrt, "", 0);
  bytes += memory_patch_type::mem1patchtyp(tpl.patchtyp, "", 0);
  return memory_report::record_row(name, level, bytes);
}

}  // namespace memory_topology
