// One residue (or patch residue) of the topology library: its atoms with
// names, atom types and charges, and its bonds, angles, dihedrals, impropers
// and internal coordinates, all in fixed-size tables inside the record. The
// record owns no storage, so it is copied whole.
//
// Tables are stored with the first index fastest, as C arrays with the
// dimensions reversed: atom name m (1..2) of bond k (1..200) is
// bond[k - 1][m - 1]; column s (1..11) of atom a is atmtypsub[s - 1][a - 1].
// Texts are blank-padded.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/garray.h"

namespace memory_residue_type {

constexpr int MAPRES = 100;   // atoms of a residue
constexpr int MCNSRES = 200;  // entries of each list
constexpr int MAXMOD = 11;    // sub-model columns of atmtypsub

struct residue_type {
  int32_t natm;                   // atoms in use
  float atmchg[MAPRES];           // partial charge of each atom
  float reschg;                   // total charge of the RESI/PRES line
  float icval[MCNSRES][5];        // the five numbers of each IC line
  int32_t nangl;                  // entries in use of each list
  int32_t nbond;
  int32_t ndihe;
  int32_t nic;
  int32_t nimpr;
  int32_t iresnam;                // identifier of the name in the global string pool
  int32_t defined;                // 1 once a RESI/PRES entry defined the record
  char bond[MCNSRES][2][7];
  char angl[MCNSRES][3][7];
  char dihe[MCNSRES][4][7];
  char impr[MCNSRES][4][7];
  char icatm[MCNSRES][4][7];
  char atmnam[MAPRES][6];
  char atmtyp[MAPRES][4];
  char atmtypsub[MAXMOD][MAPRES][4];
  char patch[2][4];               // default patches of a chain's first and last residue

  residue_type();                 // as init_restyp leaves it
};

// Bytes of one record in the memory report: its tables plus 36 for the nine
// scalars.
constexpr int64_t restyp_bytes = 33644;

using restyp_array = kor::garray<residue_type, 1>;

// Counts 0, charges 0.0, every text blank, default patches "NONE".
void init_restyp(residue_type& rt);
// Gives the array exactly the bounds lower..upper (new elements as
// init_restyp leaves them, kept ones copied whole when keep is set). An upper
// bound below the lower bound ends the run; a failed allocation ends it too
// unless status is given, which then holds the failure code.
void alloc1restyp(restyp_array& a, int lower, int upper, bool keep, std::string_view routine,
                  std::string_view label, int* status = nullptr);
// Bytes of the array; with level above 1 writes its row (largest element,
// sum) of the memory report.
int64_t mem1restyp(const restyp_array& a, std::string_view name, int level);

}  // namespace memory_residue_type
