// The reader of a measured pair-distance distribution (r, P(r) and
// optionally its error per line) into a SAXS data set: the points become its
// experimental P(r) grid (nr_exp points of step dr_exp).
#pragma once

#include "exported/kor_file.h"

namespace memory_saxsdata {
struct saxsdata;
}

namespace saxs_pr_read_module {

// Reads the open file. Refused with nothing changed: a field that is not a
// number (127), fewer than two points (128). Points without an error get 1.
void saxs_pr_read(memory_saxsdata::saxsdata& sd, kor_file* fh, int& ierr);

}  // namespace saxs_pr_read_module
