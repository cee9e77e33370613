// A model's bonded features and internal coordinates from the residue
// topology library: the library's name lists of each residue (or of a
// patch) resolved to model atoms and appended to the model's bonds,
// angles, dihedrals, impropers and internal-coordinate entries; the
// connectivity rebuilt from the bonds; and, when the library asks for it,
// every angle and dihedral of the whole model generated from the
// connectivity.
//
// Atom names of the lists are relative specifiers [n:][-+#*]NAME: n picks
// the n-th residue of the residue list (the first without it), "-", "+"
// and "#" shift it by -1, +1 and +2, "*" is dropped; the atom is the
// lowest-indexed model atom of that residue whose name holds NAME (cut to
// 4 characters) as a word. A shift never leaves the segment of the picked
// residue: a name that would reach into another chain names no atom.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "exported/include/ftext.h"
#include "common/garray.h"

namespace memory_model {
struct model;
}
namespace memory_model_topology {
struct model_topology;
}
namespace memory_topology {
struct topology;
}
namespace memory_residue_type {
struct residue_type;
}

namespace model_topology_routines {

// The atoms of every residue of a model in increasing index order (by the
// residue that each atom names, wherever it stands in the atom list), and
// the segment of every residue: what the specifier look-ups search.
class residue_atoms {
 public:
  explicit residue_atoms(const memory_model::model& mdl);
  // The atom that the specifier names relative to the residue list, 0 when
  // none; the residue reached in ires. A number before ":" beyond the list
  // is message 283, a specifier starting with a blank message 247; ierr 1
  // then.
  int find(std::string_view spec, std::span<const int32_t> irs, int nirs, int& ires, int& ierr) const;

 private:
  const memory_model::model& mdl_;
  std::vector<int32_t> first_;     // (0..nres) start of each residue's atoms in atoms_
  std::vector<int32_t> atoms_;
  std::vector<int32_t> segment_;   // (0..nres) segment of each residue, 0 outside every segment
};

// The log text of a model's counts: 14 blanks, "segments residues atoms
// bonds angles dihedrals impropers:", a line break (the two characters
// "\\n"), 14 blanks and the seven numbers in columns of 8, 8, 5, 5, 6, 9
// and 9, one blank apart.
std::string topology_counts_text(const memory_model::model& mdl);

// ---- library lists ----------------------------------------------------------

// Appends the bonds, impropers, angles and dihedrals of the residues of the
// model's last segment (each list grown once beforehand) and logs the
// model's counts.
void mkilst(memory_model::model& mdl, const memory_topology::topology& tpl, int& ierr);
// The four passes of mkilst over the last segment: bonds, impropers,
// angles, dihedrals, residue by residue.
void getfsn(memory_model::model& mdl, const memory_topology::topology& tpl, int& ierr);
// Resolves entries 1..count of a name list (natf names of 7 characters
// each, entry after entry) against the residue list and appends them to
// the model list (natf atoms per column) with its count and capacity; type
// is the residue type or patch number the warnings name.
void getfs(std::span<const int32_t> irs, int nirs, int type, const char* names, int natf, int count,
           kor::garray<int32_t, 2>& list, int32_t& nlist, int maxlist, const residue_atoms& index, int& ierr);

// ---- connectivity and automatic angles and dihedrals -------------------------

// Connectivity from every bond; angles and dihedrals of the whole model
// regenerated when autang and autdih are set (the lists grown to the exact
// counts between a counting and a storing pass).
void autgen(memory_model::model& mdl, bool autang, bool autdih, int& ierr);
// natc/iatc of atoms 1..natm from the bonds (at most maxpartners partners
// an atom: message 471); a bond atom outside 1..natm is message 299.
void mkbnds(const kor::garray<int32_t, 2>& iatb, int nbnd, int natm, kor::garray<int32_t, 1>& natc,
            kor::garray<int32_t, 2>& iatc, int maxpartners, int& ierr);
// Every angle i-j-l of the connectivity, once (unqang). Mode 0 counts past
// the capacity, mode 1 refuses it (message 223).
void mkangs(memory_model_topology::model_topology& t, int natm, int mode, int& ierr);
// Every dihedral i-j-k-l around every bond j-k, in bond order.
void mkdihs(memory_model_topology::model_topology& t, int mode, int& ierr);
// (i, j, l) is the stored orientation of the angle i-j-l: a cyclic rotation
// of an ascending triple; i = j or j = l is message 247.
bool unqang(int i, int j, int l, int& ierr);

// ---- internal coordinates ---------------------------------------------------

// Appends the internal-coordinate entries of every residue of the model's
// last segment.
void mkint(memory_model::model& mdl, const memory_topology::topology& tpl, int& ierr);
// Appends the entries of one library record resolved against the residue
// list: an entry is kept when its first pair (atoms 1 and 2, or 1 and 3
// for an improper entry, third name marked "*") or its last pair (atoms 3
// and 4) is complete; missing atoms are 0.
void addics(std::span<const int32_t> irs, int nirs, memory_model::model& mdl,
            const memory_residue_type::residue_type& rt, const residue_atoms& index, int& ierr);
bool accic(bool improper, int a1, int a2, int a3, int a4);

}  // namespace model_topology_routines
