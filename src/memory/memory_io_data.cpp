// Lifecycle, release and size of io data.
#include "memory/memory_io_data.h"

#include <cstddef>
#include <type_traits>

#include "exported/dstr.h"
#include "common/dynmem_common.h"
#include "memory/include/free_type.h"
#include "memory/include/new_type.h"
#include "memory/memory_report.h"

// The front end reads and writes these fields in place.
static_assert(std::is_standard_layout_v<io_data>);
static_assert(offsetof(io_data, hetatm_io) == 0);
static_assert(offsetof(io_data, hydrogen_io) == 4);
static_assert(offsetof(io_data, water_io) == 8);
// The three 4-byte switches end at 12, and the 8-byte handle needs an aligned address, so it
// starts at 16 after 4 bytes of padding.
static_assert(offsetof(io_data, atom_files_directory) == 16);
static_assert(offsetof(io_data, prev) == 24);
static_assert(offsetof(io_data, next) == 32);
static_assert(sizeof(io_data) == 40);

namespace memory_io_data {

io_data* new_io_data() { return kor::new_type(dynmem_common.first_io_data, init_io_data, "io_data"); }

void free_io_data(io_data* obj) { kor::free_type(dynmem_common.first_io_data, obj, dealloc_io_data); }

// The links and switches are plainly overwritten, so a record that is still in the list must not
// be initialised again: its neighbours would keep pointing to it.
void init_io_data(io_data& io) {
  io.prev = nullptr;
  io.next = nullptr;
  io.hetatm_io = 0;
  io.hydrogen_io = 0;
  io.water_io = 0;
  cstrvec_init(io.atom_files_directory);
}

void dealloc_io_data(io_data& io) { cstrvec_free(io.atom_files_directory); }

int64_t mem1io_data(const io_data* first, std::string_view name, int level) {
  // The record itself is ignored and a fixed 16 is counted rather than its 40 bytes, so three
  // objects give 48.
  return memory_report::list_total(first, name, level, [](const io_data&) { return int64_t{16}; });
}

}  // namespace memory_io_data
