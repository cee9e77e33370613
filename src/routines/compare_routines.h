// The framework of superposed structures: an average structure with one
// point per selected alignment position, and the report of the structurally
// conserved regions against it.
//
// mkfrw and wrvertaln take the alignment object; their _arrays forms work
// on the alignment's tables and the entries' arrays directly. The tables
// are column-major with maxaln rows: ialn(i, j) is ialn[(i-1) + maxaln*(j-1)],
// likewise invaln and caln.
#pragma once

#include <string_view>

#include "exported/include/ftext.h"

namespace memory_alignment {
struct alignment;
}

namespace compare_routines {

// The template structure of one alignment entry as the framework reads it.
struct frw_entry {
  const float* x = nullptr;  // atoms 1..natm
  const float* y = nullptr;
  const float* z = nullptr;
  int natm = 0;
  const int* idsta1 = nullptr;  // representative atom of residues 1..nres; < 1: none
  int nres = 0;
  const char* resnum = nullptr;  // residue number texts, 5 characters each
};

// The framework entry's arrays that mkfrw writes: points 1..capacity and
// their representative-atom indices; nres receives the framework length.
struct frw_points {
  float* x = nullptr;
  float* y = nullptr;
  float* z = nullptr;
  int* idsta1 = nullptr;
  int capacity = 0;  // at least naln
  int nres = 0;
};

// True when alignment position i belongs in the framework of entries 1..n.
using position_predicate = bool (*)(int i, const int* ialn, int maxaln, int n);

// Builds the framework of entries 1..n of the alignment into its entry f,
// which may lie beyond nseq but within the entry arrays; the framework's
// structure and sequence records are grown to naln first when smaller.
// f outside the entry arrays: message 247, ierr 1, nothing changed.
void mkfrw(int f, memory_alignment::alignment& aln, int n, position_predicate pred, int& ierr);

// Writes the report of the structurally conserved regions of entries 1..n
// against the framework in entry f (see wrvertaln_arrays).
void wrvertaln(int n, const memory_alignment::alignment& aln, int f);

// Builds the framework in entry column f (1..nslots, the alignment's entry
// array length) from entries 1..n (entries[0..n-1]): its alignment column,
// its inverse column and its points, each the mean of the representative
// atoms aligned there. Atoms with undefined coordinates take no part.
// Positions without a point are filled from their neighbours (messages 326
// and 325). f outside 1..nslots: message 247, ierr 1, nothing changed.
void mkfrw_arrays(int f, int nslots, int naln, int maxaln, int* ialn, int* invaln, int n, const frw_entry* entries,
                  position_predicate pred, frw_points& fw, int& ierr);

// True when framework residue k starts a run: k is 1 or its position lies
// two or more beyond that of residue k-1 (invaln_f is column f of invaln).
bool frwbrk(const int* invaln_f, int k);

// Writes the alignment of the structurally conserved regions to the run
// log: per framework residue the mean distance of the entries' atoms to
// the framework point and its spread, a conservation mark and every entry's
// residue. codes[0..n-1] are the entry codes.
void wrvertaln_arrays(int n, const int* ialn, const int* invaln, const char* caln, int maxaln,
                      const std::string_view* codes, const frw_entry* entries, int f, int fnres, const float* fx,
                      const float* fy, const float* fz);

// No positions or no entries: message 587 under the routine's name, ierr 1.
void require_alignment(const memory_alignment::alignment& aln, std::string_view routine, int& ierr);
// Positions where entries i and j both have a residue of the same type.
int nidc(const memory_alignment::alignment& aln, int i, int j);

}  // namespace compare_routines
