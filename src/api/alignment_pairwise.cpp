// Entry routines of the pairwise and progressive alignment commands on an
// alignment: each clears the error flag, checks the arrays of gap
// penalties and offsets it is given, and hands its arguments to the command.
#include <algorithm>
#include <string_view>

#include "api/entry_args.h"
#include "api/entry_routines_gen.h"
#include "commands/pairwise/align2d_module.h"
#include "commands/pairwise/align3d_module.h"
#include "commands/pairwise/align_consensus_module.h"
#include "commands/pairwise/align_module.h"
#include "commands/pairwise/malign_module.h"
#include "memory/memory_alignment.h"
#include "memory/memory_libraries.h"

using entry_args::text_of;
using memory_alignment::alignment;
using memory_libraries::libraries;

namespace {

// The cast tests neither null nor type: aln must be the address of a live alignment. The reference
// is non-const, so each command called through it can change the caller's object in place.
alignment& as_aln(void* p) { return *static_cast<alignment*>(p); }

// The driver's settings from the arguments the two commands share.
alnseq_routines::settings driver_settings(std::string_view rr_file, int align_block, const float* gap_penalties_1d,
                                          int diagonal, int local_alignment, float matrix_offset,
                                          std::string_view align_what, int read_weights, int write_weights,
                                          std::string_view input_weights_file, std::string_view output_weights_file,
                                          int n_subopt, float subopt_offset, int weigh_sequences, float pcount,
                                          std::string_view weights_type) {
  // Shared by kor_align_f and kor_align2d_f, so that both fill the driver's settings alike. The
  // parameters are matched by position, and many neighbours have the same type: two swapped
  // integers or texts would still compile and end up in the wrong field.
  alnseq_routines::settings s;
  s.rr_file = rr_file;
  s.align_block = align_block;
  // The list must hold at least two values, opening first and extension second: {-600, -400} gives
  // gap_open = -600 and gap_ext = -400. The pointer is read here without a test, so a caller has
  // to pass it through entry_args::given first, as both do.
  s.gap_open = gap_penalties_1d[0];
  s.gap_ext = gap_penalties_1d[1];
  s.diagonal = diagonal;
  // Switches arrive as integers, and any value other than 0 turns one on: 1 and -1 both give true.
  // The same conversion is used for the other switches below.
  s.local_alignment = local_alignment != 0;
  s.matrix_offset = matrix_offset;
  s.align_what = align_what;
  s.weights_in = read_weights != 0;
  s.weights_out = write_weights != 0;
  s.weights_in_file = input_weights_file;
  s.weights_out_file = output_weights_file;
  s.n_subopt = n_subopt;
  s.subopt_offset = subopt_offset;
  s.sequence_weighting = weigh_sequences != 0;
  s.profile_weight = pcount;
  s.weights_type = weights_type;
  return s;
}

}  // namespace

// Each text comes as a pointer without its length; the lengths follow after ierr, in the order of
// the texts. They are plain integers, so a text added or moved in the list needs its length put in
// the matching place, or the text would be cut with another one's length.
void kor_align_f(void* aln, void* libs, const int& off_diagonal, const int& local_alignment,
                 const float& matrix_offset, const float* gap_penalties_1d, const int& read_weights,
                 const int& write_weights, const int& n_subopt, const float& subopt_offset,
                 const int& weigh_sequences, const float& pcount, const char* align_what, const char* weights_type,
                 const char* input_weights_file, const char* output_weights_file, const char* rr_file,
                 const int& overhang, const int& align_block, int& ierr, int align_what_len, int weights_type_len,
                 int input_weights_file_len, int output_weights_file_len, int rr_file_len) {
  // Cleared before the first check, so that a value left over from an earlier call is not taken
  // for a failure of this one.
  ierr = 0;
  if (!entry_args::given(gap_penalties_1d, "kor_align_f", "gap penalties", ierr)) return;
  // The order here is that of driver_settings, not of this routine's own list: rr_file, for
  // example, stands near the end above but goes first here.
  const alnseq_routines::settings s = driver_settings(
      text_of(rr_file, rr_file_len), align_block, gap_penalties_1d, off_diagonal, local_alignment, matrix_offset,
      text_of(align_what, align_what_len), read_weights, write_weights,
      text_of(input_weights_file, input_weights_file_len), text_of(output_weights_file, output_weights_file_len),
      n_subopt, subopt_offset, weigh_sequences, pcount, text_of(weights_type, weights_type_len));
  // overhang has no field in the shared settings and so travels as an argument of its own; align2d
  // carries it in its options instead.
  align_module::align(as_aln(aln), s, overhang, *static_cast<const libraries*>(libs), ierr);
}

