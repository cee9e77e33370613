// Atom selection of the script commands: atoms chosen by atom and residue
// class or name, within a sphere about one atom, in a stretch of residues,
// in the loops of an alignment, or within spheres about every atom of a
// stretch; added to, removed from or made the selection. And the listing of
// the runs of residues that hold selected atoms.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "memory/memory_alignment.h"
#include "memory/memory_libraries.h"
#include "memory/memory_model.h"

namespace pick_atoms_module {

struct pick_options {
  float radius = 0.0f;          // radius of the search spheres
  float slab[5] = {};           // z limits about the centre, centre translation x, y, z
  int widen[2] = {0, 0};        // residues added to insertions, to deletions
  int insertion[2] = {0, 0};    // shortest and longest widened insertion
  std::string_view res_types;   // RES_TYPES
  std::string_view atom_types;  // ATOM_TYPES
  std::string_view mode;        // SELECTION_MODE
  std::string_view search;      // SPHERE, SPHERE_SEGMENT, else the segment search
  std::string_view status;      // SELECTION_STATUS
  std::string_view scope;       // ALL, else the atoms of the selection
  std::string_view centre[2];   // "INDEX" and an atom index, or a residue and an atom name
  std::string_view range[2];    // first and last residue, or "LOOPS"
};

// sel holds the current selection (real atoms; indices above natm are not
// candidates and leave the selection) and receives the new one, ascending;
// picres(1..nres) flags the residues that hold a selected atom. A sphere
// centre that is not found (messages 460, 461) and a LOOPS search without
// alignment positions (842) stop the search with ierr 1: sel is rebuilt
// from the starting selection. Messages 580 and 462 report.
void pick_atoms(const memory_model::model& mdl, const memory_alignment::alignment* aln,
                const memory_libraries::libraries& libs, const pick_options& opt, std::vector<int32_t>& sel,
                int32_t* picres, int& ierr);

// The runs of consecutive flagged residues (picres(1..nres)), one output
// line each under its title and column header.
void dispsel(const int32_t* picres, const memory_model::model& mdl, const memory_libraries::libraries& libs);

}  // namespace pick_atoms_module
