#include "memory/memory_symmetry.h"

#include "memory/memory_array.h"
#include "memory/memory_report.h"

namespace memory_symmetry {

using namespace memory_array;

void init_symmetry(symmetry& s) {
  s.natmsym = 0;
  s.maxatmsym = 1;
  s.nsegsym = 0;
  s.maxsegsym = 1;
}

void alloc_symmetry(symmetry& s) {
  static constexpr std::string_view r = "alloc_symmetry";
  alloc1int(s.iatsym1, 1, s.maxatmsym, true, r, "iatsym1");
  alloc1int(s.iatsym2, 1, s.maxatmsym, true, r, "iatsym2");
  alloc1real(s.wghsym, 1, s.maxatmsym, true, r, "wghsym");
  alloc1int(s.isegsym, 1, s.maxsegsym, true, r, "isegsym");
}

void dealloc_symmetry(symmetry& s) {
  s.wghsym.release();
  s.iatsym1.release();
  s.iatsym2.release();
  s.isegsym.release();
}

int64_t mem1symmetry(const symmetry& s, std::string_view label, int level) {
  int64_t n = 16 + mem1real(s.wghsym, "", 0) + mem1int(s.isegsym, "", 0);
  n += mem1int(s.iatsym1, "", 0) + mem1int(s.iatsym2, "", 0);
  return memory_report::record_row(label, level, n);
}

}  // namespace memory_symmetry
