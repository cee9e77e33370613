// The quasi-Newton optimizer: the common optimizer part and the list
// links (list dynmem_common.first_qn_optimizer).
#pragma once

#include "memory/memory_optimizer.h"

namespace memory_qn_optimizer {

struct qn_optimizer : memory_optimizer::optimizer {
  qn_optimizer* prev = nullptr;
  qn_optimizer* next = nullptr;
};

qn_optimizer* new_qn_optimizer();
void free_qn_optimizer(qn_optimizer* opt);
// The common part initialised, links null.
void init_qn_optimizer(qn_optimizer& opt);
// Frees the actions.
void dealloc_qn_optimizer(qn_optimizer& opt);

}  // namespace memory_qn_optimizer
