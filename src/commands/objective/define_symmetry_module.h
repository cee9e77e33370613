// Symmetry segment definitions: pairs of atoms that the symmetry term keeps
// equivalent, each with a weight, grouped in consecutive segments.
#pragma once

#include <cstdint>

namespace memory_symmetry {
struct symmetry;
}

namespace define_symmetry_module {

using memory_symmetry::symmetry;

// Adds n1 pairs (atoms1[i], atoms2[i]) with the weight. flags[0] zero first
// discards every pair and segment; flags[1] zero starts a new segment for
// the pairs, nonzero adds them to the last one. n1 != n2 is message 595 and
// ierr 1, nothing changed. The atom numbers are stored unchecked.
void define_symmetry(int n1, int n2, symmetry& sym, const int32_t* atoms1, const int32_t* atoms2, const int32_t* flags,
                     float weight, int& ierr);
// Starts a new segment at the next pair.
void new_symmetry_seg(symmetry& sym);

}  // namespace define_symmetry_module
