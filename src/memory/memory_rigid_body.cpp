#include "memory/memory_rigid_body.h"

#include "memory/memory_array.h"
#include "memory/memory_report.h"

namespace memory_rigid_body {

using namespace memory_array;

void dealloc_rigid_body(rigid_body*& first) {
  rigid_body* b = first;
  while (b) {
    rigid_body* next = b->next;
    b->indatm.release();
    b->bodypos.release();
    delete b;
    b = next;
  }
  first = nullptr;
}

int64_t mem1rigid_body(const rigid_body* first, std::string_view label, int level) {
  // centre 3, quat 4, inertia 3, vel 3, dquat 4, force, torque, torque_body
  // 3 each: 26 reals; and 20 for the scalars.
  constexpr int64_t fixed = 26 * 4 + 20;
  int64_t n = 0;
  for (const rigid_body* b = first; b; b = b->next)
    n += fixed + mem1int(b->indatm, "", 0) + mem2real(b->bodypos, "", 0);
  return memory_report::record_row(label, level, n);
}

}  // namespace memory_rigid_body
