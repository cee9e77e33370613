// Dihedral (torsion) angles: the angle of four atoms given by coordinates,
// indices or specifiers; the table of the dihedral atoms of every residue
// of a model; per-residue angles with the chirality and naming check, the
// half-turn mapping of symmetric side chains and the bridge dihedrals of
// disulfides; the dihedral file; dihedral classes and main-chain
// conformation bins.
//
// Conventions:
// - Dihedral types 1..9: 1 alpha, 2 phi, 3 psi, 4 omega, 5..9 chi1..chi5.
//   The four atoms of each type of each residue type are the specifiers
//   libs.dihlib(1..4, type, restyp) of the dihedral-class library, for the
//   types 1..libs.ndihlib(restyp).
// - Angles: IUPAC sign convention, radians in -pi..pi unless a routine
//   says degrees; -999.0 marks an angle that cannot be computed, and an
//   undefined angle stays -999.0 through every conversion and mapping here.
// - Coordinates are passed as pointers to atom 1 (atom a at x[a - 1]);
//   the atom and residue tables as the garrays of the coordinates and
//   sequence records (1-based).
// - Error codes of the angle routines: 0 computed; 1 degenerate geometry or
//   a failed atom look-up; 2 an undefined x coordinate; 3, 4, 5 bond 1, 2
//   or 3 longer than 2.4 A; 6 an atom missing; 7 a residue without a type;
//   8 the chirality and naming check replaced the angle; 10 (bridge
//   dihedrals) an atom missing. errdih reports a code and clears it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>

#include "routines/numerics/vector_lanes.h"
#endif

#include "exported/include/ftext.h"
#include "common/garray.h"

namespace memory_libraries {
struct libraries;
}
namespace memory_sequence {
struct sequence;
}

