// Feature tables: the bin library file, the feature-table file, the checks
// and summaries of a table, the precalculation of the per-structure feature
// data of an alignment, and the set-up of a table for restraint derivation.
//
// Feature numbers, bins, entries and residues are 1-based. The records are
// those of korvanel.h (kor_mdt, mdt_library) with the storage of
// routines/mdt_storage. Every count, bin number and index read from a file
// is checked before it is used: a bad file gives a catalogue message naming
// the file and the line, and the error flag.
#pragma once

#include <cstdint>
#include <string_view>

#include "exported/include/ftext.h"
#include "korvanel.h"
#include "common/garray.h"

namespace memory_alignment {
struct alignment;
}
namespace memory_libraries {
struct libraries;
}
namespace memory_model {
struct model;
}

namespace mdt_routines {

using memory_alignment::alignment;
using memory_libraries::libraries;

// Largest number of bins this installation accepts for one feature of a bin
// library (a guard against absurd files; real features have at most a few
// hundred).
inline constexpr int max_bins = 10000;
// Largest number of bins of the last feature of a table used for restraint
// derivation.
inline constexpr int max_bins_last = 50;
// Data kinds (idatfeat) of the precalculation.
inline constexpr int kind_identity = 7, kind_on_demand = 9;

// ---- bin library file ------------------------------------------------------
// Reads the bin library file into the library: the grouping index (1 to the
// libraries' groupings, message 214), the two distance atom names (distatm,
// cut or padded to 4; the distance type from them), the FEATURE blocks up
// to the END line (messages 413, 261, 736, 870, 871), then the bins of the
// residue-type, residue-group and main-chain features from the libraries.
// distatm holds two names of equal length.
void rdbin(std::string_view file, mdt_library& lib, int igroup, kor::ftext_list distatm, const libraries& libs,
           int& ierr);
// rdbin, then message 400 with the distance type.
void initmdtdat(std::string_view file, mdt_library& lib, int igroup, kor::ftext_list distatm,
                const libraries& libs, int& ierr);

// ---- feature-table file and checks ------------------------------------------
// Reads a table file into the table (its features replaced; the library is
// only read): feature list, bin ranges, element count and, unless the table
// is fake, the elements (messages 413, 714, 270, 870).
void rdmdt(std::string_view file, kor_mdt& mdt, const mdt_library& lib, int& ierr);
// Completes the bin ranges (istart below 1 is 1, iend below 1 the library's
// bins), checks them against the library and computes the strides (errors
// of type 10 in the error log; a table whose elements would not fit 32-bit
// offsets is refused as well).
void ichkmdt(const mdt_library& lib, kor_mdt& mdt, int& ierr);
// The 14 needed-data flags and the protein count (1..3) of the first nfeat
// features.
void irddata(int32_t (&flags)[14], int nfeat, const kor_mdt& mdt, int32_t& nprot, const mdt_library& lib);
// ichkmdt, then irddata with the table's own fields.
void setup_check(kor_mdt& mdt, const mdt_library& lib, int& ierr);
// Bin library, table, check, nbinslast (at most 50, message 223 with
// "MRNGCORR"), then the needed-data flags and protein count.
void initusemdt(std::string_view table_file, kor_mdt& mdt, mdt_library& lib, std::string_view bin_file,
                int igroup, kor::ftext_list distatm, const libraries& libs, int& ierr);

// ---- precalculation --------------------------------------------------------------
// The per-structure data that the table's features need, for entries
// 1..count (each data kind once per entry and call; the bins of a kind are
// those of the first table feature that asks for it), and the identity data
// of all entries when a feature asks for them (messages 247, 414, 416).
void precalc(int count, int nfeat, const kor_mdt& mdt, alignment& aln, const libraries& libs,
             const mdt_library& lib, int& ierr);
// The alpha-content bin: the fraction of residues of main-chain class 1,
// binned with feature ifeat (m real bins); message 416 for nres below 1.
int iacontent(const int32_t* classes, int nres, const mdt_library& lib, int ifeat, int m, int& ierr);
// Side-chain B-factor bins of the residues (atoms other than N, C and O),
// scaled by 8 pi^2 when the mean is below 2.0; m + 1 for residues without
// counted atoms.
void bisoind(const float* biso, const kor::garray<int32_t, 1>& iatmr1, const kor::garray<kor::chr, 1>& atmnam,
             int natm, int nres, int32_t* bins, const mdt_library& lib, int ifeat, int m);
// The identity fractions (fractglsim, from compare_routines::fidbin) and
// bins (iglbsim, with feature ifeat and m real bins) of all pairs of
// entries 1..n. With ifeat 0 only the
// fractions are computed; the bins are then 0.
void idbin(alignment& aln, int n, const mdt_library& lib, int ifeat, int m);

}  // namespace mdt_routines
