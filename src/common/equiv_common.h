// equiv_common: equivalent atoms of the pairs of the 20 standard residue
// types, read at start-up from the file named by the libs.lib key
// ATMEQV_LIB. For types i != j (1-based), natmeqv(i, j) = natmeqv(j, i) is
// the number of equivalent pairs and atmeqv(k, i, j) is the atom of type i
// equivalent to atom atmeqv(k, j, i) of type j, k = 1 .. natmeqv(i, j).
// The arrays have the layout of natmeqv(20, 20) and atmeqv(30, 20, 20).
#pragma once

#include "memory/include/ftext.h"

namespace equiv_common {

inline constexpr int kTypes = 20;
inline constexpr int kMaxPairs = 30;

inline kor::fchar<600> eqvlib;  // ATMEQV_LIB
inline int natmeqv_[kTypes][kTypes] = {};
inline kor::fchar<4> atmeqv_[kTypes][kTypes][kMaxPairs];

// 1-based access in the argument order of natmeqv(i, j) and atmeqv(k, i, j).
inline int& natmeqv(int i, int j) { return natmeqv_[j - 1][i - 1]; }
inline kor::fchar<4>& atmeqv(int k, int i, int j) { return atmeqv_[j - 1][i - 1][k - 1]; }

}  // namespace equiv_common
