// Entry routines of the io data (structure-reading options).
#include "api/io_data.h"

memory_io_data::io_data* kor_io_data_new_f() { return memory_io_data::new_io_data(); }

void kor_io_data_free_f(memory_io_data::io_data* obj) { memory_io_data::free_io_data(obj); }
