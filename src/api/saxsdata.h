// Entry routines of the SAXS data sets: creation and destruction on the front
// end's request.
#pragma once

#include "memory/memory_saxsdata.h"

// Creates a new object.
memory_saxsdata::saxsdata* kor_saxsdata_new_f();
// Destroys the object with everything it owns.
void kor_saxsdata_free_f(memory_saxsdata::saxsdata* obj);
