// The constructor scheme shared by the fifteen top-level object types.
//
// A top-level record T carries, besides its own fields, two links of its own
// type, `T* prev` (towards the head of the list) and `T* next` (away from it),
// and is listed in dynmem_common from construction to destruction. The
// type's module writes its constructor as
//
//   model* new_model() { return kor::new_type(dynmem_common.first_model, init_model, "model"); }
//
// Before start-up has marked the library initialised, construction is
// refused: the line " FATAL ERROR: Korvanel not initialized" goes to standard
// output (not through the run log, the error slot is not touched) and the
// process ends with status 1.
#pragma once

#include <cstdio>
#include <new>
#include <string>
#include <string_view>

#include "common/special_common.h"
#include "exported/finish.h"
#include "exported/no_memory.h"

namespace kor {

// Ends the process when the library has not been initialised yet.
inline void require_initialized() {
  if (!special_common.korvanel_initialized) {
    std::fputs(" FATAL ERROR: Korvanel not initialized\n", stdout);
    finish(1);
  }
}

// Allocates a record (growable arrays unallocated, references null), runs
// its init routine and puts it at the head of its list; without memory for
// it, throws no_memory::failure.
template <class T>
T* new_type(T*& head, void (*init)(T&), std::string_view type_name) {
  require_initialized();
  T* obj = new (std::nothrow) T();
  if (!obj) no_memory::raise("a new " + std::string(type_name), {sizeof(T)});
  obj->prev = nullptr;
  obj->next = nullptr;
  init(*obj);
  obj->next = head;
  if (head) head->prev = obj;
  head = obj;
  return obj;
}

}  // namespace kor
