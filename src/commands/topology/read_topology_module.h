// Readers of the residue topology library and of its sub-model file.
//
// Residue topology file: a text file read line by line (lines of up to
// 16384 characters). A line whose columns 1-30 are
// "* KORVANEL topology.submodel =" sets the library's sub-model number;
// other lines starting with "*" are titles; text from the first "!" is a
// comment. The first four characters of the first word select the record:
// MASS DECL DEFA AUTO RESI GROU ATOM BOND ANGL/THET DIHE/PHI IMPR/IMPH DONO
// ACCE IC/BILD PATC PRES DELE END (case counts). Words are split at blanks,
// at most 50, each cut to 20 characters. ATOM, BOND, ANGL, DIHE, IMPR, IC
// and PATC fill the residue or patch that the last RESI or PRES started;
// DELE fills the last patch. Atom names of bonded lists, deletions and
// internal coordinates are stored as written (prefixes "-", "+", "#", "*"
// and "n:" included).
//
// Sub-model file: RESI/PRES lines (name in columns 6-9) and, per atom of
// the residue or patch in the library's atom order, one ATOM line whose
// words (from column 5, at most 11, cut to 4 characters) say for each
// sub-model whether the atom is in it ("####": it is not).
#pragma once

#include <string_view>

namespace memory_topology {
struct topology;
}
namespace memory_libraries {
struct libraries;
}

namespace read_topology_module {

// Reads one residue topology file into the library: the first read into a
// fresh library empties it, later reads add residues and patches (a residue
// or patch defined twice is message 241). Needs the residue-type table and
// the atom-type list of libs. ierr 0 on success, else 1 (or the file
// layer's flag); what was stored before the failing line stays.
void read_topology(std::string_view file, memory_topology::topology& tpl, memory_libraries::libraries& libs,
                   int& ierr);

// Reads the sub-model file into the tables of every residue and patch of
// the library (atoms the file does not reach are in every sub-model) and
// sets the number of sub-models. A residue or patch given fewer ATOM lines
// than it has atoms is message 503, more than 100 ATOM lines message 223;
// ierr 1 then.
void rdmodtop(std::string_view file, memory_topology::topology& tpl, const memory_libraries::libraries& libs,
              int& ierr);

}  // namespace read_topology_module
