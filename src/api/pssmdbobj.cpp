// Entry routines of the PSSM databases.
#include "api/pssmdbobj.h"

memory_pssmdbobj::pssmdbobj* kor_pssmdbobj_new_f(void* const* frontend_ref) {
  memory_pssmdbobj::pssmdbobj* obj = memory_pssmdbobj::new_pssmdbobj();
  obj->frontend_ref = *frontend_ref;
  return obj;
}

void kor_pssmdbobj_free_f(memory_pssmdbobj::pssmdbobj* obj) { memory_pssmdbobj::free_pssmdbobj(obj); }
