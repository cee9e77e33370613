// Entry routines of models and optimizers (declared in
// entry_routines_gen.h): each constructor kor_<type>_new_f(value) stores the
// front end's value in the new object and returns its address; each
// destructor kor_<type>_free_f(handle) passes the object to its free routine.
#pragma once

#include "api/entry_routines_gen.h"
#include "memory/memory_cg_optimizer.h"
#include "memory/memory_md_optimizer.h"
#include "memory/memory_model.h"
#include "memory/memory_qn_optimizer.h"
#include "memory/memory_state_optimizer.h"

#include <string_view>

namespace api_model {

// The scaling factors of the model's current schedule step (the step is put
// back in range first, message 451; a model without a schedule is message
// 452, ierr 1 and null).
const float* schedule_step_scale(memory_model::model& mdl, std::string_view routine, int& ierr);

}  // namespace api_model
