// One-atom restraints from the group restraints.
#include "routines/restraints/r_one_atom_module.h"

#include <vector>

#include "memory/memory_group_restraints.h"
#include "memory/memory_libraries.h"
#include "memory/memory_model.h"
#include "memory/memory_restraints.h"
#include "memory/memory_state_optimizer.h"
#include "routines/residues/atom_residue_routines.h"
#include "common/io_routines.h"
#include "routines/restraints/restraint_routines.h"

namespace r_one_atom_module {

using io_routines::wrtmsg;

// The chain of look-ups runs from atom to class, from class to group restraint, and from there to
// its header words and parameters.
void r_one_atom(memory_restraints::restraints& rsr, const memory_group_restraints::group_restraints& gprsr,
                const memory_state_optimizer::energy_selection& sel, const memory_model::model& mdl,
                const memory_libraries::libraries& libs, int& ierr) {
  constexpr const char* routine = "r_one_atom";
  ierr = 0;
  const int start = rsr.ncsr;
  std::vector<float> par;
  for (int k = 1; k <= sel.nsel; ++k) {
    const int a = sel.inds(k);
    if (a < 1 || a > mdl.cd.natm) continue;
    const int c = mdl.iatta(a);
    // An atom without a class is reported and skipped, but a class without a restraint ends the
    // whole run with an error.
    if (c < 1) {
      wrtmsg(599, routine,
             {.S = {atom_residue_routines::int2crm(mdl.seq.irestyp(mdl.cd.iresatm(a)), libs), mdl.cd.atmnam(a)}});
      continue;
    }
    // A class beyond the table's upper bound counts as having no restraint, which avoids reading
    // outside the array.
    const int r = c <= gprsr.iarsr.ub(1) ? gprsr.iarsr(c) : 0;
    if (r < 1) {
      wrtmsg(600, routine);
      ierr = 1;
      return;
    }
    const int32_t* h = &gprsr.itacsr(gprsr.ispec(r));
    // Word 4 of the header is the atom count, and only one atom is supplied below.
    if (h[4] != 1) {
      wrtmsg(601, routine);
      ierr = 1;
      return;
    }
    const int npar = h[5];
    par.assign(static_cast<size_t>(npar > 0 ? npar : 0), 0.0f);
    // Parameters lie consecutively: a start of 11 with npar = 3 reads entries 11, 12 and 13.
    for (int q = 0; q < npar; ++q) par[q] = gprsr.pacsr(gprsr.ipacsr(r) + q);
    const int32_t atom = a;
    restraint_routines::addone(rsr, &atom, 1, par.data(), npar, h[0], h[1], h[2], h[3]);
  }
  wrtmsg(598, routine, {.I = {rsr.ncsr - start, rsr.ncsr, start}});
}

}  // namespace r_one_atom_module
