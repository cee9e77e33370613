// Entry routines of the density maps: creation and destruction on the front
// end's request.
#pragma once

#include "memory/memory_density.h"

// Creates a new object and keeps the front end's value (*frontend_ref) in it.
memory_density::density* kor_density_new_f(void* const* frontend_ref);
// Destroys the object with everything it owns.
void kor_density_free_f(memory_density::density* obj);
