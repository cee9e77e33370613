/*
 * Builds a multiple alignment by joining groups of entries step by step: each join scores the
 * positions of two groups against each other, finds a path through that matrix and opens gaps in
 * both groups' rows to follow it. qalign drives the run and hands one run_state from step to step
 * with the options, scaled weights, gap penalties and work arrays. The order is binding: fixed
 * positions leave before structures are read, and the residue matrix comes before anything is
 * aligned because it also rescales the gap penalties. plan_joins settles the groups and their
 * order, join_groups carries out one join, and the fits and reports then read the finished rows.
 * Failures travel back through ierr, which is tested after each step.
 */
#include "commands/malign/qalign_module.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "commands/cluster/dendrogram_module.h"
#include "commands/structure/template_structures_module.h"
#include "commands/structure/write_model_module.h"
#include "exported/dstr.h"
#include "exported/format_routines.h"
#include "exported/kor_filename.h"
#include "exported/kor_log.h"
#include "exported/log_routines.h"
#include "memory/memory_alignment.h"
#include "memory/memory_libraries.h"
#include "routines/comparison/compare_routines.h"
#include "routines/malign/qalign_matrix.h"
#include "routines/malign/qalign_struct_feature.h"
#include "routines/numerics/algebra_routines.h"
#include "routines/numerics/fit_routines.h"
#include "routines/pairwise/align2d_routines.h"
#include "routines/records/check_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/residues/rdlib_routines.h"
#include "routines/structure/getdata_routines.h"
#include "common/io_routines.h"
#include "routines/text/optvar_routines.h"

