// Entry routines of the PSSM databases: creation and destruction on the front
// end's request.
#include "api/entry_routines_gen.h"
#include "memory/memory_pssmdbobj.h"

// Creates a new object and keeps the front end's value in it.
void* kor_pssmdbobj_new_f(void* const& frontend_ref) {
  memory_pssmdbobj::pssmdbobj* obj = memory_pssmdbobj::new_pssmdbobj();
  obj->frontend_ref = frontend_ref;
  return obj;
}

void kor_pssmdbobj_free_f(void* pssmdb) { memory_pssmdbobj::free_pssmdbobj(static_cast<memory_pssmdbobj::pssmdbobj*>(pssmdb)); }
