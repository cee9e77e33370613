// Entry routines of the structure comparison and alignment analysis
// commands: superposition of two models, their main-chain deviation, the
// comparison of the template structures of an alignment, the alignment
// checks, descriptions and tables, and the sequence comparison of an
// alignment's entries.
#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "api/entry_args.h"
#include "api/entry_routines_gen.h"
#include "commands/comparison/check_alignment_module.h"
#include "commands/comparison/compare_alignments_module.h"
#include "commands/comparison/compare_module.h"
#include "commands/comparison/describe_module.h"
#include "commands/comparison/fast_rmsd_module.h"
#include "commands/comparison/id_table_module.h"
#include "commands/comparison/malign3d_module.h"
#include "commands/comparison/superpose_module.h"
#include "commands/comparison/transfer_res_prop_module.h"
#include "commands/comparison/write_pdb_xref_module.h"
#include "commands/seqdb/sequence_comparison_module.h"
#include "main/top_kor_routines.h"
#include "routines/comparison/compare_routines.h"
#include "memory/memory_alignment.h"
#include "memory/memory_libraries.h"
#include "memory/memory_model.h"
#include "routines/records/selection_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "common/io_routines.h"

using memory_alignment::alignment;
using memory_libraries::libraries;
using memory_model::model;

// The first model is only read, while the second is passed on as non-const. The results are stored
// only after superpose has succeeded: on any earlier return the caller's places keep their old
// contents, so ierr has to be tested before they are read.
void kor_superpose_f(void* mdl_, void* mdl2_, void* aln_, void* libs_, const int* inds, const int& n_inds,
                     const char* swap_residue_types, const char* cutoff_atom, const float& cutoff_atom_distance,
                     const int& refine_equivalences, const int& do_fit, const int& local_refinement,
                     const float& distance_cutoff, float* rms_before, float* rms_after, float* drms, float* rotation,
                     float* translation, int* n_equiv_pos, int* n_equiv_dist, int* n_cut_pos, int* n_cut_dist,
                     float* cut_rms, float* cut_drms, int& ierr, int swap_residue_types_len, int cutoff_atom_len) {
  constexpr std::string_view routine = "kor_superpose_f";
  const model& mdl = *static_cast<const model*>(mdl_);
  model& mdl2 = *static_cast<model*>(mdl2_);
  ierr = 0;
  atom_residue_routines::require_model(mdl, routine, ierr);
  // Skipped when the first model has already failed, so that one call reports one missing model.
  if (ierr == 0) atom_residue_routines::require_model(mdl2, routine, ierr);
  if (ierr != 0) return;
  // A negative count is refused before it reaches the check of the index list or the selection,
  // with the count itself in the message.
  if (n_inds < 0) {
    io_routines::wrtmsg(840, routine, {.I = {n_inds}, .S = {"selected atoms"}});
    ierr = 1;
    return;
  }
  if (!entry_args::given(inds, n_inds, routine, "atom indices", ierr)) return;
  // Each output pointer is listed so that one loop can test them all before any work is done.
  // Otherwise a null one would be met only after the superposition had run. An output added to the
  // routine needs an entry here too.
  const void* results[] = {rms_before,  rms_after, drms,       rotation, translation, n_equiv_pos,
                           n_equiv_dist, n_cut_pos, n_cut_dist, cut_rms,  cut_drms};
  for (const void* r : results)
    if (!entry_args::given(r, routine, "places for the results", ierr)) return;
  // Holds one slot per atom of the first model, zeroed. At least one slot is made, so that data()
  // is a real address even for a model without atoms, and a negative count is not turned into a
  // huge unsigned size.
  std::vector<int32_t> picked(static_cast<size_t>(mdl.cd.natmall > 0 ? mdl.cd.natmall : 1), 0);
  selection_routines::selection_set_picatm(mdl, inds, n_inds, picked.data(), ierr);
  if (ierr != 0) return;
  superpose_module::settings set;
  // Only the address is stored: picked must stay alive and keep its size until superpose returns.
  set.picked = picked.data();
  set.n_selected = n_inds;
  set.swap_residue_types = entry_args::text_of(swap_residue_types, swap_residue_types_len);
  set.anchor_atom = entry_args::text_of(cutoff_atom, cutoff_atom_len);
  set.anchor_distance = cutoff_atom_distance;
  set.refine_equivalences = refine_equivalences != 0;
  set.do_superposition = do_fit != 0;
  set.local_substructures = local_refinement != 0;
  set.distance_cutoff = distance_cutoff;
  superpose_module::superposition res;
  superpose_module::superpose(*static_cast<const memory_alignment::alignment*>(aln_), mdl, mdl2, set,
                              *static_cast<const memory_libraries::libraries*>(libs_), res, ierr);
  if (ierr != 0) return;
  *rms_before = res.rms_before;
  *rms_after = res.rms_after;
  *drms = res.drms;
  for (int i = 0; i < 3; ++i) {
    // The command's matrix is stored column by column and the caller's row by row, so the indices
    // are exchanged: row 0, column 1 moves from res.rotation[3] to rotation[1], and row 2, column
    // 0 from res.rotation[2] to rotation[6]. The caller must provide nine places here and three
    // for the translation.
    for (int j = 0; j < 3; ++j) rotation[3 * i + j] = res.rotation[i + 3 * j];  // row by row
    translation[i] = res.translation[i];
  }
  *n_equiv_pos = res.n_equiv_pos;
  *n_equiv_dist = res.n_equiv_dist;
  *n_cut_pos = res.n_cut_pos;
  *n_cut_dist = res.n_cut_dist;
  *cut_rms = res.cut_rms;
  *cut_drms = res.cut_drms;
}

