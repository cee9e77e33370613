// Named global block dynmem_common: the heads of the fifteen lists of live
// top-level objects, one per type. A head is null while its list is empty,
// otherwise the newest live object of the type; the objects of a list are
// linked through their own prev and next fields (see new_type.h).
//
// Every data-model record type T lives in the module memory_T as the struct
// memory_T::T (memory_model::model, memory_alignment::alignment, ...).
#pragma once

#include "korvanel.h"  // energy_data and io_data: records the front end writes in place

namespace memory_alignment { struct alignment; }
namespace memory_energy_data { using ::energy_data; }
namespace memory_io_data { using ::io_data; }
namespace memory_cg_optimizer { struct cg_optimizer; }
namespace memory_density { struct density; }
namespace memory_group_restraints { struct group_restraints; }
namespace memory_libraries { struct libraries; }
namespace memory_md_optimizer { struct md_optimizer; }
namespace memory_model { struct model; }
namespace memory_profile { struct profile; }
namespace memory_pssmdbobj { struct pssmdbobj; }
namespace memory_qn_optimizer { struct qn_optimizer; }
namespace memory_saxsdata { struct saxsdata; }
namespace memory_sequence_db { struct sequence_db; }
namespace memory_state_optimizer { struct state_optimizer; }

struct dynmem_common_t {
  memory_alignment::alignment* first_alignment = nullptr;
  memory_cg_optimizer::cg_optimizer* first_cg_optimizer = nullptr;
  memory_density::density* first_density = nullptr;
  memory_energy_data::energy_data* first_energy_data = nullptr;
  memory_group_restraints::group_restraints* first_group_restraints = nullptr;
  memory_io_data::io_data* first_io_data = nullptr;
  memory_libraries::libraries* first_libraries = nullptr;
  memory_md_optimizer::md_optimizer* first_md_optimizer = nullptr;
  memory_model::model* first_model = nullptr;
  memory_profile::profile* first_profile = nullptr;
  memory_pssmdbobj::pssmdbobj* first_pssmdbobj = nullptr;
  memory_qn_optimizer::qn_optimizer* first_qn_optimizer = nullptr;
  memory_saxsdata::saxsdata* first_saxsdata = nullptr;
  memory_sequence_db::sequence_db* first_sequence_db = nullptr;
  memory_state_optimizer::state_optimizer* first_state_optimizer = nullptr;
};

extern dynmem_common_t dynmem_common;
