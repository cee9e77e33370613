// The per-environment libraries: the residue-type table (names, one-letter
// codes, HETATM flags, standard types), the secondary-structure library, the
// main-chain class library and class map, the dihedral-class library, the
// residue-residue matrix, the radii per atom type, the residue groups, the
// topology and parameter libraries, and the random-number state. A top-level
// object (list dynmem_common.first_libraries).
//
// Growable tables follow the capacities at the start of the record; the
// others are fixed-size. Multi-dimensional tables have the first index
// fastest; for the fixed ones the C dimensions are reversed (element
// (j, i, r) of mnchmap is mnchmap[r - 1][i - 1][j - 1]).
#pragma once

#include <cstdint>
#include <string_view>

#include "common/garray.h"
#include "memory/memory_parameters.h"
#include "memory/memory_topology.h"
#include "exported/ranlib_routines.h"

namespace memory_libraries {

using kor::chr;
using kor::garray;

constexpr int MAXMNCH = 6;   // main-chain classes
constexpr int MDIHTYP = 9;   // dihedral types
constexpr int MAXMOD = 11;   // radii sets (and topology sub-models)
constexpr int MRESGRP = 5;   // residue groups
constexpr int MRESGRPL = 22; // lines of a residue group

struct libraries {
  int32_t nrestyp = 0;    // residue types
  int32_t maxrestyp = 1;  // residue-type capacity (also of the topology's restyp)
  int32_t natmtyp = 0;    // atom types in chmatm
  int32_t maxatmtyp = 1;  // atom-type capacity (also of masses and non-bonded parameters)
  int32_t maxdihcls = 1;  // class capacity of the dihedral-class tables
  int32_t nss = 0;        // secondary-structure entries
  int32_t maxss = 1;
  int32_t maxresss = 1;   // residue capacity of one secondary-structure entry
  garray<int32_t, 1> nresss;  // residues of each entry, 1..maxss
  garray<int32_t, 1> itypss;  // type code of each entry
  garray<float, 3> dstss;     // (maxresss, maxresss, maxss) residue distances
  garray<float, 2> sscut;     // (6, maxss) the six reals of each ENTRY: line
  int32_t iblktyp = 0;        // residue type "BLK"
  int32_t igaptyp = 0;        // residue type "GAP"
  int32_t iwattyp = 0;        // residue type "HOH"
  ::rand_state rand_state;    // the 158 words of the generators' state
  garray<chr, 1> brkres{25};  // PDB name text of each residue type
  garray<chr, 1> chmres{4};   // topology name of each residue type
  garray<chr, 1> modres{1};   // one-letter code of each residue type
  garray<bool, 1> hetatm;     // residue type read as HETATM
  garray<int8_t, 1> stdres;   // standard type 1..21 each type stands for
  int32_t idefatm = 0;        // residue type marked DEFATM
  int32_t ichrtyp[256];       // residue type of each one-letter code (by character value)
  int32_t nmnch = 0;          // main-chain classes
  int32_t mnchmap[21][36][36];  // main-chain class map
  char mnchsym[64];           // class symbols
  int32_t ndihcls = 0;        // largest class count of any dihedral type
  int32_t ndihtyp = 0;        // dihedral types
  char dihnam[MDIHTYP][4];    // dihedral type names
  garray<float, 3> amnch;     // (6, 2, maxrestyp) class averages
  garray<float, 3> smnch;     // (6, 2, maxrestyp) standard deviations
  garray<float, 2> rmnch;     // (6, maxrestyp)
  garray<float, 2> wmnch;     // (6, maxrestyp) class weights
  garray<float, 2> rrwght;    // (maxrestyp, maxrestyp) residue-residue matrix
  garray<float, 3> adihlib;   // (maxdihcls, 9, maxrestyp) class average angle
  garray<float, 4> dihcls;    // (2, maxdihcls, 9, maxrestyp) class angle range
  garray<float, 3> sdihlib;   // (maxdihcls, 9, maxrestyp) standard deviation
  garray<float, 3> wdihlib;   // (maxdihcls, 9, maxrestyp) weight
  garray<int32_t, 1> ndihlib; // dihedral types of each residue type
  garray<int32_t, 2> ndihopt; // (9, maxrestyp) classes of each dihedral type
  garray<chr, 3> dihlib{4};   // (4, 9, maxrestyp) atoms defining each dihedral type
  garray<float, 2> vdwcnt;    // (maxatmtyp, 11) radii
  garray<float, 2> vdwcnt14;  // (maxatmtyp, 11) 1-4 radii
  garray<chr, 1> chmatm{4};   // atom-type names
  int32_t nradset = 0;        // radii sets read
  int32_t nresgrp = 0;        // residue groups read
  int32_t nresgrpl[MRESGRP];  // lines of each residue group
  memory_topology::topology tpl;
  memory_parameters::parameters prm;
  void* frontend_ref = nullptr;  // the front end's value, kept unchanged
  libraries* prev = nullptr;
  libraries* next = nullptr;
  char resgrp[MRESGRP][MRESGRPL][64];  // line k of group g is resgrp[g - 1][k - 1]
};

libraries* new_libraries();
void free_libraries(libraries* libs);
// Capacities 1, counts 0, the generators' state defined (default seed, both
// tables to be filled on first use), the class map 0, symbol and name texts
// blank, the remaining fixed tables 0 or blank; then the topology and the
// parameters are initialised and everything allocated at its minimal size.
void init_libraries(libraries& libs);
// Grows every growable table to the capacities, keeping contents, then the
// topology and the parameters.
void alloc_libraries(libraries& libs);
void dealloc_libraries(libraries& libs);
// Bytes of every object of the list from first on; with level above 1 the
// list's row.
int64_t mem1libraries(const libraries* first, std::string_view name, int level);

}  // namespace memory_libraries
