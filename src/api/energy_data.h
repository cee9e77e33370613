// Entry routines of the energy data (evaluation settings): creation and
// destruction on the front end's request.
#pragma once

#include "memory/memory_energy_data.h"

// Creates a new object.
memory_energy_data::energy_data* kor_energy_data_new_f();
// Destroys the object with everything it owns.
void kor_energy_data_free_f(memory_energy_data::energy_data* obj);
