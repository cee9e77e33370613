// Entry routines of the libraries objects: creation and destruction on the front
// end's request, and the serialisation of their random-number state.
#include "api/entry_routines_gen.h"
#include "exported/kor_serialize.h"
#include "memory/memory_libraries.h"

// Creates a new object and keeps the front end's value in it.
void* kor_libraries_new_f(void* const& frontend_ref) {
  memory_libraries::libraries* obj = memory_libraries::new_libraries();
  obj->frontend_ref = frontend_ref;
  return obj;
}

void kor_libraries_free_f(void* libs) { memory_libraries::free_libraries(static_cast<memory_libraries::libraries*>(libs)); }

extern "C" {

int kor_libraries_serialize(kor_file* fh, void* libs, int* ierr) {
  return serialize_rand_state(fh, static_cast<memory_libraries::libraries*>(libs)->rand_state, ierr);
}

int kor_libraries_unserialize(kor_file* fh, void* libs, int* ierr) {
  return unserialize_rand_state(fh, static_cast<memory_libraries::libraries*>(libs)->rand_state, ierr);
}

}  // extern "C"
