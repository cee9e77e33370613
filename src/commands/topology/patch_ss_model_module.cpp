// Disulfide patches from the model's geometry.
#include "commands/topology/patch_ss_model_module.h"

#include <cstdint>
#include <vector>

#include "commands/topology/patch_module.h"
#include "memory/memory_libraries.h"
#include "memory/memory_model.h"
#include "memory/memory_topology.h"
#include "routines/numerics/algebra_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/residues/dihedral_routines.h"
#include "routines/structure/disulfide_routines.h"
#include "common/io_routines.h"

namespace patch_ss_model_module {

// Finds close SG pairs in the model itself and turns them into patches in three stages: look up an
// SG atom for each residue, search and vet the complete list of pairs, then patch pair by pair.
// The vetting comes before the first patch, so a conflict leaves the model's atoms as they were.
// Patching changes the atom list, so the dihedral table is rebuilt last, from the arrays as they
// then stand.
void patch_ss_model(memory_model::model& mdl, const memory_topology::topology& tpl,
                    const memory_libraries::libraries& libs, int& ierr) {
  ierr = 0;
  atom_residue_routines::require_model(mdl, "patch_ss_model", ierr);
  if (ierr != 0) return;
  const int nres = mdl.seq.nres;
  memory_coordinates::coordinates& cd = mdl.cd;
  std::vector<int32_t> isg(static_cast<size_t>(std::max(nres, 1)), 0);
  atom_residue_routines::fndatmi(nres, cd.natm, cd.atmnam, cd.iatmr1, "SG", isg, ierr);
  if (ierr != 0) return;
  // An SG atom that has not been placed yet bridges nothing.
  for (int32_t& a : isg)
    if (a > 0 && a <= cd.natm &&
        (algebra_routines::undefined_r(cd.x(a)) || algebra_routines::undefined_r(cd.y(a)) ||
         algebra_routines::undefined_r(cd.z(a))))
      a = 0;
  kor::garray<int32_t, 2> pairs;
  int maxpairs = 0, npairs = 0;
  disulfide_routines::fndss(pairs, maxpairs, npairs, nres, cd.natm, isg.data(), cd.x.data(), cd.y.data(),
                            cd.z.data(), disulfide_routines::bridge_cutoff, ierr);
  if (ierr != 0) return;
  {
    // Counts the pairs that each residue is in, with slot 0 unused. Pairs (3, 40) and (3, 55)
    // bring uses[3] to 2 and end the call.
    std::vector<int> uses(static_cast<size_t>(nres) + 1, 0);
    for (int k = 1; k <= npairs; ++k)
      for (int m = 1; m <= 2; ++m)
        if (++uses[static_cast<size_t>(pairs(m, k))] > 1) {
          io_routines::wrtmsg(523, "patch_ss_model");
          ierr = 1;
          return;
        }
  }
  for (int k = 1; k <= npairs; ++k) {
    // Residue numbers stay usable from one patch to the next. The atom indices in isg do not,
    // since a patch may add and delete atoms.
    const int32_t irs[2] = {pairs(1, k), pairs(2, k)};
    patch_module::patch(irs, 2, "DISU", mdl, tpl, libs, ierr);
    if (ierr != 0) return;
  }
  if (mdl.ndisu > 0) io_routines::wrtmsg(522, "patch_ss_model", {.I = {mdl.ndisu}});
  dihedral_routines::inddihs(mdl.seq, mdl.idihres, cd.atmnam, cd.iresatm, cd.iatmr1, cd.natm, mdl.ndisu, mdl.iss,
                             libs, ierr);
}

}  // namespace patch_ss_model_module
