// Storage of the feature tables: the registry of feature types held in a
// feature library (mdt_library) and the feature and element storage of a
// feature table (kor_mdt). The records themselves are front-end storage
// declared in korvanel.h; the blocks they reference are allocated here with
// glib's allocator and released here.
//
// Registry entry k (1-based) is libfeatures[k - 1]; identifiers without a
// built-in feature are empty entries (no name, no data-kind list, no bins).
#pragma once

#include <cstdint>

#include "korvanel.h"

// One bin of a feature type: start <= x < end; the symbol may be absent.
struct mdt_bin {
  float start;
  float end;
  char* symbol;
};

// One registered feature type.
struct mdt_libfeature {
  int32_t* idatfil;  // derived-data kinds the feature needs (ndatfil entries)
  int32_t iprot;     // proteins: 1 A, 2 B, 3 A and B, 4 C, 5 A and C
  int32_t ikind;     // 0 whole protein, 1 residue, 2 residue pair
  int32_t idatfeat;  // data code of the precalculated data serving the feature
  int32_t iflag;     // stored flag, 0 or 1
  int32_t ndatfil;
  char* name;        // null for an empty entry
  int32_t itsymb;    // how the bin library defined the bins
  int32_t nbins;
  mdt_bin* bins;
};

// One dimension of a feature table.
struct mdt_feature {
  int32_t istart;  // first library bin used
  int32_t iend;    // last library bin used
  int32_t nbins;
  int32_t ifeat;   // library feature type
  int32_t stride;  // elements between consecutive bins
};

// Empties the registry: count 0, capacity 0, no storage. Releases nothing.
void mdt_libfeatures_init(mdt_library& lib);
// Registers the 66 built-in feature types (identifiers 1..88 with gaps).
void register_mdt_features(mdt_library& lib);
// Releases every entry's bins, symbols, data-kind list and name, then the
// entry storage (reference null). Count and capacity keep their values.
void mdt_libfeatures_free(mdt_library& lib);

// Empties a table: counts and capacities 0, no storage, element type 1.
void kor_mdt_init_c(kor_mdt& mdt);
// Releases the element storage and the feature array; the references are
// not reset, so the table must be initialised again before reuse.
void kor_mdt_free_c(kor_mdt& mdt);
