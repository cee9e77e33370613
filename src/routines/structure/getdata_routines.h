// Template structures of alignment entries, the cache of the data derived
// from them, and the per-residue data themselves: residue neighbours,
// secondary structure from C-alpha distances, main-chain curvature, and
// the drivers that fill the dihedral angles, accessibility, neighbours,
// secondary structure and curvature of every template of an alignment.
//
// The cache: per entry and kind k (1 coordinates, 2 accessibility,
// 3 neighbours, 4 dihedrals, 5 secondary structure, 6 curvature) the
// aligned-sequence record keeps the residue range and the resolved atom file
// that the data of that kind were last computed for. A kind is current only
// while the entry's range (seq.resrng, seq.chnrng) and its resolved path
// (alnseq.atom_path) equal those recorded. The drivers work on the entries
// whose structure is present, skip those whose kind is current, and record
// a kind only once its data have been computed: a failed computation leaves
// the kind stale.
#pragma once

#include <cstdint>
#include <string_view>

#include "exported/include/ftext.h"
#include "common/garray.h"

namespace memory_alignment {
struct alignment;
}
namespace memory_sequence {
struct sequence;
}
namespace memory_libraries {
struct libraries;
}

namespace getdata_routines {

using memory_alignment::alignment;
using memory_libraries::libraries;
using text1 = kor::garray<kor::chr, 1>;
using int1 = kor::garray<int32_t, 1>;

// Cache kinds.
inline constexpr int kind_coordinates = 1, kind_accessibility = 2, kind_neighbours = 3, kind_dihedrals = 4,
                     kind_secondary = 5, kind_curvature = 6;
// Room for neighbours per residue in a template structure.
inline constexpr int maxngh_template = 50;

// ---- the cache ----------------------------------------------------------------

// True when the entry type (at most 80 characters), in lower case, contains
// "structure".
bool sequence_has_structure(const memory_sequence::sequence& seq);

// True when kind k of entry i is stale (must be computed again). Residue
// numbers and chains are compared without leading and trailing blanks, the
// paths byte by byte (a null path equals an empty one).
bool notmem(int k, int i, const alignment& aln);

// flag true: records kind k of entry i as computed for the entry's current
// range and resolved path. flag false: makes it stale for every range
// (chains "#" and "=", residue numbers "12@" and "23@", no path).
void setmem(int k, int i, bool flag, alignment& aln);

// ---- neighbours -----------------------------------------------------------------

// For every residue i, the residues j != i in ascending order that have an
// atom within dist (inclusive) of one of its atoms: neigh[i-1] of them in
// ineigh[(k-1) + maxngh*(i-1)], k = 1..neigh[i-1]. Past maxngh neighbours
// message 292 per extra one, which takes the last place. sdch (side-chain
// atoms only) is refused: message 294, ierr 1.
void neighs(const float* x, const float* y, const float* z, int nres, int natm, const int1& iatmr1, float dist,
            int32_t* neigh, int32_t* ineigh, int maxngh, bool sdch, int& ierr);
// The nearest-neighbours file (".ngh").
void wrngh(std::string_view file, const int32_t* neigh, const int32_t* ineigh, int maxngh, const text1& resnum,
           kor::ftext_list resnam, int nres, bool sdch, float dist, int& ierr);

// ---- secondary structure from C-alpha distances -----------------------------------

// Codes: 0 none, > 0 the type code of the library entry that assigned the
// residue (1 strand, 2 helix), -2 kink, -1 terminus.
//
// ss[0..nres) from the secondary-structure library of libs; ssfit(1..3,
// window start, entry) the fit measures (distance RMS deviation, largest
// distance difference, for the strand entries the smallest distance to a
// strand residue three or more away); m[0..nres) the residue itself where
// it has a C-alpha atom, else 0. ssfit must have room for nres windows and
// every entry. kstrand: the type code of strands. ierr after a failed
// C-alpha search.
void defss(int32_t* ss, int nres, const libraries& libs, const float* x, const float* y, const float* z,
           const text1& atmnam, int natm, kor::garray<float, 3>& ssfit, const int1& iatmr1, int kstrand, int32_t* m,
           int& ierr);
// Residue i (1-based) belongs to a segment of code t.
bool sstyp(const int32_t* ss, int i, int n, int t);
// Residue i ends a segment of code t.
bool endseg(const int32_t* ss, int i, int n, int t);
// The secondary-structure file (".ssm"); kb and ka are the library entries
// whose measures fill the strand and helix columns.
void wrss(std::string_view file, const int32_t* ss, int nres, const text1& resnum, kor::ftext_list resnam,
          const kor::garray<float, 3>& ssfit, const int32_t* m, int kb, int ka, int& ierr);

// ---- main-chain curvature -------------------------------------------------------

// curv[0..nres) for the nres residues of seq: the angle (degrees) between
// the lines fitted through the C-alpha atoms of residues i-3..i and
// i..i+3; 40.0 where it is not computed (the first and last three residues
// of the sequence and of each of its chains, windows of fewer than two
// C-alpha atoms).
void defmcc(float* curv, const memory_sequence::sequence& seq, const float* x, const float* y, const float* z,
            const int1& iatmr1, const text1& atmnam, int natm, int& ierr);
// The coordinates of atoms ia[i1-1..i2-1] that exist (> 0) into xp, yp, zp.
void mkpnts(const float* x, const float* y, const float* z, float* xp, float* yp, float* zp, int maxp,
            const int32_t* ia, int i1, int i2, int& np);

// ---- template drivers ---------------------------------------------------------

// Dihedral angles (degrees, checked, not mapped) of entries 1..nseq, ndih
// types (kind 4, structure dih).
void mkadih(int nseq, alignment& aln, int ndih, const libraries& libs, int& ierr);
// Accessibility of entries 1..nseq: probe 1.4, step 0.1, the radii of the
// topology's sub-model; atom values into cd.atmacc, row krow (1..10) of the
// residue values into acc (kind 2). acctyp 1 contact, 2 surface.
void mkapsa(int nseq, alignment& aln, int krow, int acctyp, const libraries& libs, int& ierr);
// Neighbours within dist of entries 1..nseq (kind 3, structure neigh and
// ineigh).
void mkangh(int nseq, alignment& aln, float dist, bool sdch, int& ierr);
// Secondary structure of entries 1..nseq (kind 5, structure isstruc).
void mkass(int nseq, alignment& aln, const libraries& libs, int kstrand, int& ierr);
// Main-chain curvature of entries 1..nseq (kind 6, structure curvn).
void mkamcc(int nseq, alignment& aln, int& ierr);

}  // namespace getdata_routines
