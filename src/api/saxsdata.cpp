// Entry routines of the SAXS data: creation and destruction on the front
// end's request.
#include "api/entry_routines_gen.h"
#include "memory/memory_saxsdata.h"

void* kor_saxsdata_new_f() { return memory_saxsdata::new_saxsdata(); }

void kor_saxsdata_free_f(void* saxsd) { memory_saxsdata::free_saxsdata(static_cast<memory_saxsdata::saxsdata*>(saxsd)); }
