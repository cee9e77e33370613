// Named global block cmpcsr_common: the main-chain weight tables named in libs.lib,
// read with the per-environment libraries.
#pragma once

#include "exported/include/ftext.h"

struct cmpcsr_common_t {
  kor::fchar<600> mnchf;   // MNCH_LIB
  kor::fchar<600> mnchf1;  // MNCH1_LIB
  kor::fchar<600> mnchf2;  // MNCH2_LIB
  kor::fchar<600> mnchf3;  // MNCH3_LIB
  kor::fchar<600> mnchf4;  // MNCH4_LIB
  // Prior main-chain class weights by residue type and the type of the
  // previous (wmnch2) or next (wmnch3) residue, or both (wmnch4, all zero
  // while no MNCH4_LIB has been read): element (k, r, r2) is
  // wmnch2[r2 - 1][r - 1][k - 1], element (k, r, rp, rn) of wmnch4 is
  // wmnch4[rn - 1][rp - 1][r - 1][k - 1].
  float wmnch2[21][21][6] = {};
  float wmnch3[21][21][6] = {};
  float wmnch4[21][21][21][6] = {};
};

extern cmpcsr_common_t cmpcsr_common;
