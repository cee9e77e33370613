// Non-bonded pair restraints.
#include "routines/restraints/r_nonb_pair_module.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "exported/format_routines.h"
#include "exported/log_routines.h"
#include "memory/memory_array.h"
#include "memory/memory_libraries.h"
#include "memory/memory_model.h"
#include "memory/memory_restraints.h"
#include "memory/memory_state_optimizer.h"
#include "routines/numerics/algebra_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/numerics/cell_grid_routines.h"
#include "common/io_routines.h"
#include "routines/restraints/restraint_routines.h"

namespace r_nonb_pair_module {

using io_routines::wrtmsg;
using restraint_routines::builtin_form;

namespace {

// The header of a pair restraint of the form on the pair's distance.
restraint_routines::header_fields pair_header(builtin_form form, int group) {
  // Both forms of call data fit one header: each form stores two parameters, matching the
  // two-element arrays passed to addone below.
  return {.form = code(form),
          .feature = code(restraint_routines::builtin_feature::distance),
          .group = group,
          .natm = 2,
          .npar = 2};
}

}  // namespace

// The comparison is strict, so a pair at exactly cut is not close. The atom numbers are 1-based
// while the coordinate arrays start at 0, and the caller must have checked both numbers.
bool atdstf(int i, int j, const float* x, const float* y, const float* z, float cut) {
  return algebra_routines::dist1(x[i - 1], y[i - 1], z[i - 1], x[j - 1], y[j - 1], z[j - 1]) < cut;
}

// Each selected atom draws candidates from the cell grid, and the filters then reduce them to the
// accepted pairs. One accepted pair can gain up to three restraints, one per requested kind. An
// error inside the loop returns at once, leaving the restraints appended so far in rsr.
void r_nonb_pair(const bool (&flags)[4], bool intersegment, bool span_sign, memory_restraints::restraints& rsr,
                 const memory_state_optimizer::energy_selection& sel, memory_model::model& mdl,
                 const energy_data& edat, const memory_libraries::libraries& libs, int& ierr) {
  constexpr const char* routine = "r_nonb_pair";
  ierr = 0;
  const bool sphere = flags[0], lj = flags[1], coulomb = flags[2], only14 = flags[3];
  int nsphere = 0, nlj = 0, ncoul = 0;
  const int natm = mdl.cd.natm;
  if (!only14 && !restraint_routines::excluded_pairs_in_model(rsr, natm, routine, ierr)) return;
  // This has to run before the pair loop, because both hash look-ups read the table it fills. With
  // only14 set, just the third of the four switches stays on, which leaves the 1-4 pairs as the
  // stored ones.
  restraint_routines::mkexcl(rsr.nexcl, rsr.iexcl, mdl.mtop.iatb, mdl.mtop.nbnd, mdl.mtop.iata, mdl.mtop.nang,
                             mdl.mtop.iatd, mdl.mtop.ndih, !only14, !only14, true, !only14, mdl.hash, mdl.iatttyp,
                             mdl.cd.iresatm, natm);
  const int ntyp = libs.natmtyp;
  kor::garray<float, 2> A, B;
  // The coefficient tables are filled only for Lennard-Jones, so every later read of A or B sits
  // behind the lj test.
  if (lj) {
    memory_array::alloc2real(A, 1, std::max(ntyp, 1), 1, std::max(ntyp, 1), false, routine, "aij");
    memory_array::alloc2real(B, 1, std::max(ntyp, 1), 1, std::max(ntyp, 1), false, routine, "bij");
    restraint_routines::lnrdcrm(1.0f, libs.prm.eminat2.data(), libs.prm.rminat2.data(), A, B, ntyp, ierr);
    if (ierr != 0) return;
  }
  const int submodel = libs.tpl.submodel;
  const float* x = mdl.cd.x.data();
  const float* y = mdl.cd.y.data();
  const float* z = mdl.cd.z.data();
  const float shell = edat.contact_shell;
  const int lo = rsr.residue_span_range[0], hi = rsr.residue_span_range[1];
  cell_grid_routines::cell_grid g;
  // The lower limit on the cell size keeps a tiny positive shell from asking for near-zero cells.
  // Without atoms or with a shell that is not positive the grid stays unbuilt, and the first test
  // in the loop then skips every atom before the grid is searched.
  if (natm > 0 && shell > 0.0f) cell_grid_routines::build(g, x, y, z, natm, std::max(shell, 1.0e-3f));
  std::vector<int> near;
  for (int k = 1; k <= sel.nsel; ++k) {
    const int i = sel.inds(k);
    if (i < 1 || i > natm || !(shell > 0.0f)) continue;
    const int ri = mdl.cd.iresatm(i);
    const int ci = atom_residue_routines::chain_for_residue(mdl.seq, ri);
    near.clear();
    cell_grid_routines::for_each_near(g, i - 1, [&](int q) {
      // The grid counts atoms from 0. Keeping only higher numbers takes a pair once, from its
      // lower atom: for i = 7, q = 4 is atom 5 and is dropped, while q = 9 is atom 10 and is kept.
      if (q + 1 > i) near.push_back(q + 1);
    });
    // Sorting makes the order of the appended restraints independent of the order in which the
    // grid visits its cells.
    std::sort(near.begin(), near.end());
    for (int j : near) {
      if (edat.nonbonded_sel_atoms < 1 && !sel.picatm(j)) continue;
      // 1-4 pairs are the stored ones: two atoms of the undefined type in
      // one residue are no 1-4 pair.
      if (only14) {
        // The two look-ups answer differently: 0 here marks a stored pair, which is kept, whereas
        // gethash_blk must return 1 for its pair to pass.
        if (restraint_routines::gethash_noblk(i, j, mdl.hash, natm) != 0) continue;
      } else if (restraint_routines::gethash_blk(i, j, mdl.iatttyp, mdl.cd.iresatm, natm, mdl.hash) != 1) {
        continue;
      }
      const int rj = mdl.cd.iresatm(j);
      if (!intersegment && atom_residue_routines::chain_for_residue(mdl.seq, rj) != ci) continue;
      // The grid only proposes neighbours; this test applies the exact distance limit.
      if (!atdstf(i, j, x, y, z, shell)) continue;
      if (!restraint_routines::covalent_dist_pept_sign(ri, rj, span_sign, lo, hi)) continue;
      const int32_t atoms[2] = {i, j};
      const int ti = mdl.iatttyp(i), tj = mdl.iatttyp(j);
      // Types index the radii and the coefficient tables, so they must be at least 1 for these two
      // kinds. A Coulomb-only run never uses them and accepts atoms without a type.
      if ((sphere || lj) && (ti < 1 || tj < 1)) {
        wrtmsg(597, routine, {.I = {ti, tj}});
        ierr = 1;
        return;
      }
      if (sphere) {
        // The bound is the scaled sum of the two radii: a factor of 0.5 with radii 1.9 and 1.7
        // gives 1.8.
        const float p[2] = {edat.radii_factor * (libs.vdwcnt(ti, submodel) + libs.vdwcnt(tj, submodel)), 1.0f};
        restraint_routines::addone(rsr, atoms, p, pair_header(builtin_form::lower_bound, 5));
        ++nsphere;
      }
      // A pair with either coefficient zero gets no Lennard-Jones restraint, though it may still
      // get the other kinds.
      if (lj && std::fabs(A(ti, tj)) > 0.0f && std::fabs(B(ti, tj)) > 0.0f) {
        const float p[2] = {A(ti, tj), B(ti, tj)};
        restraint_routines::addone(rsr, atoms, p, pair_header(builtin_form::lennard_jones, 6));
        ++nlj;
      }
      // A zero charge on either atom would make the interaction vanish, so no restraint is stored
      // for it.
      if (coulomb && std::fabs(mdl.charge(i)) > 0.0f && std::fabs(mdl.charge(j)) > 0.0f) {
        const float p[2] = {mdl.charge(i), mdl.charge(j)};
        restraint_routines::addone(rsr, atoms, p, pair_header(builtin_form::coulomb, 7));
        ++ncoul;
      }
    }
  }
  const std::string block = format_routines::fformat(
      "(a,2i10,2(a,l10),a,i10,a,f10.2,a,f15.5,3(a,i10))",
      {"r_nonb_pair____> All atoms, selected atoms    : ", natm, sel.nsel,
       "\nr_nonb_pair____> 1--4 pairs only              : ", only14,
       "\nr_nonb_pair____> Intersegment restraints      : ", intersegment,
       "\nr_nonb_pair____> NONBONDED_SEL_ATOMS          : ", edat.nonbonded_sel_atoms,
       "\nr_nonb_pair____> CONTACT_SHELL                : ", edat.contact_shell,
       "\nr_nonb_pair____> RADII_FACTOR                 : ", edat.radii_factor,
       "\nr_nonb_pair____> New soft sphere   restraints : ", nsphere,
       "\nr_nonb_pair____> New Lennard-Jones restraints : ", nlj,
       "\nr_nonb_pair____> New Coulomb       restraints : ", ncoul});
  size_t pos = 0;
  // The block is logged line by line. For "ab\ncd", of size 5, pos goes from 0 to 3 to 6; the last
  // find fails, and min turns its result into the block's end.
  while (pos <= block.size()) {
    const size_t end = std::min(block.find('\n', pos), block.size());
    log_routines::logout(std::string_view(block).substr(pos, end - pos));
    pos = end + 1;
  }
}

}  // namespace r_nonb_pair_module
