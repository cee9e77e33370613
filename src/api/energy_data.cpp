// Entry routines of the energy data (evaluation settings).
#include "api/energy_data.h"

memory_energy_data::energy_data* kor_energy_data_new_f() { return memory_energy_data::new_energy_data(); }

void kor_energy_data_free_f(memory_energy_data::energy_data* obj) { memory_energy_data::free_energy_data(obj); }
