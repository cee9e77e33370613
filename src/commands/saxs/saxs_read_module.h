// The reader of a measured SAXS intensity profile (s, I(s) and optionally
// sigma(s) per line) into a SAXS data set that the set-up prepared: the
// file's points become the data set's s grid, with weights w(s) / sigma(s)
// and form factors computed at the file's own s values, and the norm of the
// data over the band.
#pragma once

#include "exported/kor_file.h"

namespace memory_saxsdata {
struct saxsdata;
}

namespace saxs_read_module {

// Reads the open file. Refused with nothing changed: a data set not set up
// (136), a field that is not a number (127), fewer than two points (128), an
// error of 0 (129), more points than maxs. Without errors in the file every
// point's error is 0.3 I of the last point.
void saxs_read(memory_saxsdata::saxsdata& sd, kor_file* fh, int& ierr);

}  // namespace saxs_read_module
