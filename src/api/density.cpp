// Entry routines of the density maps: creation and destruction on the front
// end's request.
#include "api/entry_routines_gen.h"
#include "memory/memory_density.h"

// Creates a new object and keeps the front end's value in it.
void* kor_density_new_f(void* const& frontend_ref) {
  memory_density::density* obj = memory_density::new_density();
  obj->frontend_ref = frontend_ref;
  return obj;
}

void kor_density_free_f(void* den) { memory_density::free_density(static_cast<memory_density::density*>(den)); }
