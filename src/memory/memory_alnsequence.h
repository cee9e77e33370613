// What an alignment knows about one entry beyond its residues: the code, the
// atom file of its template as named and as found, the read flag, and the
// ledger of the six kinds of data derived from the template (for which
// residue range and file each was last computed). One per alignment entry.
//
// Kinds (index k, stored at [k - 1]): 1 coordinates, 2 accessibility,
// 3 neighbours, 4 dihedrals, 5 secondary structure, 6 curvature.
#pragma once

#include <cstdint>
#include <string_view>

#include "exported/include/ftext.h"
#include "common/garray.h"

namespace memory_alnsequence {

using kor::garray;

inline constexpr int nkinds = 6;

struct alnsequence {
  bool isread = false;         // an alignment reader has taken the entry in
  char* atom_path = nullptr;   // the file the atom file was found under
  char* atom_file = nullptr;   // the atom file as the alignment file names it
  char* mem_path[nkinds] = {};  // per kind: atom_path the data was computed for
  // Per kind: chain ([k][0] first, [k][1] last) and residue number of the
  // range the data was computed for.
  kor::fchar<1> mem_chain[nkinds][2];
  kor::fchar<5> mem_resnum[nkinds][2];
  kor::fchar<40> code;  // the entry's code
};

// Every field to its initial value ("#" and "12@" in the range slots, null
// strings, blank code, flag false); allocates and releases nothing.
void init_alnsequence(alnsequence& a);
// Frees atom_file, atom_path and mem_path 1..6, leaving the handles null.
void dealloc_alnsequence(alnsequence& a);
// 76 bytes for every record (the range slots and the flag); the row at level > 1.
int64_t mem1alnsequence(const alnsequence& a, std::string_view label, int level);
// Gives an array of aligned-sequence records the bounds lo..hi (record_array.h).
void alloc1alnsequence(garray<alnsequence, 1>& arr, int lo, int hi, bool keep, std::string_view routine,
                       std::string_view label, int* status = nullptr);

}  // namespace memory_alnsequence
