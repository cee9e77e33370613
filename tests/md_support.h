// Helpers of the dynamics and schedule tests: the 39 physical restraint
// groups of the installation's feature list (names read from
// korlib/feats.lib), and a model with its energy data and libraries that
// molecular dynamics runs on through the entry routine.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "api/entry_routines_gen.h"
#include "common/restr_common.h"
#include "memory/memory_array.h"
#include "memory/memory_libraries.h"
#include "memory/memory_md_optimizer.h"
#include "objfn_support.h"
#include "optim_support.h"
#include "test_support.h"

namespace kortest {

// The physical restraint groups as start-up reads them from feats.lib, for
// the models made while the guard lives.
struct FeatureGroups {
  int saved_n = restr_common.nphycns, saved_max = restr_common.maxphycns, saved_f = restr_common.maxresf;
  std::vector<std::string> names;
  FeatureGroups() {
    std::ifstream in(source_dir() + "/korlib/feats.lib");
    std::vector<std::string> data;
    std::string line;
    while (std::getline(in, line))
      if (line.empty() || line[0] != '#') data.push_back(line);
    const int n = std::stoi(data.at(2));
    for (int i = 0; i < n; ++i) names.push_back(data.at(static_cast<size_t>(4 + i)).substr(5));
    restr_common.nphycns = restr_common.maxphycns = n;
    restr_common.maxresf = 2;
    memory_array::alloc1chr(restr_common.csrnam, 1, n, false, "test", "csrnam");
    for (int i = 1; i <= n; ++i) restr_common.csrnam(i).assign(names[static_cast<size_t>(i - 1)]);
  }
  ~FeatureGroups() {
    restr_common.nphycns = saved_n;
    restr_common.maxphycns = saved_max;
    restr_common.maxresf = saved_f;
    restr_common.csrnam.release();
  }
  FeatureGroups(const FeatureGroups&) = delete;
  FeatureGroups& operator=(const FeatureGroups&) = delete;
};

// The settings of one dynamics run through kor_md_optimize_f.
struct MdSettings {
  bool init_velocities = false;
  float temperature = 300.0f;
  float dt = 1.0f;
  float cap = 10.0f;
  int equilibrate = 1000000;
  int steps = 10;
  std::string md_return = "FINAL";
  float guide_factor = 0.0f, guide_time = 0.0f, friction = 0.0f;
  std::string output = "NO_REPORT";
};

// A model, its energy data and libraries, and an MD optimizer.
struct DynRun {
  FeatureGroups groups;
  Model m;
  EnergyData ed;
  Initialized init;
  memory_libraries::libraries* libs = memory_libraries::new_libraries();
  memory_md_optimizer::md_optimizer* opt = memory_md_optimizer::new_md_optimizer();
  int span[2] = {0, 99999};
  DynRun() = default;
  ~DynRun() {
    memory_md_optimizer::free_md_optimizer(opt);
    memory_libraries::free_libraries(libs);
  }
  DynRun(const DynRun&) = delete;
  DynRun& operator=(const DynRun&) = delete;
  memory_model::model& mdl() { return *m.mdl; }
  std::vector<int> all_atoms() const {
    std::vector<int> a(static_cast<size_t>(m.natm()));
    for (int i = 0; i < m.natm(); ++i) a[static_cast<size_t>(i)] = i + 1;
    return a;
  }
  // A run on the atoms (all by default); returns the final value.
  float run(const MdSettings& s, int& ierr, std::vector<int> atoms = {}) {
    if (atoms.empty()) atoms = all_atoms();
    float result = -1.0f;
    kor_md_optimize_f(opt, m.mdl, ed.ed, libs, atoms.data(), static_cast<int>(atoms.size()),
                      s.init_velocities ? 1 : 0, s.temperature, s.dt, s.cap, s.equilibrate, s.steps, span,
                      s.md_return.c_str(), s.guide_factor, s.guide_time, s.friction, s.output.c_str(), &result, ierr,
                      static_cast<int>(s.md_return.size()), static_cast<int>(s.output.size()));
    return result;
  }
  std::vector<float> coords() {
    std::vector<float> c;
    for (int i = 1; i <= m.natm(); ++i) {
      c.push_back(mdl().cd.x(i));
      c.push_back(mdl().cd.y(i));
      c.push_back(mdl().cd.z(i));
    }
    return c;
  }
  std::vector<float> velocities() {
    std::vector<float> v;
    for (int i = 1; i <= m.natm(); ++i) {
      v.push_back(mdl().vx(i));
      v.push_back(mdl().vy(i));
      v.push_back(mdl().vz(i));
    }
    return v;
  }
};

// An optimizer action that calls a function with the optimizer's step at
// every step (and at step 0 with first, at the end with last).
struct StepHook {
  std::function<int(int step)> fn;
  memory_optimizer::optimizer* opt = nullptr;
  static int call(void* data, void*) {
    auto* h = static_cast<StepHook*>(data);
    return h->fn(h->opt->step);
  }
  void attach(memory_optimizer::optimizer* optimizer, int first = 1, int last = 0) {
    opt = optimizer;
    kor_optimizer_action_new(optimizer, &StepHook::call, nullptr, this, 1, first, last);
  }
};

}  // namespace kortest
