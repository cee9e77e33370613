// A hash table of atom pairs: the non-bonded exclusion list of a model.
// Bucket b holds nentries(b) pairs (ientry(k, b), jentry(k, b)); every bucket
// has room for maxentries pairs. Embedded in the model; the restraint
// routines build, fill and query it. Every routine that changes a table
// gives it a new stamp (touch), so that a reader that keeps what it read
// (with the table's address and stamp) knows it unchanged while the stamp
// is, without comparing the table.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/garray.h"

namespace memory_hash_contacts {

using kor::garray;

struct hash_contacts {
  int32_t nbuckets = 0;
  int32_t maxbuckets = 1;
  garray<int32_t, 1> nentries;  // (1..maxbuckets)
  int32_t maxentries = 4;       // entry capacity of every bucket
  garray<int32_t, 2> ientry;    // (1..maxentries, 1..maxbuckets) first atoms
  garray<int32_t, 2> jentry;    // (1..maxentries, 1..maxbuckets) second atoms
  uint64_t stamp = 0;           // changed by touch at every change of the table
};

// Gives the table a stamp that no table of the process has had before.
void touch(hash_contacts& h);

// nbuckets 0, maxbuckets 1, maxentries 4, no arrays (the model allocates).
// These three touch the table.
void init_hash_contacts(hash_contacts& h);
void alloc_hash_contacts(hash_contacts& h);
void dealloc_hash_contacts(hash_contacts& h);
// Bytes of the three arrays plus 12; the record's row at level > 1.
int64_t mem1hash_contacts(const hash_contacts& h, std::string_view label, int level);

}  // namespace memory_hash_contacts
