// Shared steps of the sequence-database commands.
#include "routines/seqdb/seqdb_routines.h"

#include "memory/memory_libraries.h"
#include "routines/residues/rdlib_routines.h"

namespace seqdb_routines {

int matrix_type(int code, const libraries& libs) {
  if (code >= 1 && code <= kTypes) return code;
  // The table is consulted once, and only within its upper bound: with stdres(25) = 3, code 25
  // gives 3. Code 0, a negative code or a standard type outside 1..21 falls through to the gap's
  // row.
  if (code >= 1 && code <= libs.stdres.ub(1)) {
    const int t = libs.stdres(code);
    if (t >= 1 && t <= kTypes) return t;
  }
  return kTypes;
}

void matrix_types(const int8_t* codes, int n, int32_t* types, const libraries& libs) {
  for (int k = 0; k < n; ++k) types[k] = matrix_type(codes[k], libs);
}

void read_matrix(std::string_view file, rr_matrix& m, float& kind, const libraries& libs, int& ierr) {
  rdlib_routines::rdrrwght(file, m.data(), kTypes, kind, libs, ierr);
}

}  // namespace seqdb_routines
