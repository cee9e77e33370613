// mdt_mdt_common: the installation's feature-table files read at start-up
// from the list named by the libs.lib key MDT_LIB (entry t, 1-based, is
// mdtfiles[t-1][0] the table and mdtfiles[t-1][1] its bin library: the
// layout of mdtfiles(2, 10)), and the main-chain class definitions file.
#pragma once

#include "memory/include/ftext.h"

namespace mdt_mdt_common {

inline constexpr int kMaxMdtFiles = 10;  // MAX_MDTFILES

inline kor::fchar<600> mdtlib;    // MDT_LIB
inline kor::fchar<600> fnwilmot;  // MNCHDEF_LIB
inline int n_mdtfiles = 0;
inline kor::fchar<600> mdtfiles[kMaxMdtFiles][2];

}  // namespace mdt_mdt_common
