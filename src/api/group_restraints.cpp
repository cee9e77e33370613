// Entry routines of the group restraints: creation and destruction on the front
// end's request.
#include "api/entry_routines_gen.h"
#include "memory/memory_group_restraints.h"

// Creates a new object and keeps the front end's value in it.
void* kor_group_restraints_new_f(void* const& frontend_ref) {
  memory_group_restraints::group_restraints* obj = memory_group_restraints::new_group_restraints();
  obj->frontend_ref = frontend_ref;
  return obj;
}

void kor_group_restraints_free_f(void* gprsr) { memory_group_restraints::free_group_restraints(static_cast<memory_group_restraints::group_restraints*>(gprsr)); }
