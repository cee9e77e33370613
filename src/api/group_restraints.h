// Entry routines of the group restraints: creation and destruction on the
// front end's request.
#pragma once

#include "memory/memory_group_restraints.h"

// Creates a new object and keeps the front end's value (*frontend_ref) in it.
memory_group_restraints::group_restraints* kor_group_restraints_new_f(void* const* frontend_ref);
// Destroys the object with everything it owns.
void kor_group_restraints_free_f(memory_group_restraints::group_restraints* obj);
