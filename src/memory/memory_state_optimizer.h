// The state optimizer, which the front end drives step by step: the common
// optimizer part, the model being optimized (not owned), its selections, the
// state vector and the per-group scaling factors. List
// dynmem_common.first_state_optimizer.
#pragma once

#include <cstdint>

#include "common/dynmem_common.h"
#include "common/garray.h"
#include "memory/memory_optimizer.h"

namespace memory_state_optimizer {

using kor::garray;

// The atoms and rigid bodies the optimizer moves; nvar = 3 natm + 6 nrigid.
struct optimize_selection {
  int32_t natm = 0;
  int32_t nrigid = 0;
  int32_t nvar = 0;
  garray<int32_t, 1> inds;
};

// The atoms whose energy is evaluated: nsel atoms, real and pseudo, the
// npsdsel pseudo atoms among them last (inds ascending), and a selected flag
// per atom of the model.
struct energy_selection {
  int32_t nsel = 0;
  int32_t npsdsel = 0;
  garray<int32_t, 1> inds;
  garray<int32_t, 1> picatm;
};

struct state_optimizer : memory_optimizer::optimizer {
  memory_model::model* model = nullptr;  // stored at start; not owned
  int32_t prep_word = 0;                 // handed to the preparation of the evaluation
  int32_t nscale = 0;                    // number of scaling factors
  optimize_selection opt_sel;
  energy_selection energy_sel;
  garray<float, 1> state;  // (1..nvar) state vector
  garray<float, 1> scaln;  // (1..nscale) scaling factor of each physical restraint group
  state_optimizer* prev = nullptr;
  state_optimizer* next = nullptr;
};

state_optimizer* new_state_optimizer();
// Frees the optimizer; its selections' arrays go with it, the model stays.
void free_state_optimizer(state_optimizer* opt);
// The common part initialised, model null, no arrays, links null.
void init_state_optimizer(state_optimizer& opt);
// Frees the actions, state and scaln.
void dealloc_state_optimizer(state_optimizer& opt);

}  // namespace memory_state_optimizer