void kor_align2d_f(void* aln, void* io, void* libs, const int& overhang, const int& align_block, const char* rr_file,
                   const char* align_what, const int& off_diagonal, const int& maximal_gap_length,
                   const int& local_alignment, const float& matrix_offset, const float* gap_penalties_1d,
                   const float* gap_penalties_2d, const int& surface_type, const int& gap_function,
                   const float* fix_offsets, const int& read_weights, const int& write_weights,
                   const char* input_weights_file, const char* output_weights_file, const int& n_subopt,
                   const float& subopt_offset, const int& read_profile_weights, const char* profile_weights_file,
                   const int& write_gapdst, const char* gapdst_file, const int& weigh_sequences, const float& pcount,
                   const char* weights_type, int& ierr, int rr_file_len, int align_what_len,
                   int input_weights_file_len, int output_weights_file_len, int profile_weights_file_len,
                   int gapdst_file_len, int weights_type_len) {
  static constexpr const char* routine = "kor_align2d_f";
  ierr = 0;
  // The checks run left to right and stop at the first missing array, so one call reports at most
  // one of them. All three must pass before anything is read, because driver_settings,
  // gap_weights_of and the copy below use the pointers directly.
  if (!entry_args::given(gap_penalties_1d, routine, "1D gap penalties", ierr) ||
      !entry_args::given(gap_penalties_2d, routine, "2D gap penalties", ierr) ||
      !entry_args::given(fix_offsets, routine, "fix offsets", ierr))
    return;
  align2d_module::align2d_options o;
  o.driver = driver_settings(
      text_of(rr_file, rr_file_len), align_block, gap_penalties_1d, off_diagonal, local_alignment, matrix_offset,
      text_of(align_what, align_what_len), read_weights, write_weights,
      text_of(input_weights_file, input_weights_file_len), text_of(output_weights_file, output_weights_file_len),
      n_subopt, subopt_offset, weigh_sequences, pcount, text_of(weights_type, weights_type_len));
  o.overhang = overhang;
  o.maximal_gap_length = maximal_gap_length;
  o.gap_weights = align2d_routines::gap_weights_of(gap_penalties_2d, 9);
  // Indices count from 0, so this is the eighth value of the 2D list. It is taken straight from
  // the caller's array, separately from the weights that gap_weights_of builds out of the same
  // list.
  o.gap_diagonal = gap_penalties_2d[7];
  o.surface_type = surface_type;
  // Not an argument of this entry: each call made through it runs with the value 1.
  o.ss_setting = 1;
  o.gap_function = gap_function != 0;
  // Exactly five values are read, whatever the caller allocated; the pointer carries no length, so
  // a shorter array would be read past its end.
  std::copy(fix_offsets, fix_offsets + 5, o.fix_offsets);
  o.read_profile_weights = read_profile_weights != 0;
  o.profile_weights_file = text_of(profile_weights_file, profile_weights_file_len);
  o.write_gapdst = write_gapdst != 0;
  o.gapdst_file = text_of(gapdst_file, gapdst_file_len);
  // The libraries are passed as non-const here, unlike in kor_align_f, so the command is free to
  // change them; the io settings are read only.
  align2d_module::align2d(as_aln(aln), *static_cast<const io_data*>(io), o, *static_cast<libraries*>(libs), ierr);
}

