#include "memory/memory_state_optimizer.h"

#include "memory/include/free_type.h"
#include "memory/include/new_type.h"

namespace memory_state_optimizer {

state_optimizer* new_state_optimizer() {
  return kor::new_type(dynmem_common.first_state_optimizer, init_state_optimizer, "state_optimizer");
}

void free_state_optimizer(state_optimizer* opt) {
  kor::free_type(dynmem_common.first_state_optimizer, opt, dealloc_state_optimizer);
}

void init_state_optimizer(state_optimizer& opt) {
  memory_optimizer::init_optimizer(opt);
  opt.model = nullptr;
  opt.prev = nullptr;
  opt.next = nullptr;
}

void dealloc_state_optimizer(state_optimizer& opt) {
  memory_optimizer::dealloc_optimizer(opt);
  opt.state.release();
  opt.scaln.release();
}

}  // namespace memory_state_optimizer
