// Entry routines of the io data: creation and destruction on the front
// end's request.
#include "api/entry_routines_gen.h"
#include "memory/memory_io_data.h"

void* kor_io_data_new_f() { return memory_io_data::new_io_data(); }

void kor_io_data_free_f(void* io) { memory_io_data::free_io_data(static_cast<memory_io_data::io_data*>(io)); }
