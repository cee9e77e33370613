/*
 * Creates, initialises and releases the records on the list dynmem_common.first_md_optimizer.
 * kor::new_type and kor::free_type are handed the init and dealloc functions below, and both of
 * these deal with the common optimizer part before the fields of their own.
 */
#include "memory/memory_md_optimizer.h"

#include "common/dynmem_common.h"
#include "memory/include/free_type.h"
#include "memory/include/new_type.h"

namespace memory_md_optimizer {

md_optimizer* new_md_optimizer() {
  return kor::new_type(dynmem_common.first_md_optimizer, init_md_optimizer, "md_optimizer");
}

void free_md_optimizer(md_optimizer* opt) {
  kor::free_type(dynmem_common.first_md_optimizer, opt, dealloc_md_optimizer);
}

// The statistics and work arrays are not reset here; in a new record they hold the defaults of
// their member initialisers.
void init_md_optimizer(md_optimizer& opt) {
  memory_optimizer::init_optimizer(opt);
  opt.prev = nullptr;
  opt.next = nullptr;
  opt.guide_factor = 0.0f;
  opt.guide_time = 0.0f;
  opt.friction = 0.0f;
}

void dealloc_md_optimizer(md_optimizer& opt) {
  memory_optimizer::dealloc_optimizer(opt);
  opt.xmin.release();
  opt.ymin.release();
  opt.zmin.release();
  opt.guide_x.release();
  opt.guide_y.release();
  opt.guide_z.release();
  opt.randf.release();
}

}  // namespace memory_md_optimizer
