// Entry routines of the energy data: creation and destruction on the front
// end's request.
#include "api/entry_routines_gen.h"
#include "memory/memory_energy_data.h"

void* kor_energy_data_new_f() { return memory_energy_data::new_energy_data(); }

void kor_energy_data_free_f(void* edat) { memory_energy_data::free_energy_data(static_cast<memory_energy_data::energy_data*>(edat)); }

// The energy data refers to the map without owning it.
void kor_edata_density_set_f(void* edat, void* den) { static_cast<memory_energy_data::energy_data*>(edat)->density = den; }

void kor_edata_density_unset_f(void* edat) { static_cast<memory_energy_data::energy_data*>(edat)->density = nullptr; }
