// Set-ups of the SAXS tests: a SAXS data set owned by the test, set up by the
// SAXS set-up command with the settings of a `SaxsSettings` (defaults: all
// atoms of the model, s = 0 .. 0.5 in 51 points, the element form factors of
// tests/data/saxs/elements.lib in all-atom mode, unit weights, reciprocal
// space, no lookup tables), a model of a real structure, and a measured
// profile planted from given values.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "commands/saxs/ini_saxs_module.h"
#include "installed_libraries.h"
#include "memory/memory_array.h"
#include "memory/memory_model.h"
#include "memory/memory_saxsdata.h"
#include "objfn_test_model.h"
#include "pdb_loader.h"
#include "routines/saxs/saxs_routines.h"
#include "test_support.h"

namespace kortest {

inline std::string saxs_data(const std::string& name) { return data_dir() + "/saxs/" + name; }

struct SaxsSettings {
  std::vector<int> atoms;  // empty: every atom of the model
  double s_min = 0.0, s_max = 0.5;
  int maxs = 0, ns = 51, natomtyp = 15;
  std::string represtyp = "allh", file = saxs_data("elements.lib"), wswitch = "unity";
  double s_hybrid = 0.0, s_low = 0.0, s_hi = 0.5;
  std::string spaceflag = "reciprocal";
  double rho_solv = double(0.334f);
  bool use_lookup = false;
  int nr = 5000;
  double dr = double(0.1f);
  int nr_exp = 300;
  double dr_exp = 1.0;
  bool use_offset = false, use_rolloff = false, use_conv = false, mixflag = false, pr_smooth = false;
};

// A SAXS data set, released with the object.
struct Saxs {
  Initialized init;
  memory_saxsdata::saxsdata* sd = memory_saxsdata::new_saxsdata();
  ~Saxs() { memory_saxsdata::free_saxsdata(sd); }
  Saxs() = default;
  Saxs(const Saxs&) = delete;
  Saxs& operator=(const Saxs&) = delete;
  memory_saxsdata::saxsdata& operator*() { return *sd; }
  memory_saxsdata::saxsdata* operator->() { return sd; }

  // The SAXS set-up for the model; its error flag. Its run-log lines go to
  // the capture when one is given, else the log is switched off meanwhile
  // (a capture of the caller's stays in place).
  int setup(const memory_model::model& mdl, const SaxsSettings& o = {}, LogCapture* log = nullptr) {
    std::vector<int> atoms = o.atoms;
    if (atoms.empty())
      for (int i = 1; i <= mdl.cd.natm; ++i) atoms.push_back(i);
    LogSwitches saved;
    if (!log)
      for (int level = 0; level < 5; ++level) kor_log_set(level, 0);
    int ierr = -1;
    ini_saxs_module::ini_saxs(*sd, mdl, atoms.data(), static_cast<int>(atoms.size()), o.s_min, o.s_max, o.maxs, o.ns,
                              o.natomtyp, o.represtyp, o.file, o.wswitch, o.s_hybrid, o.s_low, o.s_hi, o.spaceflag,
                              o.rho_solv, o.use_lookup, o.nr, o.dr, o.nr_exp, o.dr_exp, o.use_offset, o.use_rolloff,
                              o.use_conv, o.mixflag, o.pr_smooth, ierr);
    return ierr;
  }

  // A measured profile: int_exp = values, the errors sigma, w_s divided by
  // them (as the reader leaves them).
  void plant(const std::vector<double>& values, const std::vector<double>& sigma) {
    auto& d = *sd;
    memory_array::alloc1real8(d.int_exp, 1, d.maxs, true, "test", "int_exp");
    memory_array::alloc1real8(d.sigma_exp, 1, d.maxs, true, "test", "sigma_exp");
    for (int i = 1; i <= d.ns; ++i) {
      d.int_exp(i) = values[static_cast<size_t>(i - 1)];
      d.sigma_exp(i) = sigma[static_cast<size_t>(i - 1)];
      d.w_s(i) /= d.sigma_exp(i);
    }
  }
};

// The model profile of the data set at the model's coordinates.
inline std::vector<double> model_intensity(memory_saxsdata::saxsdata& sd, const memory_model::model& mdl) {
  saxs_routines::double_xyz c;
  c.set(mdl.cd.x.data(), mdl.cd.y.data(), mdl.cd.z.data(), mdl.cd.natm);
  int ierr = -1;
  saxs_routines::model_profile(sd, c.x.data(), c.y.data(), c.z.data(), mdl.cd.natm, "test", ierr);
  EXPECT_EQ(ierr, 0);
  return std::vector<double>(sd.intensity.data(), sd.intensity.data() + sd.ns);
}

// A model of the atoms at the points, named by `names` (one residue of
// type 1).
inline void small_model(Model& m, const std::vector<std::array<float, 3>>& at, const std::vector<std::string>& names) {
  m.set_atoms(at);
  m.mdl->seq.irestyp(1) = 1;
  for (size_t i = 0; i < names.size(); ++i) m.mdl->cd.atmnam(static_cast<int>(i) + 1).assign(names[i]);
}

// A model of a real structure of tests/data with the installation's residue
// types.
struct RealModel {
  ResidueTypes types;
  OwnedModel m;
  explicit RealModel(const std::string& file) { EXPECT_TRUE(load_pdb(*m, *types, {data_dir() + "/" + file})); }
  memory_model::model& operator*() { return *m; }
  memory_model::model* operator->() { return m.mdl; }
};

}  // namespace kortest
