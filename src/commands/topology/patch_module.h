// Building a model's topology from the residue topology library: the atoms
// of a residue type or a patch (addatms), a patch applied to model
// residues (patch), and one segment built from a chain of residue types
// (genseg: atoms, bonded lists, automatic angles and dihedrals, internal
// coordinates, default terminal patches, the residue dihedral table).
//
// New atoms get no coordinates: x, y and z hold the undefined value
// -999.0, B-factor, occupancy and accessibility 0.0.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace memory_model {
struct model;
}
namespace memory_topology {
struct topology;
}
namespace memory_residue_type {
struct residue_type;
}
namespace memory_libraries {
struct libraries;
}
namespace memory_alignment {
struct alignment;
}

namespace patch_module {

// Adds the atoms of a library entry. Mode 0: every atom, for the one
// residue of the list (more is message 247). Mode 1 (a patch's residue
// part): an atom that the patch names and that its residue already has
// (among the atoms there before this call) takes the patch's name, type,
// class and charge; the others are appended. A patch atom naming a residue
// outside the model is message 812; ierr 1.
void addatms(std::span<const int32_t> irs, int nirs, int mode, const memory_residue_type::residue_type& rt,
             memory_model::model& mdl, const memory_libraries::libraries& libs, int& ierr);

// Applies the patch named (its first four characters) to the residues of
// the list: its atoms, internal coordinates and bonded entries are added,
// the atoms and entries it deletes removed (every per-atom array follows
// its atoms), the connectivity and the automatic angles and dihedrals of
// the whole model regenerated, and the patch logged. "DISU" records the
// bridge (lower residue first); a bridge already recorded is message 481
// and nothing else (no error). A model without atoms is message 582, an
// unknown patch 482, a residue of the list outside the model 812, an empty
// list or "DISU" with fewer than two residues 813; ierr 1.
void patch(std::span<const int32_t> irs, int nirs, std::string_view name, memory_model::model& mdl,
           const memory_topology::topology& tpl, const memory_libraries::libraries& libs, int& ierr);

// Renumbers the four atoms of every internal-coordinate entry through
// inewat (0 stays 0; an index outside 1..natm is message 247, ierr 1).
void picren(const std::vector<int32_t>& inewat, int natm, memory_model::model& mdl, int& ierr);
int newind(int atom, const std::vector<int32_t>& inewat, int natm, int& ierr);

// The templates of a generation and where the chain's residues stand in
// its alignment entry.
struct template_set {
  const std::vector<int32_t>* list = nullptr;  // entries whose structures were read, in order
  int entry = 0;                               // the alignment entry generated from (1-based)
  int first_residue = 1;                       // the entry's residue of the chain's first residue
  memory_alignment::alignment* aln = nullptr;  // needed for residues without topology only
};

// Builds one new segment of the model from the chain's residue types and
// the library; with terminal_patches the default first and last patches of
// the chain's linked ends are applied. A chain that adds no atom adds no
// segment and nothing else.
void genseg(bool terminal_patches, const template_set& templates, memory_model::model& mdl,
            const memory_topology::topology& tpl, std::span<const int32_t> types,
            const memory_libraries::libraries& libs, int& ierr);

// The segment, residues and atoms of one chain (genseg's first step); a
// residue without topology takes its atoms from the aligned templates
// (addblkatms).
void mktop(const template_set& templates, memory_model::model& mdl, std::span<const int32_t> types,
           const memory_topology::topology& tpl, const memory_libraries::libraries& libs, int& ierr);
void addblkatms(int ires, const template_set& templates, memory_model::model& mdl,
                const memory_libraries::libraries& libs, int& ierr);

}  // namespace patch_module
