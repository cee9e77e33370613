// Pseudo atoms: points placed from the positions of real atoms (their
// defining atoms) by one of seven constructions, appended to the model's
// atoms after the real ones (pseudo atom i is atom natm + i), placed before
// every evaluation of the objective function, and the transfer of the
// gradient on them back to their defining atoms.
//
// Types (s, w vectors; the point lies at the fixed distance K from atom 1):
//   1  centre of the defining atoms (any number >= 1; plain average)
//   2  r1 + s/|s|,              s = 3 r1 - r2 - r3 - r4  (4 atoms)
//   3  r1 + s/|s|,              s = 2 r1 - r2 - r3       (3 atoms)
//   4  r1 + 0.57721645 s/|s|,   s = 2 r1 - r2 - r3       (3 atoms)
//   5  r1 + 0.57721645 s/|s| + 0.8165912 w/|w|, s as 4, w = (r1-r2) x (r1-r3)
//   6  r1 + 0.33333334 s/|s|,   s = r1 - r2              (2 atoms)
//   7  r1 - 1.0758121 s/|s|,    s = 2 r1 - r2 - r3       (3 atoms)
// The placement saves s, |s| (and w, |w| for type 5) in psdsv for the
// gradient transfer, which must follow a placement at the same coordinates.
// A vector shorter than 1.2e-7 (coincident defining atoms) has no direction:
// its offset is left out of the placement, and the transfer passes the
// gradient of that offset to nobody (warning 912).
#pragma once

#include <cstdint>

namespace memory_model {
struct model;
}
namespace memory_pseudo_atoms {
struct pseudo_atoms;
}

namespace pseudo_atoms_routines {

// The number of defining atoms a type needs; 0 for "one or more" (type 1)
// and -1 for an unknown type.
int defining_atoms_of_type(int type);
// Checks pseudo atom i of the record against its type: a type of 1 to 7,
// the defining-atom count of the type, defining atoms in 1..natm. Writes
// message 911 (count) or 235 (type) or 596 (atom) under the routine's
// name and sets ierr.
void check_pseudo_atom(const memory_pseudo_atoms::pseudo_atoms& psd, int i, int natm, const char* routine,
                       int& ierr);

// npsdsv := 0, then places the pseudo atoms among the last m of the n
// entries of atoms (an energy selection's inds), in list order.
void pseudo(float* x, float* y, float* z, int natm, int natm_all, int n, int m, const int* atoms,
            memory_pseudo_atoms::pseudo_atoms& psd);
// Places model atom iatm (natm < iatm <= natm_all) and appends its saved
// values. An unknown type ends the run (message 235).
void update_pseudo_position(memory_pseudo_atoms::pseudo_atoms& psd, int iatm, float* x, float* y, float* z,
                            int natm, int natm_all);
// The construction vectors and their lengths.
void gets4(const float* x, const float* y, const float* z, int natm_all, const int* def, int n, float& sx,
           float& sy, float& sz, float& s);
void gets3(const float* x, const float* y, const float* z, int natm_all, const int* def, int n, float& sx,
           float& sy, float& sz, float& s);
void gets2(const float* x, const float* y, const float* z, int natm_all, const int* def, int n, float& sx,
           float& sy, float& sz, float& s);
void getw3(const float* x, const float* y, const float* z, int natm_all, const int* def, int n, float& wx,
           float& wy, float& wz, float& w);
// p := r1 + t s; first := npsdsv + 1; npsdsv += step; saved(1..4) := s, |s|.
void updtsv(float& px, float& py, float& pz, float r1x, float r1y, float r1z, float t, float sx, float sy, float sz,
            float s, int& first, int& npsdsv, int step, float* saved);
// Extends the model's atoms by its pseudo atoms: the atom count with pseudo
// atoms := natm + npsd (the capacity raised to it + 20 when short); pseudo
// atom i becomes atom natm + i, with the residue of its first defining atom,
// the name "PSD " and atom type 0. Coordinates are left to the next
// placement.
void psdjob(memory_model::model& mdl);
// Drops the pseudo atoms with a defining atom outside the model's natm real
// atoms, keeping the others in order.
void drop_orphan_pseudo_atoms(memory_model::model& mdl);

// Passes the gradient on the pseudo atoms among the last m of the n entries
// of atoms to their defining atoms (the pseudo atoms keep theirs). An atom
// listed twice among the defining atoms receives each listing's share.
void dpseudo(const float* x, const float* y, const float* z, int natm, float* dvx, float* dvy, float* dvz,
             const int* atoms, int n, int natm_all, int m, const memory_pseudo_atoms::pseudo_atoms& psd);
// The symmetric matrices A = I + a J and B = -b J of a saved s, J =
// (|s|^2 I - s s^T) / |s|^3, as their entries 11, 12, 13, 22, 23, 33.
void pmatrices(float a, float b, float sx, float sy, float sz, float s, float* am, float* bm);
// The type-5 matrix of one defining atom: M(i,j) = P(i,j) + t_i w_j +
// c1 C(i,j) with t = c3 (w x d) and C the cross-product matrix of d =
// ra - rb; m9 row-major.
void abcmat(const float* ra, const float* rb, float c3, float c1, float wx, float wy, float wz, const float* p6,
            float* m9);
// The increment of a defining atom: inc_i = sum_j M(i,j) g_j, M(i,j) the
// derivative of the pseudo atom's coordinate j by the atom's coordinate i.
void dderv(float gx, float gy, float gz, const float* m6, float& ix, float& iy, float& iz);
void dderv2(float gx, float gy, float gz, const float* m9, float& ix, float& iy, float& iz);

}  // namespace pseudo_atoms_routines
