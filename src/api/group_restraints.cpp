// Entry routines of the group restraints.
#include "api/group_restraints.h"

memory_group_restraints::group_restraints* kor_group_restraints_new_f(void* const* frontend_ref) {
  memory_group_restraints::group_restraints* obj = memory_group_restraints::new_group_restraints();
  obj->frontend_ref = *frontend_ref;
  return obj;
}

void kor_group_restraints_free_f(memory_group_restraints::group_restraints* obj) { memory_group_restraints::free_group_restraints(obj); }
