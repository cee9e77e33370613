// Lifecycle and growth of PSSM databases.
#include "memory/memory_pssmdbobj.h"

#include "common/dynmem_common.h"
#include "memory/include/free_type.h"
#include "memory/include/new_type.h"

namespace memory_pssmdbobj {

// A new database has no ipssm storage yet; set npssm and call alloc_pssmdbobj before touching a
// record.
pssmdbobj* new_pssmdbobj() { return kor::new_type(dynmem_common.first_pssmdbobj, init_pssmdbobj, "pssmdbobj"); }

void free_pssmdbobj(pssmdbobj* obj) { kor::free_type(dynmem_common.first_pssmdbobj, obj, dealloc_pssmdbobj); }

void init_pssmdbobj(pssmdbobj& db) {
  db.ipssm.release();
  db.npssm = 0;
  db.frontend_ref = nullptr;
  db.prev = nullptr;
  db.next = nullptr;
}

// There is no separate capacity here: npssm is both count and size, so it must hold the new number
// of matrices before the call.
void alloc_pssmdbobj(pssmdbobj& db) {
  memory_vector::alloc1pssmobj(db.ipssm, 1, db.npssm, true, "alloc_pssmdbobj", "ipssm");
}

void dealloc_pssmdbobj(pssmdbobj& db) {
  // A database never grown has no bounds to walk, hence the test. The loop follows the array's
  // real bounds, not npssm, and must come before ipssm is released, while the records still exist.
  if (db.ipssm.allocated())
    for (int i = db.ipssm.lb(); i <= db.ipssm.ub(); ++i) db.ipssm(i).wmat.release();
  db.npssm = 0;
  db.ipssm.release();
}

}  // namespace memory_pssmdbobj
