// Feature bins of an alignment: the bin of a value among a library
// feature's bins, the bin of any built-in feature for the entries that play
// the proteins A, B and C at given residues and positions, the bins of the
// independent features of a table, the gap distance and the local
// similarity of a template residue.
//
// Bins are 1-based; bin n, the last of a library feature, is the undefined
// bin, the bin of every value that cannot be had. Residues, entries and
// positions are 1-based; a residue r of protein X is valid when 1 <= r <=
// the residue count of X's sequence. Indices outside the alignment's
// entries, positions or residues give the undefined bin rather than a read
// outside its arrays.
#pragma once

#include <cstdint>

#include "korvanel.h"
#include "common/garray.h"

namespace memory_alignment {
struct alignment;
}
namespace memory_libraries {
struct libraries;
}

namespace mdt_support_routines {

using memory_alignment::alignment;
using memory_libraries::libraries;
using rrmatrix = kor::garray<float, 2>;

// The first bin j (1..m) of library feature ifeat with start <= value < end;
// m + 1, with the warning "Undefined value; X,x1,x2,n,bin: %f %f %f %d",
// when none holds it (a value that is not a number never does).
int iclsbin(float value, const mdt_library& lib, int ifeat, int m);
// bins[i] := iclsbin(values[i], ...) for i = 0..count-1.
void alliclsbin(int count, const float* values, int32_t* bins, const mdt_library& lib, int ifeat, int m);

// The gap distance of entries ia and ib at position q: the smaller of the
// counts of positions with residues in both entries forward and backward
// from q (q counted in both), each count ended by a position where exactly
// one of them has a gap and passing positions where both have gaps.
int igap(int q, int ia, int ib, int naln, const kor::garray<int32_t, 2>& ialn);

// The alignment position of residue r of entry e; 0 when the alignment holds
// none (a gap-free entry beyond its residues, or r or e outside the arrays).
int aligned_position(const alignment& aln, int e, int r);

// The local similarity of template entry t at its residue r with entry c:
// the mean score rrwght(template type, compared type) over the residue's
// neighbours (0.0 without neighbours); the energy data's callback instead
// when one is installed (its result is the error flag).
float simloc(const alignment& aln, int r, const rrmatrix& rrwght, int t, int c, energy_data& edat,
             const libraries& libs, int& ierr);

// The bin of library feature ifeat (messages 716, 235, 402).
int mdt_index(int ifeat, const alignment& aln, int ia, int ip, int ib, int ra, int rb, int idisttype, int ra2,
              int rb2, const mdt_library& lib, int ip2, int ic, int rc, int rc2, const rrmatrix& rrwght,
              const libraries& libs, energy_data& edat, int& ierr);

// bins[0..k) := the bins of the first k table features; stops at an error
// or at the first bin outside its table feature's istart..iend (outrange 1).
void indices(int& outrange, int k, int32_t* bins, const alignment& aln, int ia, int ip, int ib, int ra, int rb,
             int idisttype, int ra2, int rb2, const mdt_library& lib, int ip2, const kor_mdt& mdt, int ic, int rc,
             int rc2, const rrmatrix& rrwght, const libraries& libs, energy_data& edat, int& ierr);

}  // namespace mdt_support_routines
