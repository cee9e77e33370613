// Named global block residues_common: process-wide residue data shared by all
// libraries objects. The residue string pool is created afresh at every
// start (alloc_routines::inialloc). The special residue types and the codes
// of the gap and the chain break are set by the last successful read of a
// residue-type library into any libraries object
// (residue_type_routines::read_restyp_lib).
#pragma once

#include <cstdint>

struct strpool;

// EDSM residue codes of the residue-residue matrix files.
inline constexpr int kor_maxedsm = 5760;

struct residues_common_t {
  ::strpool* strpool = nullptr;  // the residue string pool; null before the first start
  char gap1 = ' ';               // one-letter code of the gap type GAP
  char brk1 = ' ';               // one-letter code of the chain-break type BRK
  int32_t iglytyp = 0;           // residue type GLY
  int32_t icystyp = 0;           // residue type CYS
  int32_t iprotyp = 0;           // residue type PRO
  int32_t ibrktyp = 0;           // residue type BRK (chain break)
  char edsm_res[kor_maxedsm][5] = {};  // EDSM codes, 5 characters each; all NUL until filled
};

extern residues_common_t residues_common;
