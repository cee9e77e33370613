// Entry routines of the libraries objects.
#include "api/libraries.h"

memory_libraries::libraries* kor_libraries_new_f(void* const* frontend_ref) {
  memory_libraries::libraries* obj = memory_libraries::new_libraries();
  obj->frontend_ref = *frontend_ref;
  return obj;
}

void kor_libraries_free_f(memory_libraries::libraries* obj) { memory_libraries::free_libraries(obj); }
