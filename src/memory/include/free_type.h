// The destructor scheme shared by the fifteen top-level object types (see
// new_type.h): unlink the object from its list of live objects, release its
// components through the type's dealloc routine, release the record.
//
//   void free_model(model* m) { kor::free_type(dynmem_common.first_model, m, dealloc_model); }
//
// Afterwards the reference is dangling. A null reference is ignored.
#pragma once

namespace kor {

template <class T>
void free_type(T*& head, T* obj, void (*dealloc)(T&)) {
  if (!obj) return;
  if (obj->prev)
    obj->prev->next = obj->next;
  else
    head = obj->next;
  if (obj->next) obj->next->prev = obj->prev;
  obj->prev = nullptr;
  obj->next = nullptr;
  dealloc(*obj);
  delete obj;
}

}  // namespace kor
