// Helpers of the objective-function tests: a model read from a PDB file by
// a small test-only reader (ATOM records of the first model; the library's
// own structure reader is not used here), restraints appended to a model's
// restraint set directly, an energy data object with every dynamic term off,
// and central finite differences of a gradient.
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
#include "routines/alloc_routines.h"
#include "memory/memory_libraries.h"
#include "routines/selection_routines.h"
#include "test_support.h"

namespace kortest {

// The physical restraint types and the feature buffer size of start-up.
struct RestrCommon {
  int saved_n = restr_common.nphycns, saved_f = restr_common.maxresf;
  RestrCommon(int nphycns = 39, int maxresf = 2) {
    restr_common.nphycns = nphycns;
    restr_common.maxresf = maxresf;
  }
  ~RestrCommon() {
    restr_common.nphycns = saved_n;
    restr_common.maxresf = saved_f;
  }
};

// One residue of a loaded model: its name and its atoms by name.
struct Residue {
  std::string name;
  std::map<std::string, int> atom;  // atom name (no blanks) -> model atom index
  int at(const std::string& n) const {
    auto it = atom.find(n);
    return it == atom.end() ? 0 : it->second;
  }
};

// A model that the test owns.
struct Model {
  Initialized init;
  memory_model::model* mdl = memory_model::new_model();
  std::vector<Residue> res;
  ~Model() { memory_model::free_model(mdl); }
  Model() = default;
  Model(const Model&) = delete;
  Model& operator=(const Model&) = delete;
  float* x() { return mdl->cd.x.data(); }
  float* y() { return mdl->cd.y.data(); }
  float* z() { return mdl->cd.z.data(); }
  int natm() const { return mdl->cd.natm; }

