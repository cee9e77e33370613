/*
 * Sorts the atoms of each residue into library order and carries the change through the whole
 * model. The sorting works on a copy of the atom names and on a table of which atom stands where,
 * so the model is untouched until that table is turned into a renumbering and applied by
 * renumber_atoms. Per-atom arrays are moved, while lists that refer to atoms keep their entry
 * order and have their indices rewritten. Error exits inside the residue loop apply the swaps made
 * so far in the same way.
 */
#include "commands/building/reorder_atoms_module.h"

#include <algorithm>
#include <numeric>
#include <string_view>

#include "exported/include/ftext.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/residues/dihedral_routines.h"
#include "common/io_routines.h"
#include "routines/text/string_routines.h"

namespace reorder_atoms_module {

namespace {

constexpr std::string_view kRoutine = "reorder_atoms";

// Moves element i of a (1-based storage a(1..n)) to position inew[i].
template <class T>
void permute(kor::garray<T, 1>& a, const std::vector<int32_t>& inew, int n) {
  // An array that is not allocated or is shorter than n is left as it is; elements beyond n never
  // move.
  if (!a.allocated() || a.ub(1) < n) return;
  std::vector<T> work(static_cast<size_t>(n));
  // The work copy is needed because writing in place would overwrite elements not yet read. With
  // inew 3, 1, 2 the values a, b, c become b, c, a.
  for (int i = 1; i <= n; ++i) work[static_cast<size_t>(inew[static_cast<size_t>(i)] - 1)] = a(i);
  for (int i = 1; i <= n; ++i) a(i) = work[static_cast<size_t>(i - 1)];
}

// Same move for fixed-width text, copied as blocks of e characters. With e = 4, an element going
// to position 5 lands at offset 16.
void permute_text(kor::garray<kor::chr, 1>& a, const std::vector<int32_t>& inew, int n) {
  const int e = a.elen();
  std::vector<char> work(static_cast<size_t>(n) * e);
  for (int i = 1; i <= n; ++i)
    std::copy_n(a(i).s, e, &work[static_cast<size_t>(inew[static_cast<size_t>(i)] - 1) * e]);
  std::copy(work.begin(), work.end(), a(1).s);
}

// An atom index through the renumbering; pseudo atoms and 0 keep theirs.
inline int32_t moved(int32_t a, const std::vector<int32_t>& inew, int n) {
  // The range test also guards the lookup, since inew has no entry above n.
  return a >= 1 && a <= n ? inew[static_cast<size_t>(a)] : a;
}

void renumber_columns(kor::garray<int32_t, 2>& list, int rows, int count, const std::vector<int32_t>& inew, int n) {
  for (int e = 1; e <= count; ++e)
    for (int k = 1; k <= rows; ++k) list(k, e) = moved(list(k, e), inew, n);
}

void renumber_run(kor::garray<int32_t, 1>& list, int count, const std::vector<int32_t>& inew, int n) {
  for (int e = 1; e <= count; ++e) list(e) = moved(list(e), inew, n);
}

}  // namespace

// inew needs natm + 1 entries; a target given twice would lose one atom and leave another position
// zero. The residue start table iatmr1 is not changed here, so it stays right only if each atom
// remains within its residue's block, as it does for reorder_atoms.
void renumber_atoms(memory_model::model& mdl, const std::vector<int32_t>& inew) {
  memory_coordinates::coordinates& cd = mdl.cd;
  const int n = cd.natm;
  bool identity = true;
  for (int i = 1; i <= n && identity; ++i) identity = inew[static_cast<size_t>(i)] == i;
  if (identity) return;
  // Per-atom arrays.
  for (kor::garray<int32_t, 1>* a : {&cd.iresatm, &mdl.iatttyp, &mdl.iatta, &mdl.natngh, &mdl.mtop.natc})
    permute(*a, inew, n);
  for (kor::garray<float, 1>* a : {&cd.occ, &cd.biso, &cd.x, &cd.y, &cd.z, &cd.atmacc, &mdl.charge, &mdl.vx,
                                   &mdl.vy, &mdl.vz, &mdl.dvx, &mdl.dvy, &mdl.dvz})
    permute(*a, inew, n);
  permute_text(cd.atmnam, inew, n);
  if (cd.element.allocated()) permute_text(cd.element, inew, n);
  // Connectivity: the columns move and their entries are renumbered.
  memory_model_topology::model_topology& t = mdl.mtop;
  // Two changes are made at once: column i goes to column inew[i], and each neighbour in it gets
  // its new index. Doing only one would join the wrong atoms.
  if (t.iatc.allocated() && t.iatc.ub(2) >= n) {
    const int rows = t.iatc.extent(1);
    std::vector<int32_t> work(static_cast<size_t>(rows) * n);
    for (int i = 1; i <= n; ++i)
      for (int k = 1; k <= rows; ++k)
        work[static_cast<size_t>(inew[static_cast<size_t>(i)] - 1) * rows + (k - 1)] = moved(t.iatc(k, i), inew, n);
    for (int i = 1; i <= n; ++i)
      for (int k = 1; k <= rows; ++k) t.iatc(k, i) = work[static_cast<size_t>(i - 1) * rows + (k - 1)];
  }
  // Entries stay in their places here, so whatever refers to a bond or angle by its entry number
  // still holds. Only the atom numbers inside change.
  renumber_columns(t.iatb, 2, t.nbnd, inew, n);
  renumber_columns(t.iata, 3, t.nang, inew, n);
  renumber_columns(t.iatd, 4, t.ndih, inew, n);
  renumber_columns(t.iati, 4, t.nimp, inew, n);
  const int nic = memory_vector::getdim1intcoor(mdl.intcoor);
  for (int e = 1; e <= nic; ++e)
    for (int32_t& a : mdl.intcoor.data(e).iatic) a = moved(a, inew, n);
  // Restraints, excluded pairs and the pair list.
  memory_restraints::restraints& rsr = mdl.rsr;
  renumber_run(rsr.indatm, rsr.natmcsr, inew, n);
  renumber_columns(rsr.iexcl, 2, rsr.nexcl, inew, n);
  renumber_columns(rsr.iapairs, 2, rsr.npairs, inew, n);
  // Pseudo atoms, rigid bodies, symmetry.
  renumber_run(mdl.psd.indpsd, mdl.psd.nindpsd, inew, n);
  for (memory_rigid_body::rigid_body* b = mdl.rigid; b; b = b->next) renumber_run(b->indatm, b->natmbody, inew, n);
  // Both symmetry lists are rewritten in place, so entry e of one still pairs with entry e of the
  // other.
  renumber_run(mdl.sym.iatsym1, mdl.sym.natmsym, inew, n);
  renumber_run(mdl.sym.iatsym2, mdl.sym.natmsym, inew, n);
}

void reorder_atoms(memory_model::model& mdl, const memory_libraries::libraries& libs, int& ierr) {
  ierr = 0;
  memory_coordinates::coordinates& cd = mdl.cd;
  const int nres = mdl.seq.nres, natm = cd.natm;
  // at[p] is the atom that now stands at position p; names holds the names
  // as they now stand.
  std::vector<int32_t> at(static_cast<size_t>(natm) + 1);
  // Starting from the identity means residues that are not reached after an error map onto
  // themselves.
  std::iota(at.begin(), at.end(), 0);
  std::vector<kor::fchar<4>> names(static_cast<size_t>(natm) + 1);
  for (int i = 1; i <= natm; ++i) names[static_cast<size_t>(i)] = cd.atmnam(i).view();
  // Inverts the table, as at gives the atom at a position while renumber_atoms wants the position
  // of an atom. If at is 2, 3, 1, inew becomes 3, 1, 2.
  auto finish = [&]() {
    std::vector<int32_t> inew(static_cast<size_t>(natm) + 1, 0);
    for (int p = 1; p <= natm; ++p) inew[static_cast<size_t>(at[static_cast<size_t>(p)])] = p;
    renumber_atoms(mdl, inew);
  };
  const memory_residue_type::restyp_array& restyp = libs.tpl.restyp;
  for (int i = 1; i <= nres; ++i) {
    const int t = mdl.seq.irestyp(i);
    const std::string_view resnam = atom_residue_routines::int2crm(t, libs);
    if (t == 0) {
      io_routines::wrtmsg(255, kRoutine, {.S = {resnam}});
      ierr = 1;
      finish();
      return;
    }
    const int first = cd.iatmr1(i);
    const int nmdl = atom_residue_routines::natmres(cd.iatmr1, i, nres, natm);
    // A type outside the library table counts as having no atoms, which normally leads to message
    // 490 below.
    const bool in_library = restyp.allocated() && t >= restyp.lb(1) && t <= restyp.ub(1);
    const int nlib = in_library ? restyp(t).natm : 0;
    if (nmdl != nlib && !(i == nres && nmdl == nlib + 1)) {
      io_routines::wrtmsg(490, kRoutine, {.I = {i, nmdl, nlib}, .S = {resnam}});
      ierr = 1;
      finish();
      return;
    }
    // The loop fills only library positions, so an extra atom of the last residue drifts to the
    // end. For library N, CA, C, O and model N, CA, C, OXT, O, step 4 swaps the last two.
    const int m = std::min(nmdl, nlib);
    for (int j = 1; j <= m; ++j) {
      const std::string_view libname(restyp(t).atmnam[j - 1], 6);
      // The search runs over the working names, so it sees the swaps already made in this residue.
      const kor::ftext_list list(names[static_cast<size_t>(first)].s, nmdl, 4);
      const int k = string_routines::ifind2word(libname, list);
      if (k == j) continue;
      if (k == 0) {
        const std::string_view libtrim = kor::trim_right(libname);
        if (i == nres && libtrim == "O") {
          io_routines::wrtmsg(488, kRoutine, {.I = {i}, .S = {resnam, libtrim}});
          continue;
        }
        io_routines::wrtmsg(489, kRoutine, {.I = {i}, .S = {resnam, libtrim}});
        ierr = 1;
        finish();
        return;
      }
      const size_t pj = static_cast<size_t>(first + j - 1), pk = static_cast<size_t>(first + k - 1);
      // Names and atoms must be swapped together, or the next search would point at the wrong
      // atom. With distinct names, positions below j are already settled and are not disturbed.
      std::swap(names[pj], names[pk]);
      std::swap(at[pj], at[pk]);
    }
  }
  finish();
  // Has to follow finish, because it looks up atoms by their names in the model's new order.
  dihedral_routines::inddihs(mdl.seq, mdl.idihres, cd.atmnam, cd.iresatm, cd.iatmr1, natm, mdl.ndisu, mdl.iss, libs,
                             ierr);
}

}  // namespace reorder_atoms_module
