/*
 * Runs a single pairwise alignment of two blocks through alnseq, which picks the mode, fills idisp
 * and leaves the merged result in the alignment. This layer checks the input, corrects the block,
 * logs the outcome and undoes the merge when the mode was for scoring only. The snapshot has to be
 * taken before alnseq runs, and the length has to be read before the snapshot is put back.
 */
#include "commands/pairwise/align_module.h"

#include <string>

#include "exported/format_routines.h"
#include "exported/kor_log.h"
#include "exported/log_routines.h"
#include "memory/memory_alignment.h"
#include "routines/comparison/compare_routines.h"
#include "routines/pairwise/alnseq_routines.h"
#include "common/io_routines.h"
#include "exported/include/ftext.h"

namespace align_module {

using format_routines::fformat;

namespace {

// Builds the whole report as one string, so that it reaches the log in a single logout call.
void log_report(const alnseq_routines::settings& s, int overhang, int length, float score) {
  std::string r = "\\nPairwise dynamic programming alignment (ALIGN):";
  r += "\\n  Residue-residue metric   : " + std::string(kor::trim_both(s.rr_file));
  r += "\\n  Diagonal                 : " + fformat("(i12)", {s.diagonal});
  r += "\\n  Overhang                 : " + fformat("(i12)", {overhang});
  r += "\\n  Local alignment          : " + fformat("(l12)", {s.local_alignment});
  r += "\\n  MATRIX_OFFSET (local aln): " + fformat("(f12.4)", {s.matrix_offset});
  r += "\\n  N_SUBOPT                 : " + fformat("(i12)", {s.n_subopt});
  r += "\\n  SUBOPT_OFFSET            : " + fformat("(f12.4)", {s.subopt_offset});
  r += "\\n  Alignment block          : " + fformat("(i12)", {s.align_block});
  r += "\\n  Gap introduction penalty : " + fformat("(f12.4)", {s.gap_open});
  r += "\\n  Gap extension penalty    : " + fformat("(f12.4)", {s.gap_ext});
  r += "\\n  Length of alignment      : " + fformat("(i12)", {length});
  r += "\\n  Score                    : " + fformat("(f12.4)", {score});
  log_routines::logout(r);
}

}  // namespace

void align(memory_alignment::alignment& aln, const alnseq_routines::settings& so, int overhang,
           const memory_libraries::libraries& libs, int& ierr) {
  static constexpr std::string_view routine = "align";
  ierr = 0;
  compare_routines::require_alignment(aln, routine, ierr);
  if (ierr != 0) return;
  // A copy, so that a corrected block shows in the alignment and the report but not in the
  // caller's settings.
  alnseq_routines::settings s = so;
  dynprog_routines::pair_table idisp;
  idisp.resize({1, 1}, {aln.maxaln, 2}, false, routine, "idisp");
  // Both blocks need at least one entry: with 5 entries, 1 to 4 are accepted, while 0 or 5 becomes
  // 1.
  if (s.align_block < 1 || s.align_block >= aln.nseq) {
    s.align_block = 1;
    io_routines::wrtmsg(276, routine);
  }
  alnseq_routines::aln_snapshot before;
  before.save(aln);
  float score = 0.0f;
  const int mode = alnseq_routines::alnseq(s, overhang, idisp, score, aln, libs, ierr);
  if (ierr != 0) return;
  // Read now because restore brings back the old naln, and the report is about the new alignment.
  const int length = aln.naln;
  // The report goes to the log's first level (logout): made only when it
  // is written.
  if (get_log(1) >= 1) log_report(s, overhang, length, score);
  if (mode == alnseq_routines::mode::alignment_mode) {
    before.restore(aln);
    io_routines::wrtmsg(64, routine);
  }
}

}  // namespace align_module
