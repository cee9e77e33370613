// Entry routines of the clustering and matching commands: the dendrogram
// and the principal coordinates of labelled distance matrix files, and
// segment matching on an alignment.
#include "api/entry_args.h"
#include "api/entry_routines_gen.h"
#include "commands/cluster/dendrogram_module.h"
#include "commands/cluster/principal_components_module.h"
#include "commands/cluster/segment_matching_module.h"
#include "memory/memory_alignment.h"
#include "memory/memory_array.h"
#include "memory/memory_libraries.h"
#include "routines/text/file_routines.h"

// The command clears the flag itself.
void kor_dendrogram_f(const char* matrix_file, const float& cluster_cut, int& ierr, int matrix_file_len) {
  dendrogram_module::dendrogram(entry_args::text_of(matrix_file, matrix_file_len), cluster_cut, ierr);
}

// The matrix file is opened here and closed after the command, whatever
// its outcome; coordinates in two dimensions.
void kor_principal_components_f(const char* matrix_file, const char* output_file, int& ierr, int matrix_file_len,
                                int output_file_len) {
  kor_file* fh = nullptr;
  file_routines::openf(fh, entry_args::text_of(matrix_file, matrix_file_len), "r", ierr);
  if (ierr != 0) return;
  principal_components_module::principal_components(fh, entry_args::text_of(output_file, output_file_len), 2,
                                                     ierr);
  file_routines::closef(fh, ierr);
}

// The similarity matrix is a work matrix of one row and column per residue
// type the libraries have room for, zero-filled for the call.
void kor_segment_matching_f(void* aln, void* libs, const char* rr_file, const char* distribution_file,
                            const int& align_block, const int* loop_lengths, const int& n_loop_lengths,
                            const int* shift_ranges, const int& n_shift_ranges, const int* n_growth_ranges,
                            const int& n_n_growth_ranges, const int* c_growth_ranges, const int& n_c_growth_ranges,
                            const float& score_cutoff, const int& report_interval, const char* file_root,
                            const char* file_tag, const char* pir_extension, int& ierr, int rr_file_len,
                            int distribution_file_len, int file_root_len, int file_tag_len, int pir_extension_len) {
  ierr = 0;
  constexpr std::string_view routine = "kor_segment_matching_f";
  if (!entry_args::given(loop_lengths, n_loop_lengths, routine, "loop lengths", ierr) ||
      !entry_args::given(shift_ranges, n_shift_ranges, routine, "shift ranges", ierr) ||
      !entry_args::given(n_growth_ranges, n_n_growth_ranges, routine, "growth ranges of the N-termini", ierr) ||
      !entry_args::given(c_growth_ranges, n_c_growth_ranges, routine, "growth ranges of the C-termini", ierr))
    return;
  auto& l = *static_cast<memory_libraries::libraries*>(libs);
  const int n = l.maxrestyp;
  kor::garray<float, 2> rrwght;
  memory_array::alloc2real(rrwght, 1, n, 1, n, false, "segment_matching_f", "rrwght");
  using entry_args::text_of;
  segment_matching_module::segment_matching(
      text_of(rr_file, rr_file_len), text_of(distribution_file, distribution_file_len),
      *static_cast<memory_alignment::alignment*>(aln), align_block, rrwght.data(), n, loop_lengths, n_loop_lengths,
      shift_ranges, n_shift_ranges, text_of(file_root, file_root_len), text_of(file_tag, file_tag_len),
      text_of(pir_extension, pir_extension_len), score_cutoff, report_interval, n_growth_ranges, n_n_growth_ranges,
      c_growth_ranges, n_c_growth_ranges, l, ierr);
}
