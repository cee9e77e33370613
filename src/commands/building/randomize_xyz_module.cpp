/*
 * Shifts the selected atoms by uniform random amounts, or scatters them in a cube about the origin
 * when the deviation is negative. The setting and the selection are checked before any coordinate
 * changes. The selection then becomes an optimizer selection, the rigid bodies are moved, and a
 * loop moves the atoms of that selection one by one. Both moving steps are handed the random state
 * kept in the libraries, so their order is part of what makes a run repeatable.
 */
#include "commands/building/randomize_xyz_module.h"

#include <algorithm>
#include <string_view>

#include "exported/ranlib_routines.h"
#include "memory/memory_state_optimizer.h"
#include "routines/numerics/algebra_routines.h"
#include "routines/numerics/finite_checks.h"
#include "routines/residues/atom_residue_routines.h"
#include "common/io_routines.h"
#include "routines/optimizers/rigid_body_routines.h"
#include "routines/optimizers/state_routines.h"
#include "routines/records/selection_routines.h"

namespace randomize_xyz_module {

namespace {
bool aromatic(std::string_view name) {
  name = kor::trim_right(name);
  for (std::string_view a : {"TYR", "PHE", "TRP", "HIS", "HSD", "HSE", "HSP"})
    if (name == a) return true;
  return false;
}
}  // namespace

void randomize_xyz(memory_model::model& mdl, const int* sel, int nsel, float deviation,
                   memory_libraries::libraries& libs, int& ierr) {
  constexpr std::string_view routine = "randomize_xyz";
  ierr = 0;
  // A deviation that is not a number would put every selected atom at NaN.
  finite_checks::check_setting(deviation, "DEVIATION", routine, ierr);
  if (ierr != 0) return;
  if (algebra_routines::zero_r(deviation)) {
    io_routines::wrtmsg(499, routine);
    return;
  }
  // A negative count is taken as an empty selection.
  if (nsel < 0) nsel = 0;
  selection_routines::selection_check(mdl, sel, nsel, ierr);
  if (ierr != 0) return;
  // A reference, so the draws advance the state held in libs and a later call carries on from
  // there.
  rand_state& state = libs.rand_state;
  io_routines::wrtmsg(498, routine, {.I = {mdl.cd.natm, nsel, state.seed}, .R = {deviation}});
  memory_state_optimizer::optimize_selection osel;
  state_routines::new_optimize_selection(mdl, sel, nsel, osel, ierr);
  if (ierr != 0) return;
  memory_coordinates::coordinates& cd = mdl.cd;
  rigid_body_routines::rigid_bodies_randomize(mdl.rigid, cd.x.data(), cd.y.data(), cd.z.data(), cd.natmall,
                                              deviation, state);
  if (deviation < 0.0f) io_routines::wrtmsg(497, routine);
  else io_routines::wrtmsg(496, routine);
  for (int k = 1; k <= osel.natm; ++k) {
    const int a = osel.inds(k);
    // Only the shifting branch uses amp. A deviation of 2.0 is cut to 0.5 for an aromatic residue,
    // while 0.3 stays 0.3.
    float amp = deviation;
    if (deviation > 0.0f) {
      const int r = cd.iresatm(a);
      if (r >= 1 && r <= mdl.seq.nres && aromatic(atom_residue_routines::int2crm(mdl.seq.irestyp(r), libs)))
        amp = std::min(deviation, 0.5f);
    }
    // Separate declarators fix the order of the three draws; as arguments of a single call their
    // order would be unspecified.
    const float u1 = ranlib_routines::ran3(state), u2 = ranlib_routines::ran3(state),
                u3 = ranlib_routines::ran3(state);
    // An atom without coordinates keeps them undefined; it still takes its draws.
    if (!algebra_routines::defined_xyz(cd.x(a), cd.y(a), cd.z(a))) continue;
    if (deviation < 0.0f) {
      cd.x(a) = 2.0f * deviation * (u1 - 0.5f);
      cd.y(a) = 2.0f * deviation * (u2 - 0.5f);
      cd.z(a) = 2.0f * deviation * (u3 - 0.5f);
    } else {
      // With amp 2.0 and a draw of 0.75 the shift is 2 * 2.0 * 0.25 = 1.0; a draw of 0.5 leaves
      // the coordinate alone.
      cd.x(a) += 2.0f * amp * (u1 - 0.5f);
      cd.y(a) += 2.0f * amp * (u2 - 0.5f);
      cd.z(a) += 2.0f * amp * (u3 - 0.5f);
    }
  }
  state_routines::free_optimize_selection(osel);
}

}  // namespace randomize_xyz_module
