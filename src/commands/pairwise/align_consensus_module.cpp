/*
 * Runs one two-block alignment over a grid of matrices and gap penalties and lets the runs vote.
 * Each run leaves its paired positions in idisp, rrdst tallies them, and the tally divided by the
 * number of runs is the score matrix of a last dynamic programming pass. The idisp of that pass
 * places both blocks in the merged alignment. The snapshot taken before the first run is put back
 * when a run, the last pass or the merge fails.
 */
#include "commands/pairwise/align_consensus_module.h"

#include <algorithm>
#include <vector>

#include "common/garray.h"
#include "exported/no_memory.h"
#include "memory/memory_alignment.h"
#include "routines/comparison/compare_routines.h"
#include "routines/pairwise/alnseq_routines.h"
#include "routines/pairwise/dynprog_routines.h"
#include "memory/alloc_routines.h"

namespace align_consensus_module {

void align_consensus(memory_alignment::alignment& aln, const consensus_options& o,
                     const memory_libraries::libraries& libs, int& ierr) {
  static constexpr std::string_view routine = "align_consensus";
  ierr = 0;
  compare_routines::require_alignment(aln, routine, ierr);
  if (ierr != 0) return;
  dynprog_routines::pair_table idisp;
  idisp.resize({1, 1}, {aln.maxaln, 2}, false, routine, "idisp");
  kor::garray<float, 2> rrdst;
  // Reads aln.maxaln at each call, so a call after a run follows any growth of the alignment; keep
  // set to true preserves the counts gathered so far.
  auto size_rrdst = [&](bool keep) {
    rrdst.resize({1, 1}, {aln.maxaln, aln.maxaln}, keep, routine, "rrdst");
  };
  size_rrdst(false);
  std::fill(rrdst.data(), rrdst.data() + rrdst.size(), 0.0f);
  alnseq_routines::aln_snapshot before;
  before.save(aln);

  static constexpr float kOpen[4] = {-600.0f, -400.0f, -200.0f, 0.0f};
  static constexpr float kExt[4] = {-600.0f, -400.0f, -200.0f, -50.0f};
  alnseq_routines::settings s;
  s.align_block = o.align_block;
  s.gap_diag = 0.0f;
  s.diagonal = 99999;
  s.align_what = "ALIGNMENT";
  s.weights_in = o.read_weights;
  s.weights_out = o.write_weights;
  s.weights_in_file = o.input_weights_file;
  s.weights_out_file = o.output_weights_file;
  s.sequence_weighting = o.weigh_sequences;
  s.profile_weight = o.pcount;
  s.weights_type = o.weights_type;
  int runs = 0;
  for (std::string_view file : kMatrixFiles)
    for (float g : kOpen)
      for (float e : kExt) {
        ++runs;
        s.rr_file = file;
        s.gap_open = g;
        s.gap_ext = e;
        int overhang = 0;
        float score = 0.0f;
        alnseq_routines::alnseq(s, overhang, idisp, score, aln, libs, ierr);
        if (ierr != 0) return before.restore(aln);
        size_rrdst(true);
        for (int k = 1; k <= aln.naln; ++k) {
          // A zero in either column is a gap on that side, and such a row casts no vote.
          const int i = idisp(k, 1), j = idisp(k, 2);
          if (i > 0 && j > 0) rrdst(i, j) += 1.0f;
        }
      }
  // Two matrices times four times four penalties make 32 runs, so a pair found in 24 of them gets
  // 24 / 32 = 0.75.
  for (int64_t k = 0; k < rrdst.size(); ++k) rrdst.data()[k] /= static_cast<float>(runs);

  const int ld = aln.ialn.ub(1);
  int p = aln.naln, q = aln.naln;
  // Each block is compacted by itself: p and q go in as the common length and come out as the row
  // and column counts of the agreement matrix.
  compare_routines::rm3empty(&aln.ialn(1, 1), ld, o.align_block, p);
  compare_routines::rm3empty(&aln.ialn(1, o.align_block + 1), ld, aln.nseq - o.align_block, q);
  std::vector<float> m;
  no_memory::assign(m, static_cast<size_t>(p) * q, 0.0f, "the agreement matrix of the alignments");
  for (int j = 1; j <= q; ++j)
    for (int i = 1; i <= p; ++i) m[(i - 1) + static_cast<size_t>(p) * (j - 1)] = rrdst(i, j);
  int overhang = 0;
  float score = 0.0f;
  int naln = aln.naln;
  dynprog_routines::align_lingp(m.data(), p, q, o.gap_open, o.gap_ext, score, idisp, 1, 2, naln, 99999, -1.0f,
                                overhang, false, 0.0f, 1, 0.0f, true, ierr);
  if (ierr != 0) return before.restore(aln);
  aln.naln = naln;
  if (aln.naln > aln.maxaln) {
    alloc_routines::amaxalignment(aln);
    size_rrdst(true);
  }
  for (int k = 1; k <= aln.naln; ++k) {
    const int i = idisp(k, 1), j = idisp(k, 2);
    aln.alnacc(k) = (i > 0 && j > 0) ? rrdst(i, j) : 0.0f;
  }
  // The column stride is read again because the alignment may just have grown.
  const int ldn = aln.ialn.ub(1);
  compare_routines::disperse(&idisp(1, 1), &aln.ialn(1, 1), aln.naln, ldn, o.align_block, p, ierr);
  if (ierr == 0)
    compare_routines::disperse(&idisp(1, 2), &aln.ialn(1, o.align_block + 1), aln.naln, ldn,
                               aln.nseq - o.align_block, q, ierr);
  if (ierr != 0) return before.restore(aln);
  compare_routines::rstaln(aln, libs);
}

}  // namespace align_consensus_module
