// Evaluation of an alignment of two sequences against a reference
// alignment of the same sequences: for every residue of the first sequence
// the residue of the second that each alignment pairs it with, counted as
// correct, shifted or missing, in the core of the reference (gapless runs
// of at least three positions) and outside it.
#pragma once

namespace memory_alignment {
struct alignment;
}

namespace compare_alignments_module {

// score receives the percentage of the reference's residue pairs that the
// alignment reproduces exactly (0.0 on failure); the report goes to the run
// log. Different entry counts: message 352; residue counts or types that
// differ: 351 or 350; fewer than two entries: 844; each ierr 1. More than
// two entries: message 315, entries 1 and 2 evaluated.
void compare_alignments(const memory_alignment::alignment& a, const memory_alignment::alignment& ref, float& score,
                        int& ierr);

}  // namespace compare_alignments_module
