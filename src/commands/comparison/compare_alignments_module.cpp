/*
 * Scores one alignment against a reference by looking up, for each residue of entry 1, its partner
 * in entry 2 under both. Entry counts, lengths and residue types are compared first, because the
 * same residue index must mean the same residue in both alignments. The core flags come from the
 * reference and split each tally into core and non-core; the flags of the evaluated alignment are
 * merely counted for the report. The tallies then give the score and the logged tables.
 */
#include "commands/comparison/compare_alignments_module.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "exported/format_routines.h"
#include "exported/log_routines.h"
#include "memory/memory_alignment.h"
#include "common/io_routines.h"

namespace compare_alignments_module {

namespace {

using format_routines::fformat;
using memory_alignment::alignment;

// Counts over all residues, the core ones and the others.
struct triple {
  // add keeps all equal to core + noncore, as each call raises all and exactly one of the other
  // two.
  int all = 0, core = 0, noncore = 0;
  void add(bool in_core) {
    ++all;
    ++(in_core ? core : noncore);
  }
};

// Flags (residue r of entry 1 at [r-1]) of the residues in a window of
// three consecutive positions at which both entries have a residue.
std::vector<int> core_flags(const alignment& aln, int nres1) {
  // Overlapping windows set the same flag again instead of counting twice, so the sum of the flags
  // is the number of core residues. A paired run at positions 5 to 8 is covered by the windows 5-7
  // and 6-8 and flags four residues; a run of two flags none.
  std::vector<int> flag(static_cast<size_t>(std::max(nres1, 1)), 0);
  for (int p = 1; p + 2 <= aln.naln; ++p) {
    bool both = true;
    for (int q = p; q <= p + 2; ++q) both = both && aln.ialn(q, 1) >= 1 && aln.ialn(q, 2) >= 1;
    if (!both) continue;
    for (int r = aln.ialn(p, 1); r <= aln.ialn(p + 2, 1); ++r)
      if (r >= 1 && r <= nres1) flag[static_cast<size_t>(r - 1)] = 1;
  }
  return flag;
}

// An empty total is replaced by 1, so a class without reference pairs reports 0.0 instead of
// dividing by zero.
float percent(int count, int total) { return static_cast<float>(count) * 100.0f / static_cast<float>(std::max(1, total)); }

}  // namespace

void compare_alignments(const alignment& a, const alignment& ref, float& score, int& ierr) {
  constexpr std::string_view routine = "compare_alignments";
  ierr = 0;
  score = 0.0f;
  if (a.nseq != ref.nseq) {
    io_routines::wrtmsg(352, routine, {.I = {a.nseq, ref.nseq}});
    ierr = 1;
    return;
  }
  // Only a notice, not a failure: a single entry passes here and is rejected after the residue
  // checks, while further entries are still checked but not scored.
  if (a.nseq != 2) io_routines::wrtmsg(315, routine, {.I = {a.nseq}});
  for (int i = 1; i <= a.nseq; ++i) {
    if (a.seq(i).nres != ref.seq(i).nres) {
      io_routines::wrtmsg(351, routine, {.I = {i, a.seq(i).nres, ref.seq(i).nres}});
      ierr = 1;
      return;
    }
    for (int j = 1; j <= a.seq(i).nres; ++j)
      if (a.seq(i).irestyp(j) != ref.seq(i).irestyp(j)) {
        io_routines::wrtmsg(350, routine, {.I = {j, a.seq(i).irestyp(j), ref.seq(i).irestyp(j)}});
        ierr = 1;
        return;
      }
  }
  if (a.nseq < 2) {
    io_routines::wrtmsg(844, routine, {.I = {a.nseq}});
    ierr = 1;
    return;
  }
  const int nres = a.seq(1).nres;
  const std::vector<int> core = core_flags(ref, nres), pseudo = core_flags(a, nres);
  triple refpairs, res_gap, gap_res;
  std::array<triple, 11> shift;
  int ncore = 0, npseudo = 0;
  // Returns the residue of entry 2 at the position of residue r of entry 1, or a value below 1
  // when r has no valid position or faces a gap.
  auto partner = [](const alignment& x, int r) {
    const int p = x.invaln(r, 1);
    return p >= 1 && p <= x.naln ? x.ialn(p, 2) : 0;
  };
  for (int r = 1; r <= nres; ++r) {
    const bool in_core = core[static_cast<size_t>(r - 1)] != 0;
    ncore += core[static_cast<size_t>(r - 1)];
    npseudo += pseudo[static_cast<size_t>(r - 1)];
    const int s = partner(a, r), s2 = partner(ref, r);
    // A pair of the reference that the alignment leaves unpaired still counts in refpairs and so
    // lowers the score. A residue unpaired in both alignments is not counted at all.
    if (s < 1) {
      if (s2 > 0) {
        refpairs.add(in_core);
        gap_res.add(in_core);
      }
    } else if (s2 < 1) {
      // A pair absent from the reference stays out of refpairs, so it appears in the report but
      // does not change the score.
      res_gap.add(in_core);
    } else {
      refpairs.add(in_core);
      // The bin is the distance from the correct partner: 14 instead of 17 goes to bin 3, and 25
      // residues off goes to bin 10, which collects every shift of 10 or more.
      shift[static_cast<size_t>(std::min(std::abs(s - s2), 10))].add(in_core);
    }
  }
  // With 80 reference pairs of which 60 are reproduced the score is 75.0.
  score = percent(shift[0].all, refpairs.all);

  auto t6 = [](const triple& t) { return fformat("(3i6)", {t.all, t.core, t.noncore}); };
  log_routines::logout(
      "COMPARE_ALIGNMENTS: Evaluate an alignment of a sequence.\\n"
      "\\n   ALIGNMENT (A) of residues in SEQ1 with residues of SEQ2"
      "\\n   is evaluated with respect to ALIGNMENT2 (A2)."
      "\\n\\n   ALL         ... all residue pairs"
      "\\n   CORE        ... res. pairs in segms of at least 3aa in A2"
      "\\n   NON-CORE    ... ALL - CORE"
      "\\n   Delta       ...  from correct position"
      "\\n   pseudo core ... core defined based on A, not A2"
      "\\n\\n" + std::string(46, ' ') + "ALL CORE NON-CORE" +
      "\\n   " + std::string(60, '-') +
      "\\n   All     res-res -> res-res pairs (A->A2): " + t6(refpairs) +
      "\\n   Correct res-res -> res-res pairs (A->A2): " + t6(shift[0]) +
      "\\n   All     res-res -> res-gap pairs (A->A2): " + t6(res_gap) +
      "\\n   All     res-gap -> res-res pairs (A->A2): " + t6(gap_res) +
      "\\n\\n\\n                ALL             CORE          NON-CORE"
      "\\n          --------------- --------------- ---------------"
      "\\n   Delta  Number        % Number        %   Number      %");
  // The percentages are taken of the reference pairs in each class, so a column falls short of 100
  // by the share of pairs that the alignment left against a gap.
  for (int d = 0; d <= 10; ++d) {
    const triple& b = shift[static_cast<size_t>(d)];
    log_routines::logout(fformat("(3x,i5,1x,3(i7,1x,f8.1))",
                                 {d, b.all, percent(b.all, refpairs.all), b.core, percent(b.core, refpairs.core),
                                  b.noncore, percent(b.noncore, refpairs.noncore)}));
  }
  log_routines::logout(fformat("(a,i6)", {"\\n   total number of res-res pairs in core regions (A2)   :", ncore}));
  log_routines::logout(fformat("(a,i6)", {"   total number of res-res->res-res pairs (core regions):", refpairs.core}));
  log_routines::logout(fformat("(a,i6)", {"   number of correct res-res pairs in core regions      :", shift[0].core}));
  log_routines::logout(fformat("(a,i6)", {"   number of res-res pairs in pseudo-core regions (A)   :", npseudo}));
  // The difference covers core residues with a shifted partner as well as those left without one.
  log_routines::logout(
      fformat("(a,i6,a)", {"   number of incorrect pairs in core regions            :", ncore - shift[0].core, "\\n\\n"}));
}

}  // namespace compare_alignments_module
