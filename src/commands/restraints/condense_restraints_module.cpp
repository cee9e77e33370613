// Redundant dihedral restraints and condensing.
#include "commands/restraints/condense_restraints_module.h"

#include <algorithm>
#include <vector>

#include "memory/memory_restraints.h"
#include "common/io_routines.h"
#include "routines/restraints/restraint_routines.h"

namespace condense_restraints_module {

// The same four atoms read from either end describe one dihedral, so 1-2-3-4 matches 4-3-2-1. Any
// other permutation, such as 1-3-2-4, is a different angle and does not match.
bool atmset(const int32_t* a, const int32_t* b) {
  return (a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3]) ||
         (a[0] == b[3] && a[1] == b[2] && a[2] == b[1] && a[3] == b[0]);
}

// Compares each cosine dihedral with the later entries of the list only. Of two equal ones the
// earlier goes and the last stays: with restraints 5 and 9 on the same atoms, listed as 5, 9, the
// 5 becomes 0.
int rmdupl(int& nselcsr, int32_t* indcsr, const int32_t* itcsr, const int32_t* ispec, const int32_t* indatm,
           const int32_t* iatm) {
  int removed = 0;
  const int n = nselcsr;
  auto header = [&](int r) { return itcsr + (ispec[r - 1] - 1); };
  auto atoms = [&](int r) { return indatm + (iatm[r - 1] - 1); };
  for (int a = 0; a < n; ++a) {
    const int ra = indcsr[a];
    // Entries that are already 0 or negative name no restraint, and are not counted as removed.
    if (ra <= 0) continue;
    const int32_t* pa = header(ra);
    // A dihedral restraint has four atoms; one with fewer is compared with nothing.
    if (pa[0] != code(restraint_routines::builtin_form::cosine) || pa[2] != 3 || pa[4] < 4) continue;
    const int32_t* aa = atoms(ra);
    for (int b = a + 1; b < n; ++b) {
      const int rb = indcsr[b];
      if (rb <= 0) continue;
      const int32_t* pb = header(rb);
      // A group 4 restraint never replaces another one, even on the same atoms.
      if (pb[3] == 4) continue;
      const int32_t* ab = atoms(rb);
      if (pb[2] == 3 && pb[4] >= 4) {
        if (atmset(aa, ab)) indcsr[a] = 0;
      } else if (pb[2] == 4 && pb[4] >= 8) {
        // A dihedral pair holds eight atoms, the first dihedral at 0..3 and the second at 4..7; a
        // match with either is enough.
        if (atmset(aa, ab) || atmset(aa, ab + 4)) indcsr[a] = 0;
      }
    }
    if (indcsr[a] == 0) ++removed;
  }
  // The zeros set above are only marks. This call closes the gaps and lowers nselcsr, so it must
  // come after the loop, which relies on fixed positions.
  restraint_routines::rmrsrs(indcsr, nselcsr);
  if (removed > 0) io_routines::wrtmsg(427, "rmdupl", {.I = {removed}});
  return removed;
}

void condense_restraints(memory_restraints::restraints& rsr) {
  const int before = rsr.ncsr;
  // The picked restraints that exist, in list order.
  std::vector<int32_t> keep;
  keep.reserve(static_cast<size_t>(rsr.nselcsr));
  bool increasing = true;
  for (int j = 1; j <= rsr.nselcsr; ++j) {
    const int r = rsr.indcsr(j);
    // Numbers outside 1..ncsr are dropped without a message.
    if (r < 1 || r > rsr.ncsr) continue;
    // A repeated number also counts as not increasing and leads to the copy below.
    if (!keep.empty() && r <= keep.back()) increasing = false;
    keep.push_back(r);
  }
  // In increasing order every block moves toward the front, past blocks
  // already moved; otherwise the blocks are taken from a copy of the set.
  std::vector<int32_t> heads, atoms, starts;
  std::vector<float> params;
  const int32_t* src_head = rsr.itcsr.data();
  const int32_t* src_atm = rsr.indatm.data();
  const float* src_prm = rsr.pcsr.data();
  const int n = rsr.ncsr;
  if (!increasing) {
    heads.assign(src_head, src_head + rsr.ntcsr);
    atoms.assign(src_atm, src_atm + rsr.natmcsr);
    params.assign(src_prm, src_prm + rsr.nprmcsr);
    starts.resize(3 * static_cast<size_t>(n) + 1);
    // Three words per restraint: restraint 2 has its header start at 3, its atom start at 4 and
    // its parameter start at 5.
    for (int r = 1; r <= n; ++r) {
      starts[3 * r - 3] = rsr.ispec(r);
      starts[3 * r - 2] = rsr.iatm(r);
      starts[3 * r - 1] = rsr.ipcsr(r);
    }
    starts[3 * static_cast<size_t>(n)] = rsr.ntcsr;
    src_head = heads.data();
    src_atm = atoms.data();
    src_prm = params.data();
  }
  const int ntcsr = rsr.ntcsr;
  auto ispec = [&](int r) { return increasing ? rsr.ispec(r) : starts[3 * r - 3]; };
  auto iatm = [&](int r) { return increasing ? rsr.iatm(r) : starts[3 * r - 2]; };
  auto ipcsr = [&](int r) { return increasing ? rsr.ipcsr(r) : starts[3 * r - 1]; };
  int natm = 0, nprm = 0, nhead = 0;
  std::vector<int32_t> ibuf;
  std::vector<float> fbuf;
  int j = 0;
  for (int r : keep) {
    ++j;
    const int h = ispec(r);
    // The next header's start gives this one's end, and the last header ends at ntcsr. In place
    // this is still the old start, because j never exceeds r and entry r + 1 has not been
    // rewritten.
    const int e = r < n ? ispec(r + 1) - 1 : ntcsr;
    // h counts from 1, so h + 3 is the fifth header word, the atom count, and h + 4 the sixth, the
    // parameter count.
    const int m = src_head[h + 3];
    const int q = src_head[h + 4];
    const int a0 = iatm(r), p0 = ipcsr(r);
    // Each block through a copy: the moves may overlap.
    ibuf.assign(src_atm + (a0 - 1), src_atm + (a0 - 1 + m));
    std::copy(ibuf.begin(), ibuf.end(), rsr.indatm.data() + natm);
    fbuf.assign(src_prm + (p0 - 1), src_prm + (p0 - 1 + q));
    std::copy(fbuf.begin(), fbuf.end(), rsr.pcsr.data() + nprm);
    ibuf.assign(src_head + (h - 1), src_head + e);
    std::copy(ibuf.begin(), ibuf.end(), rsr.itcsr.data() + nhead);
    // New starts count from 1 and are taken before the totals grow: after a first block of 4
    // atoms, the second starts at 5.
    rsr.iatm(j) = natm + 1;
    rsr.ipcsr(j) = nprm + 1;
    rsr.ispec(j) = nhead + 1;
    natm += m;
    nprm += q;
    nhead += e - h + 1;
  }
  rsr.natmcsr = natm;
  rsr.nprmcsr = nprm;
  rsr.ntcsr = nhead;
  rsr.ncsr = j;
  rsr.nselcsr = j;
  for (int k = 1; k <= j; ++k) rsr.indcsr(k) = k;
  io_routines::wrtmsg(443, "condense_restraints", {.I = {before, rsr.ncsr}});
}

}  // namespace condense_restraints_module
