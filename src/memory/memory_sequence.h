// The residue sequence of one protein chain set: residue types, segments
// (chains) with identifiers and first and last residues, and the header data
// of an alignment entry. Embedded in every model and held per entry by every
// alignment (an array of records grown by alloc1sequence).
//
// Invariants: nres <= maxres, nseg <= maxseg; segment k covers residues
// iress1(k)..iress2(k), segments follow each other in residue order.
#pragma once

#include <cstdint>
#include <string_view>

#include "exported/include/ftext.h"
#include "common/garray.h"

namespace memory_sequence {

using kor::chr;
using kor::garray;

struct sequence {
  int32_t nres = 0;
  int32_t maxres = 1;  // capacity of irestyp
  int32_t nseg = 0;
  int32_t maxseg = 1;           // capacity of segid, iress1, iress2
  garray<chr, 1> segid{20};     // (1..maxseg) segment identifiers, 20 characters
  garray<int32_t, 1> irestyp;   // (1..maxres) residue-type index of each residue
  garray<int32_t, 1> iress1;    // (1..maxseg) first residue of each segment
  garray<int32_t, 1> iress2;    // (1..maxseg) last residue of each segment
  float resol = -1.0f;          // resolution, -1.0: no value
  float rfactor = -1.0f;        // R-factor, -1.0: no value
  char* name = nullptr;         // protein name
  char* source = nullptr;       // source of the protein
  char* prottyp = nullptr;      // entry type text ("structureX", "sequence", ...)
  kor::fchar<1> chnrng[2];      // chain of the first ([0]) and last ([1]) residue of the range
  kor::fchar<5> resrng[2];      // residue numbers of the first and last residue of the range
};

// Every field to its initial value; allocates and releases nothing.
void init_sequence(sequence& seq);
// Grows segid, irestyp, iress1, iress2 to the capacities, keeping contents.
void alloc_sequence(sequence& seq);
// Releases the arrays and the three strings; maxres and maxseg become 0.
void dealloc_sequence(sequence& seq);
// Bytes held: 48 plus, when the arrays exist, their bytes; the row at level > 1.
int64_t mem1sequence(const sequence& seq, std::string_view label, int level);
// Gives an array of sequence records the bounds lo..hi (see record_array.h).
void alloc1sequence(garray<sequence, 1>& a, int lo, int hi, bool keep, std::string_view routine,
                    std::string_view label, int* status = nullptr);

}  // namespace memory_sequence
