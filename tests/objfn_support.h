// Helpers of the objective-function tests: the test models and restraint
// sets of objfn_test_model.h, an energy data object with every dynamic term
// off, an energy selection of all atoms, central finite differences of a
// gradient, and the hold of the kernels to four lanes.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/restr_common.h"
#include "exported/kor_file.h"
#include "memory/memory_energy_data.h"
#include "memory/memory_model.h"
#include "memory/memory_state_optimizer.h"
#include "memory_fixtures.h"
#include "memory/alloc_routines.h"
#include "memory/memory_libraries.h"
#include "routines/objective/e_harmonic_module.h"
#include "routines/records/selection_routines.h"
#include "test_support.h"
#include "objfn_test_model.h"

namespace kortest {

// While it lives, the evaluations and the pair-list builds take the
// four-lane (and two-double) kernels even where the processor has eight
// lanes.
struct FourLanes {
  FourLanes() { e_harmonic_module::keep_to_four_lanes(true); }
  ~FourLanes() { e_harmonic_module::keep_to_four_lanes(false); }
  FourLanes(const FourLanes&) = delete;
  FourLanes& operator=(const FourLanes&) = delete;
};

// All atoms of the model, real and pseudo, as an energy selection.
inline void select_all(const memory_model::model& mdl, memory_state_optimizer::energy_selection& esel) {
  std::vector<int> all(static_cast<size_t>(mdl.cd.natm));
  for (int i = 0; i < mdl.cd.natm; ++i) all[static_cast<size_t>(i)] = i + 1;
  int ierr = 0;
  selection_routines::new_energy_selection(mdl, all.data(), mdl.cd.natm, esel, ierr);
  EXPECT_EQ(ierr, 0);
}

// Relative error of an analytic gradient against central differences of
// the energy function, over the listed atoms: |g_fd - g| / |g| (2-norms),
// or |g_fd - g| when |g| is below 1e-6. The step is taken as the actual
// difference of the rounded coordinates.
inline double gradient_error(const std::function<double()>& energy, float* x, float* y, float* z,
                             const float* gx, const float* gy, const float* gz, const std::vector<int>& atoms,
                             float h = 2.0e-3f, double* gnorm_out = nullptr) {
  double num = 0.0, den = 0.0;
  float* c[3] = {x, y, z};
  const float* g[3] = {gx, gy, gz};
  for (int a : atoms) {
    for (int k = 0; k < 3; ++k) {
      float& v = c[k][a - 1];
      float v0 = v;
      v = v0 + h;
      float up = v;
      double e1 = energy();
      v = v0 - h;
      float dn = v;
      double e2 = energy();
      v = v0;
      double fd = (e1 - e2) / (static_cast<double>(up) - static_cast<double>(dn));
      double an = g[k][a - 1];
      num += (fd - an) * (fd - an);
      den += an * an;
    }
  }
  if (gnorm_out) *gnorm_out = std::sqrt(den);
  return den > 1e-12 ? std::sqrt(num / den) : std::sqrt(num);
}

}  // namespace kortest
