// Entry routines of the sequence databases: creation and destruction on the front
// end's request.
#include "api/entry_routines_gen.h"
#include "memory/memory_sequence_db.h"

// Creates a new object and keeps the front end's value in it.
void* kor_sequence_db_new_f(void* const& frontend_ref) {
  memory_sequence_db::sequence_db* obj = memory_sequence_db::new_sequence_db();
  obj->frontend_ref = frontend_ref;
  return obj;
}

void kor_sequence_db_free_f(void* sdb) { memory_sequence_db::free_sequence_db(static_cast<memory_sequence_db::sequence_db*>(sdb)); }
