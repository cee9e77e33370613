// The objective function of a selection of a model's atoms, with no report
// and no gradient: the value is also stored as the model's objective value.
#pragma once

namespace memory_model {
struct model;
}
namespace memory_libraries {
struct libraries;
}
struct energy_data;

namespace objfunc_module {

// Builds the energy selection of the n selected atoms, prepares and
// evaluates the objective function (no gradient, no per-type terms),
// releases the selection, and on success stores the value in the model and
// in objective_value (left unwritten on failure).
void get_objfunc(int nphycns, memory_model::model& mdl, const int* selected_atoms, int n_selected, energy_data& edat,
                 float& objective_value, const float* schedule_scale, memory_libraries::libraries& libs, int& ierr);

}  // namespace objfunc_module
