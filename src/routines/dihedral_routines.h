// The dihedral (torsion) angle of four atoms in radians, -pi..pi, in the
// IUPAC sense (cis 0, trans pi; positive when, looking from atom 2 to atom 3,
// the bond 2-1 turns clockwise onto 3-4). -999.0 marks an angle that cannot
// be computed: the product of the lengths of the two plane normals is below
// 1.0e-4 (flag 1).
#pragma once

namespace dihedral_routines {

// The core on the coordinates of the four atoms in order; ierr 0 or 1.
float dihedral2(const float* x4, const float* y4, const float* z4, int& ierr);
// The first four atoms of the 1-based index list; ierr 0 or 1.
float dihedral7(const float* x, const float* y, const float* z, int natm, const int* atoms, int n, int& ierr);
// As dihedral7; the degenerate case shows only as -999.0.
float dihedral(const float* x, const float* y, const float* z, int natm, const int* atoms, int n);

}  // namespace dihedral_routines
