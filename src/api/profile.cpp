// Entry routines of the profiles: creation and destruction on the front
// end's request.
#include "api/entry_routines_gen.h"
#include "memory/memory_profile.h"

// Creates a new object and keeps the front end's value in it.
void* kor_profile_new_f(void* const& frontend_ref) {
  memory_profile::profile* obj = memory_profile::new_profile();
  obj->frontend_ref = frontend_ref;
  return obj;
}

void kor_profile_free_f(void* prf) { memory_profile::free_profile(static_cast<memory_profile::profile*>(prf)); }
