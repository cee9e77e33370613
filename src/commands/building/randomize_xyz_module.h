// Random displacement (or random placement) of the selected atoms of a
// model; selected rigid bodies move as one piece.
#pragma once

#include "memory/memory_libraries.h"
#include "memory/memory_model.h"

namespace randomize_xyz_module {

// deviation > 0: each coordinate of each free selected atom moves by a
// uniform amount within +-deviation (+-min(deviation, 0.5) for atoms of
// aromatic residues); deviation < 0: each is put at a uniform point of the
// cube of half-edge |deviation| about the origin; zero: message 499 and
// nothing. Marked rigid bodies move first (rigid_bodies_randomize). Free
// atoms without coordinates stay without them. Messages 496 to 499 under
// "randomize_xyz"; a bad index is message 596 and ierr 1 (nothing moved).
void randomize_xyz(memory_model::model& mdl, const int* sel, int nsel, float deviation,
                   memory_libraries::libraries& libs, int& ierr);

}  // namespace randomize_xyz_module
