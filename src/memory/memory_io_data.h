// The options of reading structure files and the directories searched for
// atom files. The record is io_data of korvanel.h, which the front end reads
// and writes in place; this unit creates, releases and measures it. A
// top-level object (list dynmem_common.first_io_data) that owns its
// directory list.
#pragma once

#include <cstdint>
#include <string_view>

#include "korvanel.h"

namespace memory_io_data {

using ::io_data;

io_data* new_io_data();
void free_io_data(io_data* io);
// Links null, the three switches false, the directory list empty.
void init_io_data(io_data& io);
// Frees the directory list with its strings (the handle ends null).
void dealloc_io_data(io_data& io);
// 16 bytes per object of the list from first on (the directory strings are
// not counted); with level above 1 the list's row.
int64_t mem1io_data(const io_data* first, std::string_view name, int level);

}  // namespace memory_io_data
