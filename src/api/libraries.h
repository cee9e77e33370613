// Entry routines of the libraries objects: creation and destruction on the
// front end's request.
#pragma once

#include "memory/memory_libraries.h"

// Creates a new object and keeps the front end's value (*frontend_ref) in it.
memory_libraries::libraries* kor_libraries_new_f(void* const* frontend_ref);
// Destroys the object with everything it owns.
void kor_libraries_free_f(memory_libraries::libraries* obj);
