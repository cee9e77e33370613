// Helix, strand and sheet restraints.
#include "routines/restraints/secondary_structure_routines.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "common/residues_common.h"
#include "memory/memory_libraries.h"
#include "memory/memory_model.h"
#include "routines/numerics/algebra_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "common/io_routines.h"
#include "routines/restraints/restraint_routines.h"

namespace secondary_structure_routines {

using io_routines::wrtmsg;
using memory_libraries::libraries;
using memory_model::model;

namespace {

// The class index (1-based) of a class code, 0 when absent.
int mnch_class(const libraries& libs, char code) {
  // The search length is the size of the whole array, so it does not depend on a terminating NUL.
  // The offset plus 1 is the class index used in the libs.amnch, smnch and rmnch tables: a code in
  // the third byte gives 3, which leaves 0 free to mean absent.
  const void* p = std::memchr(libs.mnchsym, code, sizeof(libs.mnchsym));
  return p ? static_cast<int>(static_cast<const char*>(p) - libs.mnchsym) + 1 : 0;
}

std::string_view class_codes(const libraries& libs) { return {libs.mnchsym, sizeof(libs.mnchsym)}; }

// Sets ierr only on failure and never clears it, so callers zero it first. Joined with || in the
// callers, two checks report just the first residue that fails.
bool in_model(int r, const model& mdl, std::string_view routine, int& ierr) {
  if (r >= 1 && r <= mdl.seq.nres) return true;
  wrtmsg(890, routine, {.I = {r, mdl.seq.nres}});
  ierr = 1;
  return false;
}

// The one-mode binormal restraint of class c on residue i, when its phi and
// psi are defined.
void mnch_restraint(model& mdl, const libraries& libs, int i, int c) {
  const int32_t* phi = &mdl.idihres(1, 2, i);
  const int32_t* psi = &mdl.idihres(1, 3, i);
  // A residue whose phi or psi has an undefined first atom is skipped without a message, and the
  // rest of the range still gets its restraints.
  if (!algebra_routines::defined_i(phi[0]) || !algebra_routines::defined_i(psi[0])) return;
  const int r = mdl.seq.irestyp(i);
  // Phi atoms must come before psi atoms: the header built by addone gives the last 4 atoms to the
  // second feature and leaves the first 4 to the first. The means and deviations below follow the
  // same order.
  const int32_t atoms[8] = {phi[0], phi[1], phi[2], phi[3], psi[0], psi[1], psi[2], psi[3]};
  // One mode takes 6 parameters: the weight, two means, two standard deviations and the
  // correlation. The weight is 1 because there is no other mode to share it with.
  const float p[6] = {1.0f, libs.amnch(c, 1, r), libs.amnch(c, 2, r), libs.smnch(c, 1, r), libs.smnch(c, 2, r),
                      libs.rmnch(c, r)};
  restraint_routines::addone(mdl.rsr, atoms, p,
                             {.form = code(restraint_routines::builtin_form::multi_binormal),
                              .feature = code(restraint_routines::builtin_feature::binormal_dihedral),
                              .group = 25,
                              .natm = 8,
                              .npar = 6});
}

int atom(const model& mdl, std::string_view name, int r) {
  return atom_residue_routines::indxatm(name, r, mdl.cd.atmnam, mdl.cd.iatmr1, mdl.seq.nres, mdl.cd.natm);
}

void distance(model& mdl, int a, int b, float mean, float sd, int group) {
  // An atom index below 1 drops this one restraint silently, so the helix and ladder loops carry
  // on with their other pairs.
  if (a < 1 || b < 1) return;
  const int32_t atoms[2] = {a, b};
  const float p[2] = {mean, sd};
  restraint_routines::addone(
      mdl.rsr, atoms, p,
      {.form = code(restraint_routines::builtin_form::harmonic),
       .feature = code(restraint_routines::builtin_feature::distance),
       .group = group,
       .natm = 2,
       .npar = 2});
}

}  // namespace

void r_alpha(int first, int last, model& mdl, const libraries& libs, int& ierr) {
  constexpr const char* routine = "r_alpha";
  ierr = 0;
  wrtmsg(427, routine, {.I = {first, last}});
  // An empty range returns before the residue checks, so it is no error even when its ends lie
  // outside the model.
  if (first > last) return;
  if (!in_model(first, mdl, routine, ierr) || !in_model(last, mdl, routine, ierr)) return;
  const int c = mnch_class(libs, 'A');
  if (c == 0) {
    wrtmsg(428, routine, {.S = {class_codes(libs)}});
    ierr = 1;
    return;
  }
  for (int i = first; i <= last; ++i) mnch_restraint(mdl, libs, i, c);
  // Each O is tied to the N four residues on, so residues 1 to 10 give the pairs 1-5 to 6-10, and
  // a range of fewer than five residues gives none.
  for (int i = first; i <= last - 4; ++i) distance(mdl, atom(mdl, "O", i), atom(mdl, "N", i + 4), 2.96f, 0.11f, 8);
  static constexpr float caca[8][2] = {{5.4f, 0.1f},   {5.2f, 0.1f},  {6.25f, 0.1f}, {8.7f, 0.15f},
                                       {10.1f, 0.15f}, {10.7f, 0.2f}, {12.5f, 0.2f}, {14.5f, 0.2f}};
  static constexpr float oo[8][2] = {{5.0f, 0.1f}, {5.0f, 0.15f}, {6.3f, 0.15f}, {8.6f, 0.2f},
                                     {9.9f, 0.2f}, {10.6f, 0.2f}, {12.5f, 0.2f}, {14.4f, 0.2f}};
  static constexpr float oca[5][2] = {{4.45f, 0.15f}, {3.75f, 0.15f}, {4.0f, 0.15f}, {6.5f, 0.2f}, {8.2f, 0.2f}};
  // Row k - 2 of a table holds the mean and standard deviation for atoms k residues apart: k = 2
  // reads 5.4 and 0.1, k = 9 reads 14.5 and 0.2. The loop bounds on k must match the table's row
  // count. Short helices run out of pairs at the larger k.
  for (int k = 2; k <= 9; ++k)
    for (int i = first; i <= last - k; ++i)
      distance(mdl, atom(mdl, "CA", i), atom(mdl, "CA", i + k), caca[k - 2][0], caca[k - 2][1], 27);
  for (int k = 2; k <= 9; ++k)
    for (int i = first; i <= last - k; ++i)
      distance(mdl, atom(mdl, "O", i), atom(mdl, "O", i + k), oo[k - 2][0], oo[k - 2][1], 27);
  // This table has five rows, so k stops at 6.
  for (int k = 2; k <= 6; ++k)
    for (int i = first; i <= last - k; ++i)
      distance(mdl, atom(mdl, "O", i), atom(mdl, "CA", i + k), oca[k - 2][0], oca[k - 2][1], 27);
}

void r_strand(int first, int last, model& mdl, const libraries& libs, int& ierr) {
  constexpr const char* routine = "r_strand";
  ierr = 0;
  wrtmsg(429, routine, {.I = {first, last}});
  if (!in_model(first, mdl, routine, ierr) || !in_model(last, mdl, routine, ierr)) return;
  const int b = mnch_class(libs, 'B');
  if (b == 0) {
    wrtmsg(430, routine, {.S = {class_codes(libs)}});
    ierr = 1;
    return;
  }
  // The proline class is required even when the strand has no proline, so a missing class fails
  // before any restraint is appended.
  const int p = mnch_class(libs, 'P');
  if (p == 0) {
    wrtmsg(431, routine, {.S = {class_codes(libs)}});
    ierr = 1;
    return;
  }
  const int step = last >= first ? 1 : -1;
  // The end test follows the body so that last is included in both directions: 8 to 5 visits 8, 7,
  // 6, 5, and equal ends visit one residue. Stepping towards last guarantees that the loop ends.
  for (int i = first;; i += step) {
    mnch_restraint(mdl, libs, i, mdl.seq.irestyp(i) == residues_common.iprotyp ? p : b);
    if (i == last) break;
  }
}

void r_sheet(int a, int b, int hbonds, model& mdl, int& ierr) {
  constexpr const char* routine = "r_sheet";
  ierr = 0;
  const int natm = mdl.cd.natm;
  // Both atoms are checked before they index the per-atom arrays below.
  for (int x : {a, b}) {
    if (x < 1 || x > natm) {
      wrtmsg(596, routine, {.I = {x, natm}});
      ierr = 1;
      return;
    }
  }
  int r1 = mdl.cd.iresatm(a), r2 = mdl.cd.iresatm(b);
  const std::string_view na = kor::trim_right(mdl.cd.atmnam(a)), nb = kor::trim_right(mdl.cd.atmnam(b));
  kor::fchar<30> l1, l2;
  l1 = atom_residue_routines::atmreschn(na, mdl.cd.resnum, r1, mdl.seq).view();
  l2 = atom_residue_routines::atmreschn(nb, mdl.cd.resnum, r2, mdl.seq).view();
  if (!((na == "N" && nb == "O") || (na == "O" && nb == "N"))) {
    // A ladder from atoms that are no N-O pair would be meaningless.
    wrtmsg(433, routine, {.S = {l1.view(), l2.view()}});
    ierr = 1;
    return;
  }
  if (hbonds < 1)
    wrtmsg(435, routine, {.I = {-hbonds}, .S = {l1.view(), l2.view()}});
  else
    wrtmsg(434, routine, {.I = {hbonds}, .S = {l1.view(), l2.view()}});
  const float mean = hbonds >= 1 ? 2.92f : 2.91f;
  // The given pair is the first bond and is made for any count, even 0, so the loop below adds
  // only the remaining bonds.
  distance(mdl, a, b, mean, 0.14f, 8);
  bool nfirst = na == "N";
  // Donor and acceptor swap strands at each step. From N of 10 and O of 20, a count of 3 adds
  // O10-N22 and N12-O22, with one strand advancing at a time. A count of -3 adds O10-N20 and
  // N12-O18: the same residue pair bonds twice, then both strands move in opposite directions.
  for (int step = 2; step <= std::abs(hbonds); ++step) {
    if (hbonds < 1) {
      if (!nfirst) {
        r1 += 2;
        r2 -= 2;
      }
    } else if (nfirst) {
      r2 += 2;
    } else {
      r1 += 2;
    }
    nfirst = !nfirst;
    // The move is checked before the atoms are looked up. Stopping here sets ierr but keeps the
    // bonds already appended.
    if (!in_model(r1, mdl, routine, ierr) || !in_model(r2, mdl, routine, ierr)) return;
    if (nfirst)
      distance(mdl, atom(mdl, "N", r1), atom(mdl, "O", r2), mean, 0.14f, 8);
    else
      distance(mdl, atom(mdl, "O", r1), atom(mdl, "N", r2), mean, 0.14f, 8);
  }
}

}  // namespace secondary_structure_routines
