// Topology queries: whether the topology library defines a residue type, and
// which consecutive residues of a model are joined by a bond of the model's
// topology (through the atom connectivity natc/iatc, rebuilt whenever the
// topology is generated or patched). Nothing is changed. Residue and atom
// indices are 1-based.
#pragma once

namespace memory_model {
struct model;
}
namespace memory_sequence {
struct sequence;
}
namespace memory_topology {
struct topology;
}
namespace memory_libraries {
struct libraries;
}

namespace topology_routines {

// The type code is at least 1, within the table, and its topology entry
// defines an atom.
bool topology_available(int irestyp, const memory_topology::topology& tpl);
// Residues 1..nres of the sequence whose type is available and defines at
// least two atoms.
int count_residues_with_topology(const memory_sequence::sequence& seq, const memory_libraries::libraries& libs);
// Some atom of residue i is bonded to an atom of residue j.
bool residues_bonded(const memory_model::model& mdl, int i, int j);
// The first r of first..last-1 bonded to r + 1; last when none.
int get_connected_chain_start(const memory_model::model& mdl, int first, int last);
// Scanning r from last down to first + 1, the first r bonded to r - 1;
// first when none.
int get_connected_chain_end(const memory_model::model& mdl, int first, int last);
// 1 plus the consecutive bonded steps r -> r + 1 from r = start, not past last.
int get_connected_chain_len(const memory_model::model& mdl, int start, int last);
// The start and length of the longest bonded run in first..last (ties keep
// the earlier run).
void find_longest_residue_chain(const memory_model::model& mdl, int first, int last, int& start, int& length);

}  // namespace topology_routines
