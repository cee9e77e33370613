// The settings with which korvanel-model --align aligns: the target's
// sequence to each template by the sequence-structure command (align2d) and
// several templates to each other by the structure-structure command
// (align3d).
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

// align3d of two structures as the benchmarks align them (the front end
// aligns its templates with kTemplateTemplate): gap introduction and
// extension on the distance scale (A), the fit atoms; the command's three
// extra starts from ungapped alignments are taken. An extension of 4.5 A leaves two residues unaligned rather than
// pairs them 9 A apart: the residues aligned and their RMS deviation come
// out as TM-align's (a smaller extension aligns a fifth fewer residues),
// and of the extensions from 3.5 to 6.5 A, with introductions from 0 to
// 1.5 A, it gives the superposition whose TM-score comes closest to that
// of TM-align's alignment (bench/eval_align3d_tmscore.py).
inline constexpr library_calls::align3d_settings kStructureStructure = {
    .gaps = {0.0f, 4.5f},
    .fit_atoms = "CA",
};

// Several templates: the target is aligned to each alone (kSequenceStructure),
// the templates to each other pair by pair (kTemplateTemplate), and the
// target to the block of the templates merged on the first. A pair of a
// target and a template residue weighs `own` for the target's alignment to
// that template, `through_other` for each other template whose alignment to
// the target and structure alignment to this one join them, and `block` for
// the alignment to the block, each road but the own where it puts at least
// `least_agreement` of the target's residues it reaches where the own
// alignment has them (a road that disagrees wholesale is a structure
// alignment off by a repeat of the fold, a block misplaced by a template of
// more domains or a circular permutation, or another template's alignment
// off). `own` above each other road keeps the target's own alignment where
// a single road disagrees, and two that agree prevail over it. Measured on
// the training pairs (tools/evaluate_models.py --training --templates K
// --alignment align, seed 1), the models' GDT-HA against those of the
// structure-based alignments merged on the target, 48 targets: three
// templates -2.1 (the block alone, as before: -5.8; each alone: -2.8; the
// consistency without the block: -2.2, with kStructureStructure's gaps
// between the templates: -2.5), two templates -2.9 (the block alone: -3.8,
// each alone or the consistency without the block: -3.9). On 24 of them,
// worse: the block aligned to the template closest to the target (-9.1),
// the target aligned again to the block of the templates as the consistency
// aligns them (-4.5), `own` at 0.75 or 2 (-4.5, -3.7 against -3.1). The
// target-template residue pairs of the structure-based alignments
// reproduced, 150 targets: three templates 0.897 (each alone 0.881, the
// block alone 0.786, without the block 0.892, `block` at 0.5 or 1.5: 0.896;
// without the block and the agreement test 0.888, with weights in
// proportion to the agreement 0.891, the test at 0.3 or 0.7: 0.891, 0.889;
// votes of the target's alignments under gap penalties 0.6 and 1.6 times as
// large: 0.886), two 0.897 (each alone 0.884, the block alone 0.846), four
// 0.898 (each alone 0.879).
struct consistency_weights {
  double own;
  double through_other;
  double block;
  double least_agreement;
};
inline constexpr consistency_weights kConsistency = {
    .own = 1.25, .through_other = 1.0, .block = 1.0, .least_agreement = 0.5};

// align3d between two templates: gap introduction and extension (A), the fit
// atoms. Of introductions from -1 to 4 A and extensions from 3.5 to 14 A,
// 4 and 8 A reproduce most of the template-template residue pairs implied by
// each template's structure-based alignment to the target (0.864 of them on
// 150 training targets of three templates, 0.842 with kStructureStructure's
// 0 and 4.5 A), and the most of the target-template pairs after the
// consistency (0.888 against 0.885).
inline constexpr library_calls::align3d_settings kTemplateTemplate = {
    .gaps = {4.0f, 8.0f},
    .fit_atoms = "CA",
};

}  // namespace alignment_settings