void kor_model_fast_rmsd_f(void* mdl_, void* mdl2_, float* rmsd, int& ierr) {
  // The command takes a list of models and its length, so the two handles are packed into an
  // array; the 2 passed below must stay equal to its size.
  const model* models[2] = {static_cast<const model*>(mdl_), static_cast<const model*>(mdl2_)};
  ierr = 0;
  if (!entry_args::given(rmsd, "kor_model_fast_rmsd_f", "places for the RMS deviation", ierr)) return;
  fast_rmsd_module::fast_rmsd(models, 2, *rmsd, ierr);
}

void kor_malign3d_f(void* aln, void* io, void* libs, const int& off_diagonal, const int& overhang,
                    const int& local_alignment, const float& matrix_offset, const float* gap_penalties_3d,
                    const int& improve_alignment, const char* fit_atoms, const char* output,
                    const int& write_whole_pdb, const int& current_directory, const int& write_fit,
                    const char* edit_file_ext, int& ierr, int fit_atoms_len, int output_len,
                    int edit_file_ext_len) {
  ierr = 0;
  if (!entry_args::given(gap_penalties_3d, "kor_malign3d_f", "GAP_PENALTIES_3D", ierr)) return;
  malign3d_module::settings set;
  set.off_diagonal = off_diagonal;
  set.overhang = overhang;
  set.local_alignment = local_alignment != 0;
  set.matrix_offset = matrix_offset;
  // Two values are read from the list, which the check above has only shown to be present, not to
  // be long enough.
  set.gap_penalties_3d[0] = gap_penalties_3d[0];
  set.gap_penalties_3d[1] = gap_penalties_3d[1];
  set.improve_alignment = improve_alignment != 0;
  set.fit_atoms = entry_args::text_of(fit_atoms, fit_atoms_len);
  set.output = entry_args::text_of(output, output_len);
  set.write_whole_pdb = write_whole_pdb != 0;
  set.current_directory = current_directory != 0;
  set.write_fit = write_fit != 0;
  // The argument is two texts of equal length stored back to back, and the length passed is that
  // of one of them, hence the doubling. A negative length counts as 0.
  const std::string_view ext = entry_args::text_of(edit_file_ext, 2 * std::max(edit_file_ext_len, 0));
  // With a length of 4, ".pdb_fit" splits into ".pdb" as the old and "_fit" as the new extension.
  // The split uses the size of the view, not the length passed in, so that an empty view gives two
  // empty halves and substr never starts past its end.
  set.ext_old = ext.substr(0, ext.size() / 2);
  set.ext_new = ext.substr(ext.size() / 2);
  malign3d_module::result res;
  malign3d_module::malign3d(*static_cast<alignment*>(aln), *static_cast<const io_data*>(io),
                            *static_cast<libraries*>(libs), set, res, ierr);
}

