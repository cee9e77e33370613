// The protocol's settings: the constants of korvanel-model's modelling
// steps, each with what it was chosen on.
#pragma once

#include <cstddef>

namespace protocol {

// The physical restraint groups of the installation's feats.lib: every
// per-group array of the interface holds one value per group.
inline constexpr int kGroups = 39;
// The schedule of the installation's schedule library ("normal").
inline constexpr int kSchedule = 2;
// Conjugate gradients: convergence on the largest atomic shift of a step (A)
// and the largest number of evaluations, of a schedule step and of the final
// run. A run that ends at its first step shorter than 0.01 A leaves a model
// short of its minimum where the objective is ill-conditioned (bond angles
// 3 degrees off in one model of ten); the final run goes to 0.001 A.
inline constexpr float kScheduleAtomShift = 0.005f;
// The evaluations of a ranging step of the schedule: its share of a budget
// by the restraints it adds to the target (within bounds); the final steps,
// which switch the soft-sphere overlap on, each their own cap. The final
// minimization goes on from the last step: twice the budget gave models no
// closer to their targets in a third more time; the final steps' caps much
// lower left a model of two templates across a hinge off the first.
inline constexpr int kScheduleEvaluations = 1000;
inline constexpr int kMinStepEvaluations = 20;
inline constexpr int kMaxStepEvaluations = 600;
inline constexpr int kFinalScheduleSteps = 2;
inline constexpr int kFinalStepEvaluations = 150;
inline constexpr float kFinalAtomShift = 0.001f;
inline constexpr int kFinalIterations = 1000;
// With --fast the final minimization ends after this many evaluations
// (a quarter of the training models take more): past them the objective of
// a 288-residue model still falls, by under 1% per hundred evaluations,
// and what still moves is mostly the residues that no template covers,
// which the trials of those segments minimize again. A model with a fault
// then (geometry_faults, such as a folded end of a tight insertion) goes on
// to convergence: stopped short, such a fault would have the model built
// again; so does a model with a stretched main-chain bond. Over 100
// training pairs a quarter fewer final evaluations and GDT-HA the same per
// pair (-0.003 +- 0.016); at 300, 0.056 +- 0.028 lower.
inline constexpr int kFastFinalEvaluations = 400;
// Molecular dynamics: time step (fs) and cap on the shift of one step (A).
// Dynamics that raise the objective by more than kDynamicsRise per atom
// have the model from before them minimized too, and the lower one kept
// (refine_and_minimize): over 100 training pairs (default, seed 1) they
// raised it by at most 0.47 per atom (by -8.4 to 0.47), while on a target's
// own structure (12 chains and oligomers of 106-1,686 residues) and on
// its point mutants (1-10% of the residues changed, three of them) they
// raised it by 28-49,000 per atom (to 85-44,000 times the objective
// before them): its template distances, at that identity held within
// hundredths of an A, the heating breaks, and the final minimization,
// which stopped at its cap in all but one of them, left the model 1.2-2.5
// times the objective of --fast's. Minimizing the model from before the
// dynamics too on every model changed 2 of the 100 training models
// (30-residue chains, their objective 3-7% lower) for 7% more processor
// time.
inline constexpr float kDynamicsRise = 4.0f;
inline constexpr float kMdTimeStep = 4.0f;
inline constexpr float kCapAtomShift = 0.39f;
// Random displacement of the starting coordinates along each axis (A):
// enough that different seeds give different models. Larger displacements
// tangle side chains in ways the optimization does not undo (an amide group
// folded back through its CB) and move the model away from its templates.
inline constexpr float kRandomShift = 0.5f;
// Weights of restraint groups in every step of the optimization, relative to
// the statistical dihedral restraints (1): the template-derived distances,
// else the dihedral preferences pull well-aligned regions away from their
// templates; bond lengths and angles, which the template distances would
// otherwise bend.
inline constexpr int kGroupBonds = 1;
inline constexpr int kGroupAngles = 2;
inline constexpr int kGroupCaCa = 9;
inline constexpr int kGroupNO = 10;
inline constexpr int kGroupMainSide = 21;
inline constexpr int kGroupSideSide = 22;
inline constexpr float kTemplateDistanceScale = 2.0f;
inline constexpr float kStereoScale = 2.0f;
// The final minimization of a model of several templates weighs bond
// lengths and angles this much more: their distances, averaged over
// templates that differ a little everywhere, bend every residue's angles
// a little (angle RMSD 1.64 degrees on 40 four-template models of training
// families, 1.36 in their targets; single-template models 1.37, their
// targets 1.47). Twice the weight alone: 1.14-1.15 over two samples of
// seeds, GDT-HA +0.20 +- 0.24 and -0.23 +- 0.20; with the phi/psi pairs'
// weight of several templates (kSeveralTemplatesFinalPhiPsiScale) twice
// left 1.30 and a bent four-template fixture more strained than its
// single-template model, three times 1.04-1.05. Single-template models
// with twice the weight have Ramachandran outliers 0.70% -> 0.78%.
inline constexpr float kSeveralTemplatesFinalStereoFactor = 3.0f;
// C-alpha pairs up to this distance in a template get a restraint (A): the
// longer pairs hold the shape of chains that are not globular on their own
// (a subunit of an intertwined dimer), which drifts during the annealing with
// the shorter pairs alone.
inline constexpr float kCaCaCutoff = 25.0f;
// Peptide bonds: the omega restraint of a bond to a residue that is not a
// proline (group 13, a Gaussian at 180 degrees with the spread of trans
// bonds in real structures, 5.4 degrees), a bond within this many degrees
// of 0 is cis, and one between cis and trans by more than this is twisted.
inline constexpr int kGroupOmega = 13;
inline constexpr float kTransOmegaStdev = 0.0942f;
inline constexpr float kCisLimit = 30.0f;
// The final minimization weighs the statistical main-chain restraints (the
// phi/psi pairs and the omega restraints) more: once the template distances
// have placed the fold, the preferences of the target's own residues settle
// the main chain where the templates leave it free or contradict the target
// (loops, the residues beside a gap, a template's glycine conformation at a
// residue that is not a glycine). The same weight through the whole schedule
// twists peptide bonds and costs accuracy: the dihedral restraints then pull
// against template distances that are not yet satisfied.
inline constexpr int kGroupPhiPsi = 25;
inline constexpr float kFinalMainChainDihedralScale = 3.0f;
// ... and in a model of several templates the phi/psi pairs weigh this
// much there: against the distances of several templates, which hold the
// main chain more firmly than one template's, the weight of one template
// left more Ramachandran outliers and close non-polar pairs (mostly 1-4
// pairs) than in real structures. Over 40 four-template models of training
// families, two samples of seeds (bonds and angles weighted as above):
// outliers 1.06% and 0.97% -> 0.67% and 0.70% (targets 0.74%), close pairs
// 85.6 and 84.3 -> 81.5 and 81.2 per 1,000 atoms (targets 81.9), GDT-HA
// -0.04 +- 0.14 and +0.05 +- 0.17. With bonds and angles weighted twice:
// at 5 and 8 the outliers and close pairs fell less, at 12 GDT-HA -0.24
// +- 0.10 and -0.06 +- 0.13.
inline constexpr float kSeveralTemplatesFinalPhiPsiScale = 10.0f;
// Within a residue of a real structure no two atoms but those bonded to
// each other or to one atom between them are closer than
// kShortestNonbonded (A; the closest such pairs, N..O and O..OG, are about
// 2.5 A apart; the 1-3 pairs of a five-membered ring are 2.15-2.2 A).
inline constexpr float kShortestNonbonded = 2.2f;
// Rounds of the repair of a finished model's faults.
inline constexpr int kRepairRounds = 3;
// The minimization of a repair moves the residues built again, the residues
// next to them in the chain and every residue with an atom within this
// distance (A) of one of their atoms (beyond the overlap term's reach); the
// rest of the model stays where the final minimization left it.
inline constexpr float kRepairShell = 10.0f;
// A fault the repair rounds leave is tried again with the residues within
// 1, 2, ... this many residues of it along the chain built again and
// relaxed without the template distances and phi/psi pairs (see
// repair_geometry).
inline constexpr int kRelaxedRepairReach = 3;
// The fault kind under which failed_repairs keeps a peptide flip that
// mended nothing (the kinds of geometry_fault are 0 and up).
inline constexpr int kFlipRepair = -1;
// How many of the states in which a repair failed failed_repairs keeps.
inline constexpr size_t kFailedStates = 4;
// The minimizations of the peptide flips after the final minimization
// move the residues within this distance (A) of the residues a flip
// turns, still beyond the overlap term's reach: a region of about 2.5
// times fewer atoms than one of kRepairShell, which chooses as well at
// half the cost. (The places tried for a segment of more than kShortLoop
// residues that no template covers keep kRepairShell: with this shell,
// the models have more close non-polar contacts.)
inline constexpr float kFlipShell = 6.0f;
// The places tried for a loop of kShortLoop residues that no template
// covers are minimized with the residues within kFlipShell of it too: the
// turn moves the residue and the peptide planes on either side of it about
// the line between its neighbours' C-alpha atoms, as a peptide flip moves
// the residues it joins. Their regions hold a fraction of the atoms, and
// the models are as close to their targets, with as many close non-polar
// contacts; longer segments sweep more of the model and keep kRepairShell.
inline constexpr int kShortLoop = 1;
// Dihedral type 4 of the dihedral accessors (1 alpha, 2 phi, 3 psi, 4
// omega, ...): omega, the bond from a residue to the next.
inline constexpr int kOmegaDihedral = 4;
inline constexpr int kPhiDihedral = 2;
inline constexpr int kPsiDihedral = 3;
// Main-chain conformations outside the allowed regions: a template residue
// (not a glycine) outside them too, within this many degrees in phi and in
// psi, has the same conformation; a peptide flip that mends a residue is
// kept when the objective of the residues around it after the minimization
// is no more than this above its value before. The objective is a sum of
// negative log densities: within one unit the restraints hold the two
// minima about as likely, and the one real structures have is taken (the
// isoleucine after a template's cis proline: 271.06 outside, 271.49 after
// the flip).
inline constexpr float kSameConformation = 40.0f;
inline constexpr float kFlipMargin = 1.0f;
// Where no template gives a residue and kFlipGapReach residues on either
// side of it as one unbroken run of its own residues (beside a gap of the
// alignment, in or beside a loop that no template covers), or only as a
// glycine, or where the residue was built again after a template's cis
// bond that is to be trans, the templates' distances and phi/psi classes
// there come from another chain path: a flip that mends the residue is
// kept up to kLooseFlipMargin above the objective before it.
inline constexpr int kFlipGapReach = 2;
inline constexpr float kLooseFlipMargin = 30.0f;
// The evaluations of the minimization of a flipped peptide without the
// template distances and phi/psi pairs: enough to settle the plane and the
// residues it joins, not to let the region drift (it then runs to the cap
// of a final minimization and doubles the time of a --fast model).
inline constexpr int kFlipRelaxEvaluations = 100;
// Segments that no template covers: the variants of each tried after the
// final minimization, and the range of the angle (degrees) each is turned
// by.
inline constexpr int kSegmentVariants = 2;
inline constexpr float kSegmentTurnMin = 20.0f;
inline constexpr float kSegmentTurnMax = 90.0f;
// The evaluations of the first stage of the variants of a segment: only
// the variant lowest after it goes on to a full minimization (a variant
// starts tens to hundreds above its minimum and takes hundreds of
// evaluations to reach it; their full minimizations were half the time of
// a --fast model).
inline constexpr int kSegmentTrialEvaluations = 100;
// A segment that no template covers, with a fault left after the repair
// rounds: the times it is built again and the deviation (A) of the random
// shift of its atoms each time.
inline constexpr int kSegmentRebuilds = 4;
// The longest segment (residues) that is built again whole: a try keeps
// nothing unless the whole segment comes out without a fault, which a long
// one does not (the 3,890-residue chain end of a 4,000-residue target from
// a 107-residue template had faults left in it after each of 8 tries, 86 of
// its 363 processor seconds). The faults of a longer one are left to the
// residues about them built again (repair_geometry).
inline constexpr int kLongestRebuiltSegment = 400;
inline constexpr float kSegmentShift = 2.0f;
// Chain ends (and long loops) that no template covers: upper bounds (group
// 28, additional restraints) on the distance of each C-alpha from the last
// covered one, the span and offset of the bound (A) and its standard
// deviation (A).
inline constexpr int kGroupTails = 28;
inline constexpr float kTailSpan = 4.5f;
inline constexpr float kTailOffset = 3.8f;
inline constexpr float kTailStdev = 1.0f;
// Loops between covered residues get such bounds from this length on.
inline constexpr int kCompactLoop = 6;
// Runs of this many residues or more that no template covers (chain ends
// and loops) are minimized beside the covered residues (held) before the
// variable-target optimization: built from internal coordinates they reach
// tens to hundreds of A out, and their bounds (which enter the schedule only
// at its long-range steps, with few evaluations) then drag the covered
// residues out of place; a 176-residue end was left 370 A out, the covered
// residues 3.2 A (C-alpha RMS) off their template and 36 of their bonds
// stretched past 2 A. From the length on at which loops get bounds: runs of
// 6-9 residues so minimized gave +0.38 +- 0.12 GDT-HA in the 21 training
// pairs they change.
inline constexpr int kFoldedSegment = kCompactLoop;
// Runs of this many residues or more that no template covers start compact
// (lay_long_segments): laid on walks of a diamond lattice beside the
// covered residues, each site kSegmentClash (A) or more from their atoms,
// filling balls at kResidueVolume (A^3) a residue about points kBallOut of
// their radius out of the model (away from the centre of the covered atoms
// within kSegmentOutReach (A) of the segment's ends).
inline constexpr int kCompactStart = 30;
inline constexpr double kSegmentClash = 4.0;
// The second walk of a loop tries this many starting sites beside the
// covered residue after the loop, nearest to a step of the chain first;
// where none leads to a walk, the walks keep a A less from the atoms.
inline constexpr size_t kSegmentStarts = 8;
// The steps a lattice walk may try, per residue of the segment (beside
// 1,000 in all), before it gives up.
inline constexpr long kWalkBudget = 50;
inline constexpr double kResidueVolume = 130.0;
inline constexpr double kBallOut = 0.6;
inline constexpr double kSegmentOutReach = 15.0;
// The start of an insertion whose ends a template places too close for a
// loop: its C-alpha atoms kCaReach apart on a circle through its ends'
// C-alpha atoms, turned about the line between them to one of
// kInsertionTurns directions, those with at most kInsertionSlack more atoms
// within kInsertionClash (A) of those C-alpha atoms than the fewest.
inline constexpr int kInsertionTurns = 12;
inline constexpr float kInsertionClash = 5.0f;
inline constexpr long kInsertionSlack = 10;
// The N and C atoms of a residue nearer than this (A): its N-CA-C angle
// folded under 95 degrees (at an end of such an insertion, by the loop
// pulling on it).
inline constexpr float kFoldedEnd = 2.2f;
// A main-chain bond (N-CA, CA-C, or C-N to the next residue of the chain)
// longer than this (A) after the final minimization: broken.
inline constexpr float kBrokenBond = 2.0f;
// A main-chain bond longer than the mean of its restraint by more than this
// (A) is stretched: the longest main-chain bond of a finished model is
// less than 0.06 A past its mean in 99 of 100 models (--fast, training
// pairs), that of a real structure about 0.04 A past it (the median).
inline constexpr float kStretchedBond = 0.1f;
// A bond angle farther than this from the mean of its restraint (degrees)
// after the final minimization is a fault left (a C-N-CA angle of 82
// degrees, its mean 122).
inline constexpr float kBentAngle = 20.0f;
// A model's line names at most this many of the faults left (the run log
// names them all).
inline constexpr size_t kLineFaults = 3;
// A model whose main chain is still torn (a bond over kBrokenBond) after
// its repair is built again from other random coordinates at most this many
// times; then it counts as torn, and a run whose every model is torn ends
// with kTornStatus. Its verdict names the residues of those bonds in runs,
// the first kNamedTornRuns of them, a residue within kTornRunGap of the run
// before joining it.
inline constexpr int kTornRebuilds = 2;
inline constexpr int kTornStatus = 3;
inline constexpr size_t kNamedTornRuns = 4;
inline constexpr int kTornRunGap = 3;
// Runs of more than this many residues that no template covers are named
// on the model's line, in its file and in the run log: where the model is a
// guess.
inline constexpr int kNamedSegment = 30;
// A model whose PSZ score is below this is in the range of decoys (a
// target's sequence on a template of another fold), and its line and its
// part of the run log say so. Chosen on 300 training pairs (tools/
// evaluate_psz.py --training --align, --fast, seed 1): the models of their
// own alignments scored 0.0765-1.00 (one, an antibody heavy chain, under
// 0.12), those of the target's sequence aligned to its template by --align
// 0.186-1.00; the decoys, the target's sequence shuffled on its template
// 0.0001-0.044, on a template of another family residue by residue
// 0.0001-0.032 and aligned to it by --align 0.006-0.204 (every one above
// 0.04 a template of another fold, TM-score under 0.41 both ways). The two
// ranges overlap; 0.11 lies midway between the fourth-highest decoy (0.106)
// and the second-lowest real model (0.121): 3 of the 900 decoys are at or
// above it (0.14, 0.18, 0.20) and 1 of the 600 real models below. At the
// earlier 0.08 17 decoys were above it (the --align threadings up to
// 0.09 within a hundredth of it), at 0.10 7, at 0.15 2 with 2 real models
// below.
inline constexpr float kDecoyPsz = 0.11f;
// The soft-sphere overlap: the factor of the atoms' radii. Non-polar atom
// pairs closer than 3.0 A (beyond 1-4 pairs) are then as rare in models as
// in real structures (0.3 and 0.4 per 1,000 atoms over the training pairs;
// 14 with 0.82 and the 1-4 pairs in the term, which bent bonds and angles
// once the factor was raised). The 1-4 pairs, which the term leaves out,
// follow from the bond lengths and angles of the parameters of heavy-atom
// models: with them all close pairs beyond 1-3 are as rare as in real
// structures too.
inline constexpr float kRadiiFactor = 0.90f;
// Several templates: the distance (A) within which aligned C-alpha atoms
// of two templates form the core of their second fit; the root-mean-square
// difference (A) of a residue's C-alpha distances to its neighbours along
// the chain, from its nearest other template, beyond which a template's
// residue takes no part, and the number of those neighbours on either side.
// (Measured in one frame instead, a domain that the templates place
// differently about a hinge took the whole domain of the outvoted template
// out, though its shape agreed.)
inline constexpr float kFitCore = 3.0f;
// Several templates: a template is superposed on the first unless the first
// shares less than kFitShared of what the template in place that shares the
// most with it does (aligned residues in common); on none with fewer than
// kFitLeast in common.
inline constexpr float kFitShared = 0.75f;
inline constexpr int kFitLeast = 3;
inline constexpr float kDivergence = 2.5f;
inline constexpr int kAgreementWindow = 8;
// Several templates: the half-width of the window along the target in
// which a template's local sequence identity is counted, the least share of
// the window it must align for that to count, how far below the best
// template's local identity a template's may fall, and how far its local
// shape must deviate from that template's (A, as local_deviation measures
// it), before it is taken out there (dissimilar_residues). Where the
// templates differ less in shape, their average places a segment better
// than the closest of them alone.
inline constexpr int kIdentityWindow = 7;
inline constexpr float kIdentityAligned = 0.5f;
inline constexpr float kIdentityDrop = 0.3f;
inline constexpr float kIdentityShape = 1.0f;
// The farthest two C-alpha atoms can be apart across n peptides, the chain
// held straight (A per peptide), with a tolerance for the templates' own
// bonds; the most residues taken out on either side of a stretch the chain
// cannot span.
inline constexpr float kCaReach = 3.8f;
inline constexpr float kCaReachTolerance = 0.5f;
inline constexpr int kMostTakenOut = 10;
// The nearest two C-alpha atoms with residues between them come (A): the
// ends of a tight turn or hairpin (4.5-5.5 A in real structures).
inline constexpr float kCaNearest = 4.5f;
// A hinge between two parts of the chain: each part has at least
// kHingePart residues that two templates both cover; across the cut the two
// templates' C-alpha distances (the pairs within kCaCaCutoff in one of them)
// differ by kHingeCross A (root mean square) or more and by at least
// kHingeRatio times what they differ within the parts. A template whose
// distances across the cut differ from the reference's by less than
// kHingeCross places the parts as it does.
inline constexpr int kHingePart = 30;
inline constexpr float kHingeCross = 2.5f;
inline constexpr float kHingeRatio = 2.0f;
// The undefined value of the interface's real settings (no threshold).
inline constexpr float kUndefined = -999.0f;

}  // namespace protocol
