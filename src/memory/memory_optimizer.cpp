/*
 * Sets up and releases the part shared by the optimizer records, with status -1 meaning that no
 * run has finished.
 */
#include "memory/memory_optimizer.h"

namespace memory_optimizer {

void init_optimizer(optimizer& opt) {
  opt.frontend_ref = nullptr;
  opt.actions = nullptr;
  opt.status = -1;
}

void dealloc_optimizer(optimizer& opt) { optimizer_actions_free(opt.actions); }

}  // namespace memory_optimizer
