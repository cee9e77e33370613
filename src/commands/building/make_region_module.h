// A compact region of solvent-exposed atoms grown from a random start,
// marked in the B-factors.
#pragma once

#include "exported/ranlib_routines.h"
#include "memory/memory_coordinates.h"

namespace make_region_module {

// Candidates: the atoms whose accessibility exceeds threshold. One is drawn
// (iran1) and the region grows, size - 1 times, by the untaken candidate
// nearest to the region's centroid (ties to the lower atom). biso := 1.0 in
// the region, 0.0 elsewhere; message 646. Fewer candidates than size is
// message 647, a size below 1 message 841; ierr 1, nothing changed and
// nothing drawn. Atoms without coordinates are no candidates.
void make_region(memory_coordinates::coordinates& cd, float threshold, int size, rand_state& state, int& ierr);

}  // namespace make_region_module
