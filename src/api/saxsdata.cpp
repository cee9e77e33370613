// Entry routines of the SAXS data sets.
#include "api/saxsdata.h"

memory_saxsdata::saxsdata* kor_saxsdata_new_f() { return memory_saxsdata::new_saxsdata(); }

void kor_saxsdata_free_f(memory_saxsdata::saxsdata* obj) { memory_saxsdata::free_saxsdata(obj); }
