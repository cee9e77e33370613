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
// template much longer than itself (a domain of a larger chain). The
// structure-dependent weights at two and a half times and the gap
// introduction at half their earlier values reproduce more of the
// structure-based pairs below 30% identity and give better models there;
// nothing tried besides (other gaps, weights and matrices, suboptimal
// alignments, choices among candidate models, scores of the command's own)
// paid. The figures: docs/ARCHITECTURE.md, "The settings of --align".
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
// a single road disagrees, and two that agree prevail over it. These
// weights reproduce more of the structure-based pairs and give better
// models than the block alone, each template alone and every variant tried
// (figures: docs/ARCHITECTURE.md, "The settings of --align").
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
