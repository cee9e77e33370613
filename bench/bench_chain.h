// The test chain of the optimizer benchmarks: a 307-residue lactate
// dehydrogenase (tests/data/1o6z_A.pdb.gz, its heavy atoms) under its
// restraint set, harmonic distance restraints at the native distances of
// every atom pair closer than 6 A (deviation 0.1 A) and every C-alpha pair
// from 6 to 12 A (0.2 A); the library's start-up tables as far as the
// optimizers need them; an energy data object with the dynamic terms off.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench_start.h"
#include "common/restr_common.h"
#include "exported/kor_file.h"
#include "memory/memory_energy_data.h"
#include "memory/memory_model.h"
#include "memory/alloc_routines.h"
#include "routines/restraints/restraint_routines.h"

namespace bench_chain {

using clock_type = std::chrono::steady_clock;

inline double seconds(const std::function<void()>& f) {
  auto t0 = clock_type::now();
  f();
  return std::chrono::duration<double>(clock_type::now() - t0).count();
}

// The catalogue, the initialised flag and 39 physical restraint groups; the
// run log without notes and warnings. False when the catalogue is missing.
inline bool start_up() {
  if (!bench_start::start_up({1, 2})) return false;  // no notes, no warnings
  restr_common.nphycns = restr_common.maxphycns = 39;
  restr_common.maxresf = 2;
  return true;
}

// The heavy atoms of the first model's ATOM records; ca receives the
// C-alpha atoms.
inline bool load_chain(memory_model::model& m, const std::string& path, std::vector<int>& ca) {
  kor_file* fh = kor_file_open(path.c_str(), "r");
  if (!fh) return false;
  struct Atom {
    std::string name, key;
    float x, y, z;
  };
  std::vector<Atom> atoms;
  char line[512];
  while (std::fgets(line, sizeof line, fh->fp)) {
    std::string l(line);
    if (l.compare(0, 6, "ENDMDL") == 0) break;
    if (l.compare(0, 6, "ATOM  ") != 0 || l.size() < 54 || (l[16] != ' ' && l[16] != 'A')) continue;
    std::string name;
    for (char c : l.substr(12, 4))
      if (c != ' ') name += c;
    if (name[0] == 'H') continue;
    atoms.push_back({name, l.substr(21, 6), std::stof(l.substr(30, 8)), std::stof(l.substr(38, 8)),
                     std::stof(l.substr(46, 8))});
  }
  int ierr = 0;
  kor_file_close(fh, &ierr);
  int nres = 0;
  std::string last;
  for (auto& a : atoms)
    if (a.key != last) ++nres, last = a.key;
  m.cd.natm = m.cd.natmall = static_cast<int>(atoms.size());
  m.seq.nres = nres;
  alloc_routines::amaxmodel(m);
  last.clear();
  int r = 0;
  for (size_t i = 0; i < atoms.size(); ++i) {
    const int k = static_cast<int>(i) + 1;
    if (atoms[i].key != last) {
      last = atoms[i].key;
      m.cd.iatmr1(++r) = k;
    }
    m.cd.x(k) = atoms[i].x;
    m.cd.y(k) = atoms[i].y;
    m.cd.z(k) = atoms[i].z;
    m.cd.iresatm(k) = r;
    if (atoms[i].name == "CA") ca.push_back(k);
  }
  return true;
}

// The restraint set at the model's present coordinates (see above).
inline void add_native_restraints(memory_model::model& m, const std::vector<int>& ca) {
  const int n = m.cd.natm;
  auto dist = [&](int i, int j) {
    const float dx = m.cd.x(i) - m.cd.x(j), dy = m.cd.y(i) - m.cd.y(j), dz = m.cd.z(i) - m.cd.z(j);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
  };
  auto add = [&](int i, int j, float d, float sd) {
    const int32_t atoms[2] = {i, j};
    const float p[2] = {d, sd};
    restraint_routines::addone(m.rsr, atoms, 2, p, 2, 3, 0, 1, 1);
  };
  for (int i = 1; i <= n; ++i)
    for (int j = i + 1; j <= n; ++j)
      if (dist(i, j) < 6.0f) add(i, j, dist(i, j), 0.1f);
  for (size_t a = 0; a < ca.size(); ++a)
    for (size_t b = a + 1; b < ca.size(); ++b) {
      const float d = dist(ca[a], ca[b]);
      if (d >= 6.0f && d < 12.0f) add(ca[a], ca[b], d, 0.2f);
    }
}

// Energy data with the usual settings and every dynamic term off.
inline energy_data* new_energy_data() {
  energy_data* ed = memory_energy_data::new_energy_data();
  ed->lennard_jones_switch[0] = ed->coulomb_switch[0] = 6.5f;
  ed->lennard_jones_switch[1] = ed->coulomb_switch[1] = 7.5f;
  ed->contact_shell = 4.0f;
  ed->dielectric_constant = 1.0f;
  ed->radii_factor = 0.82f;
  ed->update_dynamic = 0.39f;
  ed->nonbonded_sel_atoms = 1;
  ed->nlogn_use = 15;
  ed->sphere_stdv = 0.05f;
  return ed;
}

}  // namespace bench_chain
