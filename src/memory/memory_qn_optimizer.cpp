/*
 * Adds creation, release and list links for quasi-Newton optimizers on top of the common optimizer
 * part, to which set-up and clean-up are delegated.
 */
#include "memory/memory_qn_optimizer.h"

#include "common/dynmem_common.h"
#include "memory/include/free_type.h"
#include "memory/include/new_type.h"

namespace memory_qn_optimizer {

qn_optimizer* new_qn_optimizer() { return kor::new_type(dynmem_common.first_qn_optimizer, init_qn_optimizer, "qn_optimizer"); }

void free_qn_optimizer(qn_optimizer* opt) { kor::free_type(dynmem_common.first_qn_optimizer, opt, dealloc_qn_optimizer); }

// The common initialiser sees only the base part, so the two links, which belong to the derived
// type, have to be cleared here.
void init_qn_optimizer(qn_optimizer& opt) {
  memory_optimizer::init_optimizer(opt);
  opt.prev = nullptr;
  opt.next = nullptr;
}

void dealloc_qn_optimizer(qn_optimizer& opt) { memory_optimizer::dealloc_optimizer(opt); }

}  // namespace memory_qn_optimizer
