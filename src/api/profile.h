// Entry routines of the profiles: creation and destruction on the front end's
// request.
#pragma once

#include "memory/memory_profile.h"

// Creates a new object and keeps the front end's value (*frontend_ref) in it.
memory_profile::profile* kor_profile_new_f(void* const* frontend_ref);
// Destroys the object with everything it owns.
void kor_profile_free_f(memory_profile::profile* obj);
