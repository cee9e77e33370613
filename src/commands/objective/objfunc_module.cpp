/*
 * Computes one objective value through steps that share ierr: the model and the scaling factors
 * are checked, the energy selection is built, preppdf prepares it and objfunc evaluates it. An
 * error skips the later steps, and the two results are stored together at the end.
 */
#include "commands/objective/objfunc_module.h"

#include <vector>

#include "memory/memory_model.h"
#include "memory/memory_state_optimizer.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/numerics/finite_checks.h"
#include "routines/objective/objective_function_routines.h"
#include "routines/records/selection_routines.h"

namespace objfunc_module {

void get_objfunc(int nphycns, memory_model::model& mdl, const int* selected_atoms, int n_selected, energy_data& edat,
                 float& objective_value, const float* schedule_scale, memory_libraries::libraries& libs, int& ierr) {
  // Both statics outlive the call, so two calls must not overlap: they would fill and free the
  // same selection.
  static memory_state_optimizer::energy_selection esel;
  static int dynamic_pairs_routine = 0;
  std::vector<float> group_terms(static_cast<size_t>(nphycns > 0 ? nphycns : 1));
  ierr = 0;
  atom_residue_routines::require_model(mdl, "get_objfunc", ierr);
  if (ierr != 0) return;
  finite_checks::check_scaling_factors(schedule_scale, nphycns, "get_objfunc", ierr);
  if (ierr != 0) return;
  selection_routines::new_energy_selection(mdl, selected_atoms, n_selected, esel, ierr);
  if (ierr != 0) return;
  objective_function_routines::preppdf(mdl, esel, mdl.rsr, edat, dynamic_pairs_routine, libs, schedule_scale,
                                       nphycns, ierr);
  float value = 0.0f;
  if (ierr == 0) {
    value = objective_function_routines::objfunc(false, false, group_terms.data(), nphycns, mdl.cd.x.data(),
                                                 mdl.cd.y.data(), mdl.cd.z.data(), esel, mdl.dvx.data(),
                                                 mdl.dvy.data(), mdl.dvz.data(), mdl.rsr, mdl.gprsr, edat,
                                                 dynamic_pairs_routine, mdl, schedule_scale, libs, ierr);
    // Tested before the stores below, so a value that fails the test reaches neither the model nor
    // the caller.
    if (ierr == 0) finite_checks::check_value(value, "get_objfunc", ierr);
  }
  // Also reached after a failed preppdf or objfunc: the selection is freed before ierr is looked
  // at.
  selection_routines::free_energy_selection(esel);
  if (ierr != 0) return;
  mdl.obj_value = value;
  objective_value = value;
}

}  // namespace objfunc_module
