// The model intensity command: the SAXS profile I(s) of a model's chosen
// atoms on the grid of a SAXS data set, optionally fitted to the data set's
// measured profile, written to a text file (a "#" header with nmesh= and
// meshdens=, then one line per s point).
#pragma once

#include <string_view>

namespace memory_model {
struct model;
}
namespace memory_saxsdata {
struct saxsdata;
}

namespace saxs_intens_module {

// With fit the profile is scaled onto the measured one (an offset with
// use_offset) and the lines hold s, the fitted I(s) and the measured I(s)
// (plus the offset). Refused: a data set unfit for the model or, with fit,
// without a measured profile (check_saxsdata), an unknown space word.
void saxs_intens(const memory_model::model& mdl, memory_saxsdata::saxsdata& sd, std::string_view file, bool fit,
                 int& ierr);

}  // namespace saxs_intens_module
