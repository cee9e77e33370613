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

// One template: the farthest (in template residues) that an insertion of
// the target's is moved onto a break in the template's chain that the
// target runs straight across (two residues in a row whose C-alpha atoms
// lie farther apart than one peptide reaches). The command's gap penalty
// grows with the distance across a gap's ends, which for an insertion at a
// break is the distance across the break, so it puts the insertion beside
// it: of 467 breaks in 1,500 training pairs the structure-based alignment
// has an insertion of the target's at 146, these settings at 36 (at the
// other 110 the target runs across the break, and the model joins two
// residues that the template holds up to 16 A apart). Moving the nearest
// insertion within 10 residues onto the break changes 74 of 750 training
// pairs (150 per band, one model each, seed 1); the sum of their GDT-HA
// differences, 20-30 to 70-90%: +16.2, -0.6, -1.2, +18.7, -1.7 (one pair
// of 50-70% +16.0, its model 13 below its template before), the models
// that beat their template 59 -> 60; the structure-based pairs reproduced
// (300 per band) 0.7378 -> 0.7385, 0.8577 -> 0.8575, 0.9119 -> 0.9121,
// 0.9326 -> 0.9330, 0.9703 -> 0.9703. Within 20 residues: 0.7352, 0.8568,
// 0.9120, 0.9326, 0.9694; only breaks over 6 A: 68 pairs changed, sums
// +12.6, -1.2, -0.5, +18.5, -1.2. After the nearest, every other insertion
// within reach that is at least as long as it lies template residues from
// the break moves too: the command splits a long insertion there, as on
// the project's example template without its residues 70-99 (22 residues
// six before the break, 8 one after it) and on a chain whose template
// lacks a 212-residue middle domain (single template residues left between
// four pieces of it); that changes none of 500 training pairs (--align
// --fast, seed 1). Every insertion within reach, also beside a break that
// already has one, changed 4 of them: GDT-HA -1.5, +0.3, +0.9, -1.5, the
// structure-based pairs reproduced 137 -> 130 and 148 -> 140 of 151 and
// 208 in the two that lost (a one-residue insertion of their own 8-9
// residues off the break).
inline constexpr int kBreakReach = 10;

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
// Where the rest is lost (same 150 targets of three templates, and 48 of
// them modelled, seed 1): the pairs no road has bound the share reproduced
// at 0.928; even the structure alignment of the other template to the
// target, carried through the templates' own structure alignment, gives
// only 0.80 of a template's pairs. Of the structure-based pairs more than
// 10 residues from an end, 6.4% are missed by a shift of 1 to 4 residues
// (4.3% on templates of 40% identity and more, mostly by one residue
// within three of a gap of the structure alignment), 1.0% by longer
// shifts, 1.1% by a gap; 1.8% are missed within 10 residues of an end; and
// 5.4% of the pairs made face a residue the structure alignment leaves
// unaligned. The models' loss
// follows the share of pairs reproduced: 0.16 GDT-HA (three templates) and
// 0.36 (two) per 0.01 of it. A poorly aligned template still helps: the
// third template adds 3.5 GDT-HA over the first two on 23 targets (3.0
// where fewer than 0.85 of its pairs are right; 2.7 and 0.2 with the
// structure-based alignments), so none is left out. Tried besides, and
// kept out: leaving a template's pair unaligned where a single road has it
// and another template covers the target residue (0.863 reproduced,
// precision 0.896 against 0.860; models -2.4 against -2.1); the own and the
// through roads weighed by the identity of the own alignments (0.894), its
// square (0.889) or the identity plus 0.2 (0.899); `own` at 1, 1.5, 2
// (0.898, 0.897, 0.894); a block merged on each template in turn, each a
// road (weighing 0.5: 0.900, two templates 0.897; weighing 1: 0.900,
// 0.890), whose models gain nothing on two samples of 48 targets (+0.5,
// all but 0.1 of it one chaotic model, and -0.1; two templates: the same
// models). The block merged on a template does align the target to it
// better than its own alignment where that is below 40% identity (0.81
// against 0.78 of the pairs below 30%), but as a road of its own there
// (weighing 0.5 to 1.5, the own road 0.75 or 1.25) it adds at most 0.003
// (three templates) and loses up to 0.003 (two): the block merged on the
// first already carries it. A choice of the best road for each template
// (own, through another, block, this vote), known from the structure
// alignments, would reach only 0.912 (two templates: 0.908). On the
// held-back targets (48 of three templates, 48 of two, seed 1) these
// settings give -3.4 and -3.3 GDT-HA against the models of the structure
// alignments merged on the target (medians -1.5), 0.874 and 0.883 of their
// pairs reproduced.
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
