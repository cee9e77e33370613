// Fixtures of the energy-report tests: the installation's restraint groups
// (feats.lib) and residue types, a model read from a test file with its
// atoms by residue and name, and the per-group arrays of a report.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "common/restr_common.h"
#include "memory/memory_libraries.h"
#include "objfn_test_model.h"
#include "pdb_loader.h"
#include "routines/residues/rdlib_routines.h"
#include "routines/residues/residue_type_routines.h"
#include "test_support.h"

namespace kortest {

// The restraint groups and their names of the installation's feature list.
struct Feats {
  int saved[5] = {restr_common.nmthcns, restr_common.nfeats, restr_common.nphycns, restr_common.maxphycns,
                  restr_common.maxresf};
  Feats() {
    int ierr = 0;
    rdlib_routines::rdfeats(source_dir() + "/korlib/feats.lib", ierr);
    restr_common.maxresf = std::max(restr_common.maxresf, 2);
  }
  ~Feats() {
    restr_common.nmthcns = saved[0];
    restr_common.nfeats = saved[1];
    restr_common.nphycns = saved[2];
    restr_common.maxphycns = saved[3];
    restr_common.maxresf = saved[4];
  }
  Feats(const Feats&) = delete;
  Feats& operator=(const Feats&) = delete;
  int n() const { return restr_common.nphycns; }
  kor::ftext_list names() const { return {restr_common.csrnam.data(), restr_common.nphycns, 40}; }
};

// A libraries object with the installation's residue types.
struct ResidueTypes {
  Initialized init;
  memory_libraries::libraries* libs = memory_libraries::new_libraries();
  ResidueTypes() {
    int ierr = 0;
    residue_type_routines::read_restyp_lib(source_dir() + "/korlib/restyp.lib", *libs, ierr);
  }
  ~ResidueTypes() { memory_libraries::free_libraries(libs); }
  ResidueTypes(const ResidueTypes&) = delete;
  ResidueTypes& operator=(const ResidueTypes&) = delete;
};

// A model of test files with residues, types and chains (pdb_loader.h), its
// atoms also by residue and name (Model::res), every atom of atom type 1.
struct LoadedModel {
  ResidueTypes types;
  Model m;
  explicit LoadedModel(const std::vector<std::string>& files) {
    std::vector<std::string> paths;
    for (auto& f : files) paths.push_back(f.find('/') == std::string::npos ? data_dir() + "/" + f : f);
    load_pdb(*m.mdl, *types.libs, paths);
    auto& cd = m.mdl->cd;
    for (int r = 1; r <= m.mdl->seq.nres; ++r) {
      Residue res;
      res.name = std::string(kor::trim_right(atom_residue_routines::int2str(m.mdl->seq.irestyp(r), *types.libs)));
      const int last = r < m.mdl->seq.nres ? cd.iatmr1(r + 1) - 1 : cd.natm;
      for (int a = cd.iatmr1(r); a <= last; ++a) res.atom[std::string(kor::trim_both(cd.atmnam(a)))] = a;
      m.res.push_back(res);
    }
    for (int a = 1; a <= cd.natm; ++a) m.mdl->iatttyp(a) = 1;
  }
  memory_model::model& mdl() { return *m.mdl; }
  memory_libraries::libraries& libs() { return *types.libs; }
  // Atom name of residue r (1-based).
  int at(int r, const std::string& name) const { return m.res[static_cast<size_t>(r - 1)].at(name); }
  std::vector<int> all_atoms() const {
    std::vector<int> v;
    for (int a = 1; a <= m.mdl->cd.natmall; ++a) v.push_back(a);
    return v;
  }
};

// The per-group arrays of a report: cut-offs and scale factors.
struct GroupArrays {
  std::vector<float> cut, cut2, scale;
  explicit GroupArrays(int n, float c = 1.0f, float c2 = 0.1f) : cut(n, c), cut2(n, c2), scale(n, 1.0f) {}
};

}  // namespace kortest
