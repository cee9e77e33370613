// Read-only questions about the topology library and a model's topology:
// whether the library defines a residue type, how many residues of a
// sequence it defines, and which consecutive residues of a model are
// linked by a bond (through the model's connectivity, meaningful once the
// topology has been generated).
#pragma once

#include "memory/memory_residue_type.h"

namespace memory_model {
struct model;
}
namespace memory_sequence {
struct sequence;
}
namespace memory_libraries {
struct libraries;
}

namespace topology_routines {

// The code is at least 1, within the table, and its record has atoms.
bool topology_available(int code, const memory_residue_type::restyp_array& restyp);
// Residues of the sequence whose type is available and has 2 or more atoms.
int count_residues_with_topology(const memory_sequence::sequence& seq, const memory_libraries::libraries& libs);
// Some atom of residue i is bonded to an atom of residue j.
bool residues_bonded(const memory_model::model& mdl, int i, int j);
// The first residue of first..last-1 bonded to its successor; last if none.
int get_connected_chain_start(const memory_model::model& mdl, int first, int last);
// The first residue of last..first+1 (descending) bonded to its
// predecessor; first if none.
int get_connected_chain_end(const memory_model::model& mdl, int first, int last);
// 1 plus the bonded steps r -> r+1 from start on, not past last.
int get_connected_chain_len(const memory_model::model& mdl, int start, int last);
// The start and length of the longest run of bonded residues in
// first..last (the earlier of equal runs).
void find_longest_residue_chain(const memory_model::model& mdl, int first, int last, int& start, int& length);

}  // namespace topology_routines
