// The conjugate-gradients optimizer: the common optimizer part and the list
// links (list dynmem_common.first_cg_optimizer).
#pragma once

#include "memory/memory_optimizer.h"

namespace memory_cg_optimizer {

struct cg_optimizer : memory_optimizer::optimizer {
  float grad_sq = 0.0f;  // squared length of the state gradient at the last (re)start or accepted step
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
