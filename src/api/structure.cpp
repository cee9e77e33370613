// Entry routines of coordinate records (of a model or of an alignment
// entry's structure): atom names and residue numbers by index, atoms and
// residues found by their specifiers, CHARMM atom types, and the atom-name
// tests. Indices from the front end are 0-based; an index outside the
// record is refused with message 214 (no string, nothing set, 0 returned).
#include <glib.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "api/entry_args.h"
#include "api/entry_routines_gen.h"
#include "exported/include/ftext.h"
#include "memory/memory_coordinates.h"
#include "memory/memory_libraries.h"
#include "memory/memory_sequence.h"
#include "common/garray.h"
#include "memory/memory_structure.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/residues/dihedral_routines.h"
#include "routines/structure/disulfide_routines.h"
#include "common/io_routines.h"

namespace {

using memory_coordinates::coordinates;
using memory_sequence::sequence;
namespace ar = atom_residue_routines;

using entry_args::in_range;
using entry_args::new_trimmed;
using entry_args::text_of;

// True when the coordinates hold the residues of the sequence (their first
// atoms and residue numbers); an alignment entry's structure that has not
// been read holds none, and its look-ups then find nothing (message 920).
bool have_residues(const coordinates& cd, const sequence& seq, std::string_view routine) {
  const int held = std::min(cd.iatmr1.allocated() ? cd.iatmr1.ub(1) : 0, cd.resnum.allocated() ? cd.resnum.ub(1) : 0);
  if (held >= seq.nres) return true;
  io_routines::wrtmsg(920, routine, {.I = {seq.nres}});
  return false;
}

}  // namespace

void* kor_structure_coordinates_pt_f(void* struc) { return &static_cast<memory_structure::structure*>(struc)->cd; }

char* kor_coordinates_atmnam_get_f(void* cd_, const int& i) {
  const coordinates& cd = *static_cast<const coordinates*>(cd_);
  if (!in_range(i, std::max(cd.natmall, cd.natm), "kor_coordinates_atmnam_get_f")) return nullptr;
  return new_trimmed(cd.atmnam(i + 1));
}

char* kor_coordinates_resnum_get_f(void* cd_, const int& i) {
  const coordinates& cd = *static_cast<const coordinates*>(cd_);
  if (!in_range(i, cd.resnum.allocated() ? cd.resnum.ub(1) : 0, "kor_coordinates_resnum_get_f")) return nullptr;
  return new_trimmed(cd.resnum(i + 1));
}

void kor_coordinates_resnum_set_f(void* cd_, const int& i, const char* resnum, int resnum_len) {
  coordinates& cd = *static_cast<coordinates*>(cd_);
  if (!in_range(i, cd.resnum.allocated() ? cd.resnum.ub(1) : 0, "kor_coordinates_resnum_set_f")) return;
  cd.resnum(i + 1).assign(text_of(resnum, resnum_len));
}

int kor_coordinates_find_residue_f(void* cd_, void* seq_, const char* spec, int spec_len) {
  const coordinates& cd = *static_cast<const coordinates*>(cd_);
  const sequence& seq = *static_cast<const sequence*>(seq_);
  if (!have_residues(cd, seq, "kor_coordinates_find_residue_f")) return 0;
  return ar::iresind(text_of(spec, spec_len), cd.resnum, seq, seq.nres);
}

int kor_coordinates_find_atom_f(void* cd_, void* seq_, const char* spec, int& ierr, int spec_len) {
  const coordinates& cd = *static_cast<const coordinates*>(cd_);
  const sequence& seq = *static_cast<const sequence*>(seq_);
  ierr = 0;
  if (!have_residues(cd, seq, "kor_coordinates_find_atom_f")) return 0;
  int ires = 0;
  return ar::indxatm2(text_of(spec, spec_len), ires, cd.resnum, seq, seq.nres, cd.atmnam, cd.iatmr1, cd.natm, ierr);
}

int kor_residue_find_atom_f(void* cd_, void* seq_, const int& r, const char* name, int name_len) {
  const coordinates& cd = *static_cast<const coordinates*>(cd_);
  const sequence& seq = *static_cast<const sequence*>(seq_);
  std::string_view n = text_of(name, name_len);
  int ires = r + 1;
  if (!n.empty() && n[0] == '+') {
    ires = r + 2;
    n.remove_prefix(1);
  } else if (!n.empty() && n[0] == '-') {
    ires = r;
    n.remove_prefix(1);
  }
  if (ires < 1 || ires > seq.nres || !have_residues(cd, seq, "kor_residue_find_atom_f")) return 0;
  return ar::indxatm(n, ires, cd.atmnam, cd.iatmr1, seq.nres, cd.natm);
}

