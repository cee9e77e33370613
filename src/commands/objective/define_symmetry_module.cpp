// Symmetry segment definitions.
#include "commands/objective/define_symmetry_module.h"

#include <algorithm>

#include "memory/memory_symmetry.h"
#include "memory/alloc_routines.h"
#include "common/io_routines.h"

namespace define_symmetry_module {

// Opens an empty segment whose start is the next free pair: with natmsym 12 it starts at 13.
// Capacity grows by half or to 20 spare, whichever is larger: a full 100 becomes max(150, 121) =
// 150.
void new_symmetry_seg(symmetry& sym) {
  sym.nsegsym += 1;
  if (sym.nsegsym > sym.maxsegsym) {
    sym.maxsegsym = std::max(3 * sym.maxsegsym / 2, sym.nsegsym + 20);
    alloc_routines::amaxsymmetry(sym);
  }
  sym.isegsym(sym.nsegsym) = sym.natmsym + 1;
}

void define_symmetry(int n1, int n2, symmetry& sym, const int32_t* atoms1, const int32_t* atoms2, const int32_t* flags,
                     float weight, int& ierr) {
  ierr = 0;
  if (n1 != n2 || n1 < 0) {
    io_routines::wrtmsg(595, "define_symmetry", {.I = {n1, n2}});
    ierr = 1;
    return;
  }
  // Must precede the flags[1] test, so that with both flags 0 the new segment is number 1,
  // starting at pair 1.
  if (flags[0] == 0) {
    sym.nsegsym = 0;
    sym.natmsym = 0;
  }
  if (flags[1] == 0) new_symmetry_seg(sym);
  // Pairs need a segment to belong to, even when flags[1] asked for none.
  if (sym.nsegsym < 1) {
    sym.nsegsym = 1;
    if (sym.maxsegsym < 1 || !sym.isegsym.allocated()) alloc_routines::amaxsymmetry(sym);
    sym.isegsym(1) = 1;
  }
  if (sym.natmsym + n1 > sym.maxatmsym) {
    sym.maxatmsym = sym.natmsym + n1 + 20;
    alloc_routines::amaxsymmetry(sym);
  }
  for (int i = 0; i < n1; ++i) {
    // Indices are 1-based, hence the increment before use.
    const int p = ++sym.natmsym;
    sym.iatsym1(p) = atoms1[i];
    sym.iatsym2(p) = atoms2[i];
    sym.wghsym(p) = weight;
  }
  io_routines::wrtmsg(645, "define_symmetry", {.I = {sym.nsegsym, sym.natmsym}});
}

}  // namespace define_symmetry_module
