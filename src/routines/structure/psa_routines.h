// Solvent accessibility: atom areas by the sphere-slicing (Lee and
// Richards) method on a cubic cell grid, their conversion from the contact
// to the accessible surface, the residue sums and percentages, and the
// residue and atomic accessibility files.
//
// Accessibility types: 1 contact (the exposed area projected onto the van
// der Waals sphere), 2 surface (the accessible area on the sphere of the
// radius plus the probe). Coordinates and radii in angstrom, areas in
// square angstrom, single precision. Arrays are pointers to element 1.
#pragma once

#include <cstdint>
#include <string_view>

#include "exported/include/ftext.h"
#include "common/garray.h"

namespace psa_routines {

using text1 = kor::garray<kor::chr, 1>;
using int1 = kor::garray<int32_t, 1>;

// Number of values per residue of resacc: sum and percentage of all atoms,
// the non-polar side chain, the polar side chain, the whole side chain and
// the main chain.
inline constexpr int nresacc = 10;

// The accessibility of every atom (atmacc[0..natm)), its radius from the
// table (rad[k] = radii[itype[k] - 1]) and the residue values
// resacc(1..10, 1..nres). A probe of 0.0 becomes 1.4 and a step of 0.0
// becomes 0.05, in the caller's variables; a probe or step that is not a
// finite number (message 33) or is below 0 (message 784) is refused with
// ierr 1, nothing computed. An atom type outside 1..ntyp has no radius:
// message 780 and ierr 1, nothing computed; so is a radius (of the table,
// scaled by the caller) that is not a finite number (message 151) or is below
// 0 (message 784).
void psa(int acctyp, float& probe, float& step, const float* x, const float* y, const float* z, int natm, int nres,
         const int1& iatmr1, const int32_t* itype, const int1& irestyp, const text1& atmnam, const float* radii,
         int ntyp, float* rad, float* atmacc, kor::garray<float, 2>& resacc, int& ierr);

// The contact accessibility of every atom of radius radii[k] (without the
// probe). The number of slices per sphere is nint(1/step + 0.5).
void cnctarea(float& step, float& probe, const float* x, const float* y, const float* z, const float* radii,
              int natm, float* acc);

// Contact values to surface values: acc * (r + probe)^2 / r^2; an atom of
// radius 0 keeps 0.
void cntacc(float* acc, int natm, const float* radii, float probe);

// Residue sums and percentages (of the reference values of the residue's
// amino-acid type) of the five atom groups; residues of other types get 0.
void resarea(int acctyp, const int1& iatmr1, const text1& atmnam, int nres, int natm, const float* acc,
             const int1& irestyp, kor::garray<float, 2>& resacc);

// Position of the name in the main-chain list N C O (0: none).
int imnchf(std::string_view name);
// Position of the name in the polar side-chain list (0: none).
int ipolsdch(std::string_view name);
// 100 * sum / ref, 0 when ref is not above 1.0e-6.
float percentage(float sum, float ref);

// Sorts a[0..n) ascending in place; tag[m] is the 1-based position before
// sorting of the value now at m.
void sortag(float* a, int n, int32_t* tag);

// The residue accessibility file (".psa"): header lines and per residue an
// "ACCESS" line of its ten values. resnam (first 3 characters printed) and
// chains (first character printed) are per residue.
void wrpsa(std::string_view file, const kor::garray<float, 2>& resacc, int nres, const text1& resnum,
           kor::ftext_list resnam, float probe, float step, int acctyp, kor::ftext_list chains, int& ierr);
// The atomic accessibility file (".sol"): header lines and per atom an
// "ATOM" line with its coordinates, radius and accessibility.
void wrsol(std::string_view file, const text1& resnum, kor::ftext_list resnam, int nres, const text1& atmnam,
           int natm, const int1& iresatm, kor::ftext_list chains, const float* atmacc, const float* rad,
           const float* x, const float* y, const float* z, float probe, float step, int acctyp, float radfac,
           int& ierr);

}  // namespace psa_routines
