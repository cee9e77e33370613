// Readers of the fixed library files that start-up reads at every kor_start:
// the restraint-width models (KORPRM_LIB), the list of feature-table files
// (MDT_LIB), the atom equivalences (ATMEQV_LIB) and the feature list
// (FEATS_LIB). Lines starting with "#" are comments; every other line, a
// blank one included, is a data line. Each reader clears its flag, returns
// with the file layer's flag when the file cannot be opened, and closes the
// file on every path after opening it.
#pragma once

#include <string_view>

#include "common/equiv_common.h"
#include "common/mdt_mdt_common.h"
#include "common/sigma_common.h"
#include "exported/include/ftext.h"

namespace rdlib_routines {

// One model per data line: nx, na and the na coefficients. Limits: 8
// models, 10 variables, 50 coefficients (catalogue message 223); the second
// number must be the count of the numbers after the first two and nx must
// not be negative (message 259). nmod counts the models stored.
void rdamod(std::string_view file, int (&nx)[kor_maxamod], int (&na)[kor_maxamod],
            float (&a)[kor_maxamod][kor_maxna], int& nmod, int& ierr);

// One entry per data line, at most 10 (message 223): the third and fourth
// words are the table and the bin-library file; missing words give blank
// names.
void rdmdtfil(std::string_view file, kor::fchar<600> (&mdtfiles)[kor_max_mdtfiles][2], int& n_mdtfiles,
              int& ierr);

// Three data lines per pair i < j of the 20 standard residue types: the
// count (columns 11-14), the atoms of i and the atoms of j (name k in
// columns 5k-2 .. 5k+1). Positions where either name is "-" are dropped.
// Arrays in the layout of equiv_common (natmeqv_[j-1][i-1] is natmeqv(i, j)).
void rdatmeqv(std::string_view file, int (&natmeqv)[kor_neqvtyp][kor_neqvtyp],
              kor::fchar<4> (&atmeqv)[kor_neqvtyp][kor_neqvtyp][kor_maxatmeqv],
              int& ierr);

// The numbers of forms, features and restraint groups (one data line each),
// one ignored line, then one group name per line (columns 6-45), into
// restr_common.
void rdfeats(std::string_view file, int& ierr);

}  // namespace rdlib_routines

namespace rdlib_routines {

// scaled(i) := factor * radii(i), i = 1..n; largest := twice the largest
// scaled radius, the search starting from -1.0 (so -2.0 when n is 0).
void scalvdw(const float* radii, int n, float factor, float* scaled, float& largest);

}  // namespace rdlib_routines
