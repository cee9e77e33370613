// A database of position-specific scoring matrices held in memory, one
// pssmobj record (memory_vector) per matrix. A top-level object (list
// dynmem_common.first_pssmdbobj) without a memory measure. ipssm is sized to
// exactly npssm records; a database may hold none.
#pragma once

#include <cstdint>

#include "common/garray.h"
#include "memory/memory_vector.h"

namespace memory_pssmdbobj {

using memory_vector::pssmobj;

struct pssmdbobj {
  int32_t npssm = 0;                  // matrices, and the size of ipssm
  kor::garray<pssmobj, 1> ipssm;      // 1..npssm, not allocated until grown
  void* frontend_ref = nullptr;       // the front end's value, kept unchanged
  pssmdbobj* prev = nullptr;
  pssmdbobj* next = nullptr;
};

pssmdbobj* new_pssmdbobj();
void free_pssmdbobj(pssmdbobj* db);
// npssm 0, frontend_ref 0, links null, ipssm not allocated.
void init_pssmdbobj(pssmdbobj& db);
// Grows ipssm to 1..npssm keeping the records there; npssm 0 gives an
// allocated vector of no records.
void alloc_pssmdbobj(pssmdbobj& db);
// Releases every matrix's scores, sets npssm to 0 and releases ipssm.
void dealloc_pssmdbobj(pssmdbobj& db);

}  // namespace memory_pssmdbobj
