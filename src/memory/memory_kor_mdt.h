// Initialisation and release of a feature table (kor_mdt of korvanel.h),
// whose storage the front end provides; the feature and element blocks are
// managed by the feature-table code.
#pragma once

#include "korvanel.h"

namespace memory_kor_mdt {

// Clears the 14 data flags and the protein scope, then empties the table
// (no features, no elements, element type 1).
void init_kor_mdt(kor_mdt& mdt);
// Releases the element storage and the feature array; the record must be
// initialised again before reuse.
void dealloc_kor_mdt(kor_mdt& mdt);

}  // namespace memory_kor_mdt
