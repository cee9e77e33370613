// Fixtures of the structure-derived data tests: a libraries object with the
// installation's residue types and the dihedral atoms of the twenty amino
// acids (the standard definitions: alpha through four C-alpha atoms, phi,
// psi, omega through the peptide atoms, chi1..chi5 by IUPAC), a model of a
// real structure, and a model built from given atoms.
#pragma once

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "exported/dstr.h"
#include "memory/memory_alignment.h"
#include "memory/memory_array.h"
#include "memory/memory_structure.h"
#include "memory/memory_libraries.h"
#include "memory/memory_model.h"
#include "memory_fixtures.h"
#include "pdb_loader.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/residues/residue_type_routines.h"
#include "test_support.h"

namespace kortest {

// Side-chain dihedrals of each amino acid (one-letter code order).
struct chi_def {
  const char* res;
  std::vector<std::vector<const char*>> chi;
};

inline const std::vector<chi_def>& chi_table() {
  static const std::vector<chi_def> t = {
      {"ALA", {}},
      {"CYS", {{"N", "CA", "CB", "SG"}}},
      {"ASP", {{"N", "CA", "CB", "CG"}, {"CA", "CB", "CG", "OD1"}}},
      {"GLU", {{"N", "CA", "CB", "CG"}, {"CA", "CB", "CG", "CD"}, {"CB", "CG", "CD", "OE1"}}},
      {"PHE", {{"N", "CA", "CB", "CG"}, {"CA", "CB", "CG", "CD1"}}},
      {"GLY", {}},
      {"HIS", {{"N", "CA", "CB", "CG"}, {"CA", "CB", "CG", "ND1"}}},
      {"ILE", {{"N", "CA", "CB", "CG1"}, {"CA", "CB", "CG1", "CD1"}}},
      {"LYS", {{"N", "CA", "CB", "CG"}, {"CA", "CB", "CG", "CD"}, {"CB", "CG", "CD", "CE"}, {"CG", "CD", "CE", "NZ"}}},
      {"LEU", {{"N", "CA", "CB", "CG"}, {"CA", "CB", "CG", "CD1"}}},
      {"MET", {{"N", "CA", "CB", "CG"}, {"CA", "CB", "CG", "SD"}, {"CB", "CG", "SD", "CE"}}},
      {"ASN", {{"N", "CA", "CB", "CG"}, {"CA", "CB", "CG", "OD1"}}},
      {"PRO", {{"N", "CA", "CB", "CG"}, {"CA", "CB", "CG", "CD"}}},
      {"GLN", {{"N", "CA", "CB", "CG"}, {"CA", "CB", "CG", "CD"}, {"CB", "CG", "CD", "OE1"}}},
      {"ARG",
       {{"N", "CA", "CB", "CG"}, {"CA", "CB", "CG", "CD"}, {"CB", "CG", "CD", "NE"}, {"CG", "CD", "NE", "CZ"},
        {"CD", "NE", "CZ", "NH1"}}},
      {"SER", {{"N", "CA", "CB", "OG"}}},
      {"THR", {{"N", "CA", "CB", "OG1"}}},
      {"VAL", {{"N", "CA", "CB", "CG1"}}},
      {"TRP", {{"N", "CA", "CB", "CG"}, {"CA", "CB", "CG", "CD1"}}},
      {"TYR", {{"N", "CA", "CB", "CG"}, {"CA", "CB", "CG", "CD1"}}},
  };
  return t;
}

// The installation's residue types with the dihedral atoms of types 1..20.
struct DerivedLibs {
  Initialized init;
  memory_libraries::libraries* libs = memory_libraries::new_libraries();
  DerivedLibs() {
    int ierr = 0;
    residue_type_routines::read_restyp_lib(source_dir() + "/korlib/restyp.lib", *libs, ierr);
    if (ierr != 0) return;
    memory_libraries::libraries& b = *libs;
    const char* main[4][4] = {{"-CA", "CA", "+CA", "#CA"}, {"-C", "N", "CA", "C"}, {"N", "CA", "C", "+N"},
                              {"CA", "C", "+N", "+CA"}};
    const char* names[9] = {"ALPH", "PHI", "PSI", "OMEG", "CHI1", "CHI2", "CHI3", "CHI4", "CHI5"};
    for (int t = 0; t < 9; ++t) std::memcpy(b.dihnam[t], names[t], 4);
    b.ndihtyp = 9;
    for (int r = 1; r <= 20; ++r) {
      const chi_def& d = chi_table()[r - 1];
      const int n = 4 + static_cast<int>(d.chi.size());
      b.ndihlib(r) = n;
      for (int t = 1; t <= n; ++t)
        for (int k = 1; k <= 4; ++k) b.dihlib(k, t, r).assign(t <= 4 ? main[t - 1][k - 1] : d.chi[t - 5][k - 1]);
    }
  }
  ~DerivedLibs() { memory_libraries::free_libraries(libs); }
  memory_libraries::libraries& operator*() { return *libs; }
};

// A model of the structure files (tests/pdb_loader.h).
struct LoadedModel {
  memory_model::model* mdl = memory_model::new_model();
  LoadedModel(memory_libraries::libraries& libs, const std::vector<std::string>& files) {
    loaded = load_pdb(*mdl, libs, files);
  }
  ~LoadedModel() { memory_model::free_model(mdl); }
  bool loaded = false;
  memory_model::model& operator*() { return *mdl; }
  memory_model::model* operator->() { return mdl; }
};

// One atom of a hand-built model.
struct built_atom {
  std::string name;
  float x, y, z;
};
struct built_residue {
  std::string resname;
  std::vector<built_atom> atoms;
  std::string chain = "A";
};

// Fills the (new) model with the residues, one segment per chain change.
inline void build_model(memory_model::model& mdl, memory_libraries::libraries& libs,
                        const std::vector<built_residue>& residues) {
  int natm = 0;
  for (auto& r : residues) natm += static_cast<int>(r.atoms.size());
  int nseg = 0;
  for (size_t i = 0; i < residues.size(); ++i)
    if (i == 0 || residues[i].chain != residues[i - 1].chain) ++nseg;
  const int nres = static_cast<int>(residues.size());
  mdl.cd.natm = natm;
  mdl.cd.natmall = natm;
  mdl.cd.maxatm = std::max(natm, 1);
  mdl.seq.nres = nres;
  mdl.seq.maxres = std::max(nres, 1);
  mdl.seq.nseg = nseg;
  mdl.seq.maxseg = std::max(nseg, 1);
  memory_model::alloc_model(mdl);
  int a = 0, k = 0;
  for (int r = 1; r <= nres; ++r) {
    const built_residue& br = residues[static_cast<size_t>(r - 1)];
    if (r == 1 || br.chain != residues[static_cast<size_t>(r - 2)].chain) {
      ++k;
      mdl.seq.segid(k).assign(br.chain);
      mdl.seq.iress1(k) = r;
    }
    mdl.seq.iress2(k) = r;
    int t = atom_residue_routines::istr2int(br.resname, libs);
    if (t == 0) t = residue_type_routines::add_residue_type(libs, ".", br.resname, br.resname, true, libs.idefatm);
    mdl.seq.irestyp(r) = t;
    mdl.cd.iatmr1(r) = a + 1;
    mdl.cd.resnum(r).assign(std::string(std::to_string(r)).insert(0, 5 - std::min<size_t>(5, std::to_string(r).size()), ' '));
    for (auto& at : br.atoms) {
      ++a;
      mdl.cd.atmnam(a).assign(at.name);
      mdl.cd.iresatm(a) = r;
      mdl.cd.x(a) = at.x;
      mdl.cd.y(a) = at.y;
      mdl.cd.z(a) = at.z;
    }
  }
}


// Makes entry i of the alignment a template whose structure (present) holds
// the model's atoms: the entry's sequence takes the model's residues, its
// range "FIRST:A".."LAST:A" and its resolved file the given path.
inline void fill_entry(memory_alignment::alignment& aln, int i, const memory_model::model& mdl,
                       const char* path = "/data/t.pdb") {
  memory_sequence::sequence& seq = aln.seq(i);
  const int nres = mdl.seq.nres;
  seq.nres = nres;
  seq.maxres = std::max(nres, 1);
  seq.nseg = mdl.seq.nseg;
  seq.maxseg = std::max(seq.nseg, 1);
  memory_sequence::alloc_sequence(seq);
  for (int r = 1; r <= nres; ++r) seq.irestyp(r) = mdl.seq.irestyp(r);
  for (int k = 1; k <= seq.nseg; ++k) {
    seq.iress1(k) = mdl.seq.iress1(k);
    seq.iress2(k) = mdl.seq.iress2(k);
    seq.segid(k).assign(mdl.seq.segid(k));
  }
  cstring_assign(seq.prottyp, "structureX");
  seq.resrng[0] = "FIRST";
  seq.resrng[1] = "LAST";
  seq.chnrng[0] = "A";
  seq.chnrng[1] = "A";
  cstring_assign(aln.alnseq(i).atom_path, path);
  aln.alnseq(i).code = "entry" + std::to_string(i);
  memory_structure::structure& s = aln.struc(i);
  const int natm = mdl.cd.natm;
  s.cd.natm = natm;
  s.cd.natmall = natm;
  s.cd.maxatm = std::max(natm, 1);
  memory_structure::alloc_structure(s, seq.maxres);
  for (int a = 1; a <= natm; ++a) {
    s.cd.atmnam(a).assign(mdl.cd.atmnam(a));
    s.cd.iresatm(a) = mdl.cd.iresatm(a);
    s.cd.x(a) = mdl.cd.x(a);
    s.cd.y(a) = mdl.cd.y(a);
    s.cd.z(a) = mdl.cd.z(a);
  }
  for (int r = 1; r <= nres; ++r) {
    s.cd.iatmr1(r) = mdl.cd.iatmr1(r);
    s.cd.resnum(r).assign(mdl.cd.resnum(r));
  }
  s.present = true;
}

// A new alignment of n entries with room for maxres positions.
inline memory_alignment::alignment* new_alignment(int n, int maxaln) {
  memory_alignment::alignment* aln = memory_alignment::new_alignment();
  aln->nseq = n;
  aln->maxseq = std::max(n, 1);
  aln->maxaln = std::max(maxaln, 1);
  memory_alignment::alloc_alignment(*aln);
  return aln;
}

inline float deg(float rad) { return rad * 57.29578f; }

}  // namespace kortest
