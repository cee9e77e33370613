// The settings, work arrays and shared steps of the multiple alignment
// command (commands/malign/qalign_module): the compaction of a group's
// rows, the dynamic programming of two groups on their position-position
// matrix, and the matrix helpers (normalisation, rescaling, weighted sums).
//
// Tables are column-major with a leading dimension: ialn(p, k) of the
// alignment is the residue of entry k at position p (0 for a gap); a
// position-position matrix m(i, j) compares position i of group 1 with
// position j of group 2.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "common/garray.h"
#include "routines/pairwise/align2d_routines.h"
#include "routines/text/optvar_routines.h"

namespace memory_alignment {
struct alignment;
}
namespace memory_libraries {
struct libraries;
}

namespace qalign_routines {

using memory_alignment::alignment;
using memory_libraries::libraries;

// Every input of the command (names as the command reports them).
struct qalign_settings {
  bool no_ter = false;
  int off_diagonal = 100;
  int overhang = 0;
  bool local_alignment = false;
  float matrix_offset = 0.0f;
  float gap_penalties_3d[2] = {0.0f, 3.5f};
  float gap_penalties_1d[2] = {-450.0f, -50.0f};
  bool improve_alignment = true;
  std::string_view fit_atoms = "CA";
  std::string_view output;
  int residue_type_count = 21;
  bool write_whole_pdb = true;
  bool current_directory = true;
  bool write_fit = false;
  bool fit_pdbnam = true;
  float feature_weights[6] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  std::string_view rr_file;
  int n_subopt = 1;
  float subopt_offset = 0.0f;
  bool align3d_trf = false;
  bool normalize_pp_scores = false;
  float gap_gap_score = 0.0f;
  float gap_residue_score = 0.0f;
  float rms_cutoff = 3.5f;
  bool fit = true;
  int accessibility_setting = 1;
  int secondary_structure_setting = 1;
  bool fit_on_first = false;
  bool gap_function = false;
  // GAP_PENALTIES_2D: the weights of the structure-dependent gap factors
  // (with gap_function) and the gap diagonal penalty of the engine.
  align2d_routines::structure_gap_weights gap_weights_2d;
  float gap_diagonal_2d = 0.0f;
  int block_size = 1;
  int max_gap_length = 999999;
  std::string_view align_what = "BLOCK";
  bool read_seq_feature = false;
  bool write_seq_feature = false;
  std::string_view seq_feature_infile;
  std::string_view seq_feature_outfile;
  bool weigh_sequences = false;
  float pcount = 1.0f;
  std::span<const float> fix_offsets;
  bool scale_pssm_by_rr = false;
  std::string_view comparison_type = "PSSM";
  std::string_view matrix_comparison = "CC";
  std::string_view alignment_type = "PROGRESSIVE";
  std::string_view ext_old = ".pdb";
  std::string_view ext_new = ".fit";
  std::string_view weights_type = "SIMILAR";
  bool similarity_matrices = false;
  std::string_view background_file;
  std::string_view input_weights_file;
  std::string_view tree_file;
  float scale_lambda = 0.0055f;
  bool auto_overhang = false;
  float auto_overhang_factor = 0.4f;
  int auto_overhang_limit = 60;
  int window = 2;
  float structure_matrix_offset = 0.0f;
};

// The command's work arrays: the result table sized to the alignment's
// position capacity A, the matrices to the groups being aligned.
struct work_arrays {
  kor::garray<float, 2> rrdist;        // (1..npos1, 1..npos2) the matrix of the two groups
  kor::garray<float, 2> fix_offsets;   // (1..npos1, 1..npos2) fixed-position offsets
  // (0..n+1, 0..n+1) structure-dependent gap factors, n the most positions
  // of a first group so far (entries beyond read as 0)
  kor::garray<float, 2> gapdst;
  kor::garray<int32_t, 2> idisp;       // (1..A, 1..2) the latest dynamic-programming result
};

// What the command has fixed at set-up and the feature routines read.
struct run_state {
  const qalign_settings* set = nullptr;
  optvar_routines::optvar output, weights_type, alignment_type, align_what, comparison_type;
  float weights[6] = {};        // the scaled feature weights
  float kind = 1.0f;            // -1.0 similarity, +1.0 distance
  const float* rr = nullptr;    // the residue-residue matrix (nrtyp x nrtyp)
  int nrtyp = 21;
  float gap_open = 0.0f, gap_ext = 0.0f;  // the scaled gap penalties
  int overhang = 0;             // the working overhang
  bool fixed = false;           // the alignment carried a fixed-position entry
  // Fixed-position class of residue r of entry k at (r, k): the mark of the
  // position the residue stood at in the alignment the command was given,
  // so that the marks move with the residues.
  kor::garray<int32_t, 2> fix_class;
  kor::garray<int32_t, 2> ialn_ini;  // the alignment as given (positions x entries)
  int initial_length = 0;
  bool structures = false;      // template structures are needed
  work_arrays work;
};

// Grows or shrinks the result table to the alignment's position capacity,
// keeping the overlapping contents (the matrices start empty).
void qalign_alloc(const alignment& aln, work_arrays& w);
// Grows the gap factors to cover n positions (0..n+1), keeping the entries
// there and 0 in the new ones.
void cover_gapdst(work_arrays& w, int n);
// The structure-dependent gap factors of positions 1..npos of a group (its
// members, 1-based entries) into w.gapdst, grown to cover them: the group's
// profile (align2d_routines::make_aln_prof) and calc_gapdst on the weights g.
void group_gapdst(alignment& aln, work_arrays& w, const align2d_routines::structure_gap_weights& g, int npos,
                  int nmembers, const int* members, int& ierr);
// Grows the alignment's position capacity (and the result table with it)
// to hold an alignment of len positions.
void hold_length(alignment& aln, work_arrays& w, int len);

// Removes from the rows of the listed members (1-based entry numbers) the
// positions 1..npos at which none of them has a residue; npos becomes the
// number kept and positions npos+1..maxaln of the members' rows become 0.
// map (npos elements, when given) receives each old position's new number,
// 0 for a removed one.
void rm3empty_as(int32_t* ialn, int maxaln, int& npos, const int* members, int nmembers, int* map = nullptr);

// counts[p-1] := the number of members with a residue at position p, p = 1..npos.
void get_npos(const int32_t* ialn, int maxaln, const int* members, int nmembers, int npos, int* counts);

// The values a(1..rows, 1..cols) (leading dimension ld) as standard
// scores: (v - mean) / max(sd, 0.0001), sd the population deviation.
void normalize_matrix(float* a, int ld, int rows, int cols);

// Maps the rows x cols values of a (leading dimension rows) onto 0 ..
// upper - lower by the whole-number parts lo, hi of their minimum and
// maximum: v := (v - lo) (upper - lower) / (hi - lo), hi - lo replaced by
// upper - lower when both are equal.
void rescale_rr(float* a, int rows, int cols, int lower, int upper);

// rrdist(1..n1, 1..n2) += w f(i, j), f with leading dimension n1, after
// normalize_matrix of f when normalise is set.
void update_rrdist(float w, float* f, kor::garray<float, 2>& rrdist, int n1, int n2, bool normalise);

// Dynamic programming of positions 1..len1 of group 1 against 1..len2 of
// group 2 on matrix (leading dimension its first extent): align_vargp on
// the matrix in place with the gap table when use_vargp, else align_lingp
// on a packed copy. The result goes to result(1..len, 1..2).
void align_type(bool use_vargp, bool local, int len1, int len2, kor::garray<int32_t, 2>& result, int& len,
                int off_diagonal, int& overhang, int max_gap, int n_subopt, float gap_open, float gap_ext,
                float gap_diag, float& score, float kind, float matrix_offset, float subopt_offset,
                const kor::garray<float, 2>& matrix, const kor::garray<float, 2>& gapdst, int& ierr);

// Entries without a value (marked by false in have) take the mean of the
// entries with one (0.0 when none has one), so that a missing value makes
// a pair neither alike nor unlike.
void fill_missing(float* a, const std::vector<char>& have, int n);

}  // namespace qalign_routines
