// Named global block equiv_common: equivalent atoms of the pairs of the 20
// standard residue types, read at start-up from the file named by the
// libs.lib key ATMEQV_LIB. For types i != j (1-based), natmeqv(i, j) =
// natmeqv(j, i) is the number of equivalent pairs and atmeqv(k, i, j) is the
// atom of type i equivalent to the atom atmeqv(k, j, i) of type j, for
// k = 1 .. natmeqv(i, j); pairs with i = j stay 0. The arrays have the layout
// of natmeqv(20, 20) and atmeqv(30, 20, 20): natmeqv(i, j) is
// natmeqv_[j-1][i-1] and atmeqv(k, i, j) is atmeqv_[j-1][i-1][k-1].
#pragma once

#include "exported/include/ftext.h"

inline constexpr int kor_neqvtyp = 20;    // residue types with equivalences
inline constexpr int kor_maxatmeqv = 30;  // equivalent pairs of one type pair

struct equiv_common_t {
  kor::fchar<600> eqvlib;  // the atom-equivalence file (ATMEQV_LIB)
  int natmeqv_[kor_neqvtyp][kor_neqvtyp] = {};
  kor::fchar<4> atmeqv_[kor_neqvtyp][kor_neqvtyp][kor_maxatmeqv];

  int& natmeqv(int i, int j) { return natmeqv_[j - 1][i - 1]; }
  kor::fchar<4>& atmeqv(int k, int i, int j) { return atmeqv_[j - 1][i - 1][k - 1]; }
};

extern equiv_common_t equiv_common;
