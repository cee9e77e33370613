/*
 * Turns one chain of a model into a flat list of atom nodes and prepares it for the two
 * potentials, with one constant table supplying the codes, indices and volumes of the standard
 * residues. The reader copies and filters atoms, the glycine step inserts virtual atoms, and the
 * name filter then cuts the list down. The glycine step needs N, CA, C and O or OXT, so it has to
 * run before a filter that drops them. These steps rely on the atoms of a residue being adjacent
 * and sharing a residue number.
 */
#include "routines/assessment/lk_list.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "exported/include/ftext.h"
#include "korvanel.h"
#include "memory/memory_libraries.h"
#include "memory/memory_model.h"
#include "routines/residues/atom_residue_routines.h"

namespace lk_list {

namespace {

// ca and cb lie in 0..39, the range of the first two dimensions of the pair table. The surface
// index isn't stored: it is the row's position, so reordering rows changes it.
struct standard_residue {
  const char* name;
  char letter;
  int ca, cb, volume;
};

// In the order of the surface potential ("ARNDCEQGHILKMFPSTWYV"); the pair
// indices follow the order G A V L I M P F W S T Q K Y N C E D R H, two per
// residue (C-alpha, C-beta).
constexpr standard_residue kResidues[20] = {
    {"ALA", 'A', 2, 3, 67},   {"ARG", 'R', 36, 37, 148}, {"ASN", 'N', 28, 29, 96}, {"ASP", 'D', 34, 35, 91},
    {"CYS", 'C', 30, 31, 86}, {"GLU", 'E', 32, 33, 109}, {"GLN", 'Q', 22, 23, 114}, {"GLY", 'G', 0, 1, 48},
    {"HIS", 'H', 38, 39, 118}, {"ILE", 'I', 8, 9, 124},  {"LEU", 'L', 6, 7, 124},   {"LYS", 'K', 24, 25, 135},
    {"MET", 'M', 10, 11, 124}, {"PHE", 'F', 14, 15, 135}, {"PRO", 'P', 12, 13, 90}, {"SER", 'S', 18, 19, 73},
    {"THR", 'T', 20, 21, 93}, {"TRP", 'W', 16, 17, 163}, {"TYR", 'Y', 26, 27, 141}, {"VAL", 'V', 4, 5, 105},
};

const standard_residue* by_letter(char c) {
  for (const auto& r : kResidues)
    if (r.letter == c) return &r;
  return nullptr;
}

// Searches the half-open range [first, last) and returns the first match. The pointer goes into
// the list's own storage, so an insertion or removal can invalidate it.
const Atom_Node* find_in_residue(const atom_list& list, size_t first, size_t last, std::string_view name) {
  for (size_t k = first; k < last; ++k)
    if (list[k].atom_name == name) return &list[k];
  return nullptr;
}

}  // namespace

char standard_letter(const std::string& res_name) {
  for (const auto& r : kResidues)
    if (res_name == r.name) return r.letter;
  return ' ';
}

// For example 'R' gives 36 for its C-alpha and 37 for its C-beta.
int pair_index(char letter, bool cb) {
  const standard_residue* r = by_letter(letter);
  return r ? (cb ? r->cb : r->ca) : -1;
}

int surface_index(const std::string& res_name) {
  for (int i = 0; i < 20; ++i)
    if (res_name == kResidues[i].name) return i;
  return -1;
}

int residue_volume(char letter) {
  const standard_residue* r = by_letter(letter);
  return r ? r->volume : 0;
}

std::string residue_name(char letter) {
  const standard_residue* r = by_letter(letter);
  return r ? r->name : "";
}

void Renumber_Atoms(atom_list& list) {
  int serial = 0, number = 0, previous_old = 0;
  for (auto& node : list) {
    // The old number is saved before it is overwritten, since the next node is compared with the
    // old numbering. Old numbers 5, 5, 7 become 1, 1, 2; the serial test starts the first residue
    // at 1 even if its old number is 0.
    int old = node.res_number;
    if (serial == 0 || old != previous_old) ++number;
    previous_old = old;
    node.serial = ++serial;
    node.res_number = number;
  }
}

void Remove_Atom(atom_list& list, const std::vector<std::string>& keep_names) {
  std::erase_if(list, [&](const Atom_Node& n) {
    return std::find(keep_names.begin(), keep_names.end(), n.atom_name) == keep_names.end();
  });
  // A residue that lost all its atoms leaves no gap: if 2 of 1, 2, 3 vanishes, the old 3 becomes
  // 2.
  Renumber_Atoms(list);
}

bool Read_PDB_File_1(const memory_model::model& mdl, const memory_libraries::libraries& libs, char chain,
                     atom_list& list) {
  list.clear();
  const auto& cd = mdl.cd;
  const auto& seq = mdl.seq;
  for (int i = 1; i <= cd.natm; ++i) {
    int ires = cd.iresatm(i);
    if (ires < 1 || ires > seq.nres) continue;
    int type = seq.irestyp(ires);
    // Tested before the chain is chosen, so a leading HETATM residue can't decide which chain "_"
    // stands for.
    if (atom_residue_routines::is_hetatm(type, libs)) continue;
    int ichain = atom_residue_routines::chain_for_residue(seq, ires);
    std::string segid = ichain >= 1 ? std::string(kor::trim_right(seq.segid(ichain))) : std::string();
    char first = segid.empty() ? ' ' : segid[0];
    if (chain != '_' && first != chain) continue;
    // With "_" the first accepted atom puts its own character here, ' ' for an empty identifier,
    // and the test above compares later atoms with it. For a named chain this changes nothing.
    chain = first;
    Atom_Node node;
    node.serial = node.model_atom = i;
    node.atom_name = std::string(kor::trim_both(cd.atmnam(i)));
    node.res_name = std::string(kor::trim_right(atom_residue_routines::int2str(type, libs)));
    node.chain = segid;
    node.res_number = node.model_res = ires;
    node.x = cd.x(i);
    node.y = cd.y(i);
    node.z = cd.z(i);
    list.push_back(std::move(node));
  }
  for (auto& node : list) node.letter = standard_letter(node.res_name);
  // Runs after the chain is settled: if nothing standard is left in it, the read fails and no
  // other chain is tried.
  std::erase_if(list, [](const Atom_Node& n) { return n.letter == ' '; });
  if (list.empty()) {
    kor_logerror("Read_PDB_File_1", 10, "The model contains no standard amino acids - cannot assess");
    return false;
  }
  Renumber_Atoms(list);
  return true;
}

bool Insert_CB_GLY(atom_list& list) {
  const float theta = static_cast<float>(4.0 * std::atan(1.0) * 120.0 / 180.0);
  // At 120 degrees c is about -0.5, s about 0.866 and t about 1.5.
  const float c = std::cos(theta), s = std::sin(theta), t = 1.0f - c;
  size_t first = 0;
  while (first < list.size()) {
    size_t last = first;
    while (last < list.size() && list[last].res_number == list[first].res_number) ++last;
    if (list[first].letter == 'G') {
      const Atom_Node* o = find_in_residue(list, first, last, "O");
      if (!o) o = find_in_residue(list, first, last, "OXT");
      const Atom_Node* cc = find_in_residue(list, first, last, "C");
      const Atom_Node* ca = find_in_residue(list, first, last, "CA");
      const Atom_Node* n = find_in_residue(list, first, last, "N");
      if (!o || !cc || !ca || !n) {
        kor_logerror("Insert_CB_GLY", 10, "cannot create virtual CB for Glycine # %d", list[first].model_res);
        return false;
      }
      float nx = n->x - ca->x, ny = n->y - ca->y, nz = n->z - ca->z;
      float len = std::sqrt(nx * nx + ny * ny + nz * nz);
      // Written as a negation so that a NaN length is rejected along with zero, before the
      // division.
      if (!(len > 0.0f)) {
        kor_logerror("Insert_CB_GLY", 10, "cannot create virtual CB for Glycine # %d", list[first].model_res);
        return false;
      }
      nx /= len, ny /= len, nz /= len;
      float vx = cc->x - ca->x, vy = cc->y - ca->y, vz = cc->z - ca->z;
      // Rotation matrix about the unit axis n. The CA to C vector isn't normalized, so the new
      // atom keeps C's distance from CA and its angle to N.
      const float r[3][3] = {{nx * nx * t + c, nx * ny * t - nz * s, nx * nz * t + ny * s},
                             {nx * ny * t + nz * s, ny * ny * t + c, ny * nz * t - nx * s},
                             {nx * nz * t - ny * s, ny * nz * t + nx * s, nz * nz * t + c}};
      Atom_Node cb;
      cb.atom_name = "CB";
      cb.res_name = "GLY";
      cb.letter = 'G';
      cb.chain = o->chain;
      cb.serial = o->serial;
      // Must equal the number of its neighbours, or the final renumbering would split the glycine
      // in two.
      cb.res_number = o->res_number;
      cb.model_res = o->model_res;
      cb.x = ca->x + (r[0][0] * vx + r[0][1] * vy + r[0][2] * vz);
      cb.y = ca->y + (r[1][0] * vx + r[1][1] * vy + r[1][2] * vz);
      cb.z = ca->z + (r[2][0] * vx + r[2][1] * vy + r[2][2] * vz);
      // Taken as an index before the insertion, which may move the storage and invalidate o, ca,
      // cc and n.
      size_t at = static_cast<size_t>(o - list.data()) + 1;
      list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(cb));
      // The insertion moved the end of the residue by one. Without this step the next pass would
      // start on the glycine's own last atom.
      ++last;
    }
    first = last;
  }
  Renumber_Atoms(list);
  return true;
}

float node_distance(const Atom_Node& a, const Atom_Node& b) {
  float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  // For differences 3, 4 and 0 the sum is 25 and the distance 5.
  double sum = static_cast<double>(dx) * dx + static_cast<double>(dy) * dy + static_cast<double>(dz) * dz;
  return std::sqrt(static_cast<float>(sum));
}

}  // namespace lk_list
