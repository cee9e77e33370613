// Template structures of alignment entries and the cache of what was
// derived from them.
//
// The cache: per entry and kind k (1 coordinates, 2 accessibility,
// 3 neighbours, 4 dihedrals, 5 secondary structure, 6 curvature) the
// aligned-sequence record keeps the residue range and the resolved atom file
// that the data of that kind were last computed for. A kind is current only
// while the entry's range (seq.resrng, seq.chnrng) and its resolved path
// (alnseq.atom_path) equal those recorded.
#pragma once

namespace memory_alignment {
struct alignment;
}
namespace memory_sequence {
struct sequence;
}

namespace getdata_routines {

// True when the entry type, in lower case, contains "structure".
bool sequence_has_structure(const memory_sequence::sequence& seq);

// True when kind k of entry i is stale (must be computed again). Residue
// numbers and chains are compared without leading and trailing blanks, the
// paths byte by byte (a null path equals an empty one).
bool notmem(int k, int i, const memory_alignment::alignment& aln);

// flag true: records kind k of entry i as computed for the entry's current
// range and resolved path. flag false: makes it stale for every range
// (chains "#" and "=", residue numbers "12@" and "23@", no path).
void setmem(int k, int i, bool flag, memory_alignment::alignment& aln);

}  // namespace getdata_routines