  // Atoms from coordinates: one residue per atom name group given.
  void set_atoms(const std::vector<std::array<float, 3>>& r) {
    auto& cd = mdl->cd;
    cd.maxatm = static_cast<int>(r.size()) + 20;
    mdl->seq.maxres = 1;
    mdl->seq.nres = 1;
    memory_model::alloc_model(*mdl);
    cd.natm = cd.natmall = static_cast<int>(r.size());
    for (size_t i = 0; i < r.size(); ++i) {
      cd.x(i + 1) = r[i][0];
      cd.y(i + 1) = r[i][1];
      cd.z(i + 1) = r[i][2];
      cd.iresatm(i + 1) = 1;
    }
    cd.iatmr1(1) = 1;
  }
};

// Reads the ATOM records of the first model of a PDB file (gzip allowed)
// into the model: non-hydrogen atoms, alternate location blank or "A",
// optionally one chain only.
inline bool load_pdb(Model& m, const std::string& path, char chain = 0) {
  kor_file* fh = kor_file_open(path.c_str(), "r");
  if (!fh) return false;
  struct Atom {
    std::string name, resname, reskey;
    float x, y, z;
  };
  std::vector<Atom> atoms;
  char line[512];
  while (std::fgets(line, sizeof line, fh->fp)) {
    std::string l(line);
    if (l.compare(0, 6, "ENDMDL") == 0) break;
    if (l.compare(0, 6, "ATOM  ") != 0 || l.size() < 54) continue;
    if (chain && l[21] != chain) continue;
    if (l[16] != ' ' && l[16] != 'A') continue;
    std::string name = l.substr(12, 4);
    std::string trimmed;
    for (char c : name)
      if (c != ' ') trimmed += c;
    std::string elem = l.size() >= 78 ? l.substr(76, 2) : "";
    if (trimmed[0] == 'H' || elem.find('H') != std::string::npos) continue;
    atoms.push_back({trimmed, l.substr(17, 3), l.substr(21, 6), std::stof(l.substr(30, 8)),
                     std::stof(l.substr(38, 8)), std::stof(l.substr(46, 8))});
  }
  int ierr = 0;
  kor_file_close(fh, &ierr);
  if (atoms.empty()) return false;
  int nres = 0;
  std::string last;
  for (auto& a : atoms)
    if (a.reskey != last) ++nres, last = a.reskey;
  auto& cd = m.mdl->cd;
  cd.maxatm = static_cast<int>(atoms.size()) + 20;
  m.mdl->seq.maxres = nres;
  memory_model::alloc_model(*m.mdl);
  m.mdl->seq.nres = nres;
  cd.natm = cd.natmall = static_cast<int>(atoms.size());
  last.clear();
  int r = 0;
  for (size_t i = 0; i < atoms.size(); ++i) {
    int k = static_cast<int>(i) + 1;
    if (atoms[i].reskey != last) {
      last = atoms[i].reskey;
      ++r;
      cd.iatmr1(r) = k;
      m.res.push_back({atoms[i].resname, {}});
    }
    cd.x(k) = atoms[i].x;
    cd.y(k) = atoms[i].y;
    cd.z(k) = atoms[i].z;
    cd.iresatm(k) = r;
    cd.atmnam(k).assign(atoms[i].name);
    m.res.back().atom[atoms[i].name] = k;
  }
  return true;
}

// A feature of a restraint being built: its code, atoms and modality.
struct Feat {
  int code;
  std::vector<int> atoms;
  int modality = 0;
};

// Appends one restraint to the set (header as the restraint store lays it
// out) and picks it; returns its number.
inline int add_restraint(memory_restraints::restraints& rsr, int form, int group, const std::vector<Feat>& feats,
                         const std::vector<float>& params) {
  std::vector<int32_t> h(7, 0);
  std::vector<int> atoms;
  for (auto& f : feats) atoms.insert(atoms.end(), f.atoms.begin(), f.atoms.end());
  h[0] = form;
  h[1] = feats[0].modality;
  h[2] = feats[0].code;
  h[3] = group;
  h[4] = static_cast<int>(atoms.size());
  h[5] = static_cast<int>(params.size());
  h[6] = static_cast<int>(feats.size());
  for (size_t k = 1; k < feats.size(); ++k) {
    h.push_back(feats[k].modality);
    h.push_back(feats[k].code);
    h.push_back(static_cast<int>(feats[k].atoms.size()));
  }
  int k = rsr.ncsr + 1;
  rsr.maxcsr = std::max(rsr.maxcsr, k);
  if (rsr.ntcsr + static_cast<int>(h.size()) > rsr.maxtcsr) rsr.maxtcsr = 2 * (rsr.ntcsr + static_cast<int>(h.size()));
  if (rsr.natmcsr + static_cast<int>(atoms.size()) > rsr.maxatmcsr)
    rsr.maxatmcsr = 2 * (rsr.natmcsr + static_cast<int>(atoms.size()));
  if (rsr.nprmcsr + static_cast<int>(params.size()) > rsr.maxprmcsr)
    rsr.maxprmcsr = 2 * (rsr.nprmcsr + static_cast<int>(params.size()));
  if (k > rsr.maxcsr - 1) rsr.maxcsr = 2 * k;
  alloc_routines::amaxrestraints(rsr);
  rsr.ncsr = k;
  rsr.ispec(k) = rsr.ntcsr + 1;
  for (int32_t w : h) rsr.itcsr(++rsr.ntcsr) = w;
  rsr.iatm(k) = rsr.natmcsr + 1;
  for (int a : atoms) rsr.indatm(++rsr.natmcsr) = a;
  rsr.ipcsr(k) = rsr.nprmcsr + 1;
  for (float p : params) rsr.pcsr(++rsr.nprmcsr) = p;
  rsr.indcsr(++rsr.nselcsr) = k;
  return k;
}

// An energy data object with every dynamic term off.
struct EnergyData {
  Initialized init;
  energy_data* ed = memory_energy_data::new_energy_data();
  EnergyData() {
    ed->lennard_jones_switch[0] = 6.5f;
    ed->lennard_jones_switch[1] = 7.5f;
    ed->coulomb_switch[0] = 6.5f;
    ed->coulomb_switch[1] = 7.5f;
    ed->contact_shell = 4.0f;
    ed->dielectric_constant = 1.0f;
    ed->radii_factor = 0.82f;
    ed->update_dynamic = 0.39f;
    ed->nonbonded_sel_atoms = 1;
    ed->nlogn_use = 15;
    ed->sphere_stdv = 0.05f;
    ed->lennard_switch_coef[0] = 1.0f;
    ed->lennard_switch_coef[1] = 6.0f;
    ed->coulomb_switch_coef[0] = 1.0f;
    ed->coulomb_switch_coef[1] = 6.0f;
    ed->coulomb_factor = 331.8416f;
  }
  ~EnergyData() { memory_energy_data::free_energy_data(ed); }
  EnergyData(const EnergyData&) = delete;
  EnergyData& operator=(const EnergyData&) = delete;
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
