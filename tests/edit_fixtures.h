// Helpers of the model-editing tests: a model read from a PDB file, a model
// generated from the topology library with the coordinates of a PDB file
// copied onto it by residue and atom name, and an independent dihedral.
#pragma once

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "api/entry_routines_gen.h"
#include "korvanel.h"
#include "routines/residues/atom_residue_routines.h"
#include "test_support.h"
#include "topology_fixtures.h"

namespace kortest {

// Reads a PDB file (protein atoms only) into the model; the error flag.
inline int read_protein(memory_model::model& mdl, memory_libraries::libraries& libs, const std::string& path) {
  io_data io{};
  io.hetatm_io = 0;
  io.water_io = 0;
  io.hydrogen_io = 0;
  int ierr = 0;
  LogCapture quiet;
  kor_model_read_f(&mdl, &io, &libs, path.c_str(), "PDB", "FIRST:@LAST:  ", ierr, static_cast<int>(path.size()), 3, 7);
  return ierr;
}

// The model of a TopologyModel generated from the residues of a PDB file,
// chain by chain, with the file's coordinates, B-factors and occupancies
// copied by residue index and atom name; atoms the file lacks stay
// undefined. The error flag.
inline int generate_from_pdb(TopologyModel& tm, const std::string& path) {
  memory_model::model* src = memory_model::new_model();
  int ierr = read_protein(*src, tm.libs, path);
  for (int s = 1; ierr == 0 && s <= src->seq.nseg; ++s) {
    std::vector<int32_t> types;
    for (int r = src->seq.iress1(s); r <= src->seq.iress2(s); ++r) types.push_back(src->seq.irestyp(r));
    ierr = tm.chain(types);
  }
  memory_model::model& m = *tm.mdl;
  m.cd.natmall = m.cd.natm;  // no pseudo atoms
  if (ierr == 0 && m.seq.nres != src->seq.nres) ierr = -1;
  for (int r = 1; ierr == 0 && r <= m.seq.nres; ++r) {
    m.cd.resnum(r).assign(src->cd.resnum(r));
    const int last = atom_residue_routines::iatmr2(m.cd.iatmr1, m.seq.nres, m.cd.natm, r);
    for (int a = m.cd.iatmr1(r); a <= last; ++a) {
      const int b = atom_residue_routines::indxatm(kor::trim_right(m.cd.atmnam(a)), r, src->cd.atmnam,
                                                   src->cd.iatmr1, src->seq.nres, src->cd.natm);
      if (b < 1) continue;
      m.cd.x(a) = src->cd.x(b);
      m.cd.y(a) = src->cd.y(b);
      m.cd.z(a) = src->cd.z(b);
      m.cd.biso(a) = src->cd.biso(b);
      m.cd.occ(a) = src->cd.occ(b);
    }
  }
  memory_model::free_model(src);
  return ierr;
}

// The dihedral of four points in degrees, in double precision.
inline double dihedral_deg(const memory_model::model& m, int a, int b, int c, int d) {
  auto p = [&](int i) { return std::vector<double>{m.cd.x(i), m.cd.y(i), m.cd.z(i)}; };
  auto sub = [](const std::vector<double>& u, const std::vector<double>& v) {
    return std::vector<double>{u[0] - v[0], u[1] - v[1], u[2] - v[2]};
  };
  auto cross = [](const std::vector<double>& u, const std::vector<double>& v) {
    return std::vector<double>{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  };
  auto dot = [](const std::vector<double>& u, const std::vector<double>& v) {
    return u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
  };
  const auto b1 = sub(p(b), p(a)), b2 = sub(p(c), p(b)), b3 = sub(p(d), p(c));
  const auto n1 = cross(b1, b2), n2 = cross(b2, b3);
  const double len = std::sqrt(dot(b2, b2));
  const std::vector<double> n12 = cross(n1, n2);
  return std::atan2(dot(n12, b2) / len, dot(n1, n2)) * 180.0 / M_PI;
}

inline double distance(const memory_model::model& m, int a, int b) {
  const double dx = m.cd.x(a) - m.cd.x(b), dy = m.cd.y(a) - m.cd.y(b), dz = m.cd.z(a) - m.cd.z(b);
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// "RESNUM NAME" of every atom (residue number text without blanks).
inline std::string atom_key(const memory_model::model& m, int a) {
  std::string num(kor::trim_both(m.cd.resnum(m.cd.iresatm(a))));
  return num + " " + std::string(kor::trim_right(m.cd.atmnam(a)));
}

// The reference lines of the test structure with the given first word.
inline std::vector<std::vector<std::string>> edit_refs(const std::string& kind) {
  std::vector<std::vector<std::string>> rows;
  FILE* f = std::fopen((data_dir() + "/edit/refs_1o6z_A.txt").c_str(), "r");
  if (!f) return rows;
  char buf[256];
  while (std::fgets(buf, sizeof buf, f)) {
    std::vector<std::string> w;
    std::string word;
    for (char* c = buf; *c; ++c) {
      if (*c == ' ' || *c == '\n') {
        if (!word.empty()) w.push_back(word);
        word.clear();
      } else {
        word += *c;
      }
    }
    if (!word.empty()) w.push_back(word);
    if (!w.empty() && w[0] == kind) rows.push_back(w);
  }
  std::fclose(f);
  return rows;
}

}  // namespace kortest
