// Adding one item to a model from a list of atom specifications
// ("NAME:NUMBER:CHAIN") and a list of numbers: a restraint (picked at once),
// an excluded atom pair or a pseudo atom, as the numbers say.
#pragma once

#include <cstdint>

#include "exported/include/ftext.h"
#include "common/garray.h"

namespace memory_restraints {
struct restraints;
}
namespace memory_pseudo_atoms {
struct pseudo_atoms;
}
namespace memory_sequence {
struct sequence;
}

namespace add_restraint_module {

// numbers x(1..r), each that stands for an integer taken to the nearest one
// (halves away from zero):
//   x(1) = 0                 an excluded pair of specs 1 and 2;
//   r = 3                    a pseudo atom: its atom number, type and number
//                            of defining atoms (the specifications);
//   r = x(6) + 7             a restraint: header words 1 to 7, then the x(6)
//                            parameters; its atoms are the specifications.
// Anything else is message 399. The number of specifications must be the
// number of atoms the numbers give (message 864), every specification must
// name an atom of the model (442; 445 for a pair, naming which), and a
// spline restraint's values must form a spline (then its derived values are
// added). Nothing is stored unless the item is complete.
void add_restraint(memory_restraints::restraints& rsr, kor::ftext_list specs, const float* x, int r,
                   memory_pseudo_atoms::pseudo_atoms& psd, const kor::garray<kor::chr, 1>& resnum,
                   const memory_sequence::sequence& seq, int nres, const kor::garray<kor::chr, 1>& atmnam,
                   const kor::garray<int32_t, 1>& iatmr1, int natm, int& ierr);

// x to the nearest integer, halves away from zero; false when x is not a
// finite number within the 32-bit range.
bool nearest_int(float x, int& v);

}  // namespace add_restraint_module
