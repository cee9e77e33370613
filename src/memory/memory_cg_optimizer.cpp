/*
 * Creates, initialises and releases the conjugate-gradients optimizer records. The list helpers
 * receive the init and dealloc routines from here, while the content shared by all optimizers is
 * left to the memory_optimizer routines.
 */
#include "memory/memory_cg_optimizer.h"

#include "common/dynmem_common.h"
#include "memory/include/free_type.h"
#include "memory/include/new_type.h"

namespace memory_cg_optimizer {

cg_optimizer* new_cg_optimizer() { return kor::new_type(dynmem_common.first_cg_optimizer, init_cg_optimizer, "cg_optimizer"); }

void free_cg_optimizer(cg_optimizer* opt) { kor::free_type(dynmem_common.first_cg_optimizer, opt, dealloc_cg_optimizer); }

void init_cg_optimizer(cg_optimizer& opt) {
  memory_optimizer::init_optimizer(opt);
  opt.prev = nullptr;
  opt.next = nullptr;
}

void dealloc_cg_optimizer(cg_optimizer& opt) { memory_optimizer::dealloc_optimizer(opt); }

}  // namespace memory_cg_optimizer
