// The framework of superposed structures: an average structure with one
// point per selected alignment position, and the report of the structurally
// conserved regions against it.
//
// mkfrw and wrvertaln take the alignment object; their _arrays forms work
// on the alignment's tables and the entries' arrays directly. The tables
// are column-major with maxaln rows: ialn(i, j) is ialn[(i-1) + maxaln*(j-1)],
// likewise invaln and caln.
#pragma once

#include <cstdint>
#include <string_view>

#include "exported/include/ftext.h"
#include "exported/kor_file.h"
#include "common/garray.h"

namespace memory_alignment {
struct alignment;
}
namespace memory_libraries {
struct libraries;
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

// ===========================================================================
// Alignment bookkeeping. Entries j = 1..nseq, positions k = 1..naln,
// residues r = 1..nres of one entry. The tables of the alignment agree as
// follows: in each entry's column of ialn the residues 1..nres stand in
// increasing order of position (ialn <= 0: none); invaln(r, j) is the
// position of residue r; caln(k, j) is the residue's one-letter code, the
// gap letter where the entry has no residue (a chain-break letter or a blank
// only in text fresh from a file). Plain tables ("tab", ld rows, one column
// per entry) are column-major: tab(k, j) is tab[(k-1) + ld*(j-1)].
// ===========================================================================

using memory_alignment::alignment;
using memory_libraries::libraries;

// An alignment without positions or entries: message 587 under the
// caller's name and ierr 1; else ierr 0.
void require_alignment(const alignment& aln, std::string_view routine, int& ierr);
// Default headers of entries ifirst..nseq: the entry type, name and source
// "undefined", resolution and R-factor -1.0, atom file name names(i) when i
// lies within the list and that name is not blank, else the code; with
// setrange the range FIRST:@ to LAST:blank.
void defaln(bool setrange, std::string_view type, alignment& aln, int ifirst, kor::ftext_list names);
// Segments of entries ifirst..n from the chain-break letters of their text;
// the first segment's identifier is the range's start chain.
void defseg(alignment& aln, int n, int ifirst);
// Residue counts, invaln and residue types of entries 1..n from ialn and caln.
void ninvtyp(alignment& aln, int n, const libraries& libs);
// invaln := 0, then invaln(r, j) := k for every ialn(k, j) = r >= 1.
void ninvtyp2(const int32_t* ialn, int ld, int32_t* invaln, int npos, int nentries);
// invaln and caln of every entry from ialn and the residue types.
void rstaln(alignment& aln, const libraries& libs);
// The same on plain tables: letters(r, j) and text(k, j) are elements
// (r-1) + ld*(j-1) + 1 of their lists.
void rstaln2(const int32_t* ialn, int ld, int nentries, int npos, kor::ftext_list letters, int32_t* invaln,
             kor::ftext_array text, const libraries& libs);
// Splits "NUMBER:CHAIN" at its first colon; no colon or a leading one:
// message 287, ierr 1, outputs unchanged.
void rngchn(kor::ftext chain, kor::ftext resnum, std::string_view spec, int& ierr);
// Makes the first dimension of the table reach n (to n + 30 when it grows);
// newsize receives its upper bound.
void expand_ialn(kor::garray<int32_t, 2>& table, int n, int* newsize = nullptr);
// True when entries first..last have no residue at position k.
bool onlygaps(const alignment& aln, int k, int first, int last);
// Allocates iconf and pred_ss when absent.
void allocate_aln_predss(alignment& aln);
// The first entry whose code holds the code as a whole word; 0 for none.
int find_aln_code(std::string_view code, const alignment& aln);

// ---- positions: removal, chain breaks, gap insertion, indels ------------
// Drops positions without a residue in any entry; map[k-1] (ld elements)
// gets the new position of old position k, 0 for a dropped one.
void rm3empty(int32_t* tab, int ld, int nentries, int& npos, int32_t* map = nullptr);
// Drops positions at which entries 1..n hold only gap letters and blanks.
void rmempty(alignment& aln, int ld, int n);
// Packs each entry's non-gap positions to the left, entry by entry.
void rm2empty(alignment& aln, int ld, int n);
// Every chain-break letter of entries 1..n becomes the gap letter.
void clean_breaks(alignment& aln, int n);
// Inserts an empty position at each final position i = 1..n with
// flags[i-1] == 0 (0, or -1.0 in disperse2); npos must then equal n, else
// message 247 and ierr 1. n must not exceed ld (message 247 otherwise).
void disperse(const int32_t* flags, int32_t* tab, int n, int ld, int nentries, int& npos, int& ierr);
void disperse2(const int32_t* flags, float* tab, int n, int ld, int nentries, int& npos, int& ierr);
// The next insertion (residues of the last entry aligned to no other entry)
// and the next deletion (a gap of the last entry between two of its
// residues) after position pos; pos -1 and start = end = 0 when none.
void get_next_insertion(const alignment& aln, int& pos, int& start, int& end, int minlen, int maxlen, int ext);
void get_next_deletion(const alignment& aln, int& pos, int& start, int& end, int ext);

// ---- identity ------------------------------------------------------------
// Identical residues of entries i and j (equal residue types at a position
// where both have a residue; residue numbers beyond an entry's residues
// count as no residue).
int nidc(const alignment& aln, int i, int j);
// The same for two rows a, b (n positions) with residue types ta (na) and tb (nb).
int nidc2(const int32_t* a, const int32_t* b, const int32_t* ta, const int32_t* tb, int na, int nb, int n);
// table (n x n, column-major): counts above the diagonal, percentages of
// the shorter entry below it (0 when an entry has no residues), residue
// counts on it.
void getidtable(const alignment& aln, int n, int32_t* table);
// aln.fractglsim (1..n, 1..n): identical residues over the shorter entry
// (at least 1), 1.0 on the diagonal. The one computation of the identity
// fractions: the feature tables bin them (mdt_routines::idbin).
void fidbin(alignment& aln, int n);
bool allhere(int k, const int32_t* tab, int ld, int nentries);
bool onehere(int k, const int32_t* tab, int ld, int nentries);

// ---- description, matrices and weights -----------------------------------
// Logs (note level) the file name, the number of positions and one line per
// entry: code, residues, segments, atom file name and name.
void descaln(std::string_view file, const alignment& aln);
// Labelled matrix files: n, then per entry its code ("%10s") and its row.
// Every value is preceded by at least one blank, also when it fills its
// field, so that the file reads back. writ5mat first copies the upper
// triangle of m over the lower one and opens and closes the file itself.
void writ5mat(std::string_view fname, const alignment& aln, float* m, int& ierr);
// The count n read from a labelled matrix file open on fh, before its
// rows: true when lowest <= n <= kMaxMatrixEntries (else message 91) and
// the rest of the file can hold n rows of a ten-character code and n
// numbers of a character or more, separated (else message 92). Messages
// under the routine's name with the file's name; ierr 1 on refusal.
constexpr int kMaxMatrixEntries = 46340;  // n * n stays within 32 bits
bool labelled_matrix_count(kor_file* fh, std::string_view file, int n, int lowest, std::string_view routine,
                           int& ierr);
void writi3mat(kor_file* fh, const alignment& aln, const int32_t* m);
void writ3mat(kor_file* fh, const alignment& aln, const float* m);
// Log tables of the entries' matrix (n x n, n = nseq).
void writ4mat(const alignment& aln, const float* m);
void writi2mat(const alignment& aln, const int32_t* m);
void writmat(const alignment& aln, const float* m);
// Log table of class substitutions (n classes, leading dimension ld, the
// last k classes undefined); rowsum[i-1] receives each row's off-diagonal sum.
void writimat(kor::ftext_list codes, int n, int ld, const int32_t* m, int k, int32_t* rowsum);
// Weights files: R and C ("%6d" each), then R rows of C values ("%8.2f",
// at least one blank before each). w is column-major with ld rows.
void write_weights_to_file(std::string_view fname, int nrow, int ncol, const float* w, int ld, int& ierr);
// Reads the file into w (maxrow x maxcol capacity, column-major with
// maxrow rows). Counts that are negative or exceed the capacity: message
// 795, ierr 1, nothing read.
void read_weights_from_file(std::string_view fname, int& nrow, int& ncol, float* w, int maxrow, int maxcol,
                            int& ierr);

}  // namespace compare_routines
