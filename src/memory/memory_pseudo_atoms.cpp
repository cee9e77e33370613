/*
 * Sets up, grows, releases and measures the pseudo-atom tables embedded in a model. Three separate
 * capacities in the record drive the array sizes: a caller raises one and then calls the growth
 * routine, which keeps what is stored. The record has no list of its own, so its size is reported
 * as a single embedded row.
 */
#include "memory/memory_pseudo_atoms.h"

#include "memory/memory_array.h"
#include "memory/memory_report.h"

namespace memory_pseudo_atoms {

using namespace memory_array;

// Nothing is released first: arrays already present pass through a keeping resize, and the zero
// counts are what mark their elements as unused.
void init_pseudo_atoms(pseudo_atoms& p) {
  p.nindpsd = 0;
  p.maxindpsd = 1;
  p.npsdsv = 0;
  p.maxpsdsv = 1;
  p.npsd = 0;
  p.maxpsd = 1;
  alloc_pseudo_atoms(p);
}

// With maxpsd 10, maxindpsd 40 and maxpsdsv 20, five arrays get 10 elements, indpsd gets 40 and
// psdsv 20.
void alloc_pseudo_atoms(pseudo_atoms& p) {
  static constexpr std::string_view r = "alloc_pseudo_atoms";
  alloc1real(p.psdsv, 1, p.maxpsdsv, true, r, "psdsv");
  alloc1int(p.iatpsd, 1, p.maxpsd, true, r, "iatpsd");
  alloc1int(p.indpsd, 1, p.maxindpsd, true, r, "indpsd");
  alloc1int(p.ipsd, 1, p.maxpsd, true, r, "ipsd");
  alloc1int(p.ipsdsv, 1, p.maxpsd, true, r, "ipsdsv");
  alloc1int(p.ipstyp, 1, p.maxpsd, true, r, "ipstyp");
  alloc1int(p.npsdef, 1, p.maxpsd, true, r, "npsdef");
}

void dealloc_pseudo_atoms(pseudo_atoms& p) {
  p.psdsv.release();
  p.iatpsd.release();
  p.indpsd.release();
  p.ipsd.release();
  p.ipsdsv.release();
  p.ipstyp.release();
  p.npsdef.release();
}

int64_t mem1pseudo_atoms(const pseudo_atoms& p, std::string_view label, int level) {
  // 24 is the six int32 counts and capacities at 4 bytes each.
  int64_t n = 24 + mem1real(p.psdsv, "", 0);
  n += mem1int(p.iatpsd, "", 0) + mem1int(p.indpsd, "", 0) + mem1int(p.ipsd, "", 0);
  n += mem1int(p.ipsdsv, "", 0) + mem1int(p.ipstyp, "", 0) + mem1int(p.npsdef, "", 0);
  return memory_report::record_row(label, level, n);
}

}  // namespace memory_pseudo_atoms
