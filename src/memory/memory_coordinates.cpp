/*
 * Sets up, grows, releases and measures the per-atom and per-residue arrays of one structure.
 * Initialising sets only the counts, so a container raises maxatm as needed and then calls the
 * allocation. The atom arrays are sized from the record itself, the residue arrays from the
 * caller's argument.
 */
#include "memory/memory_coordinates.h"

#include "memory/memory_array.h"
#include "memory/memory_report.h"

namespace memory_coordinates {

using namespace memory_array;

void init_coordinates(coordinates& cd) {
  cd.natm = 0;
  cd.natmall = 0;
  cd.maxatm = 1;
}

void alloc_coordinates(coordinates& cd, int nres_capacity) {
  static constexpr std::string_view r = "alloc_coordinates";
  // The record keeps no residue capacity, so the caller must pass the same or a larger one at each
  // later growth.
  const int a = cd.maxatm;
  const int nr = nres_capacity;
  alloc1real(cd.occ, 1, a, true, r, "occ");
  alloc1real(cd.biso, 1, a, true, r, "biso");
  alloc1real(cd.atmacc, 1, a, true, r, "atmacc");
  alloc1real(cd.x, 1, a, true, r, "x");
  alloc1real(cd.y, 1, a, true, r, "y");
  alloc1real(cd.z, 1, a, true, r, "z");
  alloc1int(cd.iatmr1, 1, nr, true, r, "iatmr1");
  alloc1int(cd.iresatm, 1, a, true, r, "iresatm");
  alloc1chr(cd.atmnam, 1, a, true, r, "atmnam");
  alloc1chr(cd.element, 1, a, true, r, "element");
  alloc1chr(cd.resnum, 1, nr, true, r, "resnum");
}

void dealloc_coordinates(coordinates& cd) {
  cd.occ.release();
  cd.biso.release();
  cd.atmacc.release();
  cd.x.release();
  cd.y.release();
  cd.z.release();
  cd.iatmr1.release();
  cd.iresatm.release();
  cd.atmnam.release();
  cd.element.release();
  cd.resnum.release();
}

int64_t mem1coordinates(const coordinates& cd, std::string_view label, int level) {
  // The 12 bytes are the three 4-byte counts natm, natmall and maxatm.
  int64_t n = 12;
  n += mem1int(cd.iresatm, "", 0) + mem1int(cd.iatmr1, "", 0);
  n += mem1real(cd.x, "", 0) + mem1real(cd.y, "", 0) + mem1real(cd.z, "", 0);
  n += mem1real(cd.occ, "", 0) + mem1real(cd.biso, "", 0) + mem1real(cd.atmacc, "", 0);
  n += mem1chr(cd.atmnam, "", 0) + mem1chr(cd.resnum, "", 0) + mem1chr(cd.element, "", 0);
  return memory_report::record_row(label, level, n);
}

}  // namespace memory_coordinates
