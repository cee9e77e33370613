/*
 * Turns lists of 1-based atom numbers into flags and index arrays, and numbers atoms by the rigid
 * body that holds them. The mask routines clear their output, check each index just before using
 * it and stop at the first bad one with ierr 1. new_energy_selection builds on the atom mask: it
 * flags the listed atoms, adds pseudo atoms through their defining atoms, then reads the mask in
 * atom order to fill inds. free_energy_selection releases the two arrays it allocates.
 */
#include "routines/records/selection_routines.h"

#include <algorithm>

#include "exported/kor_log.h"
#include "memory/memory_array.h"
#include "memory/memory_model.h"
#include "memory/memory_rigid_body.h"
#include "memory/memory_state_optimizer.h"
#include "common/io_routines.h"

namespace selection_routines {

namespace {
// Returns true for a bad index so that the caller can stop in the same statement. ierr is written
// only in that case, so the callers clear it first.
inline bool bad_index(int a, int nall, const char* routine, int& ierr) {
  if (a >= 1 && a <= nall) return false;
  io_routines::wrtmsg(596, routine, {.I = {a, nall}});
  ierr = 1;
  return true;
}
}  // namespace

void selection_check(const memory_model::model& mdl, const int* atoms, int n, int& ierr) {
  ierr = 0;
  for (int i = 0; i < n; ++i)
    if (bad_index(atoms[i], mdl.cd.natmall, "selection_check", ierr)) return;
}

void selection_set_picatm(const memory_model::model& mdl, const int* atoms, int n, int32_t* mask, int& ierr) {
  ierr = 0;
  int nall = mdl.cd.natmall;
  std::fill(mask, mask + nall, 0);
  for (int i = 0; i < n; ++i) {
    if (bad_index(atoms[i], nall, "selection_set_picatm", ierr)) return;
    mask[atoms[i] - 1] = 1;
  }
}

void selection_set_picres(const memory_model::model& mdl, const int* atoms, int n, int32_t* mask, int& ierr) {
  ierr = 0;
  const int nall = mdl.cd.natmall;
  std::fill(mask, mask + std::max(mdl.seq.nres, 0), 0);
  for (int i = 0; i < n; ++i) {
    if (bad_index(atoms[i], nall, "selection_set_picres", ierr)) return;
    mask[mdl.cd.iresatm(atoms[i]) - 1] = 1;
  }
}

std::vector<int32_t> selection_get_picres(const memory_model::model& mdl, const int* atoms, int n, int& ierr) {
  ierr = 0;
  const int nres = std::max(mdl.seq.nres, 0), nall = mdl.cd.natmall;
  std::vector<int32_t> flags(static_cast<size_t>(nres), 0);
  for (int i = 0; i < n; ++i) {
    const int a = atoms[i];
    if (a < 1 || a > nall) {
      kor_logerror("selection_get_picres", 10, "Atom index %d is out of range %d-%d", a, 1, nall);
      ierr = 1;
      return {};
    }
    const int r = mdl.cd.iresatm(a);
    // An atom whose residue number lies outside 1..nres marks nothing and is no error.
    if (r >= 1 && r <= nres) flags[static_cast<size_t>(r - 1)] = 1;
  }
  return flags;
}

void new_energy_selection(const memory_model::model& mdl, const int* atoms, int n,
                          memory_state_optimizer::energy_selection& esel, int& ierr) {
  ierr = 0;
  int nall = mdl.cd.natmall, natm = mdl.cd.natm;
  memory_array::alloc1int(esel.picatm, 1, std::max(nall, 1), false, "new_energy_selection", "picatm");
  esel.nsel = 0;
  esel.npsdsel = 0;
  int32_t* pic = esel.picatm.data();
  selection_set_picatm(mdl, atoms, n, pic, ierr);
  if (ierr != 0) {
    esel.picatm.release();
    return;
  }
  const auto& psd = mdl.psd;
  // Pseudo atoms not yet placed among the model's atoms (natm + i beyond the
  // atom count) have no flag to set.
  for (int i = 1; i <= psd.npsd && natm + i <= nall; ++i) {
    // One selected defining atom is enough, hence the break. Flags are read and written in the
    // same pass, so a pseudo atom flagged here also counts as selected for a later one that it
    // defines.
    for (int k = 0; k < psd.npsdef(i); ++k) {
      int d = psd.indpsd(psd.ipsd(i) + k);
      if (d >= 1 && d <= nall && pic[d - 1]) {
        pic[natm + i - 1] = 1;
        break;
      }
    }
  }
  // The distinct listed atoms number at most n and the pseudo atoms at most npsd, so this bound
  // holds before the count is known: the list {5, 5, 2} with one pseudo atom gets 4 places and
  // uses at most 3.
  memory_array::alloc1int(esel.inds, 1, std::max(n + psd.npsd, 1), false, "new_energy_selection", "inds");
  int32_t* inds = esel.inds.data();
  for (int a = 1; a <= nall; ++a) {
    if (!pic[a - 1]) continue;
    inds[esel.nsel++] = a;
    // Every selected pseudo atom is placed and passes its gradient on, also
    // one that was listed without any of its defining atoms.
    if (a > natm) esel.npsdsel += 1;
  }
}

void free_energy_selection(memory_state_optimizer::energy_selection& esel) {
  esel.inds.release();
  esel.picatm.release();
}

void rigid_body_classify_atoms(const memory_rigid_body::rigid_body* first, int32_t* cls, int n, int& ierr) {
  ierr = 0;
  std::fill(cls, cls + std::max(n, 0), 0);
  int j = 0;
  for (const memory_rigid_body::rigid_body* b = first; b; b = b->next) {
    j += 1;
    for (int k = 1; k <= b->natmbody; ++k) {
      const int a = b->indatm(k);
      if (a < 1 || a > n) {
        io_routines::wrtmsg(693, "rigid_body_classify_atoms", {.I = {a, n}});
        ierr = 1;
        return;
      }
      cls[a - 1] = j;
    }
  }
}

}  // namespace selection_routines
