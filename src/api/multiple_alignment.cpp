// Entry routine of the multiple alignment command: clears the error flag,
// takes the residue-type count of the residue-residue matrix from the
// residue alphabet word, checks the arrays it is given and hands every
// setting to the command.
#include <algorithm>
#include <string_view>

#include "api/entry_args.h"
#include "api/entry_routines_gen.h"
#include "commands/malign/qalign_module.h"
#include "exported/include/ftext.h"
#include "memory/memory_alignment.h"
#include "memory/memory_libraries.h"

using entry_args::text_of;

namespace {

constexpr int kFixOffsets = 5;  // the offsets of the fixed-position classes, as the pairwise commands take them

}  // namespace

// Flags arrive as ints and any nonzero value counts as true. Scalars come by reference. The length
// of each text argument is passed separately after ierr, in the same order as the texts
// themselves, so adding or moving a text argument means changing both places in step.
void kor_qalign_f(void* aln, void* io, void* libs, const char* residue_alphabet, const int& no_ter,
                  const int& overhang, const int& off_diagonal, const float& matrix_offset,
                  const float* gap_penalties_1d, const float* gap_penalties_2d, const float* gap_penalties_3d,
                  const float* feature_weights, const float& rms_cutoff, const int& fit,
                  const int& accessibility_setting, const int& fit_on_first, const int& gap_function,
                  const int& block_size, const int& maximal_gap_length, const char* align_what,
                  const int& read_seq_feature, const int& write_seq_feature, const char* seq_feature_infile,
                  const char* seq_feature_outfile, const int& weigh_sequences, const float& pcount,
                  const float* fix_offsets, const int& scale_pssm_by_rr, const char* comparison_type,
                  const char* matrix_comparison, const char* alignment_type, const char* edit_file_ext,
                  const char* weights_type, float* alignment_score, const int& similarity_matrices,
                  const char* background_file, const char* input_weights_file, const char* tree_file,
                  const float& scale_lambda, const int& auto_overhang, const float& auto_overhang_factor,
                  const int& auto_overhang_limit, const int& local_alignment, const int& improve_alignment,
                  const char* fit_atoms, const char* output, const int& write_whole_pdb,
                  const int& current_directory, const int& write_fit, const int& fit_pdbnam, const char* rr_file,
                  const int& n_subopt, const float& subopt_offset, const int& align3d_trf,
                  const int& normalize_pp_scores, const float& gap_gap_score, const float& gap_residue_score,
                  float* quality_score, const int& window_size, const float& structure_matrix_offset, int& ierr,
                  int residue_alphabet_len, int align_what_len, int seq_feature_infile_len,
                  int seq_feature_outfile_len, int comparison_type_len, int matrix_comparison_len,
                  int alignment_type_len, int edit_file_ext_len, int weights_type_len, int background_file_len,
                  int input_weights_file_len, int tree_file_len, int fit_atoms_len, int output_len,
                  int rr_file_len) {
  // ierr is cleared before the array checks because they receive it to report a missing array. The
  // checks are joined by ||, so the first one that fails ends the routine: no settings are built,
  // the command does not run, and alignment_score and quality_score keep what the caller had in
  // them.
  ierr = 0;
  constexpr std::string_view routine = "kor_qalign_f";
  if (!entry_args::given(gap_penalties_1d, routine, "gap penalties", ierr) ||
      !entry_args::given(gap_penalties_2d, routine, "2D gap penalties", ierr) ||
      !entry_args::given(gap_penalties_3d, routine, "3D gap penalties", ierr) ||
      !entry_args::given(feature_weights, routine, "feature weights", ierr) ||
      !entry_args::given(fix_offsets, routine, "fix offsets", ierr))
    return;
  // A fresh settings object is filled on each call, so no setting carries over from one alignment
  // to the next.
  qalign_routines::qalign_settings s;
  // Only trailing blanks are dropped before the comparison, so a blank-padded "GENERALIZED   "
  // selects 5760. A leading blank, lower-case letters or any other word gives 21.
  s.residue_type_count = kor::trim_right(text_of(residue_alphabet, residue_alphabet_len)) == "GENERALIZED" ? 5760 : 21;
  s.no_ter = no_ter != 0;
  s.overhang = overhang;
  s.off_diagonal = off_diagonal;
  s.matrix_offset = matrix_offset;
  // Two values are read here and two from the 3D array below, so both arrays must hold at least
  // two floats.
  s.gap_penalties_1d[0] = gap_penalties_1d[0];
  s.gap_penalties_1d[1] = gap_penalties_1d[1];
  // The 2D penalties are split in two: gap_weights_of builds the weights from the array, and
  // element 7, the eighth value, is also stored separately as the diagonal gap setting. The
  // caller's array therefore needs at least eight floats.
  s.gap_weights_2d = align2d_routines::gap_weights_of(gap_penalties_2d, 8);
  s.gap_diagonal_2d = gap_penalties_2d[7];
  s.gap_penalties_3d[0] = gap_penalties_3d[0];
  s.gap_penalties_3d[1] = gap_penalties_3d[1];
  // Exactly six weights are copied, whatever the caller's array holds beyond them. A shorter array
  // would be read past its end.
  std::copy(feature_weights, feature_weights + 6, s.feature_weights);
  s.rms_cutoff = rms_cutoff;
  s.fit = fit != 0;
  s.accessibility_setting = accessibility_setting;
  // This setting is fixed at 1. No argument of the routine controls it, unlike the accessibility
  // setting above.
  s.secondary_structure_setting = 1;
  s.fit_on_first = fit_on_first != 0;
  s.gap_function = gap_function != 0;
  s.block_size = block_size;
  s.max_gap_length = maximal_gap_length;
  s.align_what = text_of(align_what, align_what_len);
  s.read_seq_feature = read_seq_feature != 0;
  s.write_seq_feature = write_seq_feature != 0;
  // The sequence feature file names lose blanks at both ends, as do background_file and rr_file
  // further down. Keyword texts such as align_what and comparison_type, and also
  // input_weights_file and tree_file, are handed on without that trimming.
  s.seq_feature_infile = kor::trim_both(text_of(seq_feature_infile, seq_feature_infile_len));
  s.seq_feature_outfile = kor::trim_both(text_of(seq_feature_outfile, seq_feature_outfile_len));
  s.weigh_sequences = weigh_sequences != 0;
  s.pcount = pcount;
  // The span points at the caller's floats and copies nothing, so the array must hold kFixOffsets
  // values and stay valid until qalign returns.
  s.fix_offsets = std::span<const float>(fix_offsets, kFixOffsets);
  s.scale_pssm_by_rr = scale_pssm_by_rr != 0;
  s.comparison_type = text_of(comparison_type, comparison_type_len);
  s.matrix_comparison = text_of(matrix_comparison, matrix_comparison_len);
  s.alignment_type = text_of(alignment_type, alignment_type_len);
  // edit_file_ext holds two extensions of equal width back to back, and edit_file_ext_len is the
  // width of one, hence the doubling. A negative length is raised to 0 first. The view is then cut
  // in the middle: with a width of 4 it covers 8 characters, 0 to 3 going to ext_old and 4 to 7 to
  // ext_new. Padding blanks are not removed here.
  const std::string_view ext = text_of(edit_file_ext, 2 * std::max(edit_file_ext_len, 0));
  s.ext_old = ext.substr(0, ext.size() / 2);
  s.ext_new = ext.substr(ext.size() / 2);
  s.weights_type = text_of(weights_type, weights_type_len);
  s.similarity_matrices = similarity_matrices != 0;
  s.background_file = kor::trim_both(text_of(background_file, background_file_len));
  s.input_weights_file = text_of(input_weights_file, input_weights_file_len);
  s.tree_file = text_of(tree_file, tree_file_len);
  s.scale_lambda = scale_lambda;
  s.auto_overhang = auto_overhang != 0;
  s.auto_overhang_factor = auto_overhang_factor;
  s.auto_overhang_limit = auto_overhang_limit;
  s.local_alignment = local_alignment != 0;
  s.improve_alignment = improve_alignment != 0;
  s.fit_atoms = text_of(fit_atoms, fit_atoms_len);
  s.output = text_of(output, output_len);
  s.write_whole_pdb = write_whole_pdb != 0;
  s.current_directory = current_directory != 0;
  s.write_fit = write_fit != 0;
  s.fit_pdbnam = fit_pdbnam != 0;
  s.rr_file = kor::trim_both(text_of(rr_file, rr_file_len));
  s.n_subopt = n_subopt;
  s.subopt_offset = subopt_offset;
  s.align3d_trf = align3d_trf != 0;
  s.normalize_pp_scores = normalize_pp_scores != 0;
  s.gap_gap_score = gap_gap_score;
  s.gap_residue_score = gap_residue_score;
  s.window = window_size;
  s.structure_matrix_offset = structure_matrix_offset;
  qalign_module::qalign_result res;
  // The handles come in as untyped pointers, so aln, io and libs must really point to an
  // alignment, an io_data and a libraries object, in that order. The io object is passed as const,
  // while the other two may be changed by the command.
  qalign_module::qalign(*static_cast<memory_alignment::alignment*>(aln), *static_cast<const io_data*>(io),
                        *static_cast<memory_libraries::libraries*>(libs), s, res, ierr);
  // Either score pointer may be null, and that score is then not returned. The copy does not
  // depend on ierr, so the caller has to check ierr before relying on the numbers.
  if (alignment_score) *alignment_score = res.alignment_score;
  if (quality_score) *quality_score = res.quality_score;
}
