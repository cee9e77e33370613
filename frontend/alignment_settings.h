// The settings with which korvanel-model --align aligns: the target's
// sequence to the templates by the sequence-structure command (align2d) and
// the templates to each other by the structure-structure command (align3d).
// They were chosen on the four fifths of the shared target-template pairs
// that are not held back (bench/eval_pairwise_accuracy.py --training), which
// measures its accuracy with these same values.
#pragma once

namespace alignment_settings {

// align2d: residue-residue matrix, gap introduction and extension (on the
// matrix's scale of 100), the weights of the structure-dependent gap
// penalty (the eighth is the gap diagonal penalty), the maximal gap length,
// the diagonal limit, the overhang, the mode, the pseudocount. The diagonal
// limit confines nothing: a target may lie anywhere along a template much
// longer than itself (a domain of a larger chain), which a band of 100
// positions about the diagonal cut off.
inline constexpr const char* kMatrix = "${LIB}/gonnet.sim.mat";
inline constexpr float kGaps[2] = {-600.0f, -100.0f};
inline constexpr float kGaps2d[9] = {0.35f, 1.2f, 0.9f, 1.2f, 0.6f, 8.6f, 1.2f, 0.0f, 0.0f};
inline constexpr int kMaximalGap = 50;
inline constexpr int kDiagonal = 99999;
inline constexpr int kOverhang = 0;
inline constexpr const char* kMode = "BLOCK";
inline constexpr float kPseudocount = 1.0f;

// align3d: gap introduction and extension on the distance scale (A), the
// fit atoms; the command's three extra starts from ungapped alignments are
// taken. An extension of 4.5 A leaves two residues unaligned rather than
// pairs them 9 A apart: the residues aligned and their RMS deviation come
// out as TM-align's (a smaller extension aligns a fifth fewer residues).
inline constexpr float kGaps3d[2] = {0.0f, 4.5f};
inline constexpr const char* kFitAtoms = "CA";

}  // namespace alignment_settings
