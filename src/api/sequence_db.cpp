// Entry routines of the sequence databases.
#include "api/sequence_db.h"

memory_sequence_db::sequence_db* kor_sequence_db_new_f(void* const* frontend_ref) {
  memory_sequence_db::sequence_db* obj = memory_sequence_db::new_sequence_db();
  obj->frontend_ref = *frontend_ref;
  return obj;
}

void kor_sequence_db_free_f(memory_sequence_db::sequence_db* obj) { memory_sequence_db::free_sequence_db(obj); }