void kor_align3d_f(void* aln, void* io, void* libs, const int& off_diagonal, const int& overhang,
                   const int& local_alignment, const float& matrix_offset, const float* gap_penalties_3d,
                   const int& fit, const char* fit_atoms, const int& align3d_trf, const char* output,
                   const int& extra_starts, int& ierr, int fit_atoms_len, int output_len) {
  ierr = 0;
  if (!entry_args::given(gap_penalties_3d, "kor_align3d_f", "gap penalties", ierr)) return;
  align3d_module::align3d_options o;
  o.diagonal = off_diagonal;
  o.overhang = overhang;
  o.local_alignment = local_alignment != 0;
  o.matrix_offset = matrix_offset;
  // Two values are copied, elements 0 and 1. The count has to agree with both the caller's list
  // and the size of the options' field.
  std::copy(gap_penalties_3d, gap_penalties_3d + 2, o.gap_penalties_3d);
  o.fit = fit != 0;
  o.fit_atoms = text_of(fit_atoms, fit_atoms_len);
  o.align3d_trf = align3d_trf != 0;
  o.output = text_of(output, output_len);
  o.extra_starts = extra_starts != 0;
  align3d_module::align3d(as_aln(aln), *static_cast<const io_data*>(io), o, *static_cast<libraries*>(libs), ierr);
}

void kor_alignment_consensus_f(void* aln, void* libs, const int& align_block, const float* gap_penalties_1d,
                               const int& read_weights, const int& write_weights, const int& weigh_sequences,
                               const char* input_weights_file, const char* output_weights_file,
                               const char* weights_type, const float& pcount, int& ierr, int input_weights_file_len,
                               int output_weights_file_len, int weights_type_len) {
  ierr = 0;
  if (!entry_args::given(gap_penalties_1d, "kor_alignment_consensus_f", "gap penalties", ierr)) return;
  // This command has an options type of its own, so driver_settings is not used. The reading of
  // the gap list (opening, then extension) and of the switches is repeated here, and a change to
  // either convention must be made in both places.
  align_consensus_module::consensus_options o;
  o.align_block = align_block;
  o.gap_open = gap_penalties_1d[0];
  o.gap_ext = gap_penalties_1d[1];
  o.read_weights = read_weights != 0;
  o.write_weights = write_weights != 0;
  o.input_weights_file = text_of(input_weights_file, input_weights_file_len);
  o.output_weights_file = text_of(output_weights_file, output_weights_file_len);
  o.weigh_sequences = weigh_sequences != 0;
  o.pcount = pcount;
  o.weights_type = text_of(weights_type, weights_type_len);
  align_consensus_module::align_consensus(as_aln(aln), o, *static_cast<const libraries*>(libs), ierr);
}

void kor_malign_f(void* aln, void* libs, const char* rr_file, const int& off_diagonal, const int& local_alignment,
                  const float& matrix_offset, const int& overhang, const int& align_block,
                  const float* gap_penalties_1d, int& ierr, int rr_file_len) {
  ierr = 0;
  if (!entry_args::given(gap_penalties_1d, "kor_malign_f", "gap penalties", ierr)) return;
  // Filled field by field, as for the consensus command. There are no weight files or suboptimal
  // settings among the arguments, so those of the shared driver settings have no counterpart here.
  malign_module::malign_options o;
  o.rr_file = text_of(rr_file, rr_file_len);
  o.diagonal = off_diagonal;
  o.overhang = overhang;
  o.local_alignment = local_alignment != 0;
  o.matrix_offset = matrix_offset;
  o.align_block = align_block;
  o.gap_open = gap_penalties_1d[0];
  o.gap_ext = gap_penalties_1d[1];
  malign_module::malign(as_aln(aln), o, *static_cast<const libraries*>(libs), ierr);
}