int kor_coordinates_atom_type_get_f(void* cd_, void* seq_, const int& i, void* libs_, int& ierr) {
  const coordinates& cd = *static_cast<const coordinates*>(cd_);
  const sequence& seq = *static_cast<const sequence*>(seq_);
  const auto& libs = *static_cast<const memory_libraries::libraries*>(libs_);
  ierr = 0;
  if (!in_range(i, cd.natm, "kor_coordinates_atom_type_get_f")) {
    ierr = 1;
    return 0;
  }
  // Once the look-up has warned, it stays quiet for the rest of the process.
  static bool warned = false;
  const int r = cd.iresatm(i + 1);
  const int type = r >= 1 && r <= seq.nres ? seq.irestyp(r) : 0;
  int itype = 0;
  ar::iup2crm(cd.atmnam(i + 1), itype, type, warned, libs, ierr);
  // Counted from 1, as look-ups return indices (0 for none); the type's name
  // is kor_atom_name_from_type of one less.
  return ierr == 0 ? std::max(itype, 0) : 0;
}

char* kor_atom_name_from_type_f(const int& t, void* libs_, int& ierr) {
  const auto& libs = *static_cast<const memory_libraries::libraries*>(libs_);
  ierr = 0;
  if (t < 0 || t >= libs.natmtyp) {
    io_routines::wrtmsg(214, "atom_name_from_type", {.I = {t, 1, libs.natmtyp}});
    ierr = 1;
    return nullptr;
  }
  return new_trimmed(libs.chmatm(t + 1));
}

int kor_atom_is_hydrogen_f(const char* name, int name_len) {
  const std::string_view n = text_of(name, name_len);
  const size_t b = n.find_first_not_of(' ');
  char two[2] = {' ', ' '};
  if (b != std::string_view::npos) {
    two[0] = n[b];
    if (b + 1 < n.size()) two[1] = n[b + 1];
  }
  return two[0] == 'H' || (!n.empty() && n[0] >= '0' && n[0] <= '9' && two[1] == 'H') ? 1 : 0;
}

// ---- dihedral accessors and the disulfide search ------------------------------

namespace {

// The residue of a 0-based index, or 0 (message 214) outside the sequence.
int dihedral_residue(int index, const sequence& seq, std::string_view routine) {
  return in_range(index, seq.nres, routine) ? index + 1 : 0;
}

// The four atoms of dihedral type t of residue r from the library; false
// when the residue type lacks the type, an atom is missing, the atoms do not
// all lie in one chain (as the model's own dihedral table has it) or the
// look-up failed (ierr).
bool dihedral_atoms(const coordinates& cd, const sequence& seq, const memory_libraries::libraries& libs, int t, int r,
                    int32_t (&atoms)[4], int& ierr) {
  ierr = 0;
  const int rt = seq.irestyp(r);
  if (rt <= 0 || rt > libs.nrestyp || t < 1 || t > dihedral_routines::ndihtypes || libs.ndihlib(rt) < t) return false;
  const int32_t irs[1] = {r};
  bool allfound = false;
  ar::fndatms(cd.atmnam, cd.iresatm, cd.iatmr1, cd.natm, seq.nres,
              kor::ftext_list(libs.dihlib(1, t, rt).data(), 4, libs.dihlib.elen()), 4, atoms, irs, 1, allfound, false,
              ierr);
  return ierr == 0 && allfound && dihedral_routines::dihedral_in_one_chain(atoms, cd.iresatm, cd.natm, seq);
}

}  // namespace

float kor_coordinates_dihedral_get_f(void* cd_, void* seq_, void* libs_, const int& type, const int& index,
                                     int& ierr) {
  ierr = 0;
  const coordinates& cd = *static_cast<const coordinates*>(cd_);
  const sequence& seq = *static_cast<const sequence*>(seq_);
  const auto& libs = *static_cast<const memory_libraries::libraries*>(libs_);
  const int r = dihedral_residue(index, seq, "kor_coordinates_dihedral_get_f");
  if (r == 0) {
    ierr = 1;
    return -999.0f;
  }
  if (!have_residues(cd, seq, "kor_coordinates_dihedral_get_f")) return -999.0f;
  return dihedral_routines::dihedral3(cd.x.data(), cd.y.data(), cd.z.data(), cd.iresatm, cd.iatmr1, cd.atmnam, seq,
                                      cd.natm, type, 0, 1, 1, r, ierr, libs);
}

