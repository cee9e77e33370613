/*
 * Manages the bucket arrays of an atom-pair hash table and gives the table a new stamp whenever
 * they are initialised, grown or released. Code elsewhere that fills the table has to call touch
 * itself.
 */
#include "memory/memory_hash_contacts.h"

#include <atomic>

#include "memory/memory_array.h"
#include "memory/memory_report.h"

namespace memory_hash_contacts {

using namespace memory_array;

void touch(hash_contacts& h) {
  // One counter serves all tables. The first stamp given is 1, so 0 marks a table that was not
  // touched yet.
  static std::atomic<uint64_t> last{0};
  // Relaxed order is enough: the atomic add makes stamps distinct between threads, but orders no
  // other memory.
  h.stamp = last.fetch_add(1, std::memory_order_relaxed) + 1;
}

void init_hash_contacts(hash_contacts& h) {
  h.nbuckets = 0;
  h.maxbuckets = 1;
  h.maxentries = 4;
  touch(h);
}

void alloc_hash_contacts(hash_contacts& h) {
  static constexpr std::string_view r = "alloc_hash_contacts";
  alloc1int(h.nentries, 1, h.maxbuckets, true, r, "nentries");
  alloc2int(h.ientry, 1, h.maxentries, 1, h.maxbuckets, true, r, "ientry");
  alloc2int(h.jentry, 1, h.maxentries, 1, h.maxbuckets, true, r, "jentry");
  touch(h);
}

void dealloc_hash_contacts(hash_contacts& h) {
  h.nentries.release();
  h.ientry.release();
  h.jentry.release();
  touch(h);
}

int64_t mem1hash_contacts(const hash_contacts& h, std::string_view label, int level) {
  int64_t n = 12 + mem1int(h.nentries, "", 0) + mem2int(h.ientry, "", 0) + mem2int(h.jentry, "", 0);
  return memory_report::record_row(label, level, n);
}

}  // namespace memory_hash_contacts
