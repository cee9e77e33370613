// Entry routines of the sequence databases: creation and destruction on the
// front end's request.
#pragma once

#include "memory/memory_sequence_db.h"

// Creates a new object and keeps the front end's value (*frontend_ref) in it.
memory_sequence_db::sequence_db* kor_sequence_db_new_f(void* const* frontend_ref);
// Destroys the object with everything it owns.
void kor_sequence_db_free_f(memory_sequence_db::sequence_db* obj);
