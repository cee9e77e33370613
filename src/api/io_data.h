// Entry routines of the io data (structure-reading options): creation and
// destruction on the front end's request.
#pragma once

#include "memory/memory_io_data.h"

// Creates a new object.
memory_io_data::io_data* kor_io_data_new_f();
// Destroys the object with everything it owns.
void kor_io_data_free_f(memory_io_data::io_data* obj);
