// Entry routines of the density maps.
#include "api/density.h"

memory_density::density* kor_density_new_f(void* const* frontend_ref) {
  memory_density::density* obj = memory_density::new_density();
  obj->frontend_ref = *frontend_ref;
  return obj;
}

void kor_density_free_f(memory_density::density* obj) { memory_density::free_density(obj); }
