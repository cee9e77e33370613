// The SAXS chi command: the misfit chi of a model against every SAXS data set
// in an energy data's list (of their mixture when the first data set has
// mixflag), left in the data sets with the fitted scales.
#pragma once

struct energy_data;
namespace memory_model {
struct model;
}

namespace saxs_chifun_module {

// With transfer_is the profiles the data sets hold are fitted again instead
// of being computed from the model. Refused: an empty list (139), a data set
// unfit for the model or without a measured profile, a mixture of data sets
// of different sizes (133), an unknown space word, a mixture with an offset.
void saxs_chifun(energy_data& edat, const memory_model::model& mdl, bool transfer_is, int& ierr);

}  // namespace saxs_chifun_module
