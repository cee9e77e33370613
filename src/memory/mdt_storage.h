// Storage of the feature tables: the registry of feature types held in a
// feature library (mdt_library) and the feature and element storage of a
// feature table (kor_mdt). The records themselves are front-end storage
// declared in korvanel.h; the blocks they reference are allocated here with
// glib's allocator and released here.
//
// Registry entry k (1-based) is libfeatures[k - 1]; identifiers without a
// built-in feature are empty entries (no name, no data-kind list, no bins).
// The entry, bin and table-feature records (mdt_libfeature, mdt_bin,
// mdt_feature) are declared in korvanel.h: the front end reads them in place.
#pragma once

#include <cstdint>
#include <string_view>

#include "korvanel.h"

// Empties the registry: count 0, capacity 0, no storage. Releases nothing.
void mdt_libfeatures_init(mdt_library& lib);
// Registers the 66 built-in feature types (identifiers 1..88 with gaps).
void register_mdt_features(mdt_library& lib);
// Releases every entry's bins, symbols, data-kind list and name, then the
// entry storage (reference null). Count and capacity keep their values.
void mdt_libfeatures_free(mdt_library& lib);

// ---- registry operations (feature numbers and bins 1-based; the number
// lies within 1..nlibfeat unless said otherwise) --------------------------
// The entry of feature number k, or null outside 1..nlibfeat.
mdt_libfeature* mdt_libfeature_get(mdt_library& lib, int k);
const mdt_libfeature* mdt_libfeature_get(const mdt_library& lib, int k);
// Bin b (1..nbins) of feature k.
inline mdt_bin& mdt_bin_get(mdt_library& lib, int k, int b) { return lib.libfeatures[k - 1].bins[b - 1]; }
// Sets the bin count (n below 0 counts as 0): symbols of bins beyond n are
// freed, bins 1..min(old, n) kept, new bins without symbol and range 0..0.
void mdt_libfeature_nbins_set(mdt_library& lib, int k, int n);
int mdt_libfeature_nbins_get(const mdt_library& lib, int k);
int mdt_libfeature_idatfeat_get(const mdt_library& lib, int k);
void mdt_libfeature_name_set(mdt_library& lib, int k, const char* text);
// "Cannot set bins for non-existent MDT feature type %d" (error type 6)
// and ierr 1 for a number outside 1..nlibfeat or an entry without name.
void mdt_libfeature_itsymb_set(mdt_library& lib, int k, int itsymb, int& ierr);
// Overwrites the ndatfil needed-data ids of feature k.
void mdt_libfeature_idatfil_set(mdt_library& lib, int k, const int32_t* ids);
// The symbol of bin b: a copy of the text without trailing blanks, or the
// decimal text of the integer.
void mdt_symb_set_str(mdt_library& lib, int k, int b, std::string_view text);
void mdt_symb_set_int(mdt_library& lib, int k, int b, int value);
void mdt_range_set(mdt_library& lib, int k, int b, float start, float end);

// ---- table storage -------------------------------------------------------
// Empties a table: counts and capacities 0, no storage, element type 1.
void kor_mdt_init_c(kor_mdt& mdt);
// Releases the element storage and the feature array; the references are
// not reset, so the table must be initialised again before reuse.
void kor_mdt_free_c(kor_mdt& mdt);
// Sets the feature count (capacity: the largest of n, 3/2 of the old and
// 6); features from the old count to n get istart, iend, nbins 0.
void mdt_nfeat_set(kor_mdt& mdt, int n);
// Sets the element count (capacity: the larger of 3/2 of the old and n),
// keeping the elements; the new ones are 0.
void mdt_nelems_set(kor_mdt& mdt, int n);
// Bytes of one element of the table's type; 0 outside 1..8.
int mdt_element_size(int elemtype);
// Table feature i (1..nfeat).
inline mdt_feature& mdt_feature_get(kor_mdt& mdt, int i) { return mdt.features[i - 1]; }
inline const mdt_feature& mdt_feature_get(const kor_mdt& mdt, int i) { return mdt.features[i - 1]; }
// The element at the 0-based offset (the caller keeps it below nelems) as
// a double, converted exactly; 0.0 for a type outside 1..8.
double mdt_element_get(const kor_mdt& mdt, int64_t offset);
// Stores the value at the offset: type 1 as a float, 2 unchanged, 3 and 4 as
// a 32-bit integer (toward zero; 4 then as unsigned), 5 and 6 its low 16 bits,
// 7 and 8 its low 8 bits; nothing for a type outside 1..8.
void mdt_element_set(kor_mdt& mdt, int64_t offset, double value);
// mdt_element_set at offset index - 1.
void kor_mdt_bin_set(kor_mdt& mdt, int64_t index, double value);
void mdt_feature_ifeat_set(kor_mdt& mdt, int i, int number);
int mdt_feature_ifeat_get(const kor_mdt& mdt, int i);
int mdt_feature_nbins_get(const kor_mdt& mdt, int i);
void mdt_feature_range_set(kor_mdt& mdt, int i, int first, int last);
void mdt_feature_range_get(const kor_mdt& mdt, int i, int& first, int& last);
// The slice of the table along its last feature at bins(1..nfeat-1) (bins
// is 1-based storage of nfeat entries: bins[k - 1] is the bin of feature k;
// entry nfeat is overwritten). count := the last feature's iend - istart + 1;
// weights[0..count) the elements as floats. "nbinx <> ix1: %d %d" (error
// type 10) when nbinslast differs from count; "MDT index is out of range:
// %d %d" (type 6) for an offset outside 0..nelems-1, with the weights read
// so far kept. ierr 1 after either.
void pdf_weights_from_mdt(kor_mdt& mdt, float* weights, int32_t* bins, int& count, int& ierr);
