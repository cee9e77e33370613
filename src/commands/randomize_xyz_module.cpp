/*
 * Moves the selected atoms of a model at random, or replaces their coordinates, changing the
 * model's coordinate arrays in place. Rigid bodies go first; the atoms listed in the optimize
 * selection then take one of two branches, chosen by the sign of deviation. Both stages draw from
 * the same random-number state, so the order of the calls and of the draws decides the result for
 * a given starting state.
 */
#include "commands/randomize_xyz_module.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "exported/ranlib_routines.h"
#include "memory/memory_libraries.h"
#include "memory/memory_model.h"
#include "memory/memory_state_optimizer.h"
#include "routines/algebra_routines.h"
#include "routines/atom_residue_routines.h"
#include "routines/io_routines.h"
#include "routines/rigid_body_routines.h"
#include "routines/selection_routines.h"

namespace randomize_xyz_module {

namespace {

// Residues whose rings move at most this far along an axis.
constexpr float kRingShift = 0.5f;

// The comparison covers all four characters, so the name must come with its trailing blank: "TYR "
// matches and "TYR" does not.
bool ring_residue(std::string_view name) {
  static constexpr std::string_view rings[] = {"TYR ", "PHE ", "TRP ", "HIS ", "HSD ", "HSE ", "HSP "};
  return std::find(std::begin(rings), std::end(rings), name) != std::end(rings);
}

}  // namespace

void randomize_xyz(memory_model::model& mdl, const int* atoms, int n, float deviation, rand_state& state,
                   const memory_libraries::libraries& libs, int& ierr) {
  ierr = 0;
  if (std::fabs(deviation) < 1.2e-6f) {
    io_routines::wrtmsg(499, "randomize_xyz", {});
    return;
  }
  selection_routines::selection_check(mdl, atoms, n, ierr);
  if (ierr != 0) return;
  io_routines::wrtmsg(498, "randomize_xyz", {.R = {deviation}});
  memory_state_optimizer::optimize_selection osel;
  selection_routines::new_optimize_selection(mdl, atoms, n, osel, ierr);
  if (ierr != 0) return;
  auto& cd = mdl.cd;
  float* x = cd.x.data();
  float* y = cd.y.data();
  float* z = cd.z.data();
  rigid_body_routines::rigid_bodies_randomize(mdl.rigid, x, y, z, cd.natm, deviation, state);
  // The draws less 0.5 are centred on zero, so doubling gives a half-width of |deviation|. A
  // negative sign only mirrors the range: with deviation -3, d2 is -6 and a draw of 0.75 gives
  // -1.5.
  const float d2 = deviation * 2.0f;
  if (deviation < 0.0f) {
    io_routines::wrtmsg(497, "randomize_xyz", {.R = {std::fabs(deviation)}});
    for (int k = 1; k <= osel.natm; ++k) {
      const int i = osel.inds(k);
      cd.x(i) = d2 * (ranlib_routines::ran3(state) - 0.5f);
      cd.y(i) = d2 * (ranlib_routines::ran3(state) - 0.5f);
      cd.z(i) = d2 * (ranlib_routines::ran3(state) - 0.5f);
    }
  } else {
    io_routines::wrtmsg(496, "randomize_xyz", {.R = {deviation}});
    // With deviation 4, ring is 1 and these atoms shift by at most 0.5, while d2 is 8 and the
    // others shift by up to 4. A deviation below 0.5 is not raised.
    const float ring = std::min(deviation, kRingShift) * 2.0f;
    for (int k = 1; k <= osel.natm; ++k) {
      const int i = osel.inds(k);
      const int r = cd.iresatm(i);
      const float d = ring_residue(atom_residue_routines::int2crm(mdl.seq.irestyp(r), libs)) ? ring : d2;
      // Undefined coordinates stay undefined; the draws are made anyway, so
      // that the other atoms move the same whatever is undefined.
      const float tx = ranlib_routines::ran3(state) - 0.5f;
      const float ty = ranlib_routines::ran3(state) - 0.5f;
      const float tz = ranlib_routines::ran3(state) - 0.5f;
      if (algebra_routines::undefined_r(cd.x(i)) || algebra_routines::undefined_r(cd.y(i)) ||
          algebra_routines::undefined_r(cd.z(i)))
        continue;
      cd.x(i) += d * tx;
      cd.y(i) += d * ty;
      cd.z(i) += d * tz;
    }
  }
  selection_routines::free_optimize_selection(osel);
}

}  // namespace randomize_xyz_module
