// Turning chosen dihedral angles of the selected residues of a model about
// their central bonds: to the most probable value of the picked dihedral
// restraint on them, or by a random angle.
#pragma once

#include <cstdint>
#include <vector>

#include "exported/include/ftext.h"
#include "memory/memory_libraries.h"
#include "memory/memory_model.h"

namespace rotate_dihedrals_module {

// For every dihedral type of the library named (as a word, any case) in one
// of the words, in library order: with "RANDOMIZE" in change (any case) each
// such dihedral of every flagged residue turns by a random angle within
// +-|deviation| degrees (messages 518, 519, 516), otherwise it is set to its
// restraint optimum (517, 513, 514, 515). Prolines turn only omega, cysteines
// not chi2..chi5. Atoms without coordinates never move, and a dihedral that
// has an atom without coordinates is not measured (512).
void rotate_dihedrals(memory_model::model& mdl, memory_libraries::libraries& libs, kor::ftext_list words,
                      float deviation, std::string_view change, const int32_t* picres);

// The atoms that turn about the bond a2-a3: every atom reachable from a3
// through bonds (between residues at most one apart) without passing a2,
// in increasing index; a2 and a3 themselves not.
std::vector<int32_t> movind(const memory_model::model& mdl, int a2, int a3);

// The picked restraint on the four atoms (either direction): r for a
// dihedral feature or the first dihedral of a two-dihedral one, -r for the
// second dihedral of a two-dihedral one; 0 when none.
int ifndcsr(const int (&atoms)[4], const memory_restraints::restraints& rsr);
// The most probable value of restraint |r| (radians; -999.0 with message 202
// or 235 for a form without one).
float bigmean(int r, const memory_restraints::restraints& rsr);

}  // namespace rotate_dihedrals_module
