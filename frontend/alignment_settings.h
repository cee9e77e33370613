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
