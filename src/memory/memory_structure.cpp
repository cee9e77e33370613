#include "memory/memory_structure.h"

#include "memory/include/record_array.h"
#include "memory/memory_array.h"
#include "memory/memory_report.h"

namespace memory_structure {

using namespace memory_array;

void alloc_structure(structure& s, int nres_capacity) {
  static constexpr std::string_view r = "alloc_structure";
  const int nr = nres_capacity;
  memory_coordinates::alloc_coordinates(s.cd, nr);
  alloc2int(s.idih, 1, nr, 1, 9, true, r, "idih");
  alloc2int(s.idihc, 1, nr, 1, 9, true, r, "idihc");
  alloc1int(s.imnchw, 1, nr, true, r, "imnchw");
  if (s.iacc.allocated()) alloc1int(s.iacc, 1, nr, true, r, "iacc");
  if (s.ibiso.allocated()) alloc1int(s.ibiso, 1, nr, true, r, "ibiso");
  alloc1int(s.idsta1, 1, nr, true, r, "idsta1");
  alloc1int(s.idsta2, 1, nr, true, r, "idsta2");
  alloc1int(s.neigh, 1, nr, true, r, "neigh");
  alloc2int(s.ineigh, 1, 50, 1, nr, true, r, "ineigh");
  alloc1int(s.isstruc, 1, nr, true, r, "isstruc");
  alloc2real(s.dih, 1, nr, 1, 9, true, r, "dih");
  alloc1real(s.acc, 1, nr, true, r, "acc");
  alloc1real(s.curvn, 1, nr, true, r, "curvn");
}

void dealloc_structure(structure& s) {
  memory_coordinates::dealloc_coordinates(s.cd);
  // The released coordinates hold no atoms (look-ups and writers go by the
  // counts).
  s.cd.natm = 0;
  s.cd.natmall = 0;
  s.idih.release();
  s.idihc.release();
  s.imnchw.release();
  s.iacc.release();
  s.ibiso.release();
  s.idsta1.release();
  s.idsta2.release();
  s.neigh.release();
  s.ineigh.release();
  s.isstruc.release();
  s.dih.release();
  s.acc.release();
  s.curvn.release();
  s.present = false;
}

namespace {
int64_t record_bytes(const structure& s) {
  int64_t n = 8;
  if (s.acc.allocated()) {
    n += memory_coordinates::mem1coordinates(s.cd, "", 0);
    n += mem2int(s.idih, "", 0) + mem2int(s.idihc, "", 0) + mem1int(s.imnchw, "", 0);
    n += mem1int(s.idsta1, "", 0) + mem1int(s.idsta2, "", 0) + mem1int(s.neigh, "", 0);
    n += mem2int(s.ineigh, "", 0) + mem1int(s.isstruc, "", 0) + mem2real(s.dih, "", 0);
    n += mem1real(s.acc, "", 0) + mem1real(s.curvn, "", 0);
  }
  n += mem1int(s.iacc, "", 0) + mem1int(s.ibiso, "", 0);
  return n;
}
}  // namespace

int64_t mem1struc(const garray<structure, 1>& a, std::string_view label, int level) {
  int64_t sum = 0;
  int64_t largest = 0;
  if (a.allocated()) {
    for (int i = a.lb(1); i <= a.ub(1); ++i) {
      const int64_t b = record_bytes(a(i));
      sum += b;
      if (b > largest) largest = b;
    }
  }
  if (level > 1) memory_report::write_row(label, 's', a.lb(1), a.ub(1), largest, sum);
  return sum;
}

void alloc1struc(garray<structure, 1>& a, int lo, int hi, bool keep, std::string_view routine,
                 std::string_view label, int* status) {
  kor::alloc1records(a, lo, hi, keep, routine, label, status, [](structure& s) {
    s = structure();
    memory_coordinates::init_coordinates(s.cd);
    s.present = false;
    s.resolve = true;
  });
}

}  // namespace memory_structure
