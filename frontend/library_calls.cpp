/*
 * Each function here spreads a settings struct and some vectors over the long positional argument
 * list of one library command, and returns the flag that the command sets. Vectors travel as a
 * data pointer with a length, while fixed-size arrays mostly go as a bare pointer. Many
 * neighbouring arguments share a type, so the compiler does not notice two that are swapped.
 * Nothing is reported or thrown here: the caller must look at the flag before it uses any result.
 * Only quiet_log carries something from one call to a later one, the library's log switches.
 */
#include "library_calls.h"

#include <glib.h>

#include <algorithm>

namespace library_calls {

namespace {

// The library counts in int, so a list must stay below 2^31 elements.
int size_of(const std::vector<int>& v) { return static_cast<int>(v.size()); }

}  // namespace

int read_pir(void* aln, io_data* io, void* libs, const std::vector<std::string>& codes, const std::string& file,
             int remove_gaps) {
  // The codes as a block of texts of the longest one's width.
  size_t width = 0;
  for (const auto& c : codes) width = std::max(width, c.size());
  std::string block;
  // Each code is padded with spaces and no terminator stands between them, so code i starts at i *
  // width. For "1abc" and "target" the width is 6 and the block is "1abc  target", passed with the
  // count 2.
  for (const auto& c : codes) block += c + std::string(width - c.size(), ' ');
  int ierr = 0, eof = 0;
  kor_alignment_read(aln, io, libs, block.data(), static_cast<int>(width), static_cast<int>(codes.size()), nullptr,
                     0, 0, file.c_str(), remove_gaps, "PIR", &eof, &ierr);
  return ierr;
}

// Instances may nest: an inner one saves zeros and puts zeros back, and the outer one then
// restores the real values.
quiet_log::quiet_log() {
  for (int i = 0; i < 3; ++i) {
    // The old value must be read before the next line clears it.
    kept_[i] = kor_log_get(i);
    kor_log_set(i, 0);
  }
}

quiet_log::~quiet_log() {
  // The saved value goes back, not a 1, so a switch that was already off stays off.
  for (int i = 0; i < 3; ++i) kor_log_set(i, kept_[i]);
}

int align2d(void* aln, io_data* io, void* libs, const align2d_settings& s) {
  const structure_gap_weights& w = s.weights;
  // The library gets the nine weights without names, so the position alone tells them apart; keep
  // this order if the struct's fields are moved.
  const float weights[9] = {w.helix,           w.strand,         w.buried,   w.straight, w.distance,
                            w.distance_offset, w.distance_power, w.diagonal, w.profile};
  int ierr = 0;
  kor_align2d(aln, io, libs, s.overhang, s.align_block, s.rr_file, s.align_what, s.off_diagonal,
              s.maximal_gap_length, s.local_alignment, s.matrix_offset, s.gaps.data(), weights, s.surface_type,
              s.gap_function, s.fix_offsets.data(), 0, 0, nullptr, nullptr, s.n_subopt, s.subopt_offset, 0, nullptr, 0,
              nullptr, s.weigh_sequences, s.pcount, s.weights_type, &ierr);
  return ierr;
}

int align3d(void* aln, io_data* io, void* libs, const align3d_settings& s) {
  int ierr = 0;
  kor_align3d(aln, io, libs, s.off_diagonal, s.overhang, s.local_alignment, s.matrix_offset, s.gaps.data(), s.fit,
              s.fit_atoms, s.align3d_trf, s.output, s.extra_starts, &ierr);
  return ierr;
}

// The caller gets the flag only: the deviations, counts, rotation and translation land in locals
// that exist because the command writes through their addresses.
int superpose(void* mdl, void* mdl2, void* aln, void* libs, const std::vector<int>& fit,
              const superpose_settings& s) {
  float before = 0, after = 0, drms = 0, rotation[9], translation[3], cut_rms = 0, cut_drms = 0;
  int npos = 0, ndist = 0, ncutpos = 0, ncutdist = 0, ierr = 0;
  kor_superpose(mdl, mdl2, aln, libs, fit.data(), size_of(fit), s.swap_residue_types, s.cutoff_atom,
                s.cutoff_atom_distance, s.refine_equivalences, s.do_fit, s.local_refinement, s.distance_cutoff,
                &before, &after, &drms, rotation, translation, &npos, &ndist, &ncutpos, &ncutdist, &cut_rms,
                &cut_drms, &ierr);
  return ierr;
}

int restraints_make(void* mdl, energy_data* edat, void* aln, io_data* io, void* libs, const std::vector<int>& atoms,
                    const std::vector<int>& atoms2, const std::vector<int>& atoms3,
                    const restraints_make_settings& s) {
  int ierr = 0;
  // The 4 after distance_atoms is the width of one atom name, so both names need padding to four
  // characters: "CA  CA  " is eight characters for two names.
  kor_restraints_make(mdl, edat, aln, io, libs, atoms.data(), size_of(atoms), atoms2.data(), size_of(atoms2),
                      atoms3.data(), size_of(atoms3), s.residue_span_range.data(), s.residue_grouping,
                      s.restraint_type, s.minsel, s.distance_group, s.basis_pdf_weight, s.width_model, s.cutoff,
                      s.mode_threshold, s.spline_on_site, s.residue_span_sign, s.intersegment, s.ignore_templates,
                      s.spline_min_points, s.spline_range, s.spline_dx, s.prior_weights, s.accessibility_kind,
                      s.width_offsets.data(), s.gap_coefficients.data(), s.accessibility_type,
                      s.distance_atoms.c_str(), 4, s.neighbour_distance, &ierr);
  return ierr;
}

int restraints_add(void* rsr, const restraint_entry& e) {
  const int natoms = size_of(e.atoms);
  int shared = 0, ierr = 0;
  // The literal 1s are the lengths of one-element arrays made from the addresses of single values.
  // natoms goes in twice, as the atom count of the one feature and as the length of the whole atom
  // list: for atoms {5, 9} both are 2.
  kor_restraints_add(rsr, e.form, e.group, &e.feature, 1, &e.modality, 1, &natoms, 1, e.atoms.data(), natoms,
                     e.params.data(), static_cast<int>(e.params.size()), 0, &shared, &ierr);
  return ierr;
}

// The record is overwritten whatever the flag says, so its contents count only when 0 is returned.
int restraints_get(void* rsr, int index, restraint_record& r) {
  int nfeat = 0, natoms = 0, nfeatures = 0, nparams = 0, ierr = 0;
  // Starting from null keeps the copies and the g_free calls below valid for an array that the
  // command did not set.
  int *modalities = nullptr, *atoms = nullptr, *features = nullptr;
  float* params = nullptr;
  kor_restraints_get(rsr, index, &r.group, &modalities, &nfeat, &atoms, &natoms, &features, &nfeatures, &params,
                     &nparams, &ierr);
  // A null array gives an empty vector even if its count is not 0, because the count is then
  // replaced by 0.
  r.modalities.assign(modalities, modalities + (modalities ? nfeat : 0));
  r.atoms.assign(atoms, atoms + (atoms ? natoms : 0));
  r.features.assign(features, features + (features ? nfeatures : 0));
  r.params.assign(params, params + (params ? nparams : 0));
  // The arrays belong to this function once the command returns; the vectors hold copies, so they
  // can be freed here.
  g_free(modalities);
  g_free(atoms);
  g_free(features);
  g_free(params);
  return ierr;
}

int cg_optimize(void* cg, void* mdl, energy_data* edat, void* libs, const std::vector<int>& sel,
                const cg_settings& s, float* value) {
  int ierr = 0;
  // max_iterations is 0 by default, so the caller has to set it.
  kor_cg_optimize(cg, mdl, edat, libs, sel.data(), size_of(sel), s.min_atom_shift, s.max_iterations,
                  s.residue_span_range.data(), s.output, value, &ierr);
  return ierr;
}

int md_optimize(void* md, void* mdl, energy_data* edat, void* libs, const std::vector<int>& sel,
                const md_settings& s, float* value) {
  int ierr = 0;
  // Temperature, time step and max_iterations are all 0 by default and have to be set by the
  // caller.
  kor_md_optimize(md, mdl, edat, libs, sel.data(), size_of(sel), s.init_velocities, s.temperature, s.time_step,
                  s.cap_atom_shift, s.equilibrate, s.max_iterations, s.residue_span_range.data(), s.md_return,
                  s.guide_factor, s.guide_time, s.friction, s.output, value, &ierr);
  return ierr;
}

int objective(void* mdl, energy_data* edat, void* libs, const std::vector<int>& sel, const std::vector<float>& scale,
              float* value) {
  int ierr = 0;
  // The span range is fixed to kEverySpan here, whereas the optimizers and energy take theirs from
  // the settings.
  kor_selection_objfunc(mdl, edat, libs, sel.data(), size_of(sel), kEverySpan.data(), value, scale.data(),
                        static_cast<int>(scale.size()), &ierr);
  return ierr;
}

int energy(void* mdl, energy_data* edat, void* libs, const std::vector<int>& sel, const energy_settings& s,
           float* value) {
  float* terms = nullptr;
  int nterms = 0, ierr = 0;
  // The three per-group vectors are passed with separate lengths, and nothing here checks that
  // they agree.
  kor_energy(mdl, edat, libs, sel.data(), size_of(sel), s.dmin_plot, s.normalize_by_restraints,
             s.residue_span_range.data(), s.output, s.file, s.smoothing_residues, value, s.viol_report_cut.data(),
             static_cast<int>(s.viol_report_cut.size()), s.viol_report_cut2.data(),
             static_cast<int>(s.viol_report_cut2.size()), s.schedule_scale.data(),
             static_cast<int>(s.schedule_scale.size()), &terms, &nterms, &ierr);
  // The separate terms are allocated by the library and dropped; the caller keeps only the total
  // in *value.
  g_free(terms);
  return ierr;
}

int assess_psz(void* mdl, void* libs, psz_assessment& a) {
  int ierr = 0;
  // The results are written straight into the caller's struct, so after a failure it may hold old
  // or partial values.
  kor_assess_psz(mdl, libs, &a.score, &a.compactness, &a.pair_energy, &a.surface_energy, &a.combined_energy,
                 &a.pair_z, &a.surface_z, &a.combined_z, &ierr);
  return ierr;
}

}  // namespace library_calls
