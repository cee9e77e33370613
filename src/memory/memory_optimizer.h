// The common part that begins every optimizer record (md, cg, qn and state
// optimizers derive from it): the front end's value, the action list, and
// the step, evaluation and energy figures of the current run.
#pragma once

#include <cstdint>

#include "memory/optimizer_actions.h"

namespace memory_optimizer {

struct optimizer {
  void* frontend_ref = nullptr;        // the front end's value, kept unchanged
  optimizer_action* actions = nullptr;  // first action, null when none
  int32_t step = 0;                     // current step
  int32_t nevals = 0;                   // objective-function evaluations of the run
  float initial_energy = 0.0f;          // objective value at step 0
  float current_energy = 0.0f;          // latest objective value
  float run_value = 0.0f;    // mean atomic shift of the last step
  float final_shift = 0.0f;  // largest atomic shift of the last step
  // How the last run ended (kor_optimizer_status_get): 0 converged, 1 at its
  // evaluation or step limit, 2 a line search that found no lower point, 3 a
  // search direction that was not downhill; -1 before any run and after a
  // run that failed.
  int32_t status = -1;
};

// frontend_ref 0, no actions.
void init_optimizer(optimizer& opt);
// Frees every action (their release callbacks run, in order of addition).
void dealloc_optimizer(optimizer& opt);

}  // namespace memory_optimizer
