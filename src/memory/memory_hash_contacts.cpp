#include "memory/memory_hash_contacts.h"

#include "memory/memory_array.h"
#include "memory/memory_report.h"

namespace memory_hash_contacts {

using namespace memory_array;

void init_hash_contacts(hash_contacts& h) {
  h.nbuckets = 0;
  h.maxbuckets = 1;
  h.maxentries = 4;
}

void alloc_hash_contacts(hash_contacts& h) {
  static constexpr std::string_view r = "alloc_hash_contacts";
  alloc1int(h.nentries, 1, h.maxbuckets, true, r, "nentries");
  alloc2int(h.ientry, 1, h.maxentries, 1, h.maxbuckets, true, r, "ientry");
  alloc2int(h.jentry, 1, h.maxentries, 1, h.maxbuckets, true, r, "jentry");
}

void dealloc_hash_contacts(hash_contacts& h) {
  h.nentries.release();
  h.ientry.release();
  h.jentry.release();
}

int64_t mem1hash_contacts(const hash_contacts& h, std::string_view label, int level) {
  int64_t n = 12 + mem1int(h.nentries, "", 0) + mem2int(h.ientry, "", 0) + mem2int(h.jentry, "", 0);
  return memory_report::record_row(label, level, n);
}

}  // namespace memory_hash_contacts
