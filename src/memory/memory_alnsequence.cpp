/*
 * Sets up, releases and measures the per-entry records of an alignment. The records own their file
 * name strings through plain pointers, so dealloc_alnsequence has to run before a record is
 * dropped or initialised again.
 */
#include "memory/memory_alnsequence.h"

#include "exported/dstr.h"
#include "memory/include/record_array.h"
#include "memory/memory_report.h"

namespace memory_alnsequence {

void init_alnsequence(alnsequence& a) {
  for (auto& k : a.mem_chain)
    for (auto& c : k) c = "#";
  for (auto& k : a.mem_resnum)
    for (auto& r : k) r = "12@";
  a.isread = false;
  a.code = "";
  cstring_init(a.atom_file);
  cstring_init(a.atom_path);
  for (auto& p : a.mem_path) cstring_init(p);
}

void dealloc_alnsequence(alnsequence& a) {
  cstring_free(a.atom_file);
  cstring_free(a.atom_path);
  for (auto& p : a.mem_path) cstring_free(p);
}

// The result does not depend on the record: 12 bytes of chains, 60 of residue numbers and 4 for
// the flag. Strings and code are not counted.
int64_t mem1alnsequence(const alnsequence&, std::string_view label, int level) {
  constexpr int64_t chain_bytes = 2 * nkinds * 1;
  constexpr int64_t resnum_bytes = 2 * nkinds * 5;
  return memory_report::record_row(label, level, chain_bytes + resnum_bytes + 4);
}

void alloc1alnsequence(garray<alnsequence, 1>& arr, int lo, int hi, bool keep, std::string_view routine,
                       std::string_view label, int* status) {
  // The callback overwrites a record without freeing its strings.
  kor::alloc1records(arr, lo, hi, keep, routine, label, status, [](alnsequence& a) {
    a = alnsequence();
    init_alnsequence(a);
  });
}

}  // namespace memory_alnsequence
