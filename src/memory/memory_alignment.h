// An alignment: a set of entries (sequence, aligned-sequence record and
// template structure per entry, all with the entry's index) and the
// alignment between them. A top-level object (list
// dynmem_common.first_alignment). S = maxseq, A = maxaln; every array with an
// S dimension has exactly S columns or elements after each growth.
//
// ialn(p, j): residue of entry j at position p (<= 0: gap); invaln(r, j):
// position of residue r of entry j; caln(p, j): one-letter code or "-".
#pragma once

#include <cstdint>
#include <string_view>

#include "common/garray.h"
#include "memory/memory_alnsequence.h"
#include "memory/memory_sequence.h"
#include "memory/memory_structure.h"

namespace memory_alignment {

using kor::chr;
using kor::garray;

struct alignment {
  int32_t nseq = 0;
  int32_t maxseq = 1;
  int32_t naln = 0;
  int32_t maxaln = 1;
  int32_t ncomment = 0;
  int32_t maxcomment = 1;
  garray<int32_t, 2> ialn;         // (1..A, 1..S)
  garray<int8_t, 1> fix_position;  // (1..A) optional, created by its users
  garray<int32_t, 2> iconf;        // (1..A, 1..S) optional: prediction confidence
  garray<chr, 2> pred_ss{1};       // (1..A, 1..S) optional: predicted secondary structure
  garray<int32_t, 2> invaln;       // (1..A, 1..S)
  garray<chr, 2> caln{1};          // (1..A, 1..S) alignment text
  garray<chr, 1> comment{80};      // (1..maxcomment) comment lines
  garray<float, 1> alnacc;         // (1..A)
  garray<float, 2> prof;           // (1..A, 1..4)
  garray<memory_structure::structure, 1> struc;       // (1..S)
  garray<memory_sequence::sequence, 1> seq;           // (1..S)
  garray<memory_alnsequence::alnsequence, 1> alnseq;  // (1..S)
  garray<float, 2> fractglsim;  // (1..n, 1..n) optional: global identity fractions
  garray<int32_t, 2> iglbsim;   // (1..n, 1..n) optional: global similarities
  void* frontend_ref = nullptr;  // the front end's value, kept unchanged
  alignment* prev = nullptr;
  alignment* next = nullptr;
};

alignment* new_alignment();
void free_alignment(alignment* aln);
// Counts 0, capacities 1, no arrays, frontend_ref 0, then alloc_alignment.
void init_alignment(alignment& aln);
// Grows every component to the current capacities, keeping contents; new
// caln cells hold "-", new entries fresh records.
void alloc_alignment(alignment& aln);
// Releases everything; nseq becomes 0, capacities stay.
void dealloc_alignment(alignment& aln);
// Bytes of all alignments of the list from first on; the list row at level > 1.
int64_t mem1alignment(const alignment* first, std::string_view label, int level);

}  // namespace memory_alignment