int kor_coordinates_has_dihedral_f(void* cd_, void* seq_, void* libs_, const int& type, const int& index, int& ierr) {
  ierr = 0;
  const coordinates& cd = *static_cast<const coordinates*>(cd_);
  const sequence& seq = *static_cast<const sequence*>(seq_);
  const auto& libs = *static_cast<const memory_libraries::libraries*>(libs_);
  const int r = dihedral_residue(index, seq, "kor_coordinates_has_dihedral_f");
  if (r == 0) {
    ierr = 1;
    return 0;
  }
  if (!have_residues(cd, seq, "kor_coordinates_has_dihedral_f")) return 0;
  int32_t atoms[4];
  return dihedral_atoms(cd, seq, libs, type, r, atoms, ierr) ? 1 : 0;
}

void kor_coordinates_dihatoms_get_f(void* cd_, void* seq_, void* libs_, const int& type, const int& index,
                                    int** atoms_out, int* natoms, int& ierr) {
  ierr = 0;
  if (!entry_args::given(atoms_out, "kor_coordinates_dihatoms_get_f", "places for the array handed back", ierr) ||
      !entry_args::given(natoms, "kor_coordinates_dihatoms_get_f", "places for the array handed back", ierr))
    return;
  *atoms_out = nullptr;
  *natoms = 0;
  const coordinates& cd = *static_cast<const coordinates*>(cd_);
  const sequence& seq = *static_cast<const sequence*>(seq_);
  const auto& libs = *static_cast<const memory_libraries::libraries*>(libs_);
  const int r = dihedral_residue(index, seq, "kor_coordinates_dihatoms_get_f");
  if (r == 0) {
    ierr = 1;
    return;
  }
  if (!have_residues(cd, seq, "kor_coordinates_dihatoms_get_f")) return;
  int32_t atoms[4];
  if (!dihedral_atoms(cd, seq, libs, type, r, atoms, ierr)) return;
  *atoms_out = static_cast<int*>(g_memdup2(atoms, sizeof atoms));
  *natoms = 4;
}

void kor_find_ss_f(int** bridges, int* nbridges, void* struc_, const int& nres, int& ierr) {
  ierr = 0;
  if (!entry_args::given(bridges, "kor_find_ss_f", "places for the array handed back", ierr) ||
      !entry_args::given(nbridges, "kor_find_ss_f", "places for the array handed back", ierr) ||
      !entry_args::given(struc_, "kor_find_ss_f", "structure records", ierr))
    return;
  *bridges = nullptr;
  *nbridges = 0;
  const auto& s = *static_cast<const memory_structure::structure*>(struc_);
  // The bridge atoms are the residues' SG atoms, looked up here as the
  // disulfide commands do: the structure's per-residue atom index holds
  // whatever atoms the last command needed (CA atoms after most), and a
  // front end has no way to set it. A count beyond the structure's
  // residues (its per-residue arrays, the residues that have atoms) is held
  // to them.
  const int room = std::min(s.idsta1.allocated() ? s.idsta1.extent(1) : 0,
                            s.cd.iatmr1.allocated() ? s.cd.iatmr1.extent(1) : 0);
  int n = std::clamp(nres, 0, room);
  while (n > 0 && s.cd.iatmr1(n) < 1) --n;
  std::vector<int32_t> sg(static_cast<size_t>(n), 0);
  if (n > 0) atom_residue_routines::fndatmi(n, s.cd.natm, s.cd.atmnam, s.cd.iatmr1, "SG", sg, ierr);
  if (ierr != 0) return;
  kor::garray<int32_t, 2> iss;
  int maxss = 0, nss = 0;
  disulfide_routines::fndss(iss, maxss, nss, n, s.cd.natm, n > 0 ? sg.data() : nullptr, s.cd.x.data(),
                            s.cd.y.data(), s.cd.z.data(), disulfide_routines::bridge_cutoff, ierr);
  *nbridges = nss;
  if (ierr != 0 || nss == 0) return;
  int* out = g_new(int, 2 * nss);
  for (int k = 1; k <= nss; ++k) {
    out[2 * (k - 1)] = iss(1, k);
    out[2 * (k - 1) + 1] = iss(2, k);
  }
  *bridges = out;
}
