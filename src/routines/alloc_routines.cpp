/*
 * Resets the heads of the live-object lists and reads one run-log switch.
 */
#include "routines/alloc_routines.h"

#include "common/dynmem_common.h"
#include "exported/kor_log.h"

namespace alloc_routines {

// Only the pointers are cleared and nothing is released, so objects already on a list would no
// longer be reachable through it.
void nulalloc() {
  using namespace dynmem_common;
  first_alignment = nullptr;
  first_cg_optimizer = nullptr;
  first_density = nullptr;
  first_energy_data = nullptr;
  first_group_restraints = nullptr;
  first_io_data = nullptr;
  first_libraries = nullptr;
  first_md_optimizer = nullptr;
  first_model = nullptr;
  first_profile = nullptr;
  first_pssmdbobj = nullptr;
  first_qn_optimizer = nullptr;
  first_saxsdata = nullptr;
  first_sequence_db = nullptr;
  first_state_optimizer = nullptr;
}

int log_memory() { return get_log(5); }

}  // namespace alloc_routines