void kor_compare_structures_f(void* aln, void* edat, void* io, void* libs, const int& selector, const int& fit,
                              const char* fit_atoms, const char* matrix_file, const char* output, const int& plot,
                              const int& refine, const float* cutoffs, const char* varatom, int& ierr,
                              int fit_atoms_len, int matrix_file_len, int output_len, int varatom_len) {
  constexpr int kCutoffs = 11;  // the declared size of the cut-off list: position, distance, 9 dihedral types
  ierr = 0;
  if (!entry_args::given(cutoffs, "kor_compare_structures_f", "cut-offs", ierr)) return;
  compare_module::settings set;
  set.selector = selector;
  set.fit = fit != 0;
  set.fit_atoms = entry_args::text_of(fit_atoms, fit_atoms_len);
  set.matrix_file = entry_args::text_of(matrix_file, matrix_file_len);
  set.output = entry_args::text_of(output, output_len);
  set.plot = plot != 0;
  set.refine = refine != 0;
  // The span supplies the length that the bare pointer lacks, and so asserts that the caller's
  // list has 11 values. It does not copy them: the list must stay in place until compare returns.
  set.cutoffs = std::span<const float>(cutoffs, kCutoffs);
  set.varatom = entry_args::text_of(varatom, varatom_len);
  // Of the energy data only contact_shell is used, but the handle is dereferenced for it and so
  // has to be a real one.
  compare_module::compare(*static_cast<memory_alignment::alignment*>(aln), static_cast<energy_data*>(edat)->contact_shell,
                          *static_cast<const io_data*>(io), *static_cast<memory_libraries::libraries*>(libs), set, ierr);
}

void kor_alignment_describe_f(void* aln, void* io, void* libs, int& ierr) {
  describe_module::describe(*static_cast<alignment*>(aln), *static_cast<const io_data*>(io),
                            *static_cast<libraries*>(libs), ierr);
}

void kor_aln_check_structures_f(void* aln, void* io, void* libs, const float& cutoff, int* count, int& ierr) {
  ierr = 0;
  // The test has to come before the call below, which binds *count to a reference and could no
  // longer tell that the pointer was null.
  if (!entry_args::given(count, "kor_alignment_check_structures", "places for the count of rows", ierr)) return;
  check_alignment_module::check_alignment_structures(*static_cast<alignment*>(aln), *static_cast<const io_data*>(io),
                                                     *static_cast<libraries*>(libs), cutoff, *count, ierr);
}

void kor_alignment_check_seqstruc_f(void* aln, void* io, void* libs, const float& cutoff, int* count, int& ierr) {
  ierr = 0;
  // Same order as in kor_aln_check_structures_f: the place for the count is tested before it is
  // dereferenced for the command.
  if (!entry_args::given(count, "kor_alignment_check_seqstruc", "places for the count of rows", ierr)) return;
  check_alignment_module::check_alignment_seqstruc(*static_cast<alignment*>(aln), *static_cast<const io_data*>(io),
                                                   *static_cast<libraries*>(libs), cutoff, *count, ierr);
}

void kor_id_table_f(void* aln_, const char* file, int& ierr, int file_len) {
  const alignment& aln = *static_cast<const alignment*>(aln_);
  ierr = 0;
  // The alignment is checked here, before the command is called; on failure nothing is passed to
  // id_table and the flag goes back as set by the check.
  compare_routines::require_alignment(aln, "id_table_f", ierr);
  if (ierr != 0) return;
  id_table_module::id_table(aln, entry_args::text_of(file, file_len), ierr);
}

