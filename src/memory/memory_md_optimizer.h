// The molecular-dynamics optimizer: the common optimizer part, the run's
// statistics, the guiding and friction settings and the driver's work
// arrays over the natm atoms of the model being optimized (grown by the
// driver). List dynmem_common.first_md_optimizer.
#pragma once

#include <cstdint>

#include "common/garray.h"
#include "memory/memory_optimizer.h"

namespace memory_md_optimizer {

using kor::garray;

struct md_optimizer : memory_optimizer::optimizer {
  float energy_average = 0.0f;
  float energy_max = 0.0f;
  float energy_min = 0.0f;
  float energy_stdev = 0.0f;
  float shift_average = 0.0f;  // mean over the steps of their mean atomic shift
  float kinetic_energy = 0.0f;       // kcal/mol, after the latest evaluation
  float kinetic_temperature = 0.0f;  // K, after the latest evaluation
  float temperature = 0.0f;   // set temperature (K)
  int32_t step_max = 0;  // step of the largest energy
  int32_t step_min = 0;  // step of the smallest energy
  float guide_factor = 0.0f;  // self-guided dynamics; 0.0: unguided
  float guide_time = 0.0f;
  float friction = 0.0f;      // Langevin friction (1/fs); 0.0: plain dynamics
  garray<float, 1> xmin;      // (1..natm) lowest-energy structure
  garray<float, 1> ymin;
  garray<float, 1> zmin;
  garray<float, 1> guide_x;   // (1..natm) guiding forces, only when guided
  garray<float, 1> guide_y;
  garray<float, 1> guide_z;
  garray<float, 2> randf;     // (1..3, 1..natm) random forces, guided Langevin only
  md_optimizer* prev = nullptr;
  md_optimizer* next = nullptr;
};

md_optimizer* new_md_optimizer();
void free_md_optimizer(md_optimizer* opt);
// The common part initialised, links null, no arrays, the guiding and
// friction settings 0.0.
void init_md_optimizer(md_optimizer& opt);
// Frees the actions and every allocated array.
void dealloc_md_optimizer(md_optimizer& opt);

}  // namespace memory_md_optimizer