namespace qalign_module {

using format_routines::fformat;
using optvar_routines::have_opt;

namespace {

constexpr std::string_view kRoutine = "qalign";

// Offset of the 1-based element (i, j) in a column-major array with ld rows: at(2, 3, 5) is 1 + 5
// x 2 = 11. The cast comes before the product, so large matrices do not overflow int.
inline int64_t at(int i, int j, int ld) { return (i - 1) + static_cast<int64_t>(ld) * (j - 1); }

// The class of a fixed-position mark: blank 1, "1".."9" 2..10, else 1.
int mark_class(char c) {
  // The blank at index 0 makes a digit's index equal to its value, so '3' is found at 3 and gets
  // class 4.
  static constexpr std::string_view marks = " 123456789";
  const size_t k = marks.find(c);
  return k == std::string_view::npos ? 1 : static_cast<int>(k) + 1;
}

std::string_view trimmed(std::string_view s) { return kor::trim_both(s); }

// ---- parameter report ----------------------------------------------------

void op_parameters(const alignment& aln, const qalign_settings& s, const io_data& io) {
  using std::string_view;
  // The code list is built by hand because its length follows nseq; the other lines go through a
  // fixed format each.
  GString* d = nullptr;
  dstr_new(d);
  dstr_append(d, "  ALIGN_CODES                                   : ");
  for (int i = 1; i <= aln.nseq; ++i) {
    dstr_append(d, trimmed(aln.alnseq(i).code.view()));
    dstr_append(d, " ");
  }
  log_routines::lognote_dstr(d);
  dstr_free(d);
  auto text = [](string_view label, string_view v) { log_routines::lognote(fformat("(2a)", {label, trimmed(v)})); };
  auto logical = [](string_view label, bool v) { log_routines::lognote(fformat("(a,l9)", {label, v})); };
  auto real = [](string_view label, string_view f, float v) { log_routines::lognote(fformat(f, {label, v})); };
  auto integer = [](string_view label, int v) { log_routines::lognote(fformat("(a,i9)", {label, v})); };
  text("  Atom type for alignment (FIT_ATOMS)           : ", s.fit_atoms);
  logical("  FIT                                           : ", s.fit);
  logical("  IMPROVE_ALIGNMENT                             : ", s.improve_alignment);
  log_routines::lognote(fformat("(a,3l9)", {string_view("  WATER_IO, HETATM_IO, HYDROGEN_IO              : "),
                                            io.water_io != 0, io.hetatm_io != 0, io.hydrogen_io != 0}));
  logical("  NO_TER                                        : ", s.no_ter);
  text("  OUTPUT                                        : ", s.output);
  logical("  FIT_ON_FIRST                                  : ", s.fit_on_first);
  logical("  WRITE_FIT                                     : ", s.write_fit);
  logical("  FIT_PDBNAM                                    : ", s.fit_pdbnam);
  logical("  WRITE_WHOLE_PDB                               : ", s.write_whole_pdb);
  logical("  CURRENT_DIRECTORY                             : ", s.current_directory);
  // These are the weights as set. The run works with its own copy, which qalign scales only after
  // this report.
  log_routines::lognote(fformat("(a,99f9.4)", {string_view("  Feature weights (FEATURE_WEIGHTS)             : "),
                                               std::span<const float>(s.feature_weights, 6)}));
  logical("  NORMALIZE_PP_SCORES                           : ", s.normalize_pp_scores);
  real("  Gap initiation penalty (GAP_PENALTIES[1])     : ", "(a,f10.4)", s.gap_penalties_1d[0]);
  real("  Gap extension penalty (GAP_PENALTIES[2])      : ", "(a,f10.4)", s.gap_penalties_1d[1]);
  logical("  Gap_function (align2d flag)                    : ", s.gap_function);
  const align2d_routines::structure_gap_weights& g2 = s.gap_weights_2d;
  // The seven structure weights and the diagonal gap penalty are gathered here because the format
  // takes them from one contiguous span.
  const float gaps2d[8] = {g2.helix,   g2.strand,          g2.buried,         g2.straight,
                           g2.distance, g2.distance_offset, g2.distance_power, s.gap_diagonal_2d};
  log_routines::lognote(fformat("(a,8f6.2)", {string_view("  2-D Gap penalties                             :"),
                                              std::span<const float>(gaps2d, 8)}));
  real("  GAP-GAP_SCORE                                 : ", "(a,f9.4)", s.gap_gap_score);
  real("  GAP-RESIDUE_SCORE                             : ", "(a,f9.4)", s.gap_residue_score);
  // There is no such setting: the correction is reported as on when both scores above hold defined
  // values.
  logical("  Perform gap-residue and gap-gap correction    : ",
          algebra_routines::defined_r(s.gap_gap_score) && algebra_routines::defined_r(s.gap_residue_score));
  text("  Residue type - residue type file (RR_FILE)    : ", s.rr_file);
  integer("  OFF_DIAGONAL                                  : ", s.off_diagonal);
  integer("  OVERHANG                                      : ", s.overhang);
  logical("  LOCAL_ALIGNMENT                               : ", s.local_alignment);
  real("  MATRIX_OFFSET                                 : ", "(a,f9.4)", s.matrix_offset);
  integer("  N_SUBOPT                                      : ", s.n_subopt);
  real("  SUBOPT_OFFSET                                 : ", "(a,f9.4)", s.subopt_offset);
  real("  Gap introduction penalty (GAP_PENALTIES_3D_1) : ", "(a,f9.4)", s.gap_penalties_3d[0]);
  real("  Gap extension penalty (GAP_PENALTIES_3D_2)    : ", "(a,f9.4)", s.gap_penalties_3d[1]);
  real("  Max dist for equiv (2 * GAP_PENALTIES_3D_2)   : ", "(a,f9.4)", 2.0f * s.gap_penalties_3d[1]);
  logical("  ALIGN3D_TRF                                   : ", s.align3d_trf);
  real("  RMS_CUTOFF                                    : ", "(a,f6.1)", s.rms_cutoff);
}

// ---- removal of all-gap columns before a profile run ----------------------

void cleanup_alignment(alignment& aln, const float* weights, const run_state& run, int block,
                       const libraries& libs) {
  // Works only when the residue feature has a positive weight and both PROFILE and PSSM are
  // chosen; in other runs the columns stay as they came.
  if (!(weights[0] > 0.0f) || !have_opt(run.align_what, "PROFILE") || !have_opt(run.comparison_type, "PSSM"))
    return;
  // The two blocks are compacted separately, so a column that is empty in one block goes from that
  // block alone and the blocks no longer share column numbers. A block number outside 1..nseq
  // makes the call return without a change.
  rmempty_qa(aln, 1, block, libs);
  rmempty_qa(aln, block + 1, aln.nseq, libs);
  compare_routines::ninvtyp(aln, aln.nseq, libs);
}

// ---- listing -------------------------------------------------------------

float pair_rr_score(bool improve, int p, const kor::garray<int32_t, 2>& idisp, const kor::garray<float, 2>& rrdist) {
  // idisp holds, for path position p, the position taken from the first group (column 1) and from
  // the second (column 2), with 0 for a gap. A gap on either side has no matrix element and is
  // listed as 0.
  if (!improve) return 0.0f;
  const int i = idisp(p, 1), j = idisp(p, 2);
  return (i > 0 && j > 0) ? rrdist(i, j) : 0.0f;
}

// Lists the alignment downwards, one line per position and one cell per entry: the letter, then
// five characters of residue number and one of chain where a structure gives them. g1 and g2 hold
// 1-based entry numbers. Averages and distances are worked out only when structures is true and
// stay 0 otherwise.
void wrvertaln3(const alignment& aln, int naln_new, const std::vector<int>& g1, const std::vector<int>& g2,
                const run_state& run, float score, bool structures, bool improve, const libraries& libs) {
  const int nseq = aln.nseq;
  const auto& idisp = run.work.idisp;
  const auto& rrdist = run.work.rrdist;
  GString* d = nullptr;
  dstr_new(d);
  dstr_append(d, "\\nCurrent alignment total score: ");
  dstr_append_float(d, "%12.4g", improve ? score : 0.0f);
  dstr_append(d, "\\n");
  log_routines::lognote_dstr(d);
  log_routines::lognote("pos_scr ... position-position dissimilarity from the dynamic programming matrix");
  log_routines::lognote("avr_avr ... distance between the two averages");
  log_routines::lognote("avr_dst ... for all aligned structures, average distance to the average structure");
  log_routines::lognote("std_dev ... for all aligned structures, standard deviation of distance to ave str");
  dstr_truncate(d, 0);
  dstr_append(d, "\\ngroup:");
  dstr_append(d, std::string(33, ' '));
  for (size_t k = 0; k < g1.size(); ++k) dstr_append(d, "1       ");
  for (size_t k = 0; k < g2.size(); ++k) dstr_append(d, "2       ");
  log_routines::lognote_dstr(d);
  dstr_truncate(d, 0);
  // The header is 39 characters wide, and so is the start of each line below it: 4 for the number,
  // 1 blank, four figures of 7 + 1, then the star and a blank. Change them together, or the codes
  // no longer stand over their cells.
  dstr_append(d, "   N pos_scr avr_ave avr_dst std_dev   ");
  for (int i = 1; i <= nseq; ++i) {
    // Cut or padded to 7 characters plus a blank, the same 8 columns that a cell takes.
    std::string c(kor::trim_right(aln.alnseq(i).code.view()).substr(0, 7));
    c.resize(7, ' ');
    dstr_append(d, c + " ");
  }
  log_routines::lognote_dstr(d);
  // The 39 leading characters and 8 for each entry, less the final blank: 62 dashes for 3 entries.
  const std::string rule(static_cast<size_t>(8 * nseq + 38), '-');
  dstr_truncate(d, 0);
  dstr_append(d, rule);
  log_routines::lognote_dstr(d);
  // g1 comes first, so all[0] is its first member, the entry whose letter the others are compared
  // with for the star.
  std::vector<int> all(g1);
  all.insert(all.end(), g2.begin(), g2.end());
  qalign_struct_feature::framework f1, f2, fa;
  if (structures) {
    qalign_struct_feature::mkfrw2(aln, g1.data(), static_cast<int>(g1.size()), naln_new, f1);
    qalign_struct_feature::mkfrw2(aln, g2.data(), static_cast<int>(g2.size()), naln_new, f2);
    qalign_struct_feature::mkfrw2(aln, all.data(), static_cast<int>(all.size()), naln_new, fa);
  }
  std::vector<std::string> cells(static_cast<size_t>(nseq));
  std::vector<float> dist;
  for (int p = 1; p <= naln_new; ++p) {
    // Entries in neither group keep a blank cell, as happens in a listing made halfway through the
    // joins.
    for (auto& c : cells) c.assign(7, ' ');
    // The star survives only while no entry looked at has a gap and no letter shown differs from
    // the first one.
    char cons = '*';
    char first = ' ';
    dist.clear();
    for (size_t k = 0; k < all.size(); ++k) {
      const int i = all[k];
      const int r = aln.ialn(p, i);
      std::string& cell = cells[static_cast<size_t>(i - 1)];
      char letter = ' ';
      if (r <= 0) {
        letter = '-';
        cons = ' ';
      } else {
        const auto& st = aln.struc(i);
        const auto& sq = aln.seq(i);
        if (structures && st.present) {
          // A residue number past the end of the fit atom list counts as having no fit atom.
          const int a = r <= st.idsta1.ub(1) ? st.idsta1(r) : 0;
          if (a > 0 && algebra_routines::defined_r(st.cd.x(a))) {
            // Padding to exactly 5 characters keeps the cell at 7, so that index 6 below is still
            // the chain's place.
            std::string rn(std::string_view(st.cd.resnum(r)).substr(0, 5));
            rn.resize(5, ' ');
            cell.replace(1, 5, rn);
            const int ch = atom_residue_routines::chain_for_residue(sq, r);
            cell[6] = ch > 0 ? sq.segid(ch)[0] : ' ';
            letter = atom_residue_routines::int2chr(sq.irestyp(r), libs);
            dist.push_back(algebra_routines::dist1(st.cd.x(a), st.cd.y(a), st.cd.z(a), fa.x[p - 1], fa.y[p - 1],
                                                   fa.z[p - 1]));
          } else {
            // A residue whose fit atom is not placed leaves its cell blank and does not clear the
            // star itself. In the first entry it leaves a blank to compare with, so the next
            // letter shown clears the star.
            if (k == 0) first = ' ';
            continue;
          }
        } else {
          letter = atom_residue_routines::int2chr(sq.irestyp(r), libs);
        }
      }
      cell[0] = letter;
      if (k == 0) first = letter;
      else if (letter != '-' && letter != first) cons = ' ';
    }
    float avr_avr = 0.0f, avr_dst = 0.0f, std_dev = 0.0f;
    // An average can be undefined at a position, for instance where a group has no placed atom;
    // the distance is then left at 0.
    if (structures && algebra_routines::defined_r(f1.x[p - 1]) && algebra_routines::defined_r(f2.x[p - 1]))
      avr_avr = algebra_routines::dist1(f1.x[p - 1], f1.y[p - 1], f1.z[p - 1], f2.x[p - 1], f2.y[p - 1],
                                        f2.z[p - 1]);
    // With no distance collected, both figures stay 0 and nothing is divided by zero. The
    // deviation divides by the count, not the count less one: distances 1 and 3 give a mean of 2
    // and a deviation of 1.
    if (!dist.empty()) {
      float s = 0.0f;
      for (float v : dist) s += v;
      avr_dst = s / static_cast<float>(dist.size());
      float q = 0.0f;
      for (float v : dist) q += (v - avr_dst) * (v - avr_dst);
      std_dev = std::sqrt(q / static_cast<float>(dist.size()));
    }
    dstr_truncate(d, 0);
    dstr_append_int(d, "%4d", p);
    dstr_append(d, " ");
    for (float v : {pair_rr_score(improve, p, idisp, rrdist), avr_avr, avr_dst, std_dev}) {
      dstr_append_float(d, "%7.2f", v);
      dstr_append(d, " ");
    }
    dstr_append(d, std::string(1, cons) + " ");
    for (const auto& c : cells) dstr_append(d, c + " ");
    log_routines::lognote_dstr(d);
  }
  dstr_truncate(d, 0);
  dstr_append(d, rule + "\\n\\n");
  log_routines::lognote_dstr(d);
  dstr_free(d);
}

// ---- initial tree ----------------------------------------------------------

struct tree_arrays {
  // First the score per position of each pair, then the distances that are clustered;
  // column-major, reached through at().
  std::vector<float> distpp;    // nseq x nseq
  // Equivalent residues in each pair's own alignment, stored for i < j only. It stays 0 in block
  // mode or without structural features, and the quality report compares its own counts with it.
  std::vector<int32_t> neqpos;  // nseq x nseq
  // Two group numbers per join, one after the other, in the order in which the joins are made.
  std::vector<int32_t> pairs;   // 2 x (nseq - 1)
  std::vector<float> levels, dnn;
};

// Aligns each pair of entries alone, turns the scores into a symmetric distance matrix and
// clusters it into the joins of t.pairs. It uses the same work arrays as the later joins, so
// nothing in run.work outlasts it. A failure returns at once, with the matrix partly filled.
void build_tree(run_state& run, alignment& aln, bool block_mode, std::vector<int>& nposgrp,
                tree_arrays& t, const libraries& libs, int& ierr) {
  const auto& set = *run.set;
  const int nseq = aln.nseq;
  auto d = [&](int i, int j) -> float& { return t.distpp[static_cast<size_t>(at(i, j, nseq))]; };
  std::fill(t.neqpos.begin(), t.neqpos.end(), 0);
  // Features 2 to 5 compare structures; only with one of them are the pairs superposed and their
  // equivalences counted.
  const bool structural = run.weights[1] > 0.0f || run.weights[2] > 0.0f || run.weights[3] > 0.0f ||
                          run.weights[4] > 0.0f;
  // Every pair is scored, also in block mode, so that the tree is clustered
  // from a whole matrix.
  for (int i = 1; i <= nseq - 1; ++i) {
    // The outer loop stops at nseq - 1, which is why the last diagonal element is set after it.
    d(i, i) = 0.0f;
    for (int j = i + 1; j <= nseq; ++j) {
      const int g1[1] = {i}, g2[1] = {j};
      int npos1 = 0, npos2 = 0;
      // Both groups have one member, and normalisation of the scores is off here, whereas the
      // joins take it from the settings.
      qalign_matrix::rr_distance_matrix(run, g1, 1, g2, 1, npos1, npos2, aln, false, libs, ierr);
      if (ierr != 0) return;
      if (set.gap_function) {
        qalign_routines::group_gapdst(aln, run.work, set.gap_weights_2d, npos1, 1, g1, ierr);
        if (ierr != 0) return;
      }
      // The overhang allowed at the ends follows the difference in length. With a limit of 15 and
      // a factor of 0.4, rows of 120 and 100 positions get int(0.4 x 20) = 8, and rows of 110 and
      // 100 get 0. In block mode the overhang of the settings stays in force.
      if (!block_mode) {
        const int diff = std::abs(nposgrp[i - 1] - nposgrp[j - 1]);
        run.overhang = (set.auto_overhang && diff >= set.auto_overhang_limit)
                           ? static_cast<int>(set.auto_overhang_factor * static_cast<float>(diff))
                           : 0;
      }
      int len = 0;
      float score = 0.0f;
      qalign_routines::align_type(set.gap_function, set.local_alignment, npos1, npos2, run.work.idisp, len,
                                  set.off_diagonal, run.overhang, set.max_gap_length, set.n_subopt, run.gap_open,
                                  run.gap_ext, set.gap_diagonal_2d, score, run.kind, set.matrix_offset,
                                  set.subopt_offset, run.work.rrdist, run.work.gapdst, ierr);
      qalign_routines::hold_length(aln, run.work, len);
      if (ierr != 0) return;
      // Dividing by the length makes long and short pairs comparable: 30 over 60 positions is 0.5.
      // An empty path is divided by 1.
      d(i, j) = score / static_cast<float>(std::max(1, len));
      d(j, i) = d(i, j);
      if (!block_mode && structural) {
        auto& s1 = aln.struc(i);
        auto& s2 = aln.struc(j);
        // The path's positions are passed where the quality report passes residue numbers. In a
        // gap-free row of a single entry the two are the same.
        std::vector<int> c1(static_cast<size_t>(len)), c2(static_cast<size_t>(len));
        for (int k = 1; k <= len; ++k) {
          c1[k - 1] = run.work.idisp(k, 1);
          c2[k - 1] = run.work.idisp(k, 2);
        }
        float rb, ra, r[9], tr[3], cc1[3], cc2[3], drms, cut_rms, cut_drms;
        int ncut = 0, ncut_dist = 0;
        // The fit is given the second entry's own coordinates, not a copy, so entry j ends up
        // where its latest pair fit put it. Later steps must not assume the frame of the atom
        // file.
        fit_routines::fit2xyz(true, &s1.cd.x(1), &s1.cd.y(1), &s1.cd.z(1), &s2.cd.x(1), &s2.cd.y(1), &s2.cd.z(1),
                              &s1.idsta1(1), &s2.idsta1(1), s1.cd.natm, s2.cd.natm, aln.seq(i).nres,
                              aln.seq(j).nres, rb, ra, r, tr, cc1, cc2, drms, c1.data(), c2.data(), len, cut_rms,
                              cut_drms, ncut, ncut_dist, set.rms_cutoff, ierr);
        if (ierr != 0) return;
        t.neqpos[static_cast<size_t>(at(i, j, nseq))] = ncut;
      }
    }
  }
  d(nseq, nseq) = 0.0f;
  // With similarity scores the most similar pair has the largest score:
  // the tree clusters their distances from the largest.
  if (run.kind < 0.0f) {
    // A negative run.kind means that larger scores are better. The largest is found before
    // anything is overwritten: scores 0.9 and 0.4 become distances 0 and 0.5. The start value lies
    // below ordinary scores, so the first pair replaces it.
    float mx = -1.0e35f;
    for (int i = 1; i <= nseq; ++i)
      for (int j = i + 1; j <= nseq; ++j) mx = std::max(mx, d(i, j));
    for (int i = 1; i <= nseq; ++i)
      for (int j = 1; j <= nseq; ++j) d(i, j) = (i == j) ? 0.0f : mx - d(i, j);
  }
  if (io_routines::wrt_level(1)) {
    log_routines::logout("\\nQALIGN______> Matrix of pairwise protein distances for the initial tree:\\n");
    compare_routines::writmat(aln, t.distpp.data());
    if (!block_mode) {
      log_routines::logout("\\nQALIGN____> Matrix of pairwise equivalences: \\n");
      compare_routines::writi2mat(aln, t.neqpos.data());
    }
    log_routines::logout("\\n");
  }
  dendrogram_module::wpga(t.distpp.data(), nseq, nseq, t.pairs.data(), t.levels.data(), t.dnn.data());
  if (!trimmed(set.tree_file).empty()) {
    dendrogram_module::prndnd_qa(trimmed(set.tree_file), t.pairs.data(), t.levels.data(), aln, ierr);
    if (ierr != 0) return;
  }
  // The tree goes to the log only from three entries on; a tree file is written for two as well.
  if (io_routines::wrt_level(1) && nseq >= 3) {
    dendrogram_module::prndnd(t.pairs.data(), t.levels.data(), aln, ierr);
    if (ierr != 0) return;
  }
  // The last pair's overhang must not reach the joins, so they run with 0 after a tree built here.
  // The other ways of planning leave the overhang of the settings.
  run.overhang = 0;
}

// ---- quality report -----------------------------------------------------------

// A copy of entry j's whole atom file, superposed as the pair fit put the
// entry's atoms (x1, y1, z1, in the frame of entry 1 as it stands in
// memory), under its fitted-file name. The transformation is found from
// the file's own coordinates of those atoms, so the copy lands where the
// fit put them however the entry's structure was moved before.
void write_superposed_copy(alignment& aln, int j, const float* x1, const float* y1, const float* z1,
                           const qalign_settings& set, const io_data& io, libraries& libs, int& ierr) {
  auto& a = aln.alnseq(j);
  // The path is looked up once and kept on the entry, so later users of the same entry find it.
  if (a.atom_path == nullptr) {
    pdbnam(io.atom_files_directory, a.atom_file ? a.atom_file : "", a.atom_path, ierr);
    if (ierr != 0) return;
  }
  // The name belongs to this function and is released at its end.
  char* out = template_structures_module::fitted_file_name(aln, j, set.ext_old, set.ext_new, set.current_directory,
                                                           ierr);
  if (ierr != 0) return;
  memory_coordinates::coordinates cd;
  memory_coordinates::init_coordinates(cd);
  float r[9], t[3];
  // The atoms read into cd serve only to find r and t, the transformation that carries the file's
  // own coordinates onto x1, y1, z1; the writer then applies it to the whole file.
  template_structures_module::fit_atom_file(aln, j, x1, y1, z1, aln.struc(j).cd.natm, cd, io, libs, r, t, ierr);
  // The scratch coordinates are released before ierr is tested, so a failed fit releases them too.
  memory_coordinates::dealloc_coordinates(cd);
  if (ierr == 0) write_model_module::wrpdb3(a.atom_path, out, r, t, ierr);
  cstring_free(out);
}

// Superposes each pair i < j on the residue pairs that the alignment gives it and counts those
// within the cutoff. The score is the mean, over the pairs, of that count divided by the shorter
// chain's length, in percent. Each entry must have a structure, which derived_data checks earlier
// for this output.
void write_quality_output(alignment& aln, const run_state& run, const std::vector<int32_t>& neqpos,
                          qalign_result& res, const io_data& io, libraries& libs, int& ierr) {
  ierr = 0;
  const auto& set = *run.set;
  const int n = aln.nseq;
  std::vector<int32_t> neposcut(static_cast<size_t>(n) * n, 0);
  std::vector<float> perc(static_cast<size_t>(n) * n, 0.0f), eqperc(static_cast<size_t>(n) * n, 0.0f);
  // The test reads the weight as set, not the scaled copy in the run.
  const bool copies = set.feature_weights[1] == 0.0f && set.write_fit;
  const bool pair_lines = get_log(1) > 1;
  const int naln = aln.naln;
  std::vector<int> ci(static_cast<size_t>(naln)), cj(static_cast<size_t>(naln));
  std::vector<float> x1, y1, z1;
  int qmin = 999999;
  double raw = 0.0, sum = 0.0;
  for (int i = 1; i <= n - 1; ++i)
    for (int j = i + 1; j <= n; ++j) {
      const auto& si = aln.struc(i);
      const auto& sj = aln.struc(j);
      const int natm = sj.cd.natm;
      // The fit moves the second set of coordinates. Working on copies keeps the entry's structure
      // where it is for the pairs that follow.
      x1.assign(&sj.cd.x(1), &sj.cd.x(1) + natm);
      y1.assign(&sj.cd.y(1), &sj.cd.y(1) + natm);
      z1.assign(&sj.cd.z(1), &sj.cd.z(1) + natm);
      for (int p = 1; p <= naln; ++p) {
        ci[p - 1] = aln.ialn(p, i);
        cj[p - 1] = aln.ialn(p, j);
      }
      float rb, ra, r[9], t[3], cc1[3], cc2[3], drms, cut_rms, cut_drms;
      int ncut = 0, ncut_dist = 0;
      fit_routines::fit2xyz(true, &si.cd.x(1), &si.cd.y(1), &si.cd.z(1), x1.data(), y1.data(), z1.data(),
                            &si.idsta1(1), &sj.idsta1(1), si.cd.natm, natm, aln.seq(i).nres, aln.seq(j).nres, rb, ra,
                            r, t, cc1, cc2, drms, ci.data(), cj.data(), naln, cut_rms, cut_drms, ncut, ncut_dist,
                            set.rms_cutoff, ierr);
      if (ierr != 0) return;
      const int64_t k = at(i, j, n);
      neposcut[k] = ncut;
      // Only the fits onto entry 1 share one frame, so one copy is written for each of the other
      // entries, and only in the first round.
      if (i == 1 && copies) {
        write_superposed_copy(aln, j, x1.data(), y1.data(), z1.data(), set, io, libs, ierr);
        if (ierr != 0) return;
      }
      qmin = std::min(qmin, ncut);
      raw += ncut;
      const int m = std::min(aln.seq(i).nres, aln.seq(j).nres);
      // The shorter chain limits how many pairs can match: 40 equivalent residues between chains
      // of 80 and 200 give 0.5. A chain without residues gives 0 instead of a division by zero.
      perc[k] = m > 0 ? static_cast<float>(ncut) / static_cast<float>(m) : 0.0f;
      eqperc[k] = m > 0 ? static_cast<float>(neqpos[k]) / static_cast<float>(m) : 0.0f;
      sum += perc[k];
      if (pair_lines)
        log_routines::write_stdout(fformat("(2i7,1x,a6,1x,a6,1x,2i7,2f8.3)",
                                           {i, j, aln.alnseq(i).code.view(), aln.alnseq(j).code.view(), ncut,
                                            neqpos[k], 100.0f * perc[k], 100.0f * eqperc[k]}));
    }
  // Four entries make 6 pairs. With a single entry there is no pair, and both scores are 0. Shares
  // of 0.5, 0.7 and 0.9 among three entries give a score of 70.
  const int npairs = n * (n - 1) / 2;
  const float rawq = npairs > 0 ? static_cast<float>(raw / npairs) : 0.0f;
  const float score = npairs > 0 ? static_cast<float>(100.0 * sum / npairs) : 0.0f;
  res.quality_score = score;
  log_routines::logout(fformat(
      "(a,a,f9.1,a,f9.1,a,i9,a,i9,a,f9.4,3a)",
      {std::string_view("\\n\\n"), std::string_view("QALIGN______> Raw QUALITY_SCORE of the multiple alignment: "),
       rawq, std::string_view("\\n              QUALITY_SCORE (percentage)                 : "), score,
       std::string_view("\\n              Number of unique protein pairs             : "), npairs,
       std::string_view("\\n              QUALITY_SCORE_min                          : "), qmin,
       std::string_view("\\n              RMS_CUTOFF                                 : "), set.rms_cutoff,
       std::string_view("\\n              QS is the average number of structurally equivalent residue pairs."),
       std::string_view("\\n              Two residues are equivalent when closer than RMS_CUTOFFS[1] upon"),
       std::string_view("\\n              pairwise least-squares superposition given current alignment.\\n")}));
  const bool tree = have_opt(run.alignment_type, "TREE");
  if (tree) {
    log_routines::logout("\\nQALIGN______> Matrix of pairwise equivalences from individual pairwise alignments:\\n");
    compare_routines::writi2mat(aln, neqpos.data());
  }
  log_routines::logout("QALIGN______> Matrix of pairwise equivalences: \\n");
  compare_routines::writi2mat(aln, neposcut.data());
  log_routines::logout("\\n\\n");
  // The differences below compare with counts from separate pairwise alignments, which only a tree
  // run can have.
  if (!tree) return;
  std::vector<int32_t> diff(static_cast<size_t>(n) * n);
  for (size_t k = 0; k < diff.size(); ++k) diff[k] = neposcut[k] - neqpos[k];
  log_routines::logout(
      "QALIGN______> Matrix of differences in pairwise equivalences inferred from the tree and individually: \\n");
  compare_routines::writi2mat(aln, diff.data());
  log_routines::logout("\\n\\n");
  for (int i = 1; i <= n - 1; ++i)
    for (int j = i + 1; j <= n; ++j) {
      const int64_t k = at(i, j, n);
      // A pair without a count of its own shows 0, not a difference. Shares of 0.62 now and 0.55
      // before give 7. The diagonal and the lower half keep the zeros left by the counts.
      diff[k] = neqpos[k] != 0 ? static_cast<int32_t>(std::lround(100.0f * (perc[k] - eqperc[k]))) : 0;
    }
  log_routines::logout(
      "QALIGN______> Matrix of %differences in pairwise equivalences inferred from the tree and individually: \\n");
  compare_routines::writi2mat(aln, diff.data());
  log_routines::logout("\\n\\n");
}

}  // namespace

// ---------------------------------------------------------------------------

void rmempty_qa(alignment& aln, int first, int last, const libraries& libs) {
  (void)libs;
  if (first < 1 || first > aln.nseq || last < 1 || last > aln.nseq) return;
  const char gap = '-';
  // k is the last column kept. It never passes p, so the columns can be moved to the left in place
  // without overwriting one still to be read. A column is dropped when each row of the range has a
  // gap or a blank there: of A-, -- and -C, the third moves to place 2.
  int k = 0;
  for (int p = 1; p <= aln.naln; ++p) {
    bool keep = false;
    for (int e = first; e <= last && !keep; ++e) {
      const char c = aln.caln(p, e).view()[0];
      keep = c != gap && c != ' ';
    }
    if (!keep) continue;
    ++k;
    for (int e = first; e <= last; ++e) {
      aln.ialn(k, e) = aln.ialn(p, e);
      aln.caln(k, e).assign(aln.caln(p, e).view());
    }
  }
  // The rest is cleared up to the allocated bound, so no residue moved left remains twice in a
  // row. naln is not touched, because the rows outside the range still use the old length.
  for (int e = first; e <= last; ++e)
    for (int p = k + 1; p <= aln.ialn.ub(1); ++p) {
      aln.ialn(p, e) = 0;
      aln.caln(p, e).assign("-");
    }
}

// Opens gaps in the members' rows until they follow a path of n positions; flags holds 0 where the
// path has a gap for this group. Row 7 8 with flags 1 0 2 becomes 7 0 8. Going from left to right
// matters: i counts positions of the final path, so the gaps before it must already be open. The
// first k columns of prof are opened at the same places.
void disperse3(const int32_t* flags, int n, int32_t* ialn, int npos, int maxaln, const int* members, int m,
               float* prof, int ldprof, int k, int& ierr) {
  ierr = 0;
  int c = npos;
  for (int i = 1; i <= n; ++i) {
    if (flags[i - 1] != 0) continue;
    // c is the present length of the rows. The cap keeps the shift inside a row of maxaln
    // elements, so it cannot run into the next entry's row.
    const int last = std::min(c, maxaln - 1);
    for (int jm = 0; jm < m; ++jm) {
      int32_t* row = ialn + static_cast<int64_t>(maxaln) * (members[jm] - 1);
      // From the right end backwards; forwards, the first value would be copied over all those
      // after it.
      for (int p = last; p >= i; --p) row[p] = row[p - 1];
      row[i - 1] = 0;
    }
    // The profile is shifted up to the final length n, and the position opened is left at -1 in
    // each column. With k = 0 the loop does nothing.
    const int last2 = std::min(n, maxaln - 1);
    for (int col = 1; col <= k; ++col) {
      float* pc = prof + static_cast<int64_t>(ldprof) * (col - 1);
      for (int p = last2; p >= i; --p) {
        pc[p] = pc[p - 1];
        pc[p - 1] = -1.0f;
      }
    }
    ++c;
  }
  // The gaps opened must account for the whole difference between npos and n: 5 positions and 2
  // gaps make 7, which fails against a path of 8. The rows have already been changed by then.
  if (c != n) {
    io_routines::wrtmsg(247, "disperse3", {.I = {c, n}});
    ierr = 1;
  }
}

// Superposes each later entry on entry 1 over the residue pairs of the alignment, in the entries'
// own coordinates. Entry 1 is the reference and must have a structure; other entries without one
// are passed over. With fewer than two entries nothing is checked or done.
void fit_structures_on_first(alignment& aln, bool fit, float rms_cutoff, int& ierr) {
  ierr = 0;
  if (aln.nseq < 2) return;
  auto& s1 = aln.struc(1);
  if (!s1.present) {
    io_routines::wrtmsg(282, "fit_structures_on_first", {.I = {1}, .S = {aln.alnseq(1).code.view()}});
    ierr = 1;
    return;
  }
  const int naln = aln.naln;
  std::vector<int> c1(static_cast<size_t>(naln)), ci(static_cast<size_t>(naln));
  for (int p = 1; p <= naln; ++p) c1[p - 1] = aln.ialn(p, 1);
  for (int i = 2; i <= aln.nseq; ++i) {
    auto& si = aln.struc(i);
    if (!si.present) continue;
    for (int p = 1; p <= naln; ++p) ci[p - 1] = aln.ialn(p, i);
    float rb, ra, r[9], t[3], cc1[3], cc2[3], drms, cut_rms, cut_drms;
    int ncut = 0, ncut_dist = 0;
    fit_routines::fit2xyz(fit, &s1.cd.x(1), &s1.cd.y(1), &s1.cd.z(1), &si.cd.x(1), &si.cd.y(1), &si.cd.z(1),
                          &s1.idsta1(1), &si.idsta1(1), s1.cd.natm, si.cd.natm, aln.seq(1).nres, aln.seq(i).nres, rb,
                          ra, r, t, cc1, cc2, drms, c1.data(), ci.data(), naln, cut_rms, cut_drms, ncut, ncut_dist,
                          rms_cutoff, ierr);
    if (ierr != 0) return;
  }
}

namespace {

// Both ends are included, and the result is empty when b is below a, as for the entries before the
// last in an alignment of one.
std::vector<int> range(int a, int b) {
  std::vector<int> v;
  for (int i = a; i <= b; ++i) v.push_back(i);
  return v;
}

// The feature weights (each a finite number: else message 980) and the
// option words of the settings into the run.
void read_options(const qalign_settings& set, run_state& run, int& ierr) {
  ierr = 0;
  // An infinite weight would turn the other weights to 0 when qalign divides them by their sum, so
  // it is refused here.
  for (int k = 0; k < 6; ++k) {
    if (!std::isfinite(set.feature_weights[k])) {
      io_routines::wrtmsg(980, kRoutine, {.I = {k + 1}, .R = {set.feature_weights[k]}});
      ierr = 1;
      return;
    }
    run.weights[k] = set.feature_weights[k];
  }
  optvar_routines::read_optvar("QUALITY ALIGNMENT DISSIMILARITY_MATRIX", set.output, run.output, "OUTPUT", true, true,
                               ierr);
  if (ierr != 0) return;
  optvar_routines::read_optvar("SIMILAR DISTANCE", set.weights_type, run.weights_type, "WEIGHTS_TYPE", false, false,
                               ierr);
  if (ierr != 0) return;
  optvar_routines::read_optvar("PAIRWISE TREE PROGRESSIVE", set.alignment_type, run.alignment_type,
                               "ALIGNMENT_TYPE", false, false, ierr);
  if (ierr != 0) return;
  optvar_routines::read_optvar("BLOCK ALIGNMENT LAST PROFILE", set.align_what, run.align_what, "ALIGN_WHAT", false,
                               false, ierr);
  if (ierr != 0) return;
  optvar_routines::read_optvar("PSSM MAT", set.comparison_type, run.comparison_type, "COMPARISON_TYPE", false, false,
                               ierr);
}

// A last entry coded "_fix_pos" marks fixed positions: it leaves the
// alignment, and each residue of the others keeps the class of its
// position's mark (run.fix_class).
void take_fixed_positions(alignment& aln, run_state& run) {
  run.fixed = kor::trim_right(aln.alnseq(aln.nseq).code.view()) == "_fix_pos";
  if (!run.fixed) return;
  // Lowering nseq hides the marks from all loops over entries, while their row can still be read
  // through fe.
  const int fe = aln.nseq;
  --aln.nseq;
  int maxres = 1;
  for (int e = 1; e <= aln.nseq; ++e) maxres = std::max(maxres, aln.seq(e).nres);
  // The classes are stored by residue number, not by position, so they stay valid when the rows
  // are compacted and spread again.
  run.fix_class.resize({1, 1}, {maxres, aln.nseq}, false, kRoutine, "fix_class");
  for (int e = 1; e <= aln.nseq; ++e)
    for (int p = 1; p <= aln.naln; ++p) {
      const int r = aln.ialn(p, e);
      if (r > 0 && r <= maxres) run.fix_class(r, e) = mark_class(aln.caln(p, fe).view()[0]);
    }
}

// The template structures of entries 1..nseq with their fit atoms, where
// the features, the fits, the quality report or the gap function need them.
void read_structures(alignment& aln, int nseq, const run_state& run, const io_data& io, libraries& libs,
                     int& ierr) {
  ierr = 0;
  const qalign_settings& set = *run.set;
  // Sequence-only runs end here and need no atom files.
  if (!run.structures && !set.gap_function) return;
  template_structures_module::read_template_structures(aln, nseq, io, libs, ierr);
  if (ierr != 0) return;
  for (int i = 1; i <= nseq; ++i) {
    auto& s = aln.struc(i);
    if (!s.present) continue;
    const int nres = aln.seq(i).nres;
    // Fills idsta1 with the fit atom of each residue, which the superpositions and the listing
    // rely on. An entry without residues has no element 1 to point to, hence the null pointer with
    // length 0.
    atom_residue_routines::fndatmi(nres, s.cd.natm, s.cd.atmnam, s.cd.iatmr1, trimmed(set.fit_atoms),
                                   std::span<int32_t>(nres > 0 ? &s.idsta1(1) : nullptr, static_cast<size_t>(nres)),
                                   ierr);
    if (ierr != 0) return;
  }
}

// The structure-derived data of the features and the gap function
// (accessibility, secondary structure, main-chain classes), after the check
// that the quality report has a structure for every entry (message 711).
void derived_data(alignment& aln, int nseq, const run_state& run, libraries& libs, int& ierr) {
  ierr = 0;
  const qalign_settings& set = *run.set;
  // The report superposes each pair, so one missing structure is enough to stop the run before the
  // alignment starts.
  if (have_opt(run.output, "QUALITY"))
    for (int i = 1; i <= nseq; ++i)
      if (!aln.struc(i).present) {
        io_routines::wrtmsg(711, kRoutine);
        ierr = 1;
        return;
      }
  const float* w = run.weights;
  const align2d_routines::structure_gap_weights& g2 = set.gap_weights_2d;
  // Each kind of data is made only if a feature weight or a gap weight reads it; the gap weights
  // count only when the gap function is on.
  if (w[2] > 0.0f || (set.gap_function && g2.buried != 0.0f)) {
    getdata_routines::mkapsa(nseq, aln, 8, set.accessibility_setting, libs, ierr);
    if (ierr != 0) return;
  }
  if (w[3] > 0.0f || (set.gap_function && (g2.helix != 0.0f || g2.strand != 0.0f))) {
    getdata_routines::mkass(nseq, aln, libs, set.secondary_structure_setting, ierr);
    if (ierr != 0) return;
  }
  if (g2.straight != 0.0f && set.gap_function) {
    // Every entry can join the first group, so every entry needs its classes.
    getdata_routines::mkamcc(nseq, aln, ierr);
    if (ierr != 0) return;
  }
}

// The residue-residue matrix of the sequence feature into rr (read, turned
// into distances unless similarities are asked for, scaled to 0..1 with the
// gap penalties), the run's sense of the scores (run.kind) with it.
void residue_matrix(run_state& run, std::vector<float>& rr, libraries& libs, int& ierr) {
  ierr = 0;
  const qalign_settings& set = *run.set;
  const float* w = run.weights;
  const int k = set.residue_type_count;
  if (w[0] != 0.0f) {
    rr.assign(static_cast<size_t>(k) * k, 0.0f);
    rdlib_routines::rdrrwght_gx(set.rr_file, rr.data(), k, run.kind, libs, ierr);
    if (ierr != 0) return;
    // Similarities become distances from the largest value, and the gap penalties are taken from
    // the largest distance. For a matrix from -4 to 10 the distances run from 0 to 14, and a
    // penalty of -12 becomes 14 + 12 = 26, which the scaling below turns into 26 / 14 = 1.86.
    if (run.kind < 0.0f && !set.similarity_matrices) {
      const float m = *std::max_element(rr.begin(), rr.end());
      for (float& x : rr) x = m - x;
      const float m2 = *std::max_element(rr.begin(), rr.end());
      run.gap_open = m2 - run.gap_open;
      run.gap_ext = m2 - run.gap_ext;
      run.kind = 1.0f;
    }
    const float lo = *std::min_element(rr.begin(), rr.end()), hi = *std::max_element(rr.begin(), rr.end());
    // A matrix with a single value has no range to scale by and would lead to a division by zero.
    if (!(hi > lo)) {
      io_routines::wrtmsg(977, kRoutine, {.R = {lo}, .S = {set.rr_file}});
      ierr = 1;
      return;
    }
    // The gap penalties go through the same shift and factor as the matrix; otherwise their weight
    // against the scores would change with the matrix chosen. They may end up outside 0..1.
    for (float& x : rr) x = (x - lo) / (hi - lo);
    run.gap_open = (run.gap_open - lo) / (hi - lo);
    run.gap_ext = (run.gap_ext - lo) / (hi - lo);
    // The run keeps a pointer into the caller's vector, so rr must outlive the joins and must not
    // be resized after this.
    run.rr = rr.data();
    run.nrtyp = k;
  } else {
    // The structural features are distances.
    run.kind = 1.0f;
  }
  // Set last, so with the sixth feature in use WEIGHTS_TYPE decides the sense of the scores,
  // whatever the residue matrix set above.
  if (w[5] != 0.0f) run.kind = have_opt(run.weights_type, "SIMILAR") ? -1.0f : 1.0f;
}

// The length of each entry's row (or of its block's, with blocks or a
// PAIRWISE run) once the positions where it has no residue are gone: the
// lengths the overhangs of the guide tree's alignments compare.
std::vector<int> group_lengths(alignment& aln, int nseq, int block, bool pairwise, bool improve) {
  std::vector<int> nposgrp(static_cast<size_t>(nseq), aln.naln);
  if (!improve) return nposgrp;
  const int ld = aln.ialn.ub(1);
  if (block > 1 || pairwise) {
    // The two blocks each over their own length (a PAIRWISE run aligns
    // the blocks as wholes, also with a block of one entry).
    const std::vector<int> b1 = range(1, block), b2 = range(block + 1, nseq);
    // Each length goes in as the full alignment length and comes back as the length of that block
    // alone.
    int l1 = aln.naln, l2 = aln.naln;
    qalign_routines::rm3empty_as(&aln.ialn(1, 1), ld, l1, b1.data(), block);
    qalign_routines::rm3empty_as(&aln.ialn(1, 1), ld, l2, b2.data(), nseq - block);
    for (int i = 1; i <= nseq; ++i) nposgrp[i - 1] = i <= block ? l1 : l2;
    if (pairwise) {
      // In a PAIRWISE run the groups are numbered 1 and 2, so the first two places must hold the
      // block lengths. With a first block of 3 entries, the second place would otherwise hold l1.
      nposgrp[0] = l1;
      nposgrp[1] = l2;
    }
  } else {
    for (int i = 1; i <= nseq; ++i) {
      int li = aln.naln;
      const int one[1] = {i};
      qalign_routines::rm3empty_as(&aln.ialn(1, 1), ld, li, one, 1);
      nposgrp[i - 1] = li;
    }
  }
  return nposgrp;
}

// The joins of the run: the groups (each entry its own, or the two blocks of
// a PAIRWISE run) and the pairs of groups joined in turn, from the guide tree
// (read as a matrix of the input weights file, or clustered from the
// pairwise alignments of every pair) or entry by entry onto the first.
struct join_plan {
  // Group g stands at groups[g - 1] and lists 1-based entry numbers. A join appends to the first
  // group's list and leaves the second's as it was.
  std::vector<std::vector<int>> groups;
  // Join m takes groups pair1[m - 1] and pair2[m - 1]; both lists need at least niter elements.
  std::vector<int> pair1, pair2;
  int niter = 0;
};

void plan_joins(run_state& run, alignment& aln, int nseq, int block, bool block_mode, bool loop,
                std::vector<int>& nposgrp, tree_arrays& t, join_plan& plan, const libraries& libs, int& ierr) {
  ierr = 0;
  const qalign_settings& set = *run.set;
  const bool pairwise = have_opt(run.alignment_type, "PAIRWISE");
  const bool tree = !pairwise && have_opt(run.alignment_type, "TREE");
  plan.groups.assign(static_cast<size_t>(nseq), {});
  t.distpp.assign(static_cast<size_t>(nseq) * nseq, 0.0f);
  // Sized and zeroed for each alignment type, because the quality report reads the counts for each
  // pair even when no tree was built.
  t.neqpos.assign(static_cast<size_t>(nseq) * nseq, 0);
  if (nseq < 2) {
    // Only the entry beside the fixed positions is left: nothing to join.
    plan.niter = 0;
    return;
  }
  if (pairwise) {
    plan.niter = 1;
    plan.pair1 = {1};
    plan.pair2 = {2};
    plan.groups[0] = range(1, block);
    plan.groups[1] = range(block + 1, nseq);
    return;
  }
  plan.niter = nseq - 1;
  for (int g = 1; g <= nseq; ++g) plan.groups[g - 1] = {g};
  if (!tree) {
    // The first group grows by one entry per join: four entries give (1, 2), (1, 3), (1, 4).
    for (int i = 1; i <= nseq - 1; ++i) {
      plan.pair1.push_back(1);
      plan.pair2.push_back(i + 1);
    }
    return;
  }
  t.pairs.assign(static_cast<size_t>(2 * std::max(nseq - 1, 1)), 0);
  t.levels.assign(static_cast<size_t>(std::max(nseq - 1, 1)), 0.0f);
  t.dnn.assign(static_cast<size_t>(nseq), 0.0f);
  if (!trimmed(set.input_weights_file).empty()) {
    int nr = 0, nc = 0;
    qalign_matrix::read_external_matrix(t.distpp.data(), nr, nc, nseq, nseq, trimmed(set.input_weights_file), ierr);
    if (ierr != 0) return;
    // The matrix must have one row and one column for each entry that takes part; a fixed-position
    // entry has already left and is not counted.
    if (nr != nseq || nc != nseq) {
      io_routines::wrtmsg(982, kRoutine, {.I = {nr, nc, nseq}, .S = {trimmed(set.input_weights_file)}});
      ierr = 1;
      return;
    }
    dendrogram_module::wpga(t.distpp.data(), nseq, nseq, t.pairs.data(), t.levels.data(), t.dnn.data());
    if (!trimmed(set.tree_file).empty()) {
      dendrogram_module::prndnd_qa(trimmed(set.tree_file), t.pairs.data(), t.levels.data(), aln, ierr);
      if (ierr != 0) return;
    }
  } else {
    // The pairwise alignments compact the pairs' rows; without the loop
    // the alignment must come back as it was given.
    kor::garray<int32_t, 2> kept;
    // Without the joins nothing would rebuild the rows after the tree has been made, so they are
    // copied here and put back below.
    if (!loop) {
      kept.resize({1, 1}, {aln.ialn.ub(1), nseq}, false, kRoutine, "ialn_kept");
      for (int e = 1; e <= nseq; ++e)
        for (int p = 1; p <= aln.ialn.ub(1); ++p) kept(p, e) = aln.ialn(p, e);
    }
    build_tree(run, aln, block_mode, nposgrp, t, libs, ierr);
    if (ierr != 0) return;
    // The rows may be longer by now than the copy; positions past its end are set to 0.
    if (!loop)
      for (int e = 1; e <= nseq; ++e)
        for (int p = 1; p <= aln.ialn.ub(1); ++p) aln.ialn(p, e) = p <= kept.ub(1) ? kept(p, e) : 0;
  }
  for (int m = 1; m <= nseq - 1; ++m) {
    // The pairs lie flat, two numbers per join: join 3 is at places 4 and 5.
    plan.pair1.push_back(t.pairs[static_cast<size_t>(2 * m - 2)]);
    plan.pair2.push_back(t.pairs[static_cast<size_t>(2 * m - 1)]);
  }
}

// Join iter of the plan: the second group aligned to the first on their
// position-position matrix (with the structure-dependent gap factors of the
// first group's own members), both groups' rows spread onto the alignment
// found, the second group merged into the first. naln_new: the alignment's
// length.
void join_groups(run_state& run, alignment& aln, int iter, join_plan& plan, int& naln_new, qalign_result& res,
                 const libraries& libs, int& ierr) {
  ierr = 0;
  const qalign_settings& set = *run.set;
  log_routines::logout(fformat(
      "(a,i4)", {std::string_view("\\nQALIGN_____> adding the next group to the alignment; iteration "), iter}));
  const int gi1 = plan.pair1[static_cast<size_t>(iter - 1)], gi2 = plan.pair2[static_cast<size_t>(iter - 1)];
  // These are copies, so the lists used for the rows and the listing stay as they were before the
  // merge at the end.
  const std::vector<int> iseq1 = plan.groups[static_cast<size_t>(gi1 - 1)];
  const std::vector<int> iseq2 = plan.groups[static_cast<size_t>(gi2 - 1)];
  const int nseq1 = static_cast<int>(iseq1.size()), nseq2 = static_cast<int>(iseq2.size());
  int npos1 = 0, npos2 = 0;
  // Also sets npos1 and npos2, the lengths of the two groups' compacted rows, which the gap
  // factors, the path and the spreading all need. It must therefore come first.
  qalign_matrix::rr_distance_matrix(run, iseq1.data(), nseq1, iseq2.data(), nseq2, npos1, npos2, aln,
                                    set.normalize_pp_scores, libs, ierr);
  if (ierr != 0) return;
  if (set.gap_function) {
    // From the compacted rows of the first group's own members.
    qalign_routines::group_gapdst(aln, run.work, set.gap_weights_2d, npos1, nseq1, iseq1.data(), ierr);
    if (ierr != 0) return;
  }
  // Writes the path into idisp, its length into naln_new and the score into the result. Each join
  // overwrites the score, so the last one's remains.
  qalign_routines::align_type(set.gap_function, set.local_alignment, npos1, npos2, run.work.idisp, naln_new,
                              set.off_diagonal, run.overhang, set.max_gap_length, set.n_subopt, run.gap_open,
                              run.gap_ext, set.gap_diagonal_2d, res.alignment_score, run.kind, set.matrix_offset,
                              set.subopt_offset, run.work.rrdist, run.work.gapdst, ierr);
  qalign_routines::hold_length(aln, run.work, naln_new);
  if (ierr != 0) return;
  // Read after hold_length, so the bound and the pointers below belong to the arrays as they stand
  // now.
  const int maxaln = aln.ialn.ub(1);
  // The four profile columns move with the first group only; the second call passes 0 so that they
  // are not shifted twice.
  disperse3(&run.work.idisp(1, 1), naln_new, &aln.ialn(1, 1), npos1, maxaln, iseq1.data(), nseq1, &aln.prof(1, 1),
            aln.prof.ub(1), 4, ierr);
  if (ierr != 0) return;
  disperse3(&run.work.idisp(1, 2), naln_new, &aln.ialn(1, 1), npos2, maxaln, iseq2.data(), nseq2, &aln.prof(1, 1),
            aln.prof.ub(1), 0, ierr);
  if (ierr != 0) return;
  // The length does not shrink here, because entries still to be joined may reach further: a join
  // of 90 positions in an alignment of 120 leaves 120. qalign sets the final length at the end.
  aln.naln = std::max(aln.naln, naln_new);
  if (have_opt(run.output, "ALIGNMENT"))
    wrvertaln3(aln, naln_new, iseq1, iseq2, run, res.alignment_score, run.structures, set.improve_alignment, libs);
  // The merged group goes on under the first group's number, so later joins must name it by that
  // number.
  auto& merged = plan.groups[static_cast<size_t>(gi1 - 1)];
  merged.insert(merged.end(), iseq2.begin(), iseq2.end());
}

}  // namespace

// Aligns the entries in place and fills res. With neither fit nor improve_alignment set, no join
// is made, and only the fits and reports run on the alignment as given. A failure partway returns
// with the rows as the last step left them.
void qalign(alignment& aln, const io_data& io, libraries& libs, const qalign_settings& set, qalign_result& res,
            int& ierr) {
  ierr = 0;
  res = qalign_result{};
  compare_routines::require_alignment(aln, kRoutine, ierr);
  if (ierr != 0) return;
  run_state run;
  run.set = &set;
  run.overhang = set.overhang;
  read_options(set, run, ierr);
  if (ierr != 0) return;
  // Runs while a fixed-position entry still counts as the last one, so a column carrying a digit
  // mark is kept in the second block.
  cleanup_alignment(aln, run.weights, run, set.block_size, libs);
  run.gap_open = set.gap_penalties_1d[0];
  run.gap_ext = set.gap_penalties_1d[1];
  int block = set.block_size;
  if (io_routines::wrt_level(2)) op_parameters(aln, set, io);
  {
    // Weights are divided by their sum only when it exceeds 1: 1 and 1 become 0.5 each, while 0.5
    // and 0.2 stay as they are.
    float s = 0.0f;
    for (float w : run.weights) s += w;
    for (float& w : run.weights) w /= std::max(1.0f, s);
  }
  // A single entry is reported but is no failure: ierr stays 0.
  if (aln.nseq <= 1) {
    io_routines::wrtmsg(327, kRoutine);
    return;
  }
  take_fixed_positions(aln, run);
  const int nseq = aln.nseq;
  const bool block_mode = block >= 1 && block < nseq;
  // A block size outside 1..nseq - 1 cannot split the entries in two. The first block is then
  // entry 1 alone, which a PAIRWISE run still uses as its first group.
  if (!block_mode) {
    block = 1;
    io_routines::wrtmsg(276, kRoutine);
  }
  // The band around the diagonal must be wider than the overhang; equal values are refused too.
  if (set.off_diagonal <= run.overhang) {
    io_routines::wrtmsg(316, kRoutine, {.I = {set.off_diagonal, run.overhang}});
    ierr = 1;
    return;
  }
  const float* w = run.weights;
  run.structures = set.fit_on_first || set.write_fit || have_opt(run.output, "QUALITY") ||
                   std::max({w[1], w[2], w[3], w[4]}) > 0.0f;
  read_structures(aln, nseq, run, io, libs, ierr);
  if (ierr != 0) return;
  // The rows as given are kept with their length before any step compacts them, so the run can
  // still refer to the original positions.
  run.ialn_ini.resize({1, 1}, {aln.maxaln, nseq}, false, kRoutine, "ialn_ini");
  for (int e = 1; e <= nseq; ++e)
    for (int p = 1; p <= aln.maxaln; ++p) run.ialn_ini(p, e) = aln.ialn(p, e);
  run.initial_length = aln.naln;
  derived_data(aln, nseq, run, libs, ierr);
  if (ierr != 0) return;
  std::vector<float> rr;
  residue_matrix(run, rr, libs, ierr);
  if (ierr != 0) return;

  const bool pairwise = have_opt(run.alignment_type, "PAIRWISE");
  std::vector<int> nposgrp = group_lengths(aln, nseq, block, pairwise, set.improve_alignment);
  // The work arrays must exist before plan_joins, since building a tree already fills them with
  // pairwise alignments.
  qalign_routines::qalign_alloc(aln, run.work);
  const bool loop = set.fit || set.improve_alignment;
  tree_arrays t;
  join_plan plan;
  plan_joins(run, aln, nseq, block, block_mode, loop, nposgrp, t, plan, libs, ierr);
  if (ierr != 0) return;
  int naln_new = aln.naln;
  if (loop) {
    for (int iter = 1; iter <= plan.niter; ++iter) {
      join_groups(run, aln, iter, plan, naln_new, res, libs, ierr);
      if (ierr != 0) return;
    }
    // The joins move the residue numbers in ialn but not the letters in caln, so this comes after
    // the last join and before the outputs.
    compare_routines::rstaln(aln, libs);
  }
  // Final outputs.
  if (!have_opt(run.output, "ALIGNMENT")) {
    // With ALIGNMENT output each join has already been listed. Otherwise one listing is made here,
    // with the last entry set against all the others.
    const std::vector<int> rest = range(1, nseq - 1), lastone = {nseq};
    wrvertaln3(aln, naln_new, rest, lastone, run, res.alignment_score, run.structures, set.improve_alignment, libs);
  }
  if (set.fit_on_first) {
    fit_structures_on_first(aln, set.fit, set.rms_cutoff, ierr);
    if (ierr != 0) return;
  }
  if (set.write_fit) {
    template_structures_module::write_fitted_structures(aln, set.ext_old, set.ext_new, set.current_directory,
                                                        set.gap_penalties_3d[1], set.write_whole_pdb, io, set.fit,
                                                        libs, ierr);
    if (ierr != 0) return;
  }
  // A separate error code lets the final length be stored even when the quality report fails; the
  // failure is handed on after that.
  int qerr = 0;
  if (have_opt(run.output, "QUALITY")) write_quality_output(aln, run, t.neqpos, res, io, libs, qerr);
  aln.naln = naln_new;
  ierr = qerr;
}

}  // namespace qalign_module
