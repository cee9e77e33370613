// A model read from a PDB file by a small test-only reader (ATOM records of
// the first model; the library's own structure reader is not used here),
// restraints appended to a model's restraint set directly, and a restraint
// set derived from a model's own geometry. Shared by the unit tests and the
// benchmarks; no test framework here.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "common/restr_common.h"
#include "exported/kor_file.h"
#include "memory/memory_energy_data.h"
#include "memory/memory_model.h"
#include "memory_fixtures.h"
#include "memory/alloc_routines.h"
#include "routines/objective/e_binormal_module.h"
#include "routines/objective/e_gauss_module.h"
#include "routines/objective/e_spline_module.h"
#include "routines/features/features_routines.h"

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


// A restraint set whose minima lie at the model's own geometry: bond
// lengths and bond angles of the covalent structure (harmonic, types 1 and
// 2), dihedrals along it (cosine with its minimum there, type 3), phi/psi
// pairs (multiple binormal with its main mode there, type 25), chi1 (a
// closed cubic spline with its minimum there, type 14) and atom pairs within
// 10 A (multiple Gaussian with one of three modes there, type 9; every
// tenth pair also a lower and an upper bound around it, type 10) until about
// target restraints. zero counts the restraints whose energy at the native
// geometry is 0, emin sums the minimum energies of the others.
struct SelfRestraints {
  int count = 0;
  int zero = 0;
  double emin = 0.0;
};

inline float feature_value(Model& m, int code, const std::vector<int>& atoms) {
  int32_t h[7] = {0, 0, code, 0, static_cast<int32_t>(atoms.size()), 0, 1};
  float v[4];
  int ierr = 0;
  features_routines::feature(m.x(), m.y(), m.z(), m.natm(), *m.mdl, atoms.data(), static_cast<int>(atoms.size()),
                             v, h, 7, ierr);
  return v[0];
}

