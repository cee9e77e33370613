// The settings with which korvanel-model --align aligns: the target's
// sequence to the templates by the sequence-structure command (align2d) and
// the templates to each other by the structure-structure command (align3d).
// They were chosen on the four fifths of the shared target-template pairs
// that are not held back (bench/eval_pairwise_accuracy.py --training), which
// measures its accuracy with these same values.
#pragma once

#include "library_calls.h"

namespace alignment_settings {

// align2d: residue-residue matrix, the mode, the diagonal limit, the
// maximal gap length, gap introduction and extension (on the matrix's scale
// of 100), the weights of the structure-dependent gap penalty, the
// overhang, the pseudocount; the block (the templates) is the caller's. The
// diagonal limit confines nothing: a target may lie anywhere along a
// template much longer than itself (a domain of a larger chain), which a
// band of 100 positions about the diagonal cut off. The gaps follow the
// template's structure more than a plain gap introduction: the
// structure-dependent weights at two and a half times and the introduction
// at half their earlier values reproduce more of the structure-based pairs
// below 30% identity (0.740 against 0.736) and give better models there
// (+0.6 GDT-HA), losing nothing at higher identity.
//
// One alignment of these settings is the whole road from a bare sequence
// to one template (the time of one alignment and the models). Nothing
// tried besides paid on the training pairs (bench/eval_alignment_choice.py
// --training --noise, 16 pairs per band, one --fast model from each
// candidate alignment; GDT-HA against the models of the structure-based
// alignments at 20-30, 30-40 and 40-50% identity, the share of the
// structure-based pairs reproduced in brackets):
//   these settings                    -6.3 (0.735)  -4.0 (0.881)  -2.2 (0.940)
//   gap introduction -150 / -600      -7.3 / -9.3   -5.4 / -4.9   -2.6 / -2.9
//   gap extension -50                 -6.4          -3.8          -2.2
//   the earlier structure weights     -6.6          -4.5          -2.3
//   structure weights 1.6 times these -7.7          -4.9          -2.5
//   BLOSUM62 (rq1.sim.mat)            -7.4          -6.1          -2.8
//   the 2nd suboptimal alignment, each pair of the 1st offset by -10 / -30:
//                                     -7.4 / -9.9   -4.7 / -6.4   -2.1 / -1.9
//   the 3rd, offset -30               -11.4         -6.6          -3.0
//   the best of these ten by GDT-HA   -4.8          -2.5          -1.6
//   chosen by the combined z-score    -6.7          -3.6          -2.1
//   chosen by the PSZ score           -6.9          -3.6          -2.3
//   chosen by the objective           -7.7          -5.2          -2.6
//   chosen by the template-derived distance terms
//                                     -8.6          -5.5          -2.3
//   these settings, model seed 2      -6.3          -4.0          -2.2
// So a choice among candidate models by a score the program has (at ten
// times the time) gains at most 0.4 GDT-HA in a band and loses elsewhere,
// and even a perfect choice stays short of -2 and -0.5. A choice only where
// the best z-score beats that of these settings by a margin (0.5 to 2) or
// the best PSZ score by 0.01 to 0.08 stayed within 0.4 GDT-HA of them. Two
// scores of the command's own (read as a position-position matrix, 40
// pairs per band) reproduce hardly more of the structure-based pairs: the
// residue-residue matrix plus a quarter of the log-odds of the target's
// residue type in the template residue's burial (half-sphere count) and
// secondary structure, taken from 1,500 other training pairs, 0.762, 0.878,
// 0.933 against 0.755, 0.880, 0.929; the matrix averaged along the diagonal
// (weights 0.5, 1, 0.5) 0.756, 0.883, 0.934. Neither end overhang (10:
// 0.751, 0.854 at 20-40%), a shorter maximal gap (30: 0.744, 0.860) nor a
// gap diagonal penalty (+-50) helps either.
inline constexpr library_calls::align2d_settings kSequenceStructure = {
    .overhang = 0,
    .rr_file = "${LIB}/gonnet.sim.mat",
    .align_what = "BLOCK",
    .off_diagonal = 99999,
    .maximal_gap_length = 50,
    .gaps = {-300.0f, -100.0f},
    .weights = {.helix = 0.875f,
                .strand = 3.0f,
                .buried = 2.25f,
                .straight = 3.0f,
                .distance = 1.5f,
                .distance_offset = 8.6f,
                .distance_power = 1.2f,
                .diagonal = 0.0f,
                .profile = 0.0f},
    .pcount = 1.0f,
};

// align3d: gap introduction and extension on the distance scale (A), the
// fit atoms; the command's three extra starts from ungapped alignments are
// taken. An extension of 4.5 A leaves two residues unaligned rather than
// pairs them 9 A apart: the residues aligned and their RMS deviation come
// out as TM-align's (a smaller extension aligns a fifth fewer residues),
// and of the extensions from 3.5 to 6.5 A, with introductions from 0 to
// 1.5 A, it gives the superposition whose TM-score comes closest to that
// of TM-align's alignment (bench/eval_align3d_tmscore.py).
inline constexpr library_calls::align3d_settings kStructureStructure = {
    .gaps = {0.0f, 4.5f},
    .fit_atoms = "CA",
};

}  // namespace alignment_settings
