/*
 * Grows a multiple alignment one entry at a time. For each new entry, distseq fills a matrix of
 * alignment positions against residues, align_lingp finds the best path through it, and the path
 * in idisp is used twice: its second column becomes the new entry's column, its first spreads the
 * earlier entries over the new length. Each round therefore depends on the length and stride left
 * by the round before. A failure in a round puts back the snapshot taken before the first change.
 */
#include "commands/pairwise/malign_module.h"

#include <algorithm>
#include <string>
#include <vector>

#include "exported/assert_routines.h"
#include "exported/format_routines.h"
#include "exported/include/ftext.h"
#include "exported/log_routines.h"
#include "exported/no_memory.h"
#include "memory/memory_alignment.h"
#include "memory/memory_libraries.h"
#include "routines/comparison/compare_routines.h"
#include "routines/pairwise/alnseq_routines.h"
#include "routines/pairwise/dynprog_routines.h"
#include "routines/pairwise/position_score_routines.h"
#include "memory/alloc_routines.h"
#include "routines/residues/rdlib_routines.h"
#include "common/io_routines.h"

namespace malign_module {

using format_routines::fformat;

// Tables are column-major with 1-based numbers: type 3 against type 2 with nrtyp2 = 21 reads index
// 2 + 21 * 1 = 23. Types above igaptyp are scored as igaptyp, which is why the table must have at
// least that many rows. With e = 4 and scores 10, 4 and 1 the result is 15 / 3 = 5. The early
// return for e = 1 avoids a division by zero.
float distseq(const int32_t* ialn, int maxaln, int e, int r, int p, const memory_sequence::sequence* seq,
              const float* rrwght, int nrtyp2, const memory_libraries::libraries& libs) {
  if (nrtyp2 < libs.igaptyp) assert_routines::assert_fail("nrtyp2 >= libs%igaptyp", "malign", __LINE__);
  if (e <= 1) return 0.0f;
  const int tn = std::min(seq[e - 1].irestyp(r), libs.igaptyp);
  float s = 0.0f;
  for (int k = 1; k <= e - 1; ++k) {
    const int tk =
        position_score_routines::scoring_type(seq[k - 1], ialn[(p - 1) + static_cast<int64_t>(maxaln) * (k - 1)],
                                              libs.igaptyp);
    s += rrwght[(tn - 1) + static_cast<int64_t>(nrtyp2) * (tk - 1)];
  }
  return s / static_cast<float>(e - 1);
}

void malign(memory_alignment::alignment& aln, const malign_options& o, const memory_libraries::libraries& libs,
            int& ierr) {
  static constexpr std::string_view routine = "malign";
  static constexpr int kTypes = 21;
  ierr = 0;
  int overhang = o.overhang;
  compare_routines::require_alignment(aln, routine, ierr);
  if (ierr != 0) return;
  if (o.diagonal <= overhang) {
    io_routines::wrtmsg(316, routine, {.I = {o.diagonal, overhang}});
    ierr = 1;
    return;
  }
  std::vector<float> rr(kTypes * kTypes, 0.0f);
  float sign = -1.0f;
  rdlib_routines::rdrrwght(o.rr_file, rr.data(), kTypes, sign, libs, ierr);
  if (ierr != 0) return;
  // Saved before the first change to the alignment: the returns above need no restore, the error
  // returns below do.
  alnseq_routines::aln_snapshot before;
  before.save(aln);
  compare_routines::rm3empty(&aln.ialn(1, 1), aln.ialn.ub(1), aln.nseq, aln.naln);
  // Clamped to 1..nseq: with 5 entries, 0 becomes 1 and 9 becomes 5, in which case the loop adds
  // nothing.
  const int block = std::max(1, std::min(o.align_block, aln.nseq));
  dynprog_routines::pair_table idisp;
  std::vector<float> rrdst;
  for (int e = block + 1; e <= aln.nseq; ++e) {
    int ld = aln.ialn.ub(1);
    // Looks at the entries before e alone, since positions held open by later entries must not
    // count. The later columns may go stale here, because each is rewritten in its own round from
    // residue numbers, not from its old positions.
    compare_routines::rm3empty(&aln.ialn(1, 1), ld, e - 1, aln.naln);
    const int m = aln.naln;
    const int r = aln.seq(e).nres;
    if (r == 0) {
      // An entry without a code is named by its number.
      const std::string_view code = kor::trim_both(aln.alnseq(e).code.view());
      io_routines::wrtmsg(695, routine, {.S = {code.empty() ? "number " + std::to_string(e) : std::string(code)}});
      ierr = 1;
      return before.restore(aln);
    }
    no_memory::assign(rrdst, static_cast<size_t>(m) * r, 0.0f, "the position-residue matrix of malign");
    const memory_sequence::sequence* seq = &aln.seq(1);
    for (int i = 1; i <= m; ++i)
      for (int j = 1; j <= r; ++j)
        rrdst[(i - 1) + static_cast<size_t>(m) * (j - 1)] =
            distseq(&aln.ialn(1, 1), ld, e, j, i, seq, rr.data(), kTypes, libs);
    // The alignment may have grown in the last round, so the pair table is brought back to its
    // size.
    if (!idisp.allocated() || idisp.ub(1) != aln.maxaln)
      idisp.resize({1, 1}, {aln.maxaln, 2}, false, routine, "idisp");
    float score = 0.0f;
    int naln = aln.naln;
    dynprog_routines::align_lingp(rrdst.data(), m, r, o.gap_open, o.gap_ext, score, idisp, 1, 2, naln, o.diagonal,
                                  sign, overhang, o.local_alignment, o.matrix_offset, 1, 0.0f, true, ierr);
    if (ierr != 0) return before.restore(aln);
    if (naln > aln.maxaln) {
      aln.maxaln = naln;
      alloc_routines::amaxalignment(aln);
    }
    // Growth changes the stride, so it is read again before any column is addressed.
    ld = aln.ialn.ub(1);
    // Positions past naln are cleared, so nothing of the entry's old placement survives.
    for (int k = 1; k <= ld; ++k) aln.ialn(k, e) = (k <= naln) ? idisp(k, 2) : 0;
    // Goes in as the length before the merge; what disperse leaves in it becomes the new length.
    int npos = aln.naln;
    compare_routines::disperse(&idisp(1, 1), &aln.ialn(1, 1), naln, ld, e - 1, npos, ierr);
    if (ierr != 0) return before.restore(aln);
    aln.naln = npos;
  }
  compare_routines::rstaln(aln, libs);
  std::string rep = "\\nMultiple dynamic programming alignment (MALIGN):";
  rep += "\\n  Residue-residue metric  : " + std::string(kor::trim_both(o.rr_file));
  rep += "\\n  ALIGN_BLOCK             : " + fformat("(i12)", {block});
  rep += "\\n  Gap introduction penalty: " + fformat("(f12.4)", {o.gap_open});
  rep += "\\n  Gap extension penalty   : " + fformat("(f12.4)", {o.gap_ext});
  rep += "\\n  Length of alignment     : " + fformat("(i12)", {aln.naln});
  log_routines::logout(rep);
}

}  // namespace malign_module
