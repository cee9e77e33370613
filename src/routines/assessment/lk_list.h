// The reduced atom list of model assessment: one chain of a model as a list
// of atom nodes in model order (a private copy; the model is only read),
// its filtering and renumbering, and the virtual C-beta atoms of glycines.
//
// Only the 20 standard residues (by three-letter PDB name) stay in a list.
// Residue numbers are renumbered 1..m in list order after every filtering
// step (a new number at every change of the numbering before), serials
// 1..n; the model residue index is kept.
#pragma once

#include <string>
#include <vector>

namespace memory_model {
struct model;
}
namespace memory_libraries {
struct libraries;
}

namespace lk_list {

struct Atom_Node {
  int serial = 0;         // position in the list, 1..n
  int model_atom = 0;     // 1-based atom index in the model (0 for a virtual atom)
  std::string atom_name;  // the model's atom name, without blanks
  std::string res_name;   // three-letter PDB name of the residue type
  char letter = ' ';      // one-letter code of the residue name
  std::string chain;      // segment identifier of the atom's chain (up to 7 characters)
  int res_number = 0;     // 1..m in list order
  int model_res = 0;      // 1-based residue index in the model
  float x = 0.0f, y = 0.0f, z = 0.0f;
  int type = 0;       // index under the potential being evaluated
  int neighbours = 0;  // scratch count of the surface potential
};

using atom_list = std::vector<Atom_Node>;

// The one-letter code of a standard residue name; ' ' for any other name.
char standard_letter(const std::string& res_name);
// The pair-potential index of a residue letter's C-alpha (cb false) or
// C-beta atom, the surface-potential index of a residue name, the residue
// volume of a letter (0 for none); -1 for a letter or name outside the 20.
int pair_index(char letter, bool cb);
int surface_index(const std::string& res_name);
int residue_volume(char letter);
// The residue name of a standard letter.
std::string residue_name(char letter);

// The atoms of one chain of the model, in model order: atoms of HETATM
// residue types are left out; with chain "_" the chain of the first atom
// that passes is taken (every atom whose segment identifier starts with its
// character); then only the standard residues stay, renumbered. A chain
// without standard residues logs "The model contains no standard amino
// acids - cannot assess" (Read_PDB_File_1, error type 10); false then.
bool Read_PDB_File_1(const memory_model::model& mdl, const memory_libraries::libraries& libs, char chain,
                     atom_list& list);

// A virtual C-beta atom after the O (else OXT) atom of every glycine:
// C - CA rotated by +120 degrees about the CA -> N axis, from CA. A glycine
// without N, CA, C, or without both O and OXT, logs "cannot create virtual
// CB for Glycine # %d" (Insert_CB_GLY, error type 10); false then (the list
// keeps the atoms added before).
bool Insert_CB_GLY(atom_list& list);

// Keeps the nodes whose atom name is one of names (removing the others),
// then renumbers.
void Remove_Atom(atom_list& list, const std::vector<std::string>& keep_names);
void Renumber_Atoms(atom_list& list);

// The distance of two nodes: the squared differences summed in double
// precision, rounded to single precision, its square root in single.
float node_distance(const Atom_Node& a, const Atom_Node& b);

}  // namespace lk_list
