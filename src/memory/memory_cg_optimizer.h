// The conjugate-gradients optimizer: the common optimizer part and the list
// links (list dynmem_common.first_cg_optimizer).
#pragma once

#include "memory/memory_optimizer.h"

namespace memory_cg_optimizer {

struct cg_optimizer : memory_optimizer::optimizer {
  int32_t cg_word = 0;  // a word of the conjugate-gradients driver
  cg_optimizer* prev = nullptr;
  cg_optimizer* next = nullptr;
};

cg_optimizer* new_cg_optimizer();
void free_cg_optimizer(cg_optimizer* opt);
// The common part initialised, links null.
void init_cg_optimizer(cg_optimizer& opt);
// Frees the actions.
void dealloc_cg_optimizer(cg_optimizer& opt);

}  // namespace memory_cg_optimizer