inline SelfRestraints derive_self_restraints(Model& m, int target) {
  SelfRestraints out;
  auto& rsr = m.mdl->rsr;
  const float kPi = 3.1415927f;
  int natm = m.natm();
  auto dist = [&](int a, int b) { return feature_value(m, 1, {a, b}); };
  // Covalent bonds: heavy atoms closer than 1.95 A in one residue or in
  // neighbouring ones.
  std::vector<std::vector<int>> nb(static_cast<size_t>(natm) + 1);
  auto& cd = m.mdl->cd;
  for (int a = 1; a <= natm; ++a)
    for (int b = a + 1; b <= natm && cd.iresatm(b) <= cd.iresatm(a) + 1; ++b)
      if (dist(a, b) < 1.95f) {
        nb[a].push_back(b);
        nb[b].push_back(a);
        add_restraint(rsr, 3, 1, {{1, {a, b}}}, {dist(a, b), 0.02f});
        ++out.zero;
      }
  for (int b = 1; b <= natm; ++b)
    for (size_t i = 0; i < nb[b].size(); ++i)
      for (size_t j = i + 1; j < nb[b].size(); ++j) {
        std::vector<int> a3 = {nb[b][i], b, nb[b][j]};
        add_restraint(rsr, 3, 2, {{2, a3}}, {feature_value(m, 2, a3), 0.05f});
        ++out.zero;
      }
  for (int b = 1; b <= natm; ++b)
    for (int c : nb[b]) {
      if (c < b) continue;
      for (int a : nb[b])
        for (int d : nb[c]) {
          if (a == c || d == b || a == d) continue;
          std::vector<int> a4 = {a, b, c, d};
          float w = feature_value(m, 3, a4);
          if (w == -999.0f) continue;
          // |k| - k cos(2 w' + phase) is 0 at w' = w with k = -3, phase = pi - 2 w.
          add_restraint(rsr, 7, 3, {{3, a4, 2}}, {kPi - 2.0f * w, -3.0f});
          ++out.zero;
        }
    }
  for (size_t i = 1; i + 1 < m.res.size(); ++i) {
    auto& r = m.res[i];
    int C0 = m.res[i - 1].at("C"), N = r.at("N"), CA = r.at("CA"), C = r.at("C"), N1 = m.res[i + 1].at("N");
    if (!C0 || !N || !CA || !C || !N1) continue;
    std::vector<int> a = {C0, N, CA, C}, b = {N, CA, C, N1};
    float phi = feature_value(m, 3, a), psi = feature_value(m, 3, b);
    std::vector<float> p = {0.7f,  0.2f,        0.1f,        phi,  psi,  phi + 1.0f, psi - 1.0f, phi - 2.0f, psi + 2.0f,
                            0.3f,  0.4f,        0.5f,        0.5f, 0.6f, 0.6f,       0.3f,       -0.2f,      0.1f};
    add_restraint(rsr, 9, 25, {{3, a, 3}, {3, b, 3}}, p);
    float work[16], x[2] = {phi, psi};
    out.emin += e_binormal_module::binormal(1.0f, x, 3, p.data(), 18, work);
    int CB = r.at("CB"), CG = r.at("CG") ? r.at("CG") : r.at("OG") ? r.at("OG") : r.at("CG1");
    if (CB && CG) {
      std::vector<int> c = {N, CA, CB, CG};
      float chi = feature_value(m, 3, c);
      int n = 36;
      float dx = 2.0f * kPi / static_cast<float>(n);
      std::vector<float> y(n), y2(n);
      for (int k = 0; k < n; ++k) y[k] = 1.0f - std::cos(-kPi + dx * static_cast<float>(k) - chi);
      e_spline_module::mkspline(-1.0f, dx, y.data(), n, y2.data());
      std::vector<float> sp = {-1.0f, -kPi, kPi, dx, 0.0f, 0.0f};
      sp.insert(sp.end(), y.begin(), y.end());
      sp.insert(sp.end(), y2.begin(), y2.end());
      add_restraint(rsr, 10, 14, {{3, c, n}}, sp);
      out.emin += e_spline_module::splint(-1.0f, y.data(), y2.data(), n, chi, -kPi, kPi, dx, 0, 0);
    }
  }
  // Atom pairs of different residues within 10 A, spread over the chain.
  int stride = 1;
  long pairs = 0;
  for (int a = 1; a <= natm; ++a)
    for (int b = a + 1; b <= natm; ++b)
      if (cd.iresatm(b) > cd.iresatm(a) + 1 && dist(a, b) < 10.0f) ++pairs;
  long room = target - rsr.ncsr;
  if (room > 0) stride = static_cast<int>(std::max<long>(1, pairs / std::max<long>(1, room * 10 / 12)));
  long seen = 0;
  for (int a = 1; a <= natm && rsr.ncsr < target; ++a)
    for (int b = a + 1; b <= natm && rsr.ncsr < target; ++b) {
      if (cd.iresatm(b) <= cd.iresatm(a) + 1) continue;
      float d = dist(a, b);
      if (d >= 10.0f || (seen++ % stride) != 0) continue;
      std::vector<float> p = {0.6f, 0.3f, 0.1f, d, d + 1.5f, d - 2.0f, 0.4f, 0.8f, 1.0f};
      add_restraint(rsr, 4, 9, {{1, {a, b}, 3}}, p);
      float work[8], x[2] = {d, 0};
      int ierr = 0;
      out.emin += e_gauss_module::gauss(1.0f, x, 1, 3, p.data(), 9, work, ierr);
      if (seen % (10 * stride) == 1) {
        add_restraint(rsr, 2, 10, {{1, {a, b}}}, {d + 0.5f, 0.3f});
        add_restraint(rsr, 1, 10, {{1, {a, b}}}, {d - 0.5f, 0.3f});
        out.zero += 2;
      }
    }
  out.count = rsr.ncsr;
  return out;
}

}  // namespace kortest