namespace dihedral_routines {

using memory_libraries::libraries;
using text1 = kor::garray<kor::chr, 1>;
using int1 = kor::garray<int32_t, 1>;

// Dihedral types.
inline constexpr int ndihtypes = 9;
inline constexpr int dih_alpha = 1, dih_phi = 2, dih_psi = 3, dih_omega = 4, dih_chi1 = 5, dih_chi2 = 6,
                     dih_chi3 = 7, dih_chi4 = 8, dih_chi5 = 9;

// ---- the angle of four atoms -------------------------------------------------

// The core: the x, y, z coordinates of the four atoms in order. -999.0 and
// ierr 1 when the product of the lengths of the two plane normals is below
// 1.0e-4. Computed in double precision and returned as a float.
float dihedral2(const float* x4, const float* y4, const float* z4, int& ierr);
// The first four atoms of idx (1-based indices; nidx and natm are not
// used: the caller passes atoms of the coordinates). An index below 1 gives
// -999.0 and ierr 1.
float dihedral7(const float* x, const float* y, const float* z, int natm, const int* idx, int nidx, int& ierr);

#if defined(__SSE2__)
// The arc cosines of the two lanes of c, each rounded to single precision:
// out[k] is static_cast<float>(std::acos(c[k])) for every lane whose bit is
// set in the mask returned; the others (a value too close to a rounding
// boundary of single precision, c outside [-1, 1] or not a number) are left
// to the caller. The arc cosine is formed from a polynomial for the arc sine
// on [0, 1/2] (of c itself, or of sqrt((1 - |c|) / 2)) and lies within a
// relative 2^-51 of the exact value, as the system's double arc cosine does
// (measured on 10^8 values against extended precision); a lane is kept only
// where every number within a relative 2^-40 of it rounds to the same float,
// so that the system's arc cosine rounds to that float too. The polynomial
// is a Chebyshev fit of (asin(sqrt t) - sqrt t) / t^(3/2) on [0, 1/4]
// (degree 11; mpmath's chebyfit at 60 digits).
// The same on W lanes (W = 2, or 4 in a routine with the avx2 target; see
// vector_lanes): the same operations lane by lane, so the same bits.
template <int W>
[[gnu::always_inline]] inline int acos_single(const typename vector_lanes::f64<W>::v& c, float* out) {
  using vd = typename vector_lanes::f64<W>::v;
  using vl = typename vector_lanes::f64<W>::mask;
  using vf = typename vector_lanes::f32<W>::v;
  // The coefficients of t^0 .. t^11.
  static constexpr double p[12] = {0x1.555555555554fp-3, 0x1.3333333336da5p-4,  0x1.6db6db684b6a1p-5,
                                   0x1.f1c71f95269afp-6, 0x1.6e8b2b3b10be4p-6,  0x1.1c593c7b1d958p-6,
                                   0x1.c87265d47ef49p-7, 0x1.8522ddffa6208p-7,  0x1.ff5fc4d14c735p-8,
                                   0x1.06b9d26d10838p-6, -0x1.603991d6060e0p-7, 0x1.cd864394d2ff2p-6};
  const vd zero = vd{}, one = zero + 1.0, half = zero + 0.5;
  vd a;
  vector_lanes::magnitude<vd, vl>(c, a);
  // |c| <= 1/2: acos c = pi/2 - asin c; otherwise, with z = (1 - |c|) / 2
  // (exact), acos c = 2 asin sqrt z for c > 0 and pi - 2 asin sqrt z.
  const vl small = a <= half;
  const vd z = (one - a) * half;
  vd t, x, root;
  vector_lanes::select(small, c * c, z, t);
  vector_lanes::sqrt_of<W>(z, root);
  vector_lanes::select(small, c, root, x);
  // The polynomial by powers t^2, t^4, t^8 (a short chain of operations).
  const vd t2 = t * t, t4 = t2 * t2, t8 = t4 * t4;
  const vd l0 = p[0] + p[1] * t, l2 = p[2] + p[3] * t, l4 = p[4] + p[5] * t, l6 = p[6] + p[7] * t;
  const vd l8 = p[8] + p[9] * t, l10 = p[10] + p[11] * t;
  const vd q = ((l0 + t2 * l2) + t4 * (l4 + t2 * l6)) + t8 * (l8 + t2 * l10);
  const vd s = x + (x * t) * q;  // asin x
  const vd pi = zero + 0x1.921fb54442d18p+1, half_pi = zero + 0x1.921fb54442d18p+0;
  const vd twice = s + s;
  vd large, r;
  vector_lanes::select(c > zero, twice, pi - twice, large);
  vector_lanes::select(small, half_pi - s, large, r);
  // r (1 - 2^-40) and r (1 + 2^-40) must round to one float (never so for a
  // NaN), and c lie within [-1, 1].
  const vd e = r * 0x1p-40;
  const vf lo = __builtin_convertvector(r - e, vf), hi = __builtin_convertvector(r + e, vf);
  int same = 0;
  for (int k = 0; k < W; ++k) {
    same |= (lo[k] == hi[k]) << k;
    out[k] = lo[k];
  }
  return same & vector_lanes::bits_of<W>(a <= one);
}
[[gnu::always_inline]] inline int acos_single_by_two(__m128d c, float* out) {
  const vector_lanes::f64<2>::v lanes = (vector_lanes::f64<2>::v)(c);
  return acos_single<2>(lanes, out);
}
#endif

// As dihedral7; a failure shows only as -999.0.
float dihedral(const float* x, const float* y, const float* z, int natm, const int* idx, int nidx);
// dihedral2 after checks, in this order: an undefined x (code 2), a bond
// 1-2, 3-2 or 3-4 longer than 2.4 A (codes 3, 4, 5).
float dihedral4(const float* x4, const float* y4, const float* z4, int& ierr);
// Copies the coordinates of atoms i1..i4 into xo, yo, zo (four each).
void gxyz(const float* x, const float* y, const float* z, int natm, int i1, int i2, int i3, int i4, float* xo,
          float* yo, float* zo);
// The dihedral of four atom specifiers (4 characters or more each, relative
// to residue ires, atmparse2 grammar) looked up in the residue's atom range.
// iatm receives the four atoms found (0 for those not found). ierr 1 (the
// angle not written) after an error of the look-up; 6 and -999.0 when an
// atom is missing.
void dihedral6(const float* x, const float* y, const float* z, const int1& iresatm, const int1& iatmr1,
               const text1& atmnam, int nres, int natm, int ires, kor::ftext_list specs, float& angle,
               int (&iatm)[4], int& ierr);
// dihedral6 with the specifiers of dihedral type idihtyp of residue type
// irestyp from the dihedral library (ndihlib is not consulted).
void dihedral5(const float* x, const float* y, const float* z, const int1& iresatm, const int1& iatmr1,
               const text1& atmnam, int nres, int natm, int ires, int idihtyp, int irestyp, const libraries& libs,
               float& angle, int (&iatm)[4], int& ierr);
// True when b (one period d from a) lies more than c past a going up:
// with c = pi and d = 2 pi, b is reached from a by turning clockwise.
bool clock180(float a, float b, float c, float d);
// Reports error code ierr of dihedral type idihtyp of residue ires
// (messages 642, 641, 640, 638, 639; code 6 is silent where atoms are
// expected to be missing) and clears it; an unknown code is message 235
// and leaves ierr 1.
void errdih(int& ierr, int ires, const int1& irestyp, int nres, int idihtyp, const libraries& libs);

// ---- the dihedral atoms of a model ---------------------------------------------

// idihres(1..4, t, i): the four atoms of dihedral type t of residue i, for
// every residue of seq; idihres(1, t, i) = -999 marks a dihedral that the
// residue type lacks, whose atoms are not all there or do not lie in one
// chain. Then the bridge dihedrals of the nss disulfides iss(1..2, b)
// (inddihsss). ierr only after an error of the atom look-up.
void inddihs(const memory_sequence::sequence& seq, kor::garray<int32_t, 3>& idihres, const text1& atmnam,
             const int1& iresatm, const int1& iatmr1, int natm, int nss, const kor::garray<int32_t, 2>& iss,
             const libraries& libs, int& ierr);
// chi2 of both cysteines (CA, CB, SG, partner's SG) and chi3 of the first
// (CB, SG, partner's SG and CB) of every bridge.
void inddihsss(int nss, const kor::garray<int32_t, 2>& iss, const text1& atmnam, const int1& iresatm,
               const int1& iatmr1, int natm, const memory_sequence::sequence& seq,
               kor::garray<int32_t, 3>& idihres, int& ierr);

// ---- per-residue angles ------------------------------------------------------

// Dihedral type idihtyp of residue ires of the sequence seq (its residue
// types, residue count and chains): -999.0 when the residue has no type
// (code 7), the type is not defined for it (silently), its atoms are missing
// or they do not all lie in one chain of seq (silently, as in inddihs: the
// phi of a chain's first residue does not reach back into the chain
// before); with ichk the chirality and naming check (dihchk), with isym = 1
// the half-turn mapping (dihunq), with ideg the conversion to degrees in
// -180..180. Codes are reported (errdih); ierr stays set only after an
// unknown code.
float dihedral3(const float* x, const float* y, const float* z, const int1& iresatm, const int1& iatmr1,
                const text1& atmnam, const memory_sequence::sequence& seq, int natm, int idihtyp, int isym,
                int ideg, int ichk, int ires, int& ierr, const libraries& libs);
// dihedral3 of type idihtyp for residues 1..nres of seq into col[0..nres).
void dihedn(const float* x, const float* y, const float* z, const int1& iresatm, const int1& iatmr1,
            const text1& atmnam, const memory_sequence::sequence& seq, int natm, int idihtyp, int isym, int ideg,
            int ichk, float* col, const libraries& libs, int& ierr);
// Types 1..ndih into columns 1..ndih of dih (residue, type), then the
// bridge dihedrals of the disulfides into columns 5..9 (dihdisn).
void diheds(const float* x, const float* y, const float* z, const int1& iresatm, const int1& iatmr1,
            const text1& atmnam, const memory_sequence::sequence& seq, int natm, int isym, int ideg, int ichk,
            int ndih, kor::garray<float, 2>& dih, const libraries& libs, int& ierr);
// Whether the four atoms of a dihedral lie in one chain of seq; a sequence
// without chains (no segments) counts as one chain.
bool dihedral_in_one_chain(const int32_t (&iatm)[4], const int1& iresatm, int natm,
                           const memory_sequence::sequence& seq);
// The chirality and naming check of angle a (radians) of type idihtyp of
// residue ires: chi1 of VAL, THR and ILE against N-CA-CB-CG2, chi2 of LEU
// through CD2 and CD1. A replaced angle gives ierr 8; an alternative that
// cannot be computed keeps a (with its code 1 or 6).
float dihchk(const float* x, const float* y, const float* z, const int1& iresatm, const int1& iatmr1,
             const text1& atmnam, const int1& irestyp, int nres, int natm, int idihtyp, int ires, float a,
             const libraries& libs, int& ierr);
// chi2 of ASP, TYR, PHE and chi3 of GLU mapped into 0..pi (radians); other
// angles and undefined ones unchanged.
float dihunq(float a, int irestyp, int idihtyp, const libraries& libs);
// dihunq of angles[k] with residue type types[k], k = 0..n-1, in place.
void dihunqn(float* angles, const int32_t* types, int n, int idihtyp, const libraries& libs);

// ---- disulfide bridge dihedrals --------------------------------------------------

// Finds the bridges (SG atoms of two cysteines closer than 2.5 A) and
// writes chi2..chi5 of both cysteines of each bridge into the columns
// (residue 1 at element 0): chi2 = CA-CB-SG-SG', chi3 = CB-SG-SG'-CB',
// chi4 = SG-SG'-CB'-CA', chi5 = the partner's chi1. Message 300 for a
// bridge with an angle that cannot be computed.
void dihdisn(const float* x, const float* y, const float* z, const int1& iatmr1, const text1& atmnam,
             const int1& irestyp, int nres, int natm, int ideg, float* chi1, float* chi2, float* chi3, float* chi4,
             float* chi5);
// chi2, chi3, chi4 of cysteine a bridged to cysteine b, with their codes
// (0, 1 degenerate, 10 an atom missing).
void dihdis(const float* x, const float* y, const float* z, const int1& iatmr1, const text1& atmnam, int nres,
            int natm, int ideg, int a, int b, int (&codes)[3], float& chi2a, float& chi3a, float& chi4a);

// ---- the dihedral file --------------------------------------------------------

// "TOTAL RES:", the column heading and per residue its number, name (4
// characters), chain identifier and the ndih angles of dih (degrees,
// "%7.1f"). resnam and chains are per residue (4 and any width).
void wrdih(std::string_view file, const kor::garray<float, 2>& dih, kor::ftext_list resnam, const text1& resnum,
           kor::ftext_list chains, int nres, int ndih, int& ierr);

// ---- dihedral classes -----------------------------------------------------------

// The class (1..ndihopt(j, r)) of the dihedral-class library whose range
// holds angle a of dihedral type j of residue type r, directly or shifted
// by one period; ncls + 1 when none does or r < 1. in_degrees: a is in
// degrees; table_degrees: the class bounds are (else radians).
int idihcls(float a, int r, int j, bool in_degrees, bool table_degrees, const libraries& libs, int ncls);
// classes[k] := idihcls(angles[k], types[k]) for k = 0..m-1.
void dihclsn(int m, const float* angles, const int32_t* types, int j, int32_t* classes, bool in_degrees,
             bool table_degrees, const libraries& libs, int ncls);
// bins[k] := c1 + 4 (c2 - 1) of the chi1 and chi2 classes, each capped at 4.
void sc12dihbin(int m, const float* chi1, const float* chi2, const int32_t* types, int32_t* bins, bool in_degrees,
                bool table_degrees, const libraries& libs, int ncls, int jchi1, int jchi2);

// ---- main-chain conformation bins ------------------------------------------------

// The class of (phi, psi) (degrees) in the 36 x 36 class map of one residue
// type (map[psi cell - 1][phi cell - 1], as libs.mnchmap[t - 1] holds it);
// nclass + 1 when phi or psi is undefined.
int iwclsmcbin(float phi, float psi, const int32_t (&map)[36][36], int nclass);
// iwclsmcbin for n residues with the map of each one's type (held in
// 1..20).
void mccnfwbin(int n, const float* phi, const float* psi, int32_t* classes, const int32_t* types,
               const int32_t (&maps)[21][36][36], int nclass);
// 4 for a defined positive phi, else 2 for the codes E, B and blank, 3 for
// T and S, 1 for any other.
int iclsmcbin(float phi, std::string_view code);
void mccnfbin(int n, const float* phi, kor::ftext_list codes, int32_t* classes);

}  // namespace dihedral_routines
