// Lifecycle, release and size of density maps.
#include "memory/memory_density.h"

#include "memory/memory_array.h"
#include "common/dynmem_common.h"
#include "common/em_common.h"
#include "memory/include/free_type.h"
#include "memory/include/new_type.h"
#include "memory/memory_report.h"

namespace memory_density {

density* new_density() { return kor::new_type(dynmem_common.first_density, init_density, "density"); }

void free_density(density* obj) { kor::free_type(dynmem_common.first_density, obj, dealloc_density); }

void init_density(density& m) {
  // Releasing first lets a map that was already filled be initialised again without keeping its
  // old arrays. On a new map it runs before anything was allocated.
  dealloc_density(m);
  m.resolution = 0.0f;
  m.grid_dim[0] = m.grid_dim[1] = m.grid_dim[2] = 0;
  m.frontend_ref = nullptr;
  m.prev = nullptr;
  m.next = nullptr;
}

void dealloc_density(density& m) {
  // The density restraint's set-up is tied to a map by address, so the pointer must go when that
  // map does. Other maps leave it alone.
  if (em_common.setup_map == &m) em_common.setup_map = nullptr;
  m.filter_values.release();
  m.grid.release();
}

int64_t mem1density(const density* first, std::string_view name, int level) {
  return memory_report::list_total(first, name, level, [](const density& m) {
    return 36 + memory_array::mem1real(m.filter_values, "", 0) + memory_array::mem3real(m.grid, "", 0);
  });
}

}  // namespace memory_density
