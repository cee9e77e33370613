// Lifecycle, growth, release and size of sequence databases.
#include "memory/memory_sequence_db.h"

#include <cstddef>

#include "memory/memory_array.h"
#include "common/dynmem_common.h"
#include "memory/include/free_type.h"
#include "memory/include/new_type.h"
#include "memory/memory_report.h"

namespace memory_sequence_db {

// The front end reads the four counts from the head of the record.
static_assert(offsetof(sequence_db, ndbres) == 0 && offsetof(sequence_db, maxdbres) == 4 &&
              offsetof(sequence_db, ndbseq) == 8 && offsetof(sequence_db, maxdbseq) == 12);

sequence_db* new_sequence_db() { return kor::new_type(dynmem_common.first_sequence_db, init_sequence_db, "sequence_db"); }

void free_sequence_db(sequence_db* obj) { kor::free_type(dynmem_common.first_sequence_db, obj, dealloc_sequence_db); }

using namespace memory_array;

void init_sequence_db(sequence_db& s) {
  dealloc_sequence_db(s);
  s.prev = nullptr;
  s.next = nullptr;
  s.ndbres = 0;
  s.maxdbres = 1;
  s.ndbseq = 0;
  s.maxdbseq = 1;
  s.frontend_ref = nullptr;
  alloc_sequence_db(s);
}

void alloc_sequence_db(sequence_db& s) {
  constexpr std::string_view r = "alloc_sequence_db";
  alloc1int1(s.seqdb, 1, s.maxdbres, true, r, "seqdb");
  alloc1chr(s.codep, 1, s.maxdbseq, true, r, "codep");
  alloc1int(s.iseqdb, 1, s.maxdbseq, true, r, "iseqdb");
  alloc1int(s.nseqdb, 1, s.maxdbseq, true, r, "nseqdb");
  alloc1real(s.resoldb, 1, s.maxdbseq, true, r, "resoldb");
  alloc1chr(s.prottypdb, 1, s.maxdbseq, true, r, "prottypdb");
}

void dealloc_sequence_db(sequence_db& s) {
  s.iseqdb.release();
  s.nseqdb.release();
  s.prottypdb.release();
  s.seqdb.release();
  s.resoldb.release();
  s.codep.release();
}

int64_t mem1sequence_db(const sequence_db* first, std::string_view name, int level) {
  return memory_report::list_total(first, name, level, [](const sequence_db& s) {
    return 20 + mem1int(s.iseqdb, "", 0) + mem1int(s.nseqdb, "", 0) + mem1chr(s.codep, "", 0) +
           mem1chr(s.prottypdb, "", 0) + mem11int(s.seqdb, "", 0) + mem1real(s.resoldb, "", 0);
  });
}

}  // namespace memory_sequence_db
