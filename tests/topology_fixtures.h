// Helpers of the tests (and benchmarks) of topology generation: the
// installation's libraries with a topology library (reduced to its heavy
// atoms or whole), a fresh model, chains generated from residue codes, and
// small alignments whose entries have template structures filled in place.
#pragma once

#include <string>
#include <vector>

#include "commands/topology/patch_module.h"
#include "installed_libraries.h"
#include "memory/memory_alignment.h"
#include "memory/memory_model.h"
#include "routines/residues/atom_residue_routines.h"

namespace kortest {

// The residue types of one-letter codes.
inline std::vector<int32_t> types_of(const std::string& codes, const memory_libraries::libraries& libs) {
  std::vector<int32_t> t;
  for (char c : codes) t.push_back(atom_residue_routines::ichr2int(c, libs));
  return t;
}

// The residue types of CHARMM residue names.
inline std::vector<int32_t> types_named(const std::vector<std::string>& names,
                                        const memory_libraries::libraries& libs) {
  std::vector<int32_t> t;
  for (const std::string& n : names) t.push_back(atom_residue_routines::icrm2int(n, libs));
  return t;
}

// The installation's libraries with topology.lib reduced to its heavy atoms
// (heavy) or topology_allh.lib whole, and an empty model.
struct TopologyModel {
  InstalledLibraries installed;
  memory_libraries::libraries& libs;
  memory_model::model* mdl = memory_model::new_model();
  int ierr = 0;
  explicit TopologyModel(bool heavy = true)
      : installed(korlib(heavy ? "topology.lib" : "topology_allh.lib")), libs(*installed.libs) {
    ierr = installed.ierr;
    if (ierr == 0 && heavy) {
      LogCapture quiet;
      kor_topology_model_make_f(&libs.tpl, ierr);
    }
  }
  ~TopologyModel() { memory_model::free_model(mdl); }
  TopologyModel(const TopologyModel&) = delete;
  TopologyModel& operator=(const TopologyModel&) = delete;

  // One new chain without templates; returns the error flag.
  int chain(const std::vector<int32_t>& types, bool terminal_patches = true) {
    static const std::vector<int32_t> none;
    patch_module::template_set t;
    t.list = &none;
    LogCapture quiet;
    int e = -1;
    patch_module::genseg(terminal_patches, t, *mdl, libs.tpl, types, libs, e);
    return e;
  }
  int chain(const std::string& codes, bool terminal_patches = true) {
    return chain(types_of(codes, libs), terminal_patches);
  }
  int patch(std::vector<int32_t> residues, const std::string& name) {
    LogCapture quiet;
    int e = -1;
    patch_module::patch(residues, static_cast<int>(residues.size()), name, *mdl, libs.tpl, libs, e);
    return e;
  }
};

// An alignment of entries of equal length aligned position by position:
// entry j holds residue types types[j - 1]; one segment per entry.
inline void fill_alignment(memory_alignment::alignment& aln, const std::vector<std::vector<int32_t>>& types) {
  const int n = static_cast<int>(types.size());
  const int len = static_cast<int>(types[0].size());
  aln.nseq = aln.maxseq = n;
  aln.naln = aln.maxaln = len;
  memory_alignment::alloc_alignment(aln);
  for (int j = 1; j <= n; ++j) {
    memory_sequence::sequence& s = aln.seq(j);
    s.nres = s.maxres = len;
    s.nseg = 1;
    memory_sequence::alloc_sequence(s);
    s.iress1(1) = 1;
    s.iress2(1) = len;
    for (int r = 1; r <= len; ++r) {
      s.irestyp(r) = types[static_cast<size_t>(j - 1)][static_cast<size_t>(r - 1)];
      aln.ialn(r, j) = r;
      aln.invaln(r, j) = r;
    }
    aln.alnseq(j).code = "entry" + std::to_string(j);
  }
}

// The structure of entry j: per residue its atom names (4 characters) at
// the given coordinates (all at the origin when none are given).
inline void fill_structure(memory_alignment::alignment& aln, int j, const std::vector<std::vector<std::string>>& atoms) {
  memory_structure::structure& s = aln.struc(j);
  int natm = 0;
  for (const auto& r : atoms) natm += static_cast<int>(r.size());
  s.cd.natm = s.cd.natmall = natm;
  s.cd.maxatm = std::max(natm, 1);
  memory_structure::alloc_structure(s, aln.seq(j).maxres);
  int a = 0;
  for (size_t r = 0; r < atoms.size(); ++r) {
    s.cd.iatmr1(static_cast<int>(r) + 1) = a + 1;
    for (const std::string& name : atoms[r]) {
      ++a;
      s.cd.atmnam(a).assign(name);
      s.cd.iresatm(a) = static_cast<int>(r) + 1;
      s.cd.x(a) = s.cd.y(a) = s.cd.z(a) = 0.0f;
    }
  }
  s.present = true;
}

}  // namespace kortest
