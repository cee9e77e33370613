// A sequence database held in memory: per sequence its code, protein type,
// resolution and the start and length of its residues, with the residues of
// all sequences end to end in one array of one-byte residue codes. A
// top-level object (list dynmem_common.first_sequence_db).
#pragma once

#include <cstdint>
#include <string_view>

#include "common/garray.h"

namespace memory_sequence_db {

using kor::chr;
using kor::garray;

struct sequence_db {
  int32_t ndbres = 0;    // used entries of seqdb
  int32_t maxdbres = 1;  // capacity of seqdb
  int32_t ndbseq = 0;    // sequences
  int32_t maxdbseq = 1;  // capacity of the per-sequence arrays
  garray<int32_t, 1> iseqdb;    // where each sequence's residues start in seqdb
  garray<int32_t, 1> nseqdb;    // residues of each sequence
  garray<chr, 1> codep{40};     // code of each sequence
  garray<chr, 1> prottypdb{1};  // protein type of each sequence
  garray<int8_t, 1> seqdb;      // residue-type codes of all sequences
  garray<float, 1> resoldb;     // resolution of each sequence's structure
  void* frontend_ref = nullptr; // the front end's value, kept unchanged
  sequence_db* prev = nullptr;
  sequence_db* next = nullptr;
};

sequence_db* new_sequence_db();
void free_sequence_db(sequence_db* sdb);
// Links null, counts 0, capacities 1, frontend_ref 0, then alloc_sequence_db.
void init_sequence_db(sequence_db& sdb);
// Grows seqdb (maxdbres) and the five per-sequence arrays (maxdbseq).
void alloc_sequence_db(sequence_db& sdb);
void dealloc_sequence_db(sequence_db& sdb);
// Bytes of every database of the list from first on (20 each besides the
// arrays); with level above 1 the list's row.
int64_t mem1sequence_db(const sequence_db* first, std::string_view name, int level);

}  // namespace memory_sequence_db
