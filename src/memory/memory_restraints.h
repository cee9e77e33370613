// The restraint set of a model: every static restraint as three runs kept end
// to end (integer headers in itcsr, atom indices in indatm, real parameters
// in pcsr) with each restraint's start in each run (ispec, iatm, ipcsr); the
// picked list (indcsr); the excluded atom pairs (iexcl); the dynamic
// non-bonded pair list (iapairs) with its residue span range; and the shared
// parameter vectors of spline restraints (arrays). Embedded in the model,
// which drives the four routines here. All indices are 1-based.
//
// Header of restraint i, itcsr(ispec(i)) on: form, modality, feature, group,
// atom count, parameter count, feature count, then modality, feature and atom
// count of every further feature (7 integers plus 3 per further feature).
#pragma once

#include <cstdint>
#include <string_view>

#include "common/garray.h"
#include "memory/memory_vector.h"

namespace memory_restraints {

using kor::garray;

struct restraints {
  int32_t natmcsr = 0;    // used entries of indatm
  int32_t maxatmcsr = 1;  // capacity of indatm
  int32_t ncsr = 0;       // restraints
  int32_t maxcsr = 1;     // capacity of iatm, indcsr, ipcsr, ispec
  int32_t ntcsr = 0;      // used entries of itcsr
  int32_t maxtcsr = 1;    // capacity of itcsr
  int32_t nexcl = 0;      // excluded atom pairs
  int32_t maxexcl = 1;    // capacity of iexcl, in pairs
  int32_t nselcsr = 0;    // picked restraints (used entries of indcsr)
  int32_t npairs = 0;     // pairs of the non-bonded pair list
  int32_t maxpairs = 1;   // capacity of iapairs, in pairs
  int32_t nprmcsr = 0;    // used entries of pcsr
  int32_t maxprmcsr = 1;  // capacity of pcsr
  // Lower and upper residue separation of the pairs the pair list takes;
  // set by the pair-list set-up before use (0, 0 until then).
  int32_t residue_span_range[2] = {0, 0};
  int32_t narrays = 0;    // shared parameter vectors in use
  int32_t maxarrays = 1;  // capacity of arrays
  garray<memory_vector::realvec, 1> arrays;
  garray<float, 1> pcsr;
  garray<int32_t, 2> iapairs;  // (1..2, 1..maxpairs)
  garray<int32_t, 1> iatm;
  garray<int32_t, 1> indatm;
  garray<int32_t, 1> indcsr;
  garray<int32_t, 1> ipcsr;
  garray<int32_t, 1> itcsr;
  garray<int32_t, 1> ispec;
  garray<int32_t, 2> iexcl;  // (1..2, 1..maxexcl)
};

// Counts 0, capacities 1, arrays not allocated; residue_span_range untouched.
void init_restraints(restraints& rsr);
// Grows every array to its capacity, keeping contents.
void alloc_restraints(restraints& rsr);
// Releases every array; counts and capacities keep their values.
void dealloc_restraints(restraints& rsr);
// Bytes held: 60 for the scalars plus every array and every allocated slot of
// arrays. With level above 1 writes the record's row of the memory report.
int64_t mem1restraints(const restraints& rsr, std::string_view name, int level);

}  // namespace memory_restraints
