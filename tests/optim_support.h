// Helpers of the optimizer tests: a model with its energy data, libraries,
// selections and scaling factors set up for evaluations over a state vector;
// front-end energy terms given as plain functions of the selected atoms'
// coordinates; and reading the reference numbers written by
// tools/optimizer_refs.py.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "memory/memory_libraries.h"
#include "memory/memory_state_optimizer.h"
#include "objfn_support.h"
#include "routines/objective/objective_function_routines.h"
#include "routines/records/selection_routines.h"
#include "routines/optimizers/state_routines.h"

namespace kortest {

// An energy term of the front end: E and its gradient (the same length as
// the coordinates) of the selected atoms' coordinates x0 y0 z0 x1 y1 z1 ...
struct Term {
  using Fn = std::function<double(const std::vector<double>& c, std::vector<double>& g)>;
  Fn f;
  int calls = 0;
};

inline int term_eval(void* data, void* model, int deriv, const int* inds, int n, float* energy, float* dx, float* dy,
                     float* dz, void*, void*) {
  auto* t = static_cast<Term*>(data);
  auto& mdl = *static_cast<memory_model::model*>(model);
  std::vector<double> c(3 * static_cast<size_t>(n)), g(c.size(), 0.0);
  for (int k = 0; k < n; ++k) {
    c[3 * k] = mdl.cd.x(inds[k]);
    c[3 * k + 1] = mdl.cd.y(inds[k]);
    c[3 * k + 2] = mdl.cd.z(inds[k]);
  }
  t->calls += 1;
  *energy = static_cast<float>(t->f(c, g));
  if (deriv)
    for (int k = 0; k < n; ++k) {
      dx[k] = static_cast<float>(g[3 * k]);
      dy[k] = static_cast<float>(g[3 * k + 1]);
      dz[k] = static_cast<float>(g[3 * k + 2]);
    }
  return 0;
}

// A model, its energy data, libraries and the two selections of a run.
struct OptRun {
  RestrCommon rc;
  Model m;
  EnergyData ed;
  Initialized init;
  memory_libraries::libraries* libs = memory_libraries::new_libraries();
  memory_state_optimizer::energy_selection esel;
  memory_state_optimizer::optimize_selection osel;
  std::vector<float> scale = std::vector<float>(39, 1.0f);
  std::vector<float> groups = std::vector<float>(39, 0.0f);
  int pairs = 0;
  ~OptRun() {
    selection_routines::free_energy_selection(esel);
    state_routines::free_optimize_selection(osel);
    memory_libraries::free_libraries(libs);
  }
  memory_model::model& mdl() { return *m.mdl; }
  std::vector<int> all_atoms() const {
    std::vector<int> a(static_cast<size_t>(m.natm()));
    for (int i = 0; i < m.natm(); ++i) a[static_cast<size_t>(i)] = i + 1;
    return a;
  }
  // Both selections of the atoms (all real atoms by default), then the set-up.
  int select(std::vector<int> atoms = {}) {
    if (atoms.empty()) atoms = all_atoms();
    selection_routines::free_energy_selection(esel);
    state_routines::free_optimize_selection(osel);
    int ierr = 0;
    selection_routines::new_energy_selection(mdl(), atoms.data(), static_cast<int>(atoms.size()), esel, ierr);
    if (ierr != 0) return ierr;
    state_routines::new_optimize_selection(mdl(), atoms.data(), static_cast<int>(atoms.size()), osel, ierr);
    if (ierr != 0) return ierr;
    objective_function_routines::preppdf(mdl(), esel, mdl().rsr, *ed.ed, pairs, *libs, scale.data(), 39, ierr);
    return ierr;
  }
  void add_term(Term& t, int type = 1) { kor_energy_term_new(ed.ed, 0, term_eval, nullptr, &t, 0.0f, type); }
  std::vector<float> state() {
    std::vector<float> s(static_cast<size_t>(std::max(osel.nvar, 1)));
    state_routines::xyz_to_state(m.x(), m.y(), m.z(), s.data(), osel, m.natm(), mdl());
    return s;
  }
  // The objective function at a state, with its state gradient.
  float eval(const std::vector<float>& s, std::vector<float>* grad, int& ierr) {
    std::vector<float> g(s.size());
    auto& d = mdl();
    float f = state_routines::state_objfunc(grad != nullptr, false, groups.data(), 39, m.x(), m.y(), m.z(), esel,
                                            d.dvx.data(), d.dvy.data(), d.dvz.data(), d.rsr, nullptr, *ed.ed, pairs,
                                            d, scale.data(), m.natm(), osel, s.data(), g.data(), *libs, ierr);
    if (grad) *grad = g;
    return f;
  }
};

// The lines of tests/data/optimizer_refs.txt that start with the tag, as
// numbers (the tag and, for "M", the name dropped).
inline std::vector<std::vector<double>> optimizer_refs(const std::string& tag, const std::string& name = "") {
  std::ifstream in(data_dir() + "/optimizer_refs.txt");
  EXPECT_TRUE(in.good());
  std::vector<std::vector<double>> out;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ss(line);
    std::string t;
    ss >> t;
    if (t != tag) continue;
    if (!name.empty()) {
      std::string nm;
      ss >> nm;
      if (nm != name) continue;
    }
    std::vector<double> v;
    double d;
    while (ss >> d) v.push_back(d);
    out.push_back(v);
  }
  return out;
}

}  // namespace kortest
