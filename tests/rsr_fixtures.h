// Models for the restraint tests: a model holding the atoms of a PDB file
// (read here by a minimal loader of ATOM and HETATM records: names,
// residues, residue numbers and coordinates only), or a synthetic one of
// residues with given atom names; and text helpers for restraint files.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/dynmem_common.h"
#include "file_support.h"
#include "common/restr_common.h"
#include "memory/memory_model.h"
#include "memory_fixtures.h"
#include "memory/alloc_routines.h"

namespace kortest {

// A model created for one test and freed after it.
struct ModelHolder {
  Initialized init;
  memory_model::model* mdl = memory_model::new_model();
  ModelHolder() = default;
  ModelHolder(const ModelHolder&) = delete;
  ModelHolder& operator=(const ModelHolder&) = delete;
  ~ModelHolder() { memory_model::free_model(mdl); }
  memory_model::model& operator*() { return *mdl; }
  memory_model::model* operator->() { return mdl; }
};

// One residue of a synthetic model: its number text and atom names.
struct test_residue {
  std::string number;
  std::vector<std::string> atoms;
};

// Fills an empty model with the residues (one chain, coordinates along x).
inline void build_model(memory_model::model& m, const std::vector<test_residue>& residues) {
  int natm = 0;
  for (auto& r : residues) natm += static_cast<int>(r.atoms.size());
  m.cd.natm = natm;
  m.cd.natmall = natm;
  m.seq.nres = static_cast<int>(residues.size());
  m.seq.nseg = 1;
  alloc_routines::amaxmodel(m);
  int a = 0;
  for (int ir = 1; ir <= m.seq.nres; ++ir) {
    const auto& r = residues[static_cast<size_t>(ir - 1)];
    m.cd.iatmr1(ir) = a + 1;
    m.cd.resnum(ir).assign(r.number);
    for (auto& name : r.atoms) {
      ++a;
      m.cd.atmnam(a).assign(name);
      m.cd.iresatm(a) = ir;
      m.cd.x(a) = 1.5f * static_cast<float>(a);
      m.cd.y(a) = 0.0f;
      m.cd.z(a) = 0.0f;
    }
  }
  m.seq.iress1(1) = 1;
  m.seq.iress2(1) = m.seq.nres;
}

// The atoms of a PDB file (ATOM and HETATM records of the first model; a
// new residue at every change of residue number, insertion code or chain).
inline void load_pdb(memory_model::model& m, const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << path;
  std::vector<test_residue> residues;
  std::vector<float> xyz;
  std::string line, last;
  while (std::getline(in, line)) {
    if (line.compare(0, 6, "ENDMDL") == 0) break;
    if (line.size() < 54 || (line.compare(0, 4, "ATOM") != 0 && line.compare(0, 6, "HETATM") != 0)) continue;
    const std::string key = line.substr(21, 6);
    if (residues.empty() || key != last) {
      std::string num = line.substr(22, 5);
      while (!num.empty() && num.front() == ' ') num.erase(0, 1);
      residues.push_back({num, {}});
      last = key;
    }
    std::string name = line.substr(12, 4);
    while (!name.empty() && name.front() == ' ') name.erase(0, 1);
    residues.back().atoms.push_back(name);
    for (int k = 0; k < 3; ++k) xyz.push_back(std::stof(line.substr(30 + 8 * k, 8)));
  }
  build_model(m, residues);
  for (int a = 1; a <= m.cd.natm; ++a) {
    m.cd.x(a) = xyz[3 * (a - 1)];
    m.cd.y(a) = xyz[3 * (a - 1) + 1];
    m.cd.z(a) = xyz[3 * (a - 1) + 2];
  }
}

// Sets the numbers of forms, features and groups as the shipped feature
// list does, for one test.
struct RestraintTables {
  int saved[4] = {restr_common.nmthcns, restr_common.nfeats, restr_common.nphycns, restr_common.maxresf};
  RestraintTables(int nform = 10, int nfeat = 12, int ngroup = 30) {
    restr_common.nmthcns = nform;
    restr_common.nfeats = nfeat;
    restr_common.nphycns = ngroup;
  }
  ~RestraintTables() {
    restr_common.nmthcns = saved[0];
    restr_common.nfeats = saved[1];
    restr_common.nphycns = saved[2];
    restr_common.maxresf = saved[3];
  }
};

}  // namespace kortest
