// The IUPAC naming convention for the chemically equivalent atom pairs of
// the side chains of tyrosine, phenylalanine, aspartate, glutamate and
// arginine: where a residue's test dihedral lies outside -90..90 degrees,
// the per-atom values of each pair are exchanged (names, atom order and
// every index stay as they are).
#pragma once

#include "memory/memory_libraries.h"
#include "memory/memory_model.h"

namespace iupac_model_module {

// Residue by residue in sequence order; messages 483 to 487 and 397 under
// "iupac_model". No error flag.
void iupac_model(memory_model::model& mdl, const memory_libraries::libraries& libs);

// Exchanges x, y, z, vx, vy, vz, the B-factor and the charge of atoms a and b.
void swapatm(memory_model::model& mdl, int a, int b);

}  // namespace iupac_model_module
