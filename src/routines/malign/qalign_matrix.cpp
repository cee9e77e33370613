/*
 * Builds the position-position matrix of two groups of an alignment by adding weighted feature
 * matrices into run.work.rrdist. The groups' rows in aln are compacted in place first, and the
 * lengths this gives size all that follows. Fixed-position offsets are prepared before the
 * features, because the sequence feature reads them. The features share the buffer f: one fills
 * it, update_rrdist adds it to the total, and the next reuses it. The gap correction is applied to
 * the finished sum, ahead of the log and the file. A return with ierr set leaves the rows
 * compacted and may leave the sum partial.
 */
#include "routines/malign/qalign_matrix.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "exported/assert_routines.h"
#include "exported/format_routines.h"
#include "exported/log_routines.h"
#include "exported/no_memory.h"
#include "memory/memory_alignment.h"
#include "routines/comparison/compare_routines.h"
#include "routines/malign/qalign_seq_feature.h"
#include "routines/malign/qalign_struct_feature.h"
#include "routines/numerics/algebra_routines.h"
#include "routines/records/check_routines.h"
#include "common/io_routines.h"
#include "routines/text/optvar_routines.h"

namespace qalign_matrix {

using format_routines::fformat;

namespace {
constexpr std::string_view kRoutine = "rr_distance_matrix";

// The offset of each fixed-position class (1-based); 0.0 without offsets.
float fix_offset(const run_state& run, int cls) {
  // Classes out of range take the nearest end: with three offsets, class 0 reads the first and
  // class 7 the third.
  const auto& o = run.set->fix_offsets;
  if (o.empty()) return 0.0f;
  cls = std::min(std::max(cls, 1), static_cast<int>(o.size()));
  return o[static_cast<size_t>(cls - 1)];
}
}  // namespace

void read_external_matrix(float* m, int& nrow, int& ncol, int maxrow, int maxcol, std::string_view file, int& ierr) {
  compare_routines::read_weights_from_file(file, nrow, ncol, m, maxrow, maxcol, ierr);
}

void rr_distance_matrix(run_state& run, const int* iseq1, int nseq1, const int* iseq2, int nseq2, int& npos1,
                        int& npos2, alignment& aln, bool normalise, const libraries& libs, int& ierr) {
  ierr = 0;
  const auto& set = *run.set;
  auto& rrdist = run.work.rrdist;
  npos1 = npos2 = aln.naln;
  const int ld = aln.ialn.ub(1);
  // Each group is compacted on its own, so position p of one group's rows need no longer stand
  // opposite position p of the other's. npos1 and npos2 go in as the full length and come back as
  // the compacted lengths.
  qalign_routines::rm3empty_as(&aln.ialn(1, 1), ld, npos1, iseq1, nseq1);
  qalign_routines::rm3empty_as(&aln.ialn(1, 1), ld, npos2, iseq2, nseq2);
  if (npos1 == 0 || npos2 == 0) {
    io_routines::wrtmsg(979, kRoutine, {.I = {npos1 == 0 ? iseq1[0] : iseq2[0]}});
    ierr = 1;
    return;
  }
  rrdist.resize({1, 1}, {npos1, npos2}, false, kRoutine, "rrdist");
  // The features are added with +=, so the matrix has to start from zero and not from what an
  // earlier pair of groups left.
  std::fill(rrdist.data(), rrdist.data() + static_cast<size_t>(rrdist.extent(1)) * rrdist.extent(2), 0.0f);
  if (run.fixed) {
    // The offsets of a group-1 position follow the mark its residues had in
    // the alignment as given: the whole row takes the offset of that mark.
    auto& fo = run.work.fix_offsets;
    fo.resize({1, 1}, {npos1, npos2}, false, kRoutine, "fix_offsets_array");
    std::fill(fo.data(), fo.data() + static_cast<size_t>(fo.extent(1)) * fo.extent(2), 0.0f);
    for (int i = 1; i <= npos1; ++i) {
      int cls = 1;
      for (int m = 0; m < nseq1; ++m) {
        // i is a compacted position, so ialn gives the residue that stands there now and fix_class
        // the mark that residue carried. The first member whose residue the table covers decides;
        // class 1 stays when there is none.
        const int r = aln.ialn(i, iseq1[m]);
        if (r > 0 && r <= run.fix_class.ub(1)) {
          cls = run.fix_class(r, iseq1[m]);
          break;
        }
      }
      const float v = fix_offset(run, cls);
      for (int j = 1; j <= npos2; ++j) fo(i, j) = v;
    }
  }
  std::vector<float> f;
  no_memory::assign(f, static_cast<size_t>(npos1) * npos2, 0.0f, "a feature matrix of two groups");
  const float* w = run.weights;
  if (w[0] > 0.0f) {
    // With run.fixed set, the feature comes back with fix_offsets already added, so the offsets
    // are normalised and scaled by w[0] along with it.
    qalign_seq_feature::rr_distance_matrix1_qa(run, iseq1, nseq1, iseq2, nseq2, npos1, npos2, aln, f.data(), libs,
                                               ierr);
    if (ierr != 0) return;
    qalign_routines::update_rrdist(w[0], f.data(), rrdist, npos1, npos2, normalise);
  }
  if (w[1] > 0.0f) {
    check_routines::chk_template_struc(aln, aln.nseq, kRoutine, ierr);
    if (ierr != 0) return;
    qalign_struct_feature::rr_distance_matrix2(run, f.data(), iseq1, nseq1, iseq2, nseq2, npos1, npos2, aln, ierr);
    if (ierr != 0) return;
    qalign_routines::update_rrdist(w[1], f.data(), run.work.rrdist, npos1, npos2, normalise);
  }
  for (int k = 3; k <= 5; ++k) {
    if (!(w[k - 1] > 0.0f)) continue;
    check_routines::chk_template_struc(aln, aln.nseq, kRoutine, ierr);
    if (ierr != 0) return;
    if (k == 3) qalign_struct_feature::rr_distance_matrix3(f.data(), iseq1, nseq1, iseq2, nseq2, npos1, npos2, aln);
    if (k == 4) qalign_struct_feature::rr_distance_matrix4(f.data(), iseq1, nseq1, iseq2, nseq2, npos1, npos2, aln);
    if (k == 5)
      qalign_struct_feature::rr_distance_matrix5(f.data(), iseq1, nseq1, iseq2, nseq2, npos1, npos2, aln,
                                                 set.window);
    // The scaling uses whole-number parts, so results can pass 1: values from 0.3 to 4.7 give lo 0
    // and hi 4, and 4.7 becomes 1.175.
    qalign_routines::rescale_rr(f.data(), npos1, npos2, 0, 1);
    qalign_routines::update_rrdist(w[k - 1], f.data(), run.work.rrdist, npos1, npos2, normalise);
  }
  // This test is for nonzero, not positive as for the other features, so a negative weight
  // subtracts the file's matrix.
  if (w[5] != 0.0f) {
    const int cap = aln.maxaln;
    std::vector<float> m;
    no_memory::assign(m, static_cast<size_t>(cap) * cap, 0.0f, "the external feature matrix");
    int nr = 0, nc = 0;
    read_external_matrix(m.data(), nr, nc, cap, cap, set.seq_feature_infile, ierr);
    if (ierr != 0) return;
    if (nr != npos1 || nc != npos2) {
      io_routines::wrtmsg(62, kRoutine, {.I = {nr, nc, npos1, npos2}, .S = {set.seq_feature_infile}});
      ierr = 1;
      return;
    }
    std::vector<float> section;
    no_memory::assign(section, static_cast<size_t>(npos1) * npos2, 0.0f, "a feature matrix of two groups");
    // m has leading dimension cap, while update_rrdist expects npos1, so the used corner is
    // repacked before it is added.
    for (int j = 1; j <= npos2; ++j)
      for (int i = 1; i <= npos1; ++i)
        section[(i - 1) + static_cast<size_t>(npos1) * (j - 1)] = m[(i - 1) + static_cast<size_t>(cap) * (j - 1)];
    qalign_routines::update_rrdist(w[5], section.data(), run.work.rrdist, npos1, npos2, normalise);
  }
  auto& rr = run.work.rrdist;
  // (Zero scores add exactly nothing, nor does a pair of positions without
  // gaps: such cells are passed over.)
  if (algebra_routines::defined_r(set.gap_gap_score) && algebra_routines::defined_r(set.gap_residue_score) &&
      (set.gap_gap_score != 0.0f || set.gap_residue_score != 0.0f)) {
    std::vector<int> r1(static_cast<size_t>(npos1)), r2(static_cast<size_t>(npos2));
    qalign_routines::get_npos(&aln.ialn(1, 1), aln.ialn.ub(1), iseq1, nseq1, npos1, r1.data());
    qalign_routines::get_npos(&aln.ialn(1, 1), aln.ialn.ub(1), iseq2, nseq2, npos2, r2.data());
    for (int j = 1; j <= npos2; ++j)
      for (int i = 1; i <= npos1; ++i) {
        // Counts member pairs by kind. With two members on each side, one residue at i and two at
        // j, g1 is 1 and g2 is 0: n_rr is 2, n_rg is 2 and n_gg is 0, so half of gap_residue_score
        // is added.
        const int g1 = nseq1 - r1[i - 1], g2 = nseq2 - r2[j - 1];
        if (g1 == 0 && g2 == 0) continue;
        const int n_rr = r1[i - 1] * r2[j - 1], n_gg = g1 * g2, n_rg = g1 * r2[j - 1] + r1[i - 1] * g2;
        const int n_all = n_rr + n_rg + n_gg;
        // The three counts are the expansion of (r1 + g1)(r2 + g2), which must equal nseq1 *
        // nseq2.
        if (n_all != nseq1 * nseq2) assert_routines::assert_fail("n_all == nseq1*nseq2", "qalign", __LINE__);
        const float f_rg = static_cast<float>(n_rg) / static_cast<float>(n_all);
        const float f_gg = static_cast<float>(n_gg) / static_cast<float>(n_all);
        rr(i, j) = rr(i, j) + f_rg * set.gap_residue_score + f_gg * set.gap_gap_score;
      }
  }
  if (optvar_routines::have_opt(run.output, "DISSIMILARITY_MATRIX")) {
    log_routines::logout("\\nQALIGN_____> Position-position dissimilarity matrix: ");
    log_routines::logout(fformat("(a,9999i4)", {std::string_view("QALIGN_____> Group 1 : "),
                                                std::span<const int>(iseq1, static_cast<size_t>(nseq1))}));
    log_routines::logout(fformat("(a,9999i4)", {std::string_view("QALIGN_____> Group 2 : "),
                                                std::span<const int>(iseq2, static_cast<size_t>(nseq2))}));
    log_routines::logout("\\n");
    std::vector<float> row(static_cast<size_t>(npos2));
    for (int i = 1; i <= npos1; ++i) {
      // A matrix row is not contiguous in column-major storage, so it is gathered here for the
      // span that fformat takes.
      for (int j = 1; j <= npos2; ++j) row[j - 1] = rr(i, j);
      log_routines::logout(fformat("(i4,999f8.2)", {i, std::span<const float>(row)}));
    }
    log_routines::logout("\\n");
  }
  // The total is passed with the gap correction included and with rr's own first bound as leading
  // dimension.
  if (set.write_seq_feature)
    compare_routines::write_weights_to_file(set.seq_feature_outfile, npos1, npos2, &rr(1, 1), rr.ub(1), ierr);
}

}  // namespace qalign_matrix
