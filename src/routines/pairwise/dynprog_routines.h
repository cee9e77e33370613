// The two dynamic-programming engines that align two sides (the residues of
// one sequence, or the positions of a block of aligned entries) on a
// position-by-position score matrix, and the gap penalty of the variable-gap
// engine.
//
// Conventions shared by both engines:
// - sign is -1.0 when the matrix holds similarities (higher is better) and
//   +1.0 when it holds distances (lower is better): a value a is better than
//   b when sign*a < sign*b. Gap penalties are added to scores unchanged, so
//   they carry the matrix's orientation (negative with similarities).
// - The result is written into two columns (icol1, icol2) of the
//   position-pair table idisp (rows are alignment positions, 1..naln): the
//   position of side 1 and of side 2 placed there, 0 for a gap. The table's
//   rows grow (to the needed count plus 30, contents kept) when a result is
//   longer than the table.
// - n_subopt > 1 runs further iterations that avoid the pairs already used:
//   each iteration adds subopt_offset to the matrix entry of every pair of
//   its alignment, logs one row and appends one block to the fixed-name
//   report file in the working directory, which is written under a new name
//   and renamed over the old file only when the whole run succeeded.
// - The diagonal limit confines both fills to a band around the diagonal of
//   the matrix; cells outside it are never computed and no result passes
//   through them. A negative limit is refused (message 60), and so is a
//   global alignment that the band or the maximal gap length leaves without
//   a path (message 61).
//
// Both engines keep nothing between calls; they allocate their working
// arrays once per call, never inside the fill.
#pragma once

#include <cstdint>
#include <vector>

#include "common/garray.h"
#include "routines/pairwise/dynprog_vector_routines.h"

namespace dynprog_routines {

using pair_table = kor::garray<int32_t, 2>;

// Linear gap penalties: a run of L gap positions costs gap_open + L*gap_ext.
// rrmat is len1 x len2, column-major (leading dimension len1). Global
// alignment ends at (len1, len2) or, with overhang h, up to h positions
// before the end of one side; up to h leading positions of either side are
// free. Local alignment adds matrix_offset to every entry and fails with
// message 251 when no cell scores better than 0. A negative overhang is
// replaced by 0 in the caller's variable. With traceback false and one
// iteration only score is set. Results and ierr as for every engine.
void align_lingp(const float* rrmat, int len1, int len2, float gap_open, float gap_ext, float& score,
                 pair_table& idisp, int icol1, int icol2, int& naln, int diagonal, float sign, int& overhang,
                 bool local_alignment, float matrix_offset, int n_subopt, float subopt_offset, bool traceback,
                 int& ierr);

// The same on the matrix's columns: cols[j - 1] points at the len1 entries
// of column j (columns may share their entries), for callers that hold a
// column per residue type rather than the whole matrix.
void align_lingp_columns(const float* const* cols, int len1, int len2, float gap_open, float gap_ext, float& score,
                         pair_table& idisp, int icol1, int icol2, int& naln, int diagonal, float sign, int& overhang,
                         bool local_alignment, float matrix_offset, int n_subopt, float subopt_offset,
                         bool traceback, int& ierr);

// The same on a matrix of one residue type a row and a column
// (dynprog_vector_routines::type_matrix: entry (i, j) is the pair score of
// side 1's type at i and side 2's at j), for callers that score residue
// type pairs (blocks of one sequence each).
void align_lingp_types(const dynprog_vector_routines::type_matrix& m, int len1, int len2, float gap_open,
                       float gap_ext, float& score, pair_table& idisp, int icol1, int icol2, int& naln, int diagonal,
                       float sign, int& overhang, bool local_alignment, float matrix_offset, int n_subopt,
                       float subopt_offset, bool traceback, int& ierr);
// The columns of such a matrix: by_type receives a column of len1 entries
// for each type that side 2 holds, cols[j - 1] the one of column j.
void type_columns(const dynprog_vector_routines::type_matrix& m, int len1, int len2, std::vector<float>& by_type,
                  std::vector<const float*>& cols);

// The structure-dependent gap matrix of the variable-gap engine: entry
// (i', i) at data[i' + (dim1 + 2) * i], indices 0..dim1+1 and 0..dim2+1.
struct gap_matrix {
  const float* data = nullptr;
  int dim1 = 0;
  int dim2 = 0;
  float operator()(int ip, int i) const { return data[ip + static_cast<int64_t>(dim1 + 2) * i]; }
};

// The penalty of the jump from the pair (ip, jp) to the pair (i, j),
// ip < i, jp < j: gapdst(ip, i)*gap_open + (A + B)*gap_ext - min(A, B)*gap_diag
// with A = i - ip - 1 and B = j - jp - 1 skipped positions, the counts
// relieved by overhang at the ends (row 0 and row len1 + 1 relieve B,
// column 0 and column len2 + 1 relieve A), no opening term for a jump that
// leaves exactly one border, and 0 when nothing is skipped.
float gappen(int i, int j, int ip, int jp, int len1, int len2, int overhang, float gap_open, float gap_ext,
             float gap_diag, const gap_matrix& gapdst);

// Variable gap penalties (gappen): every pair looks back at the earlier
// pairs within maximal_gap_length positions in both sides and charges each
// jump as a whole. rrmat has leading dimension mdim1 (entries (i, j), i <=
// len1, j <= len2, are read). gapdst must cover 0..len1+1 in its first
// index. Global alignment ends at the virtual pair (len1+1, len2+1); local
// alignment fails with message 251 when its best cell is not better than
// matrix_offset. Other arguments as for align_lingp.
void align_vargp(const float* rrmat, int mdim1, int mdim2, int len1, int len2, float gap_open, float gap_ext,
                 float gap_diag, float& score, pair_table& idisp, int icol1, int icol2, int& naln, int diagonal,
                 float sign, int& overhang, bool local_alignment, float matrix_offset, const gap_matrix& gapdst,
                 int maximal_gap_length, int n_subopt, float subopt_offset, bool traceback, int& ierr);

}  // namespace dynprog_routines
