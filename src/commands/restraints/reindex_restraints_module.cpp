// Reindexing restraints onto another model.
#include "commands/restraints/reindex_restraints_module.h"

#include <vector>

#include "memory/memory_pseudo_atoms.h"
#include "memory/memory_restraints.h"
#include "memory/memory_symmetry.h"
#include "common/io_routines.h"

namespace reindex_restraints_module {

using io_routines::wrtmsg;

namespace {

// First and last atom of residue ir (1-based) of a model, held within its
// atoms; last < first when the residue holds none.
void residue_atoms(const model_atoms& m, int ir, int& first, int& last) {
  first = m.iatmr1(ir);
  last = ir < m.nres ? m.iatmr1(ir + 1) - 1 : m.natm;
  if (first < 1) first = 1;
  if (last > m.natm) last = m.natm;
}

}  // namespace

void eqvind(const model_atoms& m1, const model_atoms& m2, int32_t* map, int& ierr) {
  ierr = 0;
  for (int a = 0; a < m2.natm; ++a) map[a] = 0;
  const int nres = m1.nres < m2.nres ? m1.nres : m2.nres;
  for (int ir = 1; ir <= nres; ++ir) {
    int f2, l2, f1, l1;
    residue_atoms(m2, ir, f2, l2);
    residue_atoms(m1, ir, f1, l1);
    for (int a = f2; a <= l2; ++a) {
      const std::string_view name = m2.atmnam(a);
      if (kor::trim_right(name).empty()) {
        wrtmsg(247, "eqvind", {.I = {a, ir}});
        ierr = 1;
        return;
      }
      for (int b = f1; b <= l1; ++b) {
        if (m1.atmnam(b) == name) {
          map[a - 1] = b;
          break;
        }
      }
    }
  }
}

void reindex_restraints(const model_atoms& m1, const model_atoms& m2, memory_restraints::restraints& rsr,
                        memory_pseudo_atoms::pseudo_atoms& psd, memory_symmetry::symmetry& sym, int& ierr) {
  ierr = 0;
  if (m1.nres != m2.nres) {
    wrtmsg(500, "reindex_restraints", {.I = {m1.nres, m2.nres}});
    ierr = 1;
    return;
  }
  std::vector<int32_t> map(static_cast<size_t>(m2.natm > 0 ? m2.natm : 1), 0);
  eqvind(m1, m2, map.data(), ierr);
  if (ierr) return;
  // An atom of model 2 in model 1's numbering: a real atom by the map, a
  // pseudo atom by its number after the real atoms; 0 when it has none.
  const int npsd = psd.npsd;
  auto moved = [&](int a) -> int {
    if (a >= 1 && a <= m2.natm) return map[static_cast<size_t>(a - 1)];
    if (a > m2.natm && a <= m2.natm + npsd) return m1.natm + (a - m2.natm);
    return 0;
  };
  // Every pseudo atom must keep all its defining atoms.
  for (int k = 1; k <= npsd; ++k) {
    const int first = psd.ipsd(k);
    for (int j = 0; j < psd.npsdef(k); ++j) {
      const int a = psd.indpsd(first + j);
      if (a < 1 || a > m2.natm || map[static_cast<size_t>(a - 1)] == 0) {
        wrtmsg(860, "reindex_restraints", {.I = {k, a}});
        ierr = 1;
        return;
      }
    }
  }
  for (int k = 1; k <= npsd; ++k) {
    const int first = psd.ipsd(k);
    for (int j = 0; j < psd.npsdef(k); ++j) psd.indpsd(first + j) = map[static_cast<size_t>(psd.indpsd(first + j) - 1)];
    psd.iatpsd(k) = m1.natm + k;
  }
  // Restraints: renumbered where every atom has a match, and only those picked.
  rsr.nselcsr = 0;
  std::vector<int32_t> to;
  for (int i = 1; i <= rsr.ncsr; ++i) {
    const int m = rsr.itcsr(rsr.ispec(i) + 4);
    int32_t* a = rsr.indatm.data() + (rsr.iatm(i) - 1);
    to.resize(static_cast<size_t>(m));
    bool all = true;
    for (int k = 0; k < m && all; ++k) {
      to[static_cast<size_t>(k)] = moved(a[k]);
      all = to[static_cast<size_t>(k)] != 0;
    }
    if (!all) continue;
    std::copy(to.begin(), to.end(), a);
    rsr.indcsr(++rsr.nselcsr) = i;
  }
  // Excluded pairs: renumbered, smaller atom first; a pair with an atom that
  // model 1 lacks excludes nothing there and is dropped.
  int kept = 0;
  for (int k = 1; k <= rsr.nexcl; ++k) {
    const int a = moved(rsr.iexcl(1, k)), b = moved(rsr.iexcl(2, k));
    if (a == 0 || b == 0) continue;
    ++kept;
    rsr.iexcl(1, kept) = a < b ? a : b;
    rsr.iexcl(2, kept) = a < b ? b : a;
  }
  rsr.nexcl = kept;
  // Symmetry pairs: renumbered; a pair with an atom that model 1 lacks is
  // dropped, and the segments keep the pairs that remain.
  kept = 0;
  for (int s = 1; s <= sym.nsegsym; ++s) {
    const int first = sym.isegsym(s);
    const int last = s < sym.nsegsym ? sym.isegsym(s + 1) - 1 : sym.natmsym;
    sym.isegsym(s) = kept + 1;
    for (int q = first; q <= last; ++q) {
      const int a = moved(sym.iatsym1(q)), b = moved(sym.iatsym2(q));
      if (a == 0 || b == 0) continue;
      ++kept;
      sym.iatsym1(kept) = a;
      sym.iatsym2(kept) = b;
      sym.wghsym(kept) = sym.wghsym(q);
    }
  }
  sym.natmsym = kept;
}

}  // namespace reindex_restraints_module
