// A minimal coordinate loader for tests that need a model of a real
// structure: the ATOM and HETATM records of one or more PDB files (plain or
// compressed, through the file layer) appended to one model, a new segment
// at every change of chain identifier or file. Alternate locations other
// than blank and "A" are skipped; residues are typed by their PDB name, and
// a name the residue-type table lacks is added as a HETATM type with code
// ".". Only what the residue and atom look-ups need is filled: atom names,
// residues, coordinates, first atoms, residue numbers, types and segments.
#pragma once

#include <string>
#include <vector>

#include "exported/kor_file.h"
#include "memory/memory_libraries.h"
#include "memory/memory_model.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/text/cio_routines.h"
#include "routines/text/file_routines.h"
#include "routines/residues/residue_type_routines.h"

namespace kortest {

struct pdb_atom {
  std::string name, resname, resnum, chain;
  float x, y, z;
  int file;
};

// The atoms of the files in order; empty when a file cannot be read.
inline std::vector<pdb_atom> read_pdb_atoms(const std::vector<std::string>& files) {
  std::vector<pdb_atom> atoms;
  for (size_t f = 0; f < files.size(); ++f) {
    kor_file* fh = nullptr;
    int ierr = 0;
    file_routines::openf(fh, files[f], "r", ierr);
    if (ierr != 0) return {};
    kor::fchar<100> line;
    while (true) {
      bool eof = false;
      cio_routines::readlinef(fh, line, true, eof, ierr);
      if (ierr != 0 || eof) break;
      std::string_view l = line.view();
      if (l.substr(0, 6) == "ENDMDL") break;
      if (l.substr(0, 6) != "ATOM  " && l.substr(0, 6) != "HETATM") continue;
      if (l[16] != ' ' && l[16] != 'A') continue;
      pdb_atom a;
      a.name = std::string(kor::trim_both(l.substr(12, 4)));
      a.resname = std::string(kor::trim_both(l.substr(17, 3)));
      a.resnum = std::string(l.substr(22, 5));
      a.chain = std::string(l.substr(21, 1));
      a.x = std::stof(std::string(l.substr(30, 8)));
      a.y = std::stof(std::string(l.substr(38, 8)));
      a.z = std::stof(std::string(l.substr(46, 8)));
      a.file = static_cast<int>(f);
      atoms.push_back(a);
    }
    file_routines::closef(fh, ierr);
  }
  return atoms;
}

// Fills the (new) model from the files; false when nothing could be read.
inline bool load_pdb(memory_model::model& mdl, memory_libraries::libraries& libs,
                     const std::vector<std::string>& files) {
  std::vector<pdb_atom> atoms = read_pdb_atoms(files);
  if (atoms.empty()) return false;
  // Residue and segment boundaries.
  std::vector<size_t> res_first;
  std::vector<size_t> seg_first_res;
  for (size_t i = 0; i < atoms.size(); ++i) {
    const bool new_seg = i == 0 || atoms[i].chain != atoms[i - 1].chain || atoms[i].file != atoms[i - 1].file;
    const bool new_res = new_seg || atoms[i].resnum != atoms[i - 1].resnum || atoms[i].resname != atoms[i - 1].resname;
    if (new_seg) seg_first_res.push_back(res_first.size());
    if (new_res) res_first.push_back(i);
  }
  const int natm = static_cast<int>(atoms.size()), nres = static_cast<int>(res_first.size());
  const int nseg = static_cast<int>(seg_first_res.size());
  mdl.cd.natm = natm;
  mdl.cd.natmall = natm;
  mdl.cd.maxatm = natm;
  mdl.seq.nres = nres;
  mdl.seq.maxres = nres;
  mdl.seq.nseg = nseg;
  mdl.seq.maxseg = nseg;
  memory_model::alloc_model(mdl);
  for (int r = 1; r <= nres; ++r) {
    const size_t first = res_first[r - 1];
    const size_t end = r < nres ? res_first[r] : atoms.size();
    const pdb_atom& a0 = atoms[first];
    mdl.cd.iatmr1(r) = static_cast<int>(first) + 1;
    mdl.cd.resnum(r).assign(a0.resnum);
    int t = atom_residue_routines::istr2int(a0.resname, libs);
    if (t == 0) t = residue_type_routines::add_residue_type(libs, ".", a0.resname, a0.resname, true, libs.idefatm);
    mdl.seq.irestyp(r) = t;
    for (size_t i = first; i < end; ++i) {
      const int a = static_cast<int>(i) + 1;
      mdl.cd.atmnam(a).assign(atoms[i].name);
      mdl.cd.iresatm(a) = r;
      mdl.cd.x(a) = atoms[i].x;
      mdl.cd.y(a) = atoms[i].y;
      mdl.cd.z(a) = atoms[i].z;
    }
  }
  for (int k = 1; k <= nseg; ++k) {
    const int r1 = static_cast<int>(seg_first_res[k - 1]) + 1;
    const int r2 = k < nseg ? static_cast<int>(seg_first_res[k]) : nres;
    mdl.seq.iress1(k) = r1;
    mdl.seq.iress2(k) = r2;
    mdl.seq.segid(k).assign(atoms[res_first[r1 - 1]].chain);
  }
  return true;
}

}  // namespace kortest
