// Named global block mdt_mdt_common: the installation's feature-table files,
// read at start-up from the list named by the libs.lib key MDT_LIB (entry t,
// 1-based, is mdtfiles[t-1][0] the table and mdtfiles[t-1][1] its bin
// library: the layout of mdtfiles(2, 10)), and the main-chain class
// definitions file.
#pragma once

#include "exported/include/ftext.h"

inline constexpr int kor_max_mdtfiles = 10;  // entries of the list (MAX_MDTFILES)

struct mdt_mdt_common_t {
  kor::fchar<600> mdtlib;    // the list of feature-table files (MDT_LIB)
  kor::fchar<600> fnwilmot;  // main-chain class definitions (MNCHDEF_LIB)
  int n_mdtfiles = 0;        // entries read
  kor::fchar<600> mdtfiles[kor_max_mdtfiles][2];
};

extern mdt_mdt_common_t mdt_mdt_common;
