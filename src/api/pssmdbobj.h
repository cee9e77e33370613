// Entry routines of the PSSM databases: creation and destruction on the front
// end's request.
#pragma once

#include "memory/memory_pssmdbobj.h"

// Creates a new object and keeps the front end's value (*frontend_ref) in it.
memory_pssmdbobj::pssmdbobj* kor_pssmdbobj_new_f(void* const* frontend_ref);
// Destroys the object with everything it owns.
void kor_pssmdbobj_free_f(memory_pssmdbobj::pssmdbobj* obj);
