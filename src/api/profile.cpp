// Entry routines of the profiles.
#include "api/profile.h"

memory_profile::profile* kor_profile_new_f(void* const* frontend_ref) {
  memory_profile::profile* obj = memory_profile::new_profile();
  obj->frontend_ref = *frontend_ref;
  return obj;
}

void kor_profile_free_f(memory_profile::profile* obj) { memory_profile::free_profile(obj); }
