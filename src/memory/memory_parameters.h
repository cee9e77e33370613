// The force-field parameter library of a libraries object: per bond, angle,
// dihedral and improper entry its atom types and constants, and per atom type
// the non-bonded constants for ordinary and 1-4 pairs. The four non-bonded
// arrays follow the libraries' atom-type capacity; the entry arrays follow
// the record's own capacities. Embedded in the libraries object.
//
// Entry k: bonds (bnd(1..2, k), fbnd(k), abnd(k)); angles (ang(1..3, k),
// fang(k), aang(k)); dihedrals (dih(1..4, k), fdih(k), idih(k), adih(k));
// impropers (imp(1..4, k), fimp(k), iimp(k), aimp(k)). Atom types are texts
// of 4 characters; the numbers are stored as the parameter file gives them.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/garray.h"

namespace memory_libraries {
struct libraries;
}

namespace memory_parameters {

using kor::chr;
using kor::garray;

struct parameters {
  int32_t nbnd = 0;    // bond entries
  int32_t maxbnd = 1;  // capacity of the bond arrays
  int32_t nang = 0;
  int32_t maxang = 1;
  int32_t ndih = 0;
  int32_t maxdih = 1;
  int32_t nimp = 0;
  int32_t maximp = 1;
  garray<chr, 2> bnd{4};  // (1..2, 1..maxbnd)
  garray<chr, 2> ang{4};  // (1..3, 1..maxang)
  garray<chr, 2> dih{4};  // (1..4, 1..maxdih)
  garray<chr, 2> imp{4};  // (1..4, 1..maximp)
  garray<float, 1> fbnd;  // force constants (first number)
  garray<float, 1> fang;
  garray<float, 1> fdih;
  garray<float, 1> fimp;
  garray<float, 1> abnd;  // equilibrium length (second number)
  garray<float, 1> aang;  // equilibrium angle (second number)
  garray<float, 1> adih;  // phase (third number)
  garray<float, 1> aimp;  // equilibrium improper angle (third number)
  garray<int32_t, 1> idih;  // multiplicity (second number)
  garray<int32_t, 1> iimp;  // integer second number
  garray<float, 1> eminat;   // energy-minimum depth per atom type
  garray<float, 1> eminat2;  // the same for 1-4 pairs
  garray<float, 1> rminat;   // energy-minimum distance per atom type
  garray<float, 1> rminat2;  // the same for 1-4 pairs
};

// Counts 0, capacities 1, then alloc_parameters with the libraries record.
void init_parameters(parameters& prm, const memory_libraries::libraries& libs);
// Grows every array, keeping contents: the entry arrays to their capacities,
// the non-bonded arrays to the libraries' atom-type capacity.
void alloc_parameters(parameters& prm, const memory_libraries::libraries& libs);
// Releases every array; counts and capacities keep their values.
void dealloc_parameters(parameters& prm);
// Bytes: 4 per element of every array plus 32 for the counts and
// capacities. With level above 1 writes the record's row.
int64_t mem1parameters(const parameters& prm, std::string_view name, int level);

}  // namespace memory_parameters
