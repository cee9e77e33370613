// Readers of the small library files read at every start: the
// restraint-width models (KORPRM_LIB), the list of feature-table files
// (MDT_LIB), the atom equivalences between the 20 standard residue types
// (ATMEQV_LIB) and the list of restraint forms, features and physical
// restraint groups (FEATS_LIB).
//
// Every reader clears ierr, opens its file through the file layer (an open
// failure returns with the file layer's flag), reads data lines (lines
// starting with "#" are skipped; blank lines are data lines) and closes the
// file on every path after opening it. A bad line is reported with a
// catalogue message at error level and ierr 1; what was read before it stays.
#pragma once

#include <span>
#include <string_view>

#include "common/equiv_common.h"
#include "common/mdt_mdt_common.h"
#include "common/sigma_common.h"
#include "memory/include/ftext.h"

namespace rdlib_routines {

// One model per line: nx, na, then na coefficients (trailing text after
// the numbers is allowed). nx and na have room for kor_maxamod models, a
// for kor_maxna coefficients per model (model m from a[(m-1)*kor_maxna]).
// nmod is the number of models read completely.
void rdamod(std::string_view fname, std::span<int> nx, std::span<int> na, std::span<float> a, int& nmod,
            int& ierr);

// One entry per line: two words ignored, then the table and its bin
// library. A line with fewer than four words is refused.
void rdmdtfil(std::string_view fname, kor::fchar<600> (&mdtfiles)[kor_max_mdtfiles][2], int& n_mdtfiles,
              int& ierr);

// For every pair i < j of the 20 standard types, three lines: the count
// (columns 11-14), the atoms of i and the atoms of j (name k in columns
// 5k-2 .. 5k+1). Pairs in which either atom is "-" are dropped. A count
// that is not a number, negative or above kor_maxatmeqv is refused.
void rdatmeqv(std::string_view fname, int (&natmeqv)[kor_neqvtyp][kor_neqvtyp],
              kor::fchar<4> (&atmeqv)[kor_neqvtyp][kor_neqvtyp][kor_maxatmeqv], int& ierr);

// The numbers of forms, features and groups (first item of the first three
// lines), one line skipped, then the group names (columns 6-45); fills
// restr_common and allocates its csrnam. A count that is not a
// non-negative integer is refused.
void rdfeats(std::string_view fname, int& ierr);

}  // namespace rdlib_routines