// The two scores of the older interface are not used: the residue-gap and
// gap-gap scores are the matrix file's own.
void kor_compare_sequences_f(void* aln_, void* mdl_, const float* /*scores*/, const char* rr_file,
                             const char* matrix_file, const char* variability_file, const int& allowed_gaps,
                             void* libs_, int& ierr, int rr_file_len, int matrix_file_len,
                             int variability_file_len) {
  model& mdl = *static_cast<model*>(mdl_);
  const libraries& libs = *static_cast<const libraries*>(libs_);
  ierr = 0;
  atom_residue_routines::require_model(mdl, "kor_compare_sequences", ierr);
  if (ierr != 0) return;
  // The command does not get the model as a whole, only its coordinates and its number of
  // residues, which is why the model is checked first. maxrestyp is the number of residue types
  // the libraries have room for, not a count taken from the alignment.
  sequence_comparison_module::sequence_comparison(
      entry_args::text_of(rr_file, rr_file_len), *static_cast<const alignment*>(aln_), mdl.cd, mdl.seq.nres,
      libs.maxrestyp, entry_args::text_of(matrix_file, matrix_file_len),
      entry_args::text_of(variability_file, variability_file_len), allowed_gaps, libs, ierr);
}

void kor_alignment_compare_with_f(void* aln, void* ref, float* result, int& ierr) {
  constexpr std::string_view routine = "kor_alignment_compare_with";
  ierr = 0;
  // This check comes first because the result is set to 0 right after it. From then on a failure
  // leaves 0 in the result instead of an old value; since 0 can also be a true percentage, the
  // caller has to look at ierr.
  if (!entry_args::given(result, routine, "places for the percentage", ierr)) return;
  *result = 0.0f;
  const alignment& a = *static_cast<const alignment*>(aln);
  const alignment& r = *static_cast<const alignment*>(ref);
  compare_routines::require_alignment(a, routine, ierr);
  // The reference is examined only if the first alignment has passed, so a single call names one
  // of them.
  if (ierr == 0) compare_routines::require_alignment(r, routine, ierr);
  if (ierr != 0) return;
  compare_alignments_module::compare_alignments(a, r, *result, ierr);
}

void kor_transfer_res_prop_f(void* aln_, const int& entry) {
  alignment& aln = *static_cast<alignment*>(aln_);
  // The entry comes in counted from 0 and goes on counted from 1: with nseq = 3 the last entry is
  // 2 and is passed as 3. An entry out of range ends the call before the alignment is touched.
  if (!entry_args::in_range(entry, aln.nseq, "kor_transfer_res_prop_f")) return;
  // The command needs a flag, but this entry has no argument for one, so a local variable takes
  // its place and ends with the call.
  int ierr = 0;
  transfer_res_prop_module::transfer_res_prop(aln, entry + 1, ierr);
}

void kor_top_write_pdb_xref_f(void* mdl_, void* libs, const char* file, const char* range, int& ierr, int file_len,
                              int range_len) {
  model& mdl = *static_cast<model*>(mdl_);
  ierr = 0;
  atom_residue_routines::require_model(mdl, "kor_top_write_pdb_xref_f", ierr);
  if (ierr != 0) return;
  // As with the extensions in kor_malign3d_f, two texts of equal length lie back to back and
  // range_len is the length of one: a length of 5 means 10 characters, the first five for the
  // start of the range and the rest for its end.
  const std::string_view specs = entry_args::text_of(range, 2 * std::max(range_len, 0));
  const std::string_view first = specs.substr(0, specs.size() / 2), last = specs.substr(specs.size() / 2);
  // Both this call and the writer get the same two halves, which are views into the caller's text
  // and not copies. The model has been checked by now, so neither is reached without one.
  top_kor_routines::getchnrng(first, last, mdl);
  write_pdb_xref_module::write_pdb_xref(entry_args::text_of(file, file_len), mdl, first, last,
                                        *static_cast<const libraries*>(libs), ierr);
}
