// The pair-distance distribution command: the model P(r) of a SAXS data set
// set up for real space, resampled onto the experimental r grid (dr_exp,
// nr_exp) and written to a text file (a "#" header with r_max= and
// sample_dr=, then r and P(r) per line).
#pragma once

#include <string_view>

namespace memory_model {
struct model;
}
namespace memory_saxsdata {
struct saxsdata;
}

namespace saxs_pr_module {

// The file name "None" writes no file. Refused: a data set in reciprocal
// space (134) or unfit for the model, a pair beyond the last P(r) bin (705),
// dr_exp below dr.
void saxs_pr(const memory_model::model& mdl, memory_saxsdata::saxsdata& sd, std::string_view file, int& ierr);

}  // namespace saxs_pr_module
