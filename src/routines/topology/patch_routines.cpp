// Removing the atoms and bonded entries that a patch deletes.
#include "routines/topology/patch_routines.h"

#include <cstring>

#include "common/residues_common.h"
#include "exported/strpool.h"
#include "memory/memory_model.h"
#include "memory/memory_patch_type.h"
#include "routines/residues/atom_residue_routines.h"

namespace patch_routines {

namespace {
// Written over the name of a deleted atom and looked for again when the atoms are numbered, so no
// atom that is to stay may carry this name.
constexpr std::string_view kDeleted = "####";

// Works through a copy because atoms move both ways: new ones go down into their residues and push
// others up, so moving in place would overwrite values not yet read. The map must send the kept
// elements one to one onto 1..nnew. With map 1, 0, 2, the elements a, b, c become a, c, c, the
// last being the untouched old value.
template <class T>
void move_elements(T* a, const std::vector<int32_t>& map, int n, int nnew) {
  if (nnew < 1) return;
  std::vector<T> work(static_cast<size_t>(nnew));
  for (int i = 1; i <= n; ++i) {
    const int k = map[static_cast<size_t>(i)];
    if (k != 0) work[static_cast<size_t>(k - 1)] = a[i - 1];
  }
  std::copy(work.begin(), work.end(), a);
}
}  // namespace

void isort(int32_t* a, const std::vector<int32_t>& map, int n, int nnew) { move_elements(a, map, n, nnew); }
void rsort(float* a, const std::vector<int32_t>& map, int n, int nnew) { move_elements(a, map, n, nnew); }

// The same move for fixed-width strings of elen characters stored end to end without terminators.
void csort(char* a, const std::vector<int32_t>& map, int n, int nnew, int elen) {
  if (nnew < 1) return;
  std::vector<char> work(static_cast<size_t>(nnew) * elen);
  for (int i = 1; i <= n; ++i) {
    const int k = map[static_cast<size_t>(i)];
    if (k != 0) std::memcpy(&work[static_cast<size_t>(k - 1) * elen], a + static_cast<size_t>(i - 1) * elen, elen);
  }
  std::memcpy(a, work.data(), work.size());
}

// Both directions are tested because an atom tuple names the same feature read backwards: {1, 2,
// 3} matches a column {3, 2, 1}.
int ifndint(const int32_t* t, int n, const kor::garray<int32_t, 2>& table, int m) {
  for (int j = 1; j <= m; ++j) {
    bool same = true, reversed = true;
    for (int k = 0; k < n; ++k) {
      same = same && table(k + 1, j) == t[k];
      reversed = reversed && table(k + 1, j) == t[n - 1 - k];
    }
    if (same || reversed) return j;
  }
  return 0;
}

// The order of steps matters: marking needs the old numbering, the map needs the marks and the old
// first atoms, and the new first atoms need the moved residue numbers. On entry iatmr1 must
// describe the first natm0 atoms, each residue's atoms standing together.
void patmdel(std::span<const int32_t> irs, int nirs, const memory_patch_type::patch_type& pt, int natm0,
             std::vector<int32_t>& inewat, int& nnew, memory_model::model& mdl, int& ierr) {
  ierr = 0;
  nnew = 0;
  memory_coordinates::coordinates& cd = mdl.cd;
  const int nres = mdl.seq.nres, natm = cd.natm;
  // Marking the deleted atoms among those that were there before the patch.
  for (int d = 0; d < pt.ndelatm; ++d) {
    kor::fchar<6> spec;
    strpool_get_strn(residues_common.strpool, pt.idelatm[d], spec);
    kor::fchar<4> name;
    int ires = 0, iatm = 0;
    atom_residue_routines::iatint(spec.view(), cd.atmnam, natm0, cd.iatmr1, irs, nirs, nres, ires, name, iatm, ierr);
    if (ierr != 0) return;
    // A specifier that finds no atom is passed over without an error.
    if (iatm > 0) cd.atmnam(iatm).assign(kDeleted);
  }
  // Numbering, residue by residue.
  inewat.assign(static_cast<size_t>(natm) + 1, 0);
  auto number_new = [&](int r) {
    for (int j = natm0 + 1; j <= natm; ++j)
      if (cd.iresatm(j) == r) inewat[static_cast<size_t>(j)] = ++nnew;
  };
  // With atoms 1..3 in residue 1, atom 4 in residue 2, atom 2 deleted and atom 5 new in residue 1,
  // inewat becomes 1, 0, 3, 4, 2.
  for (int r = 1; r <= nres; ++r) {
    const int last = r < nres ? cd.iatmr1(r + 1) - 1 : natm0;
    bool deleted = false;
    for (int a = cd.iatmr1(r); a <= last; ++a) {
      if (cd.atmnam(a).view() != kDeleted) {
        inewat[static_cast<size_t>(a)] = ++nnew;
        continue;
      }
      // Only the first deleted atom makes room; without the flag a second one would number the new
      // atoms again.
      if (!deleted) number_new(r);
      deleted = true;
    }
    if (!deleted) number_new(r);
  }
  // Every per-atom array follows its atoms.
  for (kor::garray<int32_t, 1>* a : {&cd.iresatm, &mdl.iatttyp, &mdl.iatta}) isort(a->data(), inewat, natm, nnew);
  for (kor::garray<float, 1>* a : {&mdl.charge, &cd.x, &cd.y, &cd.z, &cd.biso, &cd.occ, &cd.atmacc, &mdl.vx,
                                   &mdl.vy, &mdl.vz, &mdl.dvx, &mdl.dvy, &mdl.dvz})
    rsort(a->data(), inewat, natm, nnew);
  csort(cd.atmnam.data(), inewat, natm, nnew, cd.atmnam.elen());
  if (cd.element.allocated()) csort(cd.element.data(), inewat, natm, nnew, cd.element.elen());
  // First atoms; a residue without atoms starts where the next one does.
  std::vector<int32_t> first(static_cast<size_t>(nres) + 2, 0);
  // Runs downward so that the lowest atom of each residue is written last and stays.
  for (int i = nnew; i >= 1; --i) {
    const int r = cd.iresatm(i);
    if (r >= 1 && r <= nres) first[static_cast<size_t>(r)] = i;
  }
  // A last residue left without atoms starts at nnew + 1, one past the kept atoms.
  int next = nnew + 1;
  for (int r = nres; r >= 1; --r) {
    if (first[static_cast<size_t>(r)] == 0) first[static_cast<size_t>(r)] = next;
    next = first[static_cast<size_t>(r)];
    cd.iatmr1(r) = next;
  }
}

// Needs the map and the atom order left by patmdel, because the deletion names are looked up among
// the renumbered atoms and compared with the renumbered list.
void pfeatdel(std::span<const int32_t> irs, int nirs, const std::vector<int32_t>& inewat, int nnew,
              const memory_model::model& mdl, int natf, kor::garray<int32_t, 2>& list, int32_t& count,
              const char* deletions, int ndeletions, int& ierr) {
  ierr = 0;
  const int nmap = static_cast<int>(inewat.size()) - 1;
  for (int e = 1; e <= count; ++e)
    for (int k = 1; k <= natf; ++k) {
      const int a = list(k, e);
      // Numbers outside the map become 0 too, so their entries are dropped below like those with a
      // deleted atom.
      list(k, e) = a >= 1 && a <= nmap ? inewat[static_cast<size_t>(a)] : 0;
    }
  std::vector<char> keep(static_cast<size_t>(count) + 1, 1);
  for (int d = 0; d < ndeletions; ++d) {
    int32_t tuple[4] = {0, 0, 0, 0};
    bool allfound = false;
    atom_residue_routines::fndatms(mdl.cd.atmnam, mdl.cd.iresatm, mdl.cd.iatmr1, nnew, mdl.seq.nres,
                                   kor::ftext_list(deletions + static_cast<size_t>(d) * natf * 7, natf, 7), natf,
                                   std::span<int32_t>(tuple, 4), irs, nirs, allfound, true, ierr);
    if (ierr != 0) return;
    // A deletion whose atoms are not all present is ignored.
    if (!allfound) continue;
    const int j = ifndint(tuple, natf, list, count);
    // Only flagged here, so that column numbers stay fixed until all deletions have been matched.
    if (j > 0) keep[static_cast<size_t>(j)] = 0;
  }
  int n = 0;
  for (int e = 1; e <= count; ++e) {
    bool ok = keep[static_cast<size_t>(e)] != 0;
    for (int k = 1; k <= natf && ok; ++k) ok = list(k, e) != 0;
    if (!ok) continue;
    ++n;
    // n never passes e, so the columns can be closed up in place without losing one that is still
    // to be read.
    if (n != e)
      for (int k = 1; k <= natf; ++k) list(k, n) = list(k, e);
  }
  count = n;
}

}  // namespace patch_routines
