#include "protocol.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "alignment_check.h"
#include "alignment_settings.h"
#include "outputs.h"
#include "workers.h"

namespace protocol {

using outputs::check;
using outputs::clock_type;
using outputs::fail;
using outputs::in_dir;
using outputs::library_error;
using outputs::progress;
using outputs::seconds_since;

namespace {


// The physical restraint groups of the installation's feats.lib: every
// per-group array of the interface holds one value per group.
constexpr int kGroups = 39;
// The schedule of the installation's schedule library ("normal").
constexpr int kSchedule = 2;
// Conjugate gradients: convergence on the largest atomic shift of a step (A)
// and the largest number of evaluations, of a schedule step and of the final
// run. A run that ends at its first step shorter than 0.01 A leaves a model
// short of its minimum where the objective is ill-conditioned (bond angles
// 3 degrees off in one model of ten); the final run goes to 0.001 A.
constexpr float kScheduleAtomShift = 0.005f;
// The evaluations of a ranging step of the schedule: its share of a budget
// by the restraints it adds to the target (within bounds); the final steps,
// which switch the soft-sphere overlap on, each their own cap. The final
// minimization goes on from the last step: twice the budget gave models no
// closer to their targets in a third more time; the final steps' caps much
// lower left a model of two templates across a hinge off the first.
constexpr int kScheduleEvaluations = 1000;
constexpr int kMinStepEvaluations = 20;
constexpr int kMaxStepEvaluations = 600;
constexpr int kFinalScheduleSteps = 2;
constexpr int kFinalStepEvaluations = 150;
constexpr float kFinalAtomShift = 0.001f;
constexpr int kFinalIterations = 1000;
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
constexpr int kFastFinalEvaluations = 400;
// Molecular dynamics: time step (fs) and cap on the shift of one step (A).
constexpr float kMdTimeStep = 4.0f;
constexpr float kCapAtomShift = 0.39f;
// Random displacement of the starting coordinates along each axis (A):
// enough that different seeds give different models. Larger displacements
// tangle side chains in ways the optimization does not undo (an amide group
// folded back through its CB) and move the model away from its templates.
constexpr float kRandomShift = 0.5f;
// Weights of restraint groups in every step of the optimization, relative to
// the statistical dihedral restraints (1): the template-derived distances,
// else the dihedral preferences pull well-aligned regions away from their
// templates; bond lengths and angles, which the template distances would
// otherwise bend.
constexpr int kGroupBonds = 1;
constexpr int kGroupAngles = 2;
constexpr int kGroupCaCa = 9;
constexpr int kGroupNO = 10;
constexpr int kGroupMainSide = 21;
constexpr int kGroupSideSide = 22;
constexpr float kTemplateDistanceScale = 2.0f;
constexpr float kStereoScale = 2.0f;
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
constexpr float kSeveralTemplatesFinalStereoFactor = 3.0f;
// C-alpha pairs up to this distance in a template get a restraint (A): the
// longer pairs hold the shape of chains that are not globular on their own
// (a subunit of an intertwined dimer), which drifts during the annealing with
// the shorter pairs alone.
constexpr float kCaCaCutoff = 25.0f;
// Peptide bonds: the omega restraint of a bond to a residue that is not a
// proline (group 13, a Gaussian at 180 degrees with the spread of trans
// bonds in real structures, 5.4 degrees), a bond within this many degrees
// of 0 is cis, and one between cis and trans by more than this is twisted.
constexpr int kGroupOmega = 13;
constexpr float kTransOmegaStdev = 0.0942f;
constexpr float kCisLimit = 30.0f;
// The final minimization weighs the statistical main-chain restraints (the
// phi/psi pairs and the omega restraints) more: once the template distances
// have placed the fold, the preferences of the target's own residues settle
// the main chain where the templates leave it free or contradict the target
// (loops, the residues beside a gap, a template's glycine conformation at a
// residue that is not a glycine). The same weight through the whole schedule
// twists peptide bonds and costs accuracy: the dihedral restraints then pull
// against template distances that are not yet satisfied.
constexpr int kGroupPhiPsi = 25;
constexpr float kFinalMainChainDihedralScale = 3.0f;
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
constexpr float kSeveralTemplatesFinalPhiPsiScale = 10.0f;
// Within a residue of a real structure no two atoms but those bonded to
// each other or to one atom between them are closer than
// kShortestNonbonded (A; the closest such pairs, N..O and O..OG, are about
// 2.5 A apart; the 1-3 pairs of a five-membered ring are 2.15-2.2 A).
constexpr float kShortestNonbonded = 2.2f;
// Rounds of the repair of a finished model's faults.
constexpr int kRepairRounds = 3;
// The minimization of a repair moves the residues built again, the residues
// next to them in the chain and every residue with an atom within this
// distance (A) of one of their atoms (beyond the overlap term's reach); the
// rest of the model stays where the final minimization left it.
constexpr float kRepairShell = 10.0f;
// A fault the repair rounds leave is tried again with the residues within
// 1, 2, ... this many residues of it along the chain built again and
// relaxed without the template distances and phi/psi pairs (see
// repair_geometry).
constexpr int kRelaxedRepairReach = 3;
// The minimizations of the peptide flips after the final minimization
// move the residues within this distance (A) of the residues a flip
// turns, still beyond the overlap term's reach: a region of about 2.5
// times fewer atoms than one of kRepairShell, which chooses as well at
// half the cost. (The places tried for a segment of more than kShortLoop
// residues that no template covers keep kRepairShell: with this shell,
// the models have more close non-polar contacts.)
constexpr float kFlipShell = 6.0f;
// The places tried for a loop of kShortLoop residues that no template
// covers are minimized with the residues within kFlipShell of it too: the
// turn moves the residue and the peptide planes on either side of it about
// the line between its neighbours' C-alpha atoms, as a peptide flip moves
// the residues it joins. Their regions hold a fraction of the atoms, and
// the models are as close to their targets, with as many close non-polar
// contacts; longer segments sweep more of the model and keep kRepairShell.
constexpr int kShortLoop = 1;
// Dihedral type 4 of the dihedral accessors (1 alpha, 2 phi, 3 psi, 4
// omega, ...): omega, the bond from a residue to the next.
constexpr int kOmegaDihedral = 4;
constexpr int kPhiDihedral = 2;
constexpr int kPsiDihedral = 3;
// Main-chain conformations outside the allowed regions: a template residue
// (not a glycine) outside them too, within this many degrees in phi and in
// psi, has the same conformation; a peptide flip that mends a residue is
// kept when the objective of the residues around it after the minimization
// is no more than this above its value before. The objective is a sum of
// negative log densities: within one unit the restraints hold the two
// minima about as likely, and the one real structures have is taken (the
// isoleucine after a template's cis proline: 271.06 outside, 271.49 after
// the flip).
constexpr float kSameConformation = 40.0f;
constexpr float kFlipMargin = 1.0f;
// Where no template gives a residue and kFlipGapReach residues on either
// side of it as one unbroken run of its own residues (beside a gap of the
// alignment, in or beside a loop that no template covers), or only as a
// glycine, or where the residue was built again after a template's cis
// bond that is to be trans, the templates' distances and phi/psi classes
// there come from another chain path: a flip that mends the residue is
// kept up to kLooseFlipMargin above the objective before it.
constexpr int kFlipGapReach = 2;
constexpr float kLooseFlipMargin = 30.0f;
// The evaluations of the minimization of a flipped peptide without the
// template distances and phi/psi pairs: enough to settle the plane and the
// residues it joins, not to let the region drift (it then runs to the cap
// of a final minimization and doubles the time of a --fast model).
constexpr int kFlipRelaxEvaluations = 100;
// Segments that no template covers: the variants of each tried after the
// final minimization, and the range of the angle (degrees) each is turned
// by.
constexpr int kSegmentVariants = 2;
constexpr float kSegmentTurnMin = 20.0f;
constexpr float kSegmentTurnMax = 90.0f;
// The evaluations of the first stage of the variants of a segment: only
// the variant lowest after it goes on to a full minimization (a variant
// starts tens to hundreds above its minimum and takes hundreds of
// evaluations to reach it; their full minimizations were half the time of
// a --fast model).
constexpr int kSegmentTrialEvaluations = 100;
// A segment that no template covers, with a fault left after the repair
// rounds: the times it is built again and the deviation (A) of the random
// shift of its atoms each time.
constexpr int kSegmentRebuilds = 4;
constexpr float kSegmentShift = 2.0f;
// Chain ends (and long loops) that no template covers: upper bounds (group
// 28, additional restraints) on the distance of each C-alpha from the last
// covered one, the span and offset of the bound (A) and its standard
// deviation (A).
constexpr int kGroupTails = 28;
constexpr float kTailSpan = 4.5f;
constexpr float kTailOffset = 3.8f;
constexpr float kTailStdev = 1.0f;
// Loops between covered residues get such bounds from this length on.
constexpr int kCompactLoop = 6;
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
constexpr int kFoldedSegment = kCompactLoop;
// The start of an insertion whose ends a template places too close for a
// loop: its C-alpha atoms kCaReach apart on a circle through its ends'
// C-alpha atoms, turned about the line between them to one of
// kInsertionTurns directions, those with at most kInsertionSlack more atoms
// within kInsertionClash (A) of those C-alpha atoms than the fewest.
constexpr int kInsertionTurns = 12;
constexpr float kInsertionClash = 5.0f;
constexpr long kInsertionSlack = 10;
// The N and C atoms of a residue nearer than this (A): its N-CA-C angle
// folded under 95 degrees (at an end of such an insertion, by the loop
// pulling on it).
constexpr float kFoldedEnd = 2.2f;
// A main-chain bond (N-CA, CA-C, or C-N to the next residue of the chain)
// longer than this (A) after the final minimization: broken.
constexpr float kBrokenBond = 2.0f;
// A main-chain bond longer than the mean of its restraint by more than this
// (A) is stretched: the longest main-chain bond of a finished model is
// less than 0.06 A past its mean in 99 of 100 models (--fast, training
// pairs), that of a real structure about 0.04 A past it (the median).
constexpr float kStretchedBond = 0.1f;
// The soft-sphere overlap: the factor of the atoms' radii. Non-polar atom
// pairs closer than 3.0 A (beyond 1-4 pairs) are then as rare in models as
// in real structures (0.3 and 0.4 per 1,000 atoms over the training pairs;
// 14 with 0.82 and the 1-4 pairs in the term, which bent bonds and angles
// once the factor was raised). The 1-4 pairs, which the term leaves out,
// follow from the bond lengths and angles of the parameters of heavy-atom
// models: with them all close pairs beyond 1-3 are as rare as in real
// structures too.
constexpr float kRadiiFactor = 0.90f;
// Several templates: the distance (A) within which aligned C-alpha atoms
// of two templates form the core of their second fit; the root-mean-square
// difference (A) of a residue's C-alpha distances to its neighbours along
// the chain, from its nearest other template, beyond which a template's
// residue takes no part, and the number of those neighbours on either side.
// (Measured in one frame instead, a domain that the templates place
// differently about a hinge took the whole domain of the outvoted template
// out, though its shape agreed.)
constexpr float kFitCore = 3.0f;
// Several templates: a template is superposed on the first unless the first
// shares less than kFitShared of what the template in place that shares the
// most with it does (aligned residues in common); on none with fewer than
// kFitLeast in common.
constexpr float kFitShared = 0.75f;
constexpr int kFitLeast = 3;
constexpr float kDivergence = 2.5f;
constexpr int kAgreementWindow = 8;
// Several templates: the half-width of the window along the target in
// which a template's local sequence identity is counted, the least share of
// the window it must align for that to count, how far below the best
// template's local identity a template's may fall, and how far its local
// shape must deviate from that template's (A, as local_deviation measures
// it), before it is taken out there (dissimilar_residues). Where the
// templates differ less in shape, their average places a segment better
// than the closest of them alone.
constexpr int kIdentityWindow = 7;
constexpr float kIdentityAligned = 0.5f;
constexpr float kIdentityDrop = 0.3f;
constexpr float kIdentityShape = 1.0f;
// The farthest two C-alpha atoms can be apart across n peptides, the chain
// held straight (A per peptide), with a tolerance for the templates' own
// bonds; the most residues taken out on either side of a stretch the chain
// cannot span.
constexpr float kCaReach = 3.8f;
constexpr float kCaReachTolerance = 0.5f;
constexpr int kMostTakenOut = 10;
// The nearest two C-alpha atoms with residues between them come (A): the
// ends of a tight turn or hairpin (4.5-5.5 A in real structures).
constexpr float kCaNearest = 4.5f;
// A hinge between two parts of the chain: each part has at least
// kHingePart residues that two templates both cover; across the cut the two
// templates' C-alpha distances (the pairs within kCaCaCutoff in one of them)
// differ by kHingeCross A (root mean square) or more and by at least
// kHingeRatio times what they differ within the parts. A template whose
// distances across the cut differ from the reference's by less than
// kHingeCross places the parts as it does.
constexpr int kHingePart = 30;
constexpr float kHingeCross = 2.5f;
constexpr float kHingeRatio = 2.0f;
// The undefined value of the interface's real settings (no threshold).
constexpr float kUndefined = -999.0f;

// Finds the installation when the environment does not name it: the
// directory share/korvanel beside the program's own bin/, else the tree the
// program was built from.
void find_installation() {
  char* version = kor_short_version_get();
  const std::string libs_var = std::string("LIBS_LIB") + version;
  const std::string inst_var = std::string("KORINSTALL") + version;
  g_free(version);
  if (g_getenv(libs_var.c_str()) || g_getenv(inst_var.c_str())) return;
  std::vector<std::string> candidates;
  if (char* exe = g_file_read_link("/proc/self/exe", nullptr)) {
    char* bindir = g_path_get_dirname(exe);
    char* prefix = g_path_get_dirname(bindir);
    candidates.push_back(std::string(prefix) + "/share/korvanel");
    g_free(prefix);
    g_free(bindir);
    g_free(exe);
  }
#ifdef KORM_SOURCE_DIR
  candidates.emplace_back(KORM_SOURCE_DIR);
#endif
  for (const std::string& dir : candidates) {
    const std::string list = dir + "/korlib/libs.lib";
    if (g_file_test(list.c_str(), G_FILE_TEST_IS_REGULAR)) {
      kor_install_dir_set(dir.c_str());
      return;
    }
  }
}


// The coordinates of atom a (1-based).
std::array<float, 3> atom_xyz(void* mdl, int a) {
  std::array<float, 3> x{};
  kor_selection_com_get(mdl, &a, 1, &x[0], &x[1], &x[2]);
  return x;
}

// The coordinates of the atoms sel, and the atoms put back at them.
std::vector<std::array<float, 3>> save_xyz(void* mdl, const std::vector<int>& sel) {
  std::vector<std::array<float, 3>> x;
  x.reserve(sel.size());
  for (int a : sel) x.push_back(atom_xyz(mdl, a));
  return x;
}

// Each atom is moved by the difference of the two positions, then by what
// the rounding of that move left: the second difference is exact (the two
// positions are within a unit in the last place of each other), so the atom
// is where it was saved, whatever it went through in between.
void restore_xyz(void* mdl, const std::vector<int>& sel, const std::vector<std::array<float, 3>>& x) {
  for (size_t i = 0; i < sel.size(); ++i) {
    for (int pass = 0; pass < 2; ++pass) {
      const auto y = atom_xyz(mdl, sel[i]);
      if (y == x[i]) break;
      const float shift[3] = {x[i][0] - y[0], x[i][1] - y[1], x[i][2] - y[2]};
      kor_selection_translate(mdl, &sel[i], 1, shift);
    }
  }
}

// Turns the atoms sel (n of them) by degrees about the line through origin
// along axis.
void rotate_about(void* mdl, const int* sel, int n, const std::array<float, 3>& origin, const float* axis,
                  float degrees) {
  const float back[3] = {-origin[0], -origin[1], -origin[2]};
  kor_selection_translate(mdl, sel, n, back);
  kor_selection_rotate_axis(mdl, sel, n, axis, degrees);
  kor_selection_translate(mdl, sel, n, origin.data());
}

// Atoms of the model by class: C-alpha, amide N, carbonyl O, main chain
// (N CA C O OXT) and side chain (every other atom).
struct atom_classes {
  std::vector<int> ca, n, o, mainchain, sidechain;
};

atom_classes classify_atoms(void* mdl, const std::vector<int>& atoms) {
  atom_classes c;
  void* cd = kor_model_coordinates_pt(mdl);
  for (int a : atoms) {
    char* name = kor_coordinates_atmnam_get(cd, a - 1);
    const std::string nm = name ? name : "";
    g_free(name);
    if (nm == "CA") c.ca.push_back(a);
    if (nm == "N") c.n.push_back(a);
    if (nm == "O") c.o.push_back(a);
    if (nm == "N" || nm == "CA" || nm == "C" || nm == "O" || nm == "OXT")
      c.mainchain.push_back(a);
    else
      c.sidechain.push_back(a);
  }
  return c;
}

// One call of the restraint derivation.
struct restraint_call {
  const char* type;                        // RESTRAINT_TYPE
  int span[2] = {0, 99999};                // residue span range
  int group = 0;                           // group of distance restraints
  int width_model = 1;                     // restraint-width model of distances
  float cutoff = 0.0f;                     // distance cut-off, A
  int span_sign = 0;                       // separation with its sign (each pair once on one list)
  const std::vector<int>* first = nullptr; // first and second atoms of distance restraints
  const std::vector<int>* second = nullptr;
};

// Whether a character of an alignment row is a residue: not '-' (a gap),
// '/' (a chain break) or '.'.
bool is_residue(char c) { return c != '-' && c != '.' && c != '/'; }

// Residue letters with no topology of their own (unknown X, ambiguous B and
// Z): such a residue takes its type and atoms from the template residue it
// faces, so it cannot be taken out of its template's column.
bool takes_template_atoms(char c) {
  const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u == 'X' || u == 'B' || u == 'Z';
}

}  // namespace

void job::start() {
  progress("starting the library and reading its libraries");
  find_installation();
  int ierr = 0;
  kor_start(&ierr);
  check(ierr, "starting the library");
  libs = kor_libraries_new(nullptr);
  kor_libraries_read_libs(libs, "${LIB}/restyp.lib", &ierr);
  check(ierr, "reading the residue and atom libraries");
  void* tpl = kor_libraries_topology_get(libs);
  kor_topology_read(tpl, libs, "${LIB}/topology.lib", &ierr);
  check(ierr, "reading the topology library");
  // The model's atoms: the sub-model the library declares (heavy atoms).
  kor_topology_model_make(tpl, &ierr);
  check(ierr, "reducing the topology library to its sub-model");
  // The parameters of models of heavy atoms: the force field's with the mean
  // bond lengths and angles of real structures, which the force field's own
  // values give only with the hydrogens present.
  kor_parameters_read(kor_libraries_parameters_pt(libs), libs, "${LIB}/parameters_heavy.lib", &ierr);
  check(ierr, "reading the parameter library");
  base_seed = opt.seed ? *opt.seed : kor_libraries_rand_seed_get(libs);
  io = static_cast<io_data*>(kor_io_data_new());
  io->hetatm_io = 0;
  io->hydrogen_io = 0;
  io->water_io = 0;
  // The library owns the directory list from here on (it releases it with
  // the io data).
  std::vector<std::string> dirs = opt.atom_dirs;
  if (dirs.empty()) {
    char* d = g_path_get_dirname(opt.alignment.c_str());
    dirs.emplace_back(d);
    g_free(d);
  }
  io->atom_files_directory = g_new0(char*, dirs.size() + 1);
  for (size_t i = 0; i < dirs.size(); ++i) io->atom_files_directory[i] = g_strdup(dirs[i].c_str());

  // The objective function: the stored restraints and the soft-sphere
  // overlap as a dynamic term over a pair list.
  edat = static_cast<energy_data*>(kor_energy_data_new());
  edat->dynamic_pairs = 1;
  edat->dynamic_sphere = 1;
  edat->dynamic_coulomb = 0;
  edat->dynamic_lennard = 0;
  edat->dynamic_korvanel = 0;
  edat->dynamic_solvent = 0;
  edat->contact_shell = 4.0f;
  edat->update_dynamic = 0.39f;
  edat->sphere_stdv = 0.05f;
  edat->radii_factor = kRadiiFactor;
  edat->dielectric_constant = 1.0f;
  edat->lennard_jones_switch[0] = edat->coulomb_switch[0] = 6.5f;
  edat->lennard_jones_switch[1] = edat->coulomb_switch[1] = 7.5f;
  edat->nonbonded_sel_atoms = 1;
  edat->covalent_cys = 0;
  // The overlap term leaves out bonded pairs, angle 1-3 pairs and dihedral
  // 1-4 pairs: the stereochemistry and the dihedral restraints place a 1-4
  // pair, and an overlap term on it bends the angles around it as soon as
  // the radii are large enough to keep the other pairs apart.
  edat->exclude_pairs[0] = edat->exclude_pairs[1] = edat->exclude_pairs[2] = 1;
  edat->exclude_pairs[3] = 1;
  edat->nlogn_use = 15;
}


namespace {

// The whole file, a compressed one through the library's uncompressed copy;
// false with the reason when it cannot be read.
bool whole_file(const std::string& path, std::string& text, std::string& why) {
  char* expanded = kor_file_expand(path.c_str());
  int compressed = 0, ierr = 0;
  char* real = kor_file_prep(expanded, "r", &compressed, &ierr);
  if (ierr != 0 || !real) {
    g_free(real);
    g_free(expanded);
    why = library_error();
    return false;
  }
  gchar* contents = nullptr;
  gsize length = 0;
  GError* error = nullptr;
  const bool read = g_file_get_contents(real, &contents, &length, &error);
  kor_file_unprep(expanded, real, "r", compressed, &ierr);
  g_free(real);
  g_free(expanded);
  if (!read) {
    why = error->message;
    g_error_free(error);
    return false;
  }
  text.assign(contents, length);
  g_free(contents);
  return true;
}

// Whether a file is in mmCIF form: its first line that is no comment
// starts a data block.
bool is_mmcif(const std::string& text) {
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line(text.data() + at, end - at);
    const size_t first = line.find_first_not_of(" \t\r");
    if (first != std::string_view::npos && line[first] != '#') return line.substr(first).starts_with("data_");
    at = end + 1;
  }
  return false;
}

}  // namespace

void job::read_alignment() {
  progress("reading the alignment %s (target %s)", opt.alignment.c_str(), opt.target.c_str());
  const std::string what = "reading the alignment " + opt.alignment;
  std::string text, error;
  if (!whole_file(opt.alignment, text, error)) fail(what, error);
  if (!alignment_check::read(text, opt.target, entries, error)) fail(what, error);
  for (const auto& e : entries)
    if (e.code != opt.target && e.structure()) templates.push_back(e.code);
  if (templates.empty())
    fail(what, "it has no template: no entry but " + opt.target +
                   " has a structure (entry type structureX or structureN)");
  // The templates in file order and the target last, as the coordinate
  // transfer and the restraint derivation expect.
  std::vector<std::string> codes = templates;
  codes.push_back(opt.target);
  size_t width = 0;
  for (const auto& c : codes) width = std::max(width, c.size());
  std::string block;
  for (const auto& c : codes) block += c + std::string(width - c.size(), ' ');
  // A pipe (standard input, a process substitution) gives its text once:
  // the library reads the text read here from a copy.
  std::string source = opt.alignment;
  GStatBuf st;
  if (g_stat(opt.alignment.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    source = outputs::scratch_file(outputs::scratch_directory(), "alignment.pir");
    GError* written = nullptr;
    if (!g_file_set_contents(source.c_str(), text.data(), static_cast<gssize>(text.size()), &written)) {
      const std::string why = written->message;
      g_error_free(written);
      fail(what, "a copy of it cannot be made: " + why);
    }
  }
  int ierr = 0, eof = 0;
  aln = kor_alignment_new(nullptr);
  kor_alignment_read(aln, io, libs, block.data(), static_cast<int>(width), static_cast<int>(codes.size()), nullptr,
                     0, 0, source.c_str(), 0, "PIR", &eof, &ierr);
  check(ierr, what);
  std::string list;
  for (const auto& t : templates) list += (list.empty() ? "" : ", ") + t;
  progress("%zu template%s: %s", templates.size(), templates.size() == 1 ? "" : "s", list.c_str());

  // Each template's structure, read here so that a problem is reported as
  // what it is, with the file it comes from.
  static const char* const kExtensions[] = {"", ".atm", ".pdb", ".ent", ".crd", nullptr};
  for (size_t i = 0; i < templates.size(); ++i) {
    const alignment_check::entry* e = nullptr;
    for (const auto& x : entries)
      if (x.code == templates[i]) e = &x;
    char* found = kor_file_exists_z_path(e->field(1).c_str(), io->atom_files_directory, kExtensions);
    const std::string file = found ? found : "";
    g_free(found);
    template_files.push_back(file);
    const std::string range = e->field(2) + ":" + e->field(3) + " to " + e->field(4) + ":" + e->field(5);
    kor_alnstructure_read(aln, static_cast<int>(i), io, libs, &ierr);
    // The name found is that of the uncompressed file; the file read may be
    // a compressed one beside it, which the library's reading rule names.
    std::string shown = file;
    if (!file.empty()) {
      char *open = nullptr, *comp = nullptr;
      if (kor_file_compression(file.c_str(), "r", "", &open, &comp, nullptr) && comp) shown = comp;
      g_free(open);
      g_free(comp);
    }
    const std::string reading = "reading the structure of template " + templates[i] + " (atom file " + e->field(1) +
                                (file.empty() ? "" : ", found as " + shown) + ", residues " + range + " of its header)";
    if (ierr != 0) {
      const std::string why = library_error();
      std::string contents, unread;
      if (!file.empty() && whole_file(file, contents, unread) && is_mmcif(contents))
        fail(reading, "it is an mmCIF file, and template structures are read from PDB files: convert it to PDB "
                      "format first");
      fail(reading, why);
    }
  }
}

std::string job::model_name(int k) const {
  char number[16];
  std::snprintf(number, sizeof number, "%04d", k);
  return opt.target + "." + number + ".pdb";
}

void job::open_outputs() {
  if (g_mkdir_with_parents(opt.out_dir.c_str(), 0755) != 0)
    fail("output directory " + opt.out_dir, g_strerror(errno));
  log_name = in_dir(opt.out_dir, opt.target + ".log");
  std::vector<std::string> outs = {log_name};
  for (int k = 1; k <= opt.models; ++k) outs.push_back(in_dir(opt.out_dir, model_name(k)));
  std::vector<std::string> ins = {opt.alignment};
  for (const std::string& f : template_files) {
    if (f.empty()) continue;
    for (const char* z : {"", ".Z", ".gz", ".bz2", ".7z"}) ins.push_back(f + z);
  }
  if (opt.align) {
    alignment_name = in_dir(opt.out_dir, opt.target + ".ali");
    outs.push_back(alignment_name);
  }
  outputs::refuse_outputs_that_are_inputs(outs, ins);
  outputs::open_run_log(log_name);
}

const alignment_check::entry& job::entry_of(const std::string& code) const {
  for (const auto& e : entries)
    if (e.code == code) return e;
  return entries.front();  // every code asked for is one of the file's
}

namespace {

// A PIR entry: code, header line, row.
std::string pir_entry(const alignment_check::entry& e, const std::string& row) {
  // The header's fields as read (a line that ends in ':' lost its last
  // empty one), at least the ten of a PIR header.
  std::string header;
  for (size_t i = 0; i < std::max<size_t>(e.fields.size(), 10); ++i) header += (i ? ":" : "") + e.field(i);
  return ">P1;" + e.code + "\n" + header + "\n" + row + "*\n\n";
}

std::string without_gaps(const std::string& row) {
  std::string out;
  for (char c : row)
    if (c != '-') out += c;
  return out;
}

// The rows of templates 2..n aligned to template 1 pair by pair (first and
// second row of each pair) merged into one alignment on template 1's
// residues: what a template puts between two residues of template 1 gets
// columns of its own.
std::vector<std::string> merge_on_first(const std::vector<std::pair<std::string, std::string>>& pairs) {
  const size_t n = pairs.size() + 1;
  size_t length = 0;
  for (char c : pairs.front().first) length += c != '-';
  // inserted[t][k]: template t's residues before residue k of template 1
  // (k == length: after its last); matched[t][k]: what faces residue k.
  std::vector<std::vector<std::string>> inserted(n, std::vector<std::string>(length + 1));
  std::vector<std::string> matched(n, std::string(length, '-'));
  for (size_t t = 1; t < n; ++t) {
    const auto& [first, other] = pairs[t - 1];
    size_t k = 0;
    for (size_t c = 0; c < first.size() && c < other.size(); ++c) {
      if (first[c] != '-') {
        matched[t][k] = other[c];
        matched[0][k] = first[c];
        ++k;
      } else if (other[c] != '-') {
        inserted[t][k] += other[c];
      }
    }
  }
  std::vector<std::string> rows(n);
  for (size_t k = 0; k <= length; ++k) {
    for (size_t t = 1; t < n; ++t) {
      const std::string& ins = inserted[t][k];
      if (ins.empty()) continue;
      for (size_t u = 0; u < n; ++u) rows[u] += u == t ? ins : std::string(ins.size(), '-');
    }
    if (k < length)
      for (size_t u = 0; u < n; ++u) rows[u] += matched[u][k];
  }
  return rows;
}

}  // namespace

// Writes the alignment to path in PIR; its text.
std::string job::write_alignment(void* alignment, const std::string& path) {
  int ierr = 0;
  kor_file* fh = outputs::open_for_writing(path);
  if (!fh) fail("writing " + path, library_error());
  kor_alignment_write(alignment, libs, fh, "PIR", "", 0, 0, &ierr);
  const int written = ierr;
  kor_file_close(fh, &ierr);
  check(written ? written : ierr, "writing " + path);
  gchar* contents = nullptr;
  gsize length = 0;
  GError* error = nullptr;
  if (!g_file_get_contents(path.c_str(), &contents, &length, &error)) {
    const std::string why = error->message;
    g_error_free(error);
    fail("reading back " + path, why);
  }
  std::string text(contents, length);
  g_free(contents);
  return text;
}

// The alignment aln from PIR text (through a temporary file beside
// OUT_DIR/TARGET.ali), entries in the order of codes.
void job::read_pir_text(const std::string& text, const std::vector<std::string>& codes, int remove_gaps) {
  void* made = alignment_from_pir(text, codes, remove_gaps);
  if (aln) kor_alignment_free(aln);
  aln = made;
}

// A new alignment from PIR text (through a temporary file beside
// OUT_DIR/TARGET.ali), entries in the order of codes.
void* job::alignment_from_pir(const std::string& text, const std::vector<std::string>& codes, int remove_gaps) {
  const std::string temporary =
      outputs::temporary_for(alignment_name.empty() ? in_dir(opt.out_dir, opt.target + ".ali") : alignment_name);
  GError* error = nullptr;
  if (!g_file_set_contents(temporary.c_str(), text.data(), static_cast<gssize>(text.size()), &error)) {
    const std::string why = error->message;
    g_error_free(error);
    fail("writing " + temporary, why);
  }
  size_t width = 0;
  for (const auto& c : codes) width = std::max(width, c.size());
  std::string block;
  for (const auto& c : codes) block += c + std::string(width - c.size(), ' ');
  void* made = kor_alignment_new(nullptr);
  int ierr = 0, eof = 0;
  kor_alignment_read(made, io, libs, block.data(), static_cast<int>(width), static_cast<int>(codes.size()), nullptr,
                     0, 0, temporary.c_str(), remove_gaps, "PIR", &eof, &ierr);
  outputs::discard(temporary);
  check(ierr, "reading the alignment made from " + opt.alignment);
  return made;
}

// The templates aligned to the first one by structure, each pair from its
// ungapped sequences, merged on the first template's residues: the PIR text
// of the template entries.
std::string job::templates_by_structure() {
  const auto& first = entry_of(templates.front());
  std::vector<std::pair<std::string, std::string>> pairs;
  for (size_t i = 1; i < templates.size(); ++i) {
    const auto& other = entry_of(templates[i]);
    progress("aligning template %s to %s by structure", other.code.c_str(), first.code.c_str());
    read_pir_text(pir_entry(first, without_gaps(first.residues)) + pir_entry(other, without_gaps(other.residues)),
                  {first.code, other.code}, 1);
    int ierr = 0;
    kor_align3d(aln, io, libs, 99999, 0, 0, 0.0f, alignment_settings::kGaps3d, 1, alignment_settings::kFitAtoms, 0,
                "SHORT", 1, &ierr);
    check(ierr, "aligning template " + other.code + " to " + first.code + " by structure");
    std::vector<alignment_check::entry> rows;
    std::string error;
    const std::string temporary = outputs::temporary_for(alignment_name);
    const std::string text = write_alignment(aln, temporary);
    outputs::discard(temporary);
    if (!alignment_check::read(text, first.code, rows, error) || rows.size() != 2)
      fail("reading back the structure alignment of " + other.code + " and " + first.code, error);
    pairs.emplace_back(rows[0].residues, rows[1].residues);
  }
  const std::vector<std::string> merged = merge_on_first(pairs);
  std::string text;
  for (size_t i = 0; i < templates.size(); ++i) text += pir_entry(entry_of(templates[i]), merged[i]);
  return text;
}

void job::read_template_structures() {
  for (size_t i = 0; i < templates.size(); ++i) {
    int ierr = 0;
    kor_alnstructure_read(aln, static_cast<int>(i), io, libs, &ierr);
    check(ierr, "reading the structure of template " + templates[i]);
  }
}

void job::make_alignment() {
  if (!opt.align) return;
  // A single template is aligned as it is (the sequence-structure command
  // packs each block, so the file's gaps do not count); several are aligned
  // to each other by structure first, and the target's sequence follows
  // without its gaps.
  std::vector<std::string> codes = templates;
  codes.push_back(opt.target);
  const auto& target = target_entry();
  if (templates.size() > 1) {
    read_pir_text(templates_by_structure() + pir_entry(target, without_gaps(target.residues)), codes, 1);
    read_template_structures();
  }
  progress("aligning %s to the template%s by sequence and structure", opt.target.c_str(),
           templates.size() == 1 ? "" : "s");
  namespace as = alignment_settings;
  const float fix[5] = {0, 0, 0, 0, 0};
  int ierr = 0;
  kor_align2d(aln, io, libs, as::kOverhang, static_cast<int>(templates.size()), as::kMatrix, as::kMode, as::kDiagonal,
              as::kMaximalGap, 0, 0.0f, as::kGaps, as::kGaps2d, 1, 1, fix, 0, 0, nullptr, nullptr, 1, 0.0f, 0, nullptr,
              0, nullptr, 0, as::kPseudocount, "SIMILAR", &ierr);
  check(ierr, "aligning " + opt.target + " to the templates");
  // The alignment file, kept under its temporary name until the run ends
  // well; the entries read again from it, so that what the models report
  // (the templates' identities) is of this alignment.
  alignment_temporary = outputs::temporary_for(alignment_name);
  const std::string text = write_alignment(aln, alignment_temporary);
  std::string why;
  if (!alignment_check::read(text, opt.target, entries, why)) fail("reading back the alignment made", why);
  // The models come from the alignment as written, its templates read
  // afresh: the sequence-structure command leaves on them the secondary
  // structure and accessibilities of its own settings, which the restraints
  // would otherwise take, and the models would not be those of TARGET.ali.
  read_pir_text(text, codes, 0);
  read_template_structures();
  progress("the alignment goes to %s", alignment_name.c_str());
}

// A target residue with no topology of its own (X, B, Z) facing a standard
// residue of a template takes that residue's type, from the last template
// that has one in its column, as the topology generator would give it; but
// built from the type's topology, with its bonds, angles and dihedrals,
// where the generator would give it the template residue's atoms alone,
// which no restraint holds together. One facing none keeps its letter.
void job::type_unknown_residues() {
  static const std::string kStandard = "ACDEFGHIKLMNPQRSTVWY";
  alignment_check::entry* target = nullptr;
  for (auto& e : entries)
    if (e.code == opt.target) target = &e;
  std::string row = target->residues, typed, untyped;
  int r = 0, count = 0, lone = 0;
  for (size_t c = 0; c < row.size(); ++c) {
    if (!is_residue(row[c])) continue;
    ++r;
    if (!takes_template_atoms(row[c])) continue;
    char type = 0;
    const std::string* from = nullptr;
    for (const std::string& t : templates) {
      const std::string& other = entry_of(t).residues;
      if (c < other.size() && is_residue(other[c])) type = other[c], from = &t;
    }
    if (type == 0) continue;
    // A template residue with no topology of its own either gives the
    // target residue no type that the restraints know.
    if (kStandard.find(type) == std::string::npos) {
      if (lone++ < 5)
        untyped += (untyped.empty() ? "" : ", ") + std::to_string(r) + " (" + row[c] + ", facing " + type +
                   " of template " + *from + ")";
      continue;
    }
    if (count++ < 5) typed += (typed.empty() ? "" : ", ") + std::to_string(r) + " (" + row[c] + ") as " + type;
    row[c] = type;
  }
  if (lone > 0) {
    const bool many = lone > 1;
    if (lone > 5) untyped += " and " + std::to_string(lone - 5) + " more";
    fail("typing the target residues with no topology of their own",
         "target residue" + std::string(many ? "s " : " ") + untyped +
             ": a residue with no topology of its own (X, B, Z) is built as the template residue it faces, and "
             "that one has none either; write " + (many ? "their" : "its") + " own residue letter" +
             (many ? "s" : "") + ", or leave " + (many ? "them" : "it") + " out of the target's sequence");
  }
  if (count == 0) return;
  if (count > 5) typed += " and " + std::to_string(count - 5) + " more";
  progress("target residue%s %s: a residue with no topology of its own is built as the template residue it faces",
           count == 1 ? "" : "s", typed.c_str());
  target->residues = row;
  std::vector<std::string> codes = templates;
  codes.push_back(opt.target);
  std::string text;
  for (const std::string& code : codes) text += pir_entry(entry_of(code), entry_of(code).residues);
  read_pir_text(text, codes, 0);
  read_template_structures();
}

namespace {

// The residues of two rows of one alignment, column by column: the pairs
// (index in row a, index in row b) of the columns where both have one.
std::vector<std::pair<int, int>> aligned_pairs(const std::string& a, const std::string& b) {
  std::vector<std::pair<int, int>> out;
  int i = 0, j = 0;
  for (size_t c = 0; c < a.size() && c < b.size(); ++c) {
    const bool ra = is_residue(a[c]), rb = is_residue(b[c]);
    if (ra && rb) out.emplace_back(i, j);
    i += ra;
    j += rb;
  }
  return out;
}

// The C-alpha coordinates of each residue of a model (none where it has no
// C-alpha).
std::vector<std::optional<std::array<float, 3>>> ca_coordinates(void* m) {
  void* cd = kor_model_coordinates_pt(m);
  void* seq = kor_model_sequence_pt(m);
  const int nres = static_cast<const int*>(seq)[0];
  std::vector<std::optional<std::array<float, 3>>> out(static_cast<size_t>(nres));
  for (int r = 0; r < nres; ++r) {
    int a = kor_residue_find_atom(cd, seq, r, "CA");
    if (a <= 0) continue;
    std::array<float, 3> x{};
    kor_selection_com_get(m, &a, 1, &x[0], &x[1], &x[2]);
    out[static_cast<size_t>(r)] = x;
  }
  return out;
}

float distance(const std::array<float, 3>& a, const std::array<float, 3>& b) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The deviation of template t's local shape from template u's at target
// residue r (both cover it): the root-mean-square difference of the C-alpha
// distances from r to the residues within kAgreementWindow of it along the
// chain that both cover, in t and in u (-1 where there are none). at and ca
// as divergent_residues has them.
float local_deviation(const std::vector<std::vector<int>>& at,
                      const std::vector<std::vector<std::optional<std::array<float, 3>>>>& ca, size_t t, size_t u,
                      int r) {
  const int nres = static_cast<int>(at[t].size());
  auto xyz = [&](size_t v, int q) -> const std::array<float, 3>* {
    const int j = at[v][static_cast<size_t>(q)];
    return j >= 0 ? &*ca[v][static_cast<size_t>(j)] : nullptr;
  };
  double sum = 0.0;
  int count = 0;
  for (int q = std::max(0, r - kAgreementWindow); q <= std::min(nres - 1, r + kAgreementWindow); ++q) {
    const auto *a = xyz(t, q), *b = xyz(u, q);
    if (q == r || !a || !b) continue;
    const double d = distance(*xyz(t, r), *a) - distance(*xyz(u, r), *b);
    sum += d * d;
    ++count;
  }
  return count ? static_cast<float>(std::sqrt(sum / count)) : -1.0f;
}

// The residues of several templates that diverge from the others (1 in the
// result, per template and target residue). at[t][r]: template t's residue
// at target residue r (-1 none); ca[t][j]: the C-alpha atom of its residue j.
// Template t's deviation from template u at r is the root-mean-square
// difference of the C-alpha distances from r to the residues within
// kAgreementWindow of it along the chain, in t and in u; its deviation at r
// is that from the nearest other template. Distances within a template do
// not depend on how it is superposed, so a domain that one template places
// otherwise against the rest (about a hinge) does not diverge, only a segment
// whose own shape differs. Where three or more templates cover r, each
// template that deviates by more than kDivergence is taken out while at
// least two others agree within it; where no two agree, none is.
std::vector<std::vector<char>> divergent_residues(
    const std::vector<std::vector<int>>& at, const std::vector<std::vector<std::optional<std::array<float, 3>>>>& ca) {
  const size_t n = at.size();
  const int nres = n ? static_cast<int>(at[0].size()) : 0;
  std::vector<std::vector<char>> out(n, std::vector<char>(static_cast<size_t>(nres), 0));
  auto xyz = [&](size_t t, int r) -> const std::array<float, 3>* {
    const int j = at[t][static_cast<size_t>(r)];
    return j >= 0 ? &*ca[t][static_cast<size_t>(j)] : nullptr;
  };
  std::vector<size_t> present;
  std::vector<float> deviation(n);
  for (int r = 0; r < nres; ++r) {
    present.clear();
    for (size_t t = 0; t < n; ++t)
      if (xyz(t, r)) present.push_back(t);
    if (present.size() < 3) continue;
    for (size_t t : present) {
      float nearest = -1.0f;
      for (size_t u : present) {
        if (u == t) continue;
        const float rms = local_deviation(at, ca, t, u, r);
        if (rms >= 0.0f && (nearest < 0.0f || rms < nearest)) nearest = rms;
      }
      deviation[t] = nearest;
    }
    size_t agreeing = 0;
    for (size_t t : present) agreeing += deviation[t] >= 0.0f && deviation[t] <= kDivergence;
    if (agreeing < 2) continue;
    for (size_t t : present)
      if (deviation[t] > kDivergence) out[t][static_cast<size_t>(r)] = 1;
  }
  return out;
}

// The residues of several templates whose local sequence identity to the
// target falls far below the best template's there while their local shape
// differs from that template's (1 in the result, per template and target
// residue). same[t][r]: 1 where template t's residue at target residue r is
// the target's residue type, 0 where it is another, -1 where t has none; at
// and ca as divergent_residues has them. The local identity of t at r is
// the share of identical residues among those t aligns within
// kIdentityWindow of r along the target (none below kIdentityAligned of the
// window); where the template of the highest local identity there covers r,
// each template whose local identity is more than kIdentityDrop below it
// and whose shape deviates from it by more than kIdentityShape is taken out.
std::vector<std::vector<char>> dissimilar_residues(
    const std::vector<std::vector<int>>& same, const std::vector<std::vector<int>>& at,
    const std::vector<std::vector<std::optional<std::array<float, 3>>>>& ca) {
  const size_t n = same.size();
  const int nres = n ? static_cast<int>(same[0].size()) : 0;
  std::vector<std::vector<char>> out(n, std::vector<char>(static_cast<size_t>(nres), 0));
  if (n < 2) return out;
  const int least = std::max(1, static_cast<int>(kIdentityAligned * static_cast<float>(2 * kIdentityWindow + 1)));
  std::vector<float> local(n);
  for (int r = 0; r < nres; ++r) {
    float best = -1.0f;
    size_t closest = n;
    for (size_t t = 0; t < n; ++t) {
      local[t] = -1.0f;
      if (same[t][static_cast<size_t>(r)] < 0) continue;
      int aligned = 0, identical = 0;
      for (int q = std::max(0, r - kIdentityWindow); q <= std::min(nres - 1, r + kIdentityWindow); ++q) {
        const int v = same[t][static_cast<size_t>(q)];
        aligned += v >= 0;
        identical += v > 0;
      }
      if (aligned < least) continue;
      local[t] = static_cast<float>(identical) / static_cast<float>(aligned);
      if (local[t] > best) {
        best = local[t];
        closest = t;
      }
    }
    if (closest == n || at[closest][static_cast<size_t>(r)] < 0) continue;
    for (size_t t = 0; t < n; ++t) {
      if (local[t] < 0.0f || local[t] >= best - kIdentityDrop || at[t][static_cast<size_t>(r)] < 0) continue;
      if (local_deviation(at, ca, t, closest, r) > kIdentityShape) out[t][static_cast<size_t>(r)] = 1;
    }
  }
  return out;
}

// The residues of each template that the target's chain cannot place as
// the template does: where the template's C-alpha atoms of two target
// residues with none covered between them (a deletion in the target, or a
// template whose chain is broken there) lie farther apart than the chain
// between them reaches, or, with residues between them in the target (an
// insertion), nearer than the two ends of a loop come (kCaNearest: most
// often the template joins the two by its own peptide bond), the
// restraints between the two sides could not all hold and the chain would
// be torn or knotted, or the loop tangled about its ends. Residues are
// taken out on either side, first the one whose removal leaves the smaller
// misfit, until the covered residues that are left can be joined (not at
// all where kMostTakenOut on each side are not enough); beside a chain end,
// the covered residues between the gap and the end instead, where they are
// fewer (the chain then need not span the gap at all). chain gives each
// target residue's chain; a residue that fixed marks is never taken out
// (a choice that would take it is not made). Each residue taken out is
// marked kTooFar or kTooNear.
constexpr char kTooFar = 1, kTooNear = 2;
std::vector<std::vector<char>> unreachable_residues(
    const std::vector<std::vector<int>>& at, const std::vector<std::vector<std::optional<std::array<float, 3>>>>& ca,
    const std::vector<int>& chain, const std::vector<char>& fixed) {
  const size_t n = at.size();
  std::vector<std::vector<char>> out(n);
  for (size_t t = 0; t < n; ++t) {
    out[t].assign(at[t].size(), 0);
    std::vector<int> covered;
    for (size_t r = 0; r < at[t].size(); ++r)
      if (at[t][r] >= 0) covered.push_back(static_cast<int>(r));
    // How far the template's C-alpha atoms of covered residues i and j
    // (indices into covered) lie beyond what the chain between reaches, or
    // with an insertion between them, nearer than a loop's ends.
    auto apart = [&](size_t i, size_t j) {
      return distance(*ca[t][static_cast<size_t>(at[t][static_cast<size_t>(covered[i])])],
                      *ca[t][static_cast<size_t>(at[t][static_cast<size_t>(covered[j])])]);
    };
    auto overreach = [&](size_t i, size_t j) {
      return apart(i, j) - kCaReach * static_cast<float>(covered[j] - covered[i]) - kCaReachTolerance;
    };
    // A gap the chain cannot span is judged by its overreach alone.
    auto misfit = [&](size_t i, size_t j, char why) {
      const float over = overreach(i, j);
      return why == kTooFar || covered[j] - covered[i] < 2 ? over : std::max(over, kCaNearest - apart(i, j));
    };
    auto same_chain = [&](size_t i, size_t j) {
      return chain[static_cast<size_t>(covered[i])] == chain[static_cast<size_t>(covered[j])];
    };
    // Whether covered residues i .. j may all be taken out.
    auto may_go = [&](size_t i, size_t j) {
      for (size_t q = i; q <= j; ++q)
        if (fixed[static_cast<size_t>(covered[q])]) return false;
      return true;
    };
    for (size_t k = 0; k + 1 < covered.size(); ++k) {
      if (!same_chain(k, k + 1) || misfit(k, k + 1, kTooNear) <= 0.0f) continue;
      const char why = overreach(k, k + 1) > 0.0f ? kTooFar : kTooNear;
      size_t lo = k, hi = k + 1;
      int left = 0, right = 0;
      // The template's peptide plane between the two places neither as the
      // loop leaves it: one residue goes on either side, where that does
      // not join the insertion to another one.
      if (why == kTooNear) {
        if (lo > 0 && covered[lo - 1] == covered[lo] - 1 && same_chain(lo - 1, hi) && may_go(lo, lo)) {
          --lo;
          left = 1;
        }
        if (hi + 1 < covered.size() && covered[hi + 1] == covered[hi] + 1 && same_chain(lo, hi + 1) &&
            may_go(hi, hi)) {
          ++hi;
          right = 1;
        }
      }
      while (misfit(lo, hi, why) > 0.0f) {
        const bool can_left = left < kMostTakenOut && lo > 0 && same_chain(lo - 1, hi) && may_go(lo, lo);
        const bool can_right =
            right < kMostTakenOut && hi + 1 < covered.size() && same_chain(lo, hi + 1) && may_go(hi, hi);
        if (!can_left && !can_right) break;
        if (can_left && (!can_right || misfit(lo - 1, hi, why) <= misfit(lo, hi + 1, why))) {
          --lo;
          ++left;
        } else {
          ++hi;
          ++right;
        }
      }
      // Beside a chain end the residues between the gap and the end can go
      // instead, where they are fewer: the chain then need not span it.
      size_t first = k, last = k + 1;
      while (first > 0 && same_chain(first - 1, k)) --first;
      while (last + 1 < covered.size() && same_chain(k + 1, last + 1)) ++last;
      const size_t head = may_go(first, k) ? k + 1 - first : covered.size(),
                   tail = may_go(k + 1, last) ? last - k : covered.size();
      const size_t inside = misfit(lo, hi, why) > 0.0f ? covered.size() : hi - lo - 1;
      const size_t fewest = why == kTooFar ? std::min({inside, head, tail}) : inside;
      if (fewest == inside) {
        if (inside == covered.size()) continue;
        for (size_t i = lo + 1; i < hi; ++i) out[t][static_cast<size_t>(covered[i])] = why;
        k = hi - 1;
      } else if (fewest > static_cast<size_t>(kMostTakenOut)) {
        continue;
      } else if (fewest == head) {
        for (size_t i = first; i <= k; ++i) out[t][static_cast<size_t>(covered[i])] = why;
      } else {
        for (size_t i = k + 1; i <= last; ++i) out[t][static_cast<size_t>(covered[i])] = why;
        k = last;
      }
    }
  }
  return out;
}

// The rows of an alignment (the templates', then the target's last) with
// each target residue r marked in out[t] taken out of template t's column
// into a column of its own before the target's.
std::vector<std::string> split_columns(const std::vector<std::string>& rows,
                                       const std::vector<std::vector<char>>& out) {
  const size_t n = rows.size() - 1;
  const std::string& target = rows[n];
  std::vector<std::string> split(n + 1);
  size_t r = 0;
  for (size_t c = 0; c < target.size(); ++c) {
    const bool rt = is_residue(target[c]);
    auto taken = [&](size_t t) { return rt && t < n && r < out[t].size() && out[t][r]; };
    bool own = false;
    for (size_t t = 0; t < n; ++t) own = own || taken(t);
    if (own)
      for (size_t t = 0; t <= n; ++t) split[t] += taken(t) && c < rows[t].size() ? rows[t][c] : '-';
    for (size_t t = 0; t <= n; ++t) {
      const char x = c < rows[t].size() ? rows[t][c] : '-';
      split[t] += own && taken(t) ? '-' : x;
    }
    r += rt;
  }
  return split;
}

// A hinge of several templates: the cut (the first target residue of the
// second part, 0 for none) and, per pair of templates, the root-mean-square
// difference (A) of their C-alpha distances across it (-1 where the two do
// not both cover kHingePart residues of each part). The C-alpha pairs are
// those within kCaCaCutoff in one of the two templates, which give distance
// restraints. The cut is where one pair of templates differs most across it
// for what it differs within the parts.
struct hinge {
  int cut = 0;
  std::vector<std::vector<float>> cross;
};

hinge find_hinge(const std::vector<std::vector<int>>& at,
                 const std::vector<std::vector<std::optional<std::array<float, 3>>>>& ca) {
  const size_t n = at.size();
  const size_t nres = n ? at[0].size() : 0;
  auto xyz = [&](size_t t, size_t r) -> const std::array<float, 3>* {
    const int j = at[t][r];
    return j >= 0 ? &*ca[t][static_cast<size_t>(j)] : nullptr;
  };
  // Per pair of templates and cut c, over the residues before c: the
  // squared differences (and their number) of the pairs whose first residue
  // is before c and of those whose both are; the residues both cover.
  struct sums {
    std::vector<double> first, both;
    std::vector<long> nfirst, nboth;
    std::vector<int> covered;
  };
  auto tally = [&](size_t t, size_t u) {
    sums p;
    std::vector<double> row(nres, 0.0), col(nres, 0.0);
    std::vector<long> nrow(nres, 0), ncol(nres, 0);
    p.covered.assign(nres + 1, 0);
    for (size_t r = 0; r < nres; ++r) {
      const auto *a = xyz(t, r), *b = xyz(u, r);
      p.covered[r + 1] = p.covered[r] + (a && b);
      if (!a || !b) continue;
      for (size_t s = r + 1; s < nres; ++s) {
        const auto *c = xyz(t, s), *d = xyz(u, s);
        if (!c || !d) continue;
        const float dt = distance(*a, *c), du = distance(*b, *d);
        if (std::min(dt, du) > kCaCaCutoff) continue;
        const double e = static_cast<double>(dt - du) * (dt - du);
        row[r] += e;
        col[s] += e;
        ++nrow[r];
        ++ncol[s];
      }
    }
    p.first.assign(nres + 1, 0.0);
    p.both = p.first;
    p.nfirst.assign(nres + 1, 0);
    p.nboth = p.nfirst;
    for (size_t r = 0; r < nres; ++r) {
      p.first[r + 1] = p.first[r] + row[r];
      p.both[r + 1] = p.both[r] + col[r];
      p.nfirst[r + 1] = p.nfirst[r] + nrow[r];
      p.nboth[r + 1] = p.nboth[r] + ncol[r];
    }
    return p;
  };
  // The differences across the cut c and within the parts (false where a
  // part is too short).
  auto at_cut = [&](const sums& p, size_t c, float& across, float& inside) {
    const int before = p.covered[c], after = p.covered[nres] - before;
    const long ncross = p.nfirst[c] - p.nboth[c], nwithin = p.nfirst[nres] - ncross;
    if (before < kHingePart || after < kHingePart || ncross < 1 || nwithin < 1) return false;
    const double cross = p.first[c] - p.both[c];
    across = static_cast<float>(std::sqrt(cross / static_cast<double>(ncross)));
    inside = static_cast<float>(std::sqrt((p.first[nres] - cross) / static_cast<double>(nwithin)));
    return true;
  };
  std::vector<std::vector<sums>> by_pair(n, std::vector<sums>(n));
  hinge best;
  float best_score = 0.0f;
  for (size_t t = 0; t < n; ++t)
    for (size_t u = t + 1; u < n; ++u) {
      by_pair[t][u] = tally(t, u);
      for (size_t c = 1; c < nres; ++c) {
        float across = 0.0f, inside = 0.0f;
        if (!at_cut(by_pair[t][u], c, across, inside)) continue;
        if (across < kHingeCross || across < kHingeRatio * inside) continue;
        const float score = across / std::max(inside, 0.1f);
        if (score > best_score) {
          best_score = score;
          best.cut = static_cast<int>(c);
        }
      }
    }
  if (!best.cut) return best;
  best.cross.assign(n, std::vector<float>(n, -1.0f));
  for (size_t t = 0; t < n; ++t)
    for (size_t u = t + 1; u < n; ++u) {
      float across = 0.0f, inside = 0.0f;
      if (at_cut(by_pair[t][u], static_cast<size_t>(best.cut), across, inside))
        best.cross[t][u] = best.cross[u][t] = across;
    }
  return best;
}

}  // namespace

// Several templates: each superposed on the first through the alignment (a
// least-squares fit of the aligned C-alpha atoms, then again on the pairs
// within kFitCore of each other), so that the coordinates copied from them
// are averaged in one frame; a template's residues whose local shape
// diverges from the other templates (divergent_residues) take no part there:
// they are taken out of the target's column, so that they give neither
// coordinates nor restraints, and one divergent template cannot pull a
// segment away. The superposed templates are read from a scratch directory
// from here on. About a hinge (find_hinge) cross_aln holds the templates
// whose distances across it make_restraints takes. With one template or
// several, the residues that the chain cannot place as a template does
// (unreachable_residues) are taken out of that template's columns in the
// same way.
void job::superpose_templates() {
  const size_t n = templates.size();
  if (n > 1) progress("superposing the %zu templates through the alignment", n);
  std::vector<void*> models(n, nullptr);
  auto release = [&]() {
    for (void* m : models)
      if (m) kor_model_free(m);
  };
  for (size_t t = 0; t < n; ++t) {
    const auto& e = entry_of(templates[t]);
    auto part = [](const std::string& v, const char* none) { return v.empty() || v == "." ? std::string(none) : v; };
    std::string first = part(e.field(2), "FIRST") + ":" + part(e.field(3), "@");
    std::string last = part(e.field(4), "LAST") + ":" + (e.field(5) == "." ? "" : e.field(5));
    const size_t w = std::max(first.size(), last.size());
    first.resize(w, ' ');
    last.resize(w, ' ');
    const std::string range = first + last;
    models[t] = kor_model_new(nullptr);
    int ierr = 0;
    kor_model_read(models[t], io, libs, template_files[t].c_str(), "PDB", range.data(), static_cast<int>(w), &ierr);
    check(ierr, "reading template " + templates[t] + " for its superposition");
  }
  // Template t superposed on template u (already in place).
  auto superpose_on = [&](size_t t, size_t u) {
    const auto& reference = entry_of(templates[u]);
    const auto& other = entry_of(templates[t]);
    // The two templates' rows without the columns neither has.
    std::string a, b;
    for (size_t c = 0; c < reference.residues.size() && c < other.residues.size(); ++c) {
      const char x = reference.residues[c], y = other.residues[c];
      if ((x == '-' || x == '.') && (y == '-' || y == '.')) continue;
      a += x;
      b += y;
    }
    void* pair = alignment_from_pir(pir_entry(reference, a) + pir_entry(other, b), {reference.code, other.code}, 0);
    const auto pairs = aligned_pairs(a, b);
    std::vector<int> fit;
    void* cd0 = kor_model_coordinates_pt(models[u]);
    void* seq0 = kor_model_sequence_pt(models[u]);
    for (const auto& [i, j] : pairs)
      if (const int ca = kor_residue_find_atom(cd0, seq0, i, "CA"); ca > 0) fit.push_back(ca);
    for (int pass = 0; pass < 2 && fit.size() >= 3; ++pass) {
      float before = 0, after = 0, drms = 0, rotation[9], translation[3], cut_rms = 0, cut_drms = 0;
      int npos = 0, ndist = 0, ncutpos = 0, ncutdist = 0, ierr = 0;
      kor_superpose(models[u], models[t], pair, libs, fit.data(), static_cast<int>(fit.size()), "", "", 0.0f, 0, 1,
                    0, 3.5f, &before, &after, &drms, rotation, translation, &npos, &ndist, &ncutpos, &ncutdist,
                    &cut_rms, &cut_drms, &ierr);
      check(ierr, "superposing template " + templates[t] + " on " + templates[u]);
      if (pass == 1) break;
      // The core: the aligned pairs that the first fit brings together.
      const auto x0 = ca_coordinates(models[u]), xt = ca_coordinates(models[t]);
      std::vector<int> core;
      for (const auto& [i, j] : pairs)
        if (i < static_cast<int>(x0.size()) && j < static_cast<int>(xt.size()) && x0[static_cast<size_t>(i)] &&
            xt[static_cast<size_t>(j)] && distance(*x0[static_cast<size_t>(i)], *xt[static_cast<size_t>(j)]) < kFitCore)
          core.push_back(kor_residue_find_atom(cd0, seq0, i, "CA"));
      if (core.size() < std::max<size_t>(3, fit.size() / 4)) break;
      fit = core;
    }
    kor_alignment_free(pair);
  };
  // Each template on the first, or where the first shares too little of
  // the target with it (templates of different parts of the chain), on
  // the template in place that shares the most; a template that shares
  // too little with every one in place starts a frame of its own.
  std::vector<std::vector<int>> shared(n, std::vector<int>(n, 0));
  for (size_t t = 0; t < n; ++t)
    for (size_t u = 0; u < n; ++u) {
      const std::string &x = entry_of(templates[t]).residues, &y = entry_of(templates[u]).residues;
      for (size_t c = 0; c < x.size() && c < y.size(); ++c) shared[t][u] += is_residue(x[c]) && is_residue(y[c]);
    }
  std::vector<char> placed(n, 0);
  if (n) placed[0] = 1;
  for (size_t k = 1; k < n; ++k) {
    // The template not yet in place that shares the most with one that is.
    size_t next = n, on = n;
    for (size_t t = 0; t < n; ++t) {
      if (placed[t]) continue;
      size_t best = n;
      for (size_t u = 0; u < n; ++u)
        if (placed[u] && (best == n || shared[t][u] > shared[t][best])) best = u;
      if (placed[0] && static_cast<float>(shared[t][0]) >= kFitShared * static_cast<float>(shared[t][best])) best = 0;
      if (next == n || shared[t][best] > shared[next][on]) {
        next = t;
        on = best;
      }
    }
    placed[next] = 1;
    if (shared[next][on] >= kFitLeast) superpose_on(next, on);
  }

  // The agreement of the templates at each residue of the target.
  const auto& target = target_entry();
  std::vector<std::vector<std::optional<std::array<float, 3>>>> ca(n);
  std::vector<std::vector<int>> at(n);  // template residue at each target residue, -1 none
  for (size_t t = 0; t < n; ++t) {
    ca[t] = ca_coordinates(models[t]);
    const auto& e = entry_of(templates[t]);
    int j = 0;
    for (size_t c = 0; c < target.residues.size(); ++c) {
      const bool rt = is_residue(target.residues[c]), rm = c < e.residues.size() && is_residue(e.residues[c]);
      if (rt) at[t].push_back(rm && j < static_cast<int>(ca[t].size()) && ca[t][static_cast<size_t>(j)] ? j : -1);
      j += rm;
    }
  }
  const int nres = static_cast<int>(at[0].size());
  // Templates far below the best one in local sequence identity, where
  // they also differ from it in shape, take no part there
  // (dissimilar_residues); the agreement of the others is judged without
  // them. Not about a hinge: there the templates' average places the parts
  // better than the closest template's own residues.
  std::vector<std::vector<char>> unlike(n, std::vector<char>(static_cast<size_t>(nres), 0));
  const hinge h = find_hinge(at, ca);
  if (n > 1 && !h.cut) {
    std::vector<std::vector<int>> same(n);
    for (size_t t = 0; t < n; ++t) {
      const auto& e = entry_of(templates[t]);
      for (size_t c = 0; c < target.residues.size(); ++c) {
        if (!is_residue(target.residues[c])) continue;
        const bool rm = c < e.residues.size() && is_residue(e.residues[c]);
        same[t].push_back(!rm ? -1
                              : std::toupper(static_cast<unsigned char>(target.residues[c])) ==
                                    std::toupper(static_cast<unsigned char>(e.residues[c])));
      }
    }
    unlike = dissimilar_residues(same, at, ca);
  }
  std::vector<std::vector<int>> at_like = at;
  int dissimilar = 0;
  std::string unlike_by_template;
  for (size_t t = 0; t < n; ++t) {
    int k = 0;
    for (int r = 0; r < nres; ++r)
      if (unlike[t][static_cast<size_t>(r)] && at[t][static_cast<size_t>(r)] >= 0) {
        at_like[t][static_cast<size_t>(r)] = -1;
        ++k;
      }
    if (k > 0)
      unlike_by_template += (unlike_by_template.empty() ? " (" : ", ") + std::to_string(k) + " of " + templates[t];
    dissimilar += k;
  }
  if (!unlike_by_template.empty()) unlike_by_template += ")";
  std::vector<std::vector<char>> out = divergent_residues(at_like, ca);
  int taken_out = 0;
  std::string by_template;
  for (size_t t = 0; t < n; ++t) {
    const int k = static_cast<int>(std::count(out[t].begin(), out[t].end(), 1));
    if (k > 0) by_template += (by_template.empty() ? " (" : ", ") + std::to_string(k) + " of " + templates[t];
    taken_out += k;
  }
  if (!by_template.empty()) by_template += ")";
  for (size_t t = 0; t < n; ++t)
    for (int r = 0; r < nres; ++r)
      if (at_like[t][static_cast<size_t>(r)] < 0 && at[t][static_cast<size_t>(r)] >= 0)
        out[t][static_cast<size_t>(r)] = 1;
  if (dissimilar > 0)
    progress("%d residue%s of templates far below the best one in local sequence identity taken out of the target's "
             "columns%s", dissimilar, dissimilar == 1 ? "" : "s", unlike_by_template.c_str());
  // ... and those of every template that the chain cannot reach.
  std::vector<int> chain;
  std::vector<char> fixed;
  int chains = 0;
  for (char c : target.residues)
    if (c == '/') {
      ++chains;
    } else if (c != '-' && c != '.') {
      chain.push_back(chains);
      fixed.push_back(takes_template_atoms(c));
    }
  const std::vector<std::vector<char>> unreachable = unreachable_residues(at, ca, chain, fixed);
  // The ends of an insertion that a template places too close for a loop
  // stay in its columns: most models make the loop all the same, and those
  // residues' template distances place the ends better than the loop's
  // own restraints would. A model tangled there is built again without
  // them (untangle_insertions).
  tight_insertions.clear();
  for (size_t t = 0; t < n; ++t)
    for (int r = 0; r < nres; ++r) {
      if (unreachable[t][static_cast<size_t>(r)] != kTooNear || out[t][static_cast<size_t>(r)]) continue;
      // The marked residues and those the template does not cover between.
      tight_insertion site{r, r, {}, t};
      for (int q = r; q < nres; ++q) {
        const char mark = unreachable[t][static_cast<size_t>(q)];
        if (mark == kTooNear && !out[t][static_cast<size_t>(q)]) {
          site.ends.push_back(q);
          site.last = q;
        } else if (at[t][static_cast<size_t>(q)] >= 0 || mark) {
          break;
        }
      }
      tight_insertions.push_back(site);
      r = site.last;
    }
  int unreached = 0;
  for (size_t t = 0; t < n; ++t)
    for (int r = 0; r < nres; ++r) {
      if (!unreachable[t][static_cast<size_t>(r)] || out[t][static_cast<size_t>(r)]) continue;
      const char why = unreachable[t][static_cast<size_t>(r)];
      if (why != kTooFar) continue;
      int e = r;
      while (e + 1 < nres && unreachable[t][static_cast<size_t>(e + 1)] == why && !out[t][static_cast<size_t>(e + 1)])
        ++e;
      for (int q = r; q <= e; ++q) out[t][static_cast<size_t>(q)] = 1;
      unreached += e - r + 1;
      const std::string which = e > r ? "s " + std::to_string(r + 1) + " to " + std::to_string(e + 1)
                                      : " " + std::to_string(r + 1);
      progress("target residue%s taken out of the columns of template %s: the chain cannot span the distance the "
               "template gives across them", which.c_str(), templates[t].c_str());
      r = e;
    }
  if (n < 2 && unreached == 0 && tight_insertions.empty()) {
    release();
    return;
  }

  // Several templates: the superposed ones, written where the library reads
  // them from now on, each to a file of its own that its header names from
  // here on: two templates may be chains (or ranges) of one file, and a
  // header may name its file with a folder.
  if (n > 1) {
    const std::string dir = outputs::scratch_directory();
    for (size_t t = 0; t < n; ++t) {
      const std::string name = "template" + std::to_string(t + 1);
      for (auto& e : entries)
        if (e.code == templates[t]) {
          if (e.fields.size() < 2) e.fields.resize(2);
          e.fields[1] = name;
        }
      const std::string file = outputs::scratch_file(dir, name);
      kor_file* fh = outputs::open_for_writing(file);
      if (!fh) fail("writing the superposed template " + templates[t], library_error());
      int ierr = 0;
      kor_model_write(models[t], libs, nullptr, 0, fh, "PDB", 0, 1, &ierr);
      const int written = ierr;
      kor_file_close(fh, &ierr);
      check(written ? written : ierr, "writing the superposed template " + templates[t]);
    }
    char** old = io->atom_files_directory;
    size_t count = 0;
    while (old && old[count]) ++count;
    char** dirs = g_new0(char*, count + 2);
    dirs[0] = g_strdup(dir.c_str());
    for (size_t i = 0; i < count; ++i) dirs[i + 1] = old[i];
    g_free(old);
    io->atom_files_directory = dirs;
  }
  release();

  // The alignment again, each residue taken out in a column of its own
  // before the target's.
  column_codes.clear();
  column_rows.clear();
  for (size_t t = 0; t < n; ++t) {
    column_codes.push_back(templates[t]);
    column_rows.push_back(entry_of(templates[t]).residues);
  }
  column_codes.push_back(target.code);
  column_rows.push_back(target.residues);
  columns_taken_out = out;
  const std::vector<std::string> rows = read_columns(out);
  std::vector<const alignment_check::entry*> es;
  for (size_t t = 0; t <= n; ++t) es.push_back(&entry_of(column_codes[t]));
  if (n < 2) return;
  progress("the templates are superposed; %d residue%s of divergent templates taken out of the target's columns%s",
           taken_out, taken_out == 1 ? "" : "s", by_template.c_str());

  // About a hinge, the distances across it from the template closest to
  // the target in sequence and from those that place the two parts as it
  // does; each part's own distances from every template.
  if (!h.cut) return;
  std::vector<float> identity(n, 0.0f);
  for (size_t t = 0; t < n; ++t) {
    const std::string& row = entry_of(templates[t]).residues;
    int same = 0, aligned = 0;
    for (size_t c = 0; c < target.residues.size() && c < row.size(); ++c) {
      if (!is_residue(target.residues[c]) || !is_residue(row[c])) continue;
      ++aligned;
      same += std::toupper(static_cast<unsigned char>(target.residues[c])) ==
              std::toupper(static_cast<unsigned char>(row[c]));
    }
    identity[t] = aligned ? static_cast<float>(same) / static_cast<float>(aligned) : 0.0f;
  }
  size_t ref = n;
  for (size_t t = 0; t < n; ++t) {
    const bool spans = std::any_of(h.cross[t].begin(), h.cross[t].end(), [](float v) { return v >= 0.0f; });
    if (spans && (ref == n || identity[t] > identity[ref])) ref = t;
  }
  if (ref == n) return;
  std::string held, dropped, cross_text;
  std::vector<std::string> cross_codes;
  std::vector<size_t> kept;
  for (size_t t = 0; t < n; ++t) {
    const bool agrees = t == ref || h.cross[ref][t] < kHingeCross;
    std::string& list = agrees ? held : dropped;
    list += (list.empty() ? "" : ", ") + templates[t];
    if (!agrees) continue;
    kept.push_back(t);
    cross_text += pir_entry(*es[t], rows[t]);
    cross_codes.push_back(es[t]->code);
  }
  if (dropped.empty()) return;
  cross_text += pir_entry(target, rows[n]);
  cross_codes.push_back(target.code);
  hinge_cut = h.cut;
  cross_aln = alignment_from_pir(cross_text, cross_codes, 0);
  for (size_t i = 0; i < kept.size(); ++i) {
    int ierr = 0;
    kor_alnstructure_read(cross_aln, static_cast<int>(i), io, libs, &ierr);
    check(ierr, "reading the structure of template " + templates[kept[i]]);
  }
  progress("a hinge before target residue %d: the distances across it from %s (%s is the closest to the target in "
           "sequence, %.0f%% identical), not from %s", h.cut + 1, held.c_str(), templates[ref].c_str(),
           100.0f * identity[ref], dropped.c_str());
}

// The alignment of the entries column_codes again, from their rows as
// read (column_rows), each residue marked in out[t] taken out of template
// t's column (split_columns), with the templates' structures; what the
// protocol reads of the alignment from then on (which residues a template
// covers) follows. The rows read.
std::vector<std::string> job::read_columns(const std::vector<std::vector<char>>& out) {
  const std::vector<std::string> rows = split_columns(column_rows, out);
  std::string text;
  for (size_t t = 0; t < rows.size(); ++t) text += pir_entry(entry_of(column_codes[t]), rows[t]);
  read_pir_text(text, column_codes, 0);
  read_template_structures();
  for (auto& e : entries)
    for (size_t t = 0; t < rows.size(); ++t)
      if (e.code == column_codes[t]) e.residues = rows[t];
  return rows;
}

const alignment_check::entry& job::target_entry() const {
  for (const auto& e : entries)
    if (e.code == opt.target) return e;
  return entries.front();  // read_alignment made sure it is there
}

namespace {

// The leading whole number of a residue number text ("-1", "27A"); none for
// "FIRST", "." or an empty field.
std::optional<int> residue_number(const std::string& text) {
  int v = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (first != last && *first == '+') ++first;
  const auto [end, ec] = std::from_chars(first, last, v);
  if (ec != std::errc() || end == first) return std::nullopt;
  return v;
}

// The first nine int32 words of a restraint set: atom entries, their
// capacity, restraints, their capacity, header words, their capacity,
// excluded pairs, their capacity, picked restraints.
struct restraint_counts {
  int natmcsr, maxatmcsr, ncsr, maxcsr, ntcsr, maxtcsr, nexcl, maxexcl, nselcsr;
};

// The first four int32 words of a sequence record: residues, their
// capacity, segments, their capacity.
struct sequence_counts {
  int nres, maxres, nseg, maxseg;
};

}  // namespace

void job::make_topology() {
  progress("generating the topology of %s", opt.target.c_str());
  int ierr = 0;
  mdl = kor_model_new(nullptr);
  kor_model_topology_generate(mdl, aln, io, libs, static_cast<int>(templates.size()), 1, &ierr);
  if (ierr != 0) {
    // A residue with no topology of its own (X, B, Z) takes the atoms of
    // the template residues it is aligned with, and there are none.
    const std::string why = library_error();
    const auto& target = target_entry();
    std::string lone;
    int count = 0;
    for (size_t c = 0, r = 0; c < target.residues.size(); ++c) {
      if (!is_residue(target.residues[c])) continue;
      ++r;
      if (!takes_template_atoms(target.residues[c])) continue;
      bool faced = false;
      for (const std::string& t : templates) {
        const std::string& row = entry_of(t).residues;
        faced = faced || (c < row.size() && is_residue(row[c]));
      }
      if (!faced) lone += (count++ ? ", " : "") + std::to_string(r) + " (" + target.residues[c] + ")";
    }
    const bool many = count > 1;
    fail("generating the topology of " + opt.target + " from its alignment entry",
         count == 0 ? why
                    : "target residue" + std::string(many ? "s " : " ") + lone + (many ? " face" : " faces") +
                          " no template residue: a residue with no topology of its own (X, B, Z) takes its atoms " +
                          "from the template residues it is aligned with; align " + (many ? "them" : "it") +
                          " with one, or leave " + (many ? "them" : "it") + " out of the target's sequence");
  }
  kor_model_patch_ss_templates(mdl, aln, io, libs, &ierr);
  check(ierr, "disulfide bridges of " + opt.target + " where the templates bridge aligned cysteines");

  // Chains and residue numbers as the target's header gives them: the start
  // chain (A when it gives none) and the start residue for the first chain,
  // the following letters (the end chain for the last) and 1 for the others.
  const auto& e = target_entry();
  const int nseg = static_cast<const sequence_counts*>(kor_model_sequence_pt(mdl))->nseg;
  static const std::string kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const std::string first = e.field(3), last = e.field(5);
  const bool named = first.size() == 1 && first != "." && first != "@" && first != "_";
  const size_t from = named && kLetters.find(first[0]) != std::string::npos ? kLetters.find(first[0]) : 0;
  std::string ids;
  std::vector<int> starts;
  for (int s = 0; s < nseg; ++s) {
    char id = named && s == 0 ? first[0] : kLetters[(from + static_cast<size_t>(s)) % kLetters.size()];
    if (s == nseg - 1 && s > 0 && last.size() == 1 && last != "." && last != "@" && last != first) id = last[0];
    ids += id;
    starts.push_back(s == 0 ? residue_number(e.field(2)).value_or(1) : 1);
  }
  kor_model_rename_segments(mdl, ids.data(), 1, nseg, starts.data(), nseg, &ierr);
  check(ierr, "naming the chains and numbering the residues of " + opt.target + " from its header");
}

void job::build_coordinates() {
  int ierr = 0;
  kor_transfer_xyz(mdl, aln, io, libs, 0.0f, nullptr, &ierr);
  check(ierr, "copying coordinates from the templates");
  if (atoms.empty()) {
    int* all = nullptr;
    int n = 0;
    kor_selection_all(mdl, &all, &n);
    atoms.assign(all, all + n);
    g_free(all);
    if (atoms.empty()) fail("building the model", "the model has no atoms");
  }
  unbuild_crossed_rings();
  kor_model_build(mdl, libs, "INTERNAL_COORDINATES", 0, &ierr);
  check(ierr, "building coordinates from internal coordinates");
  untwist_copied_peptides();
}

// The coordinates are copied from the templates atom by atom by name: onto
// a residue with an aromatic ring (Phe, Tyr, Trp, His) facing only
// template residues without one, that puts the ring's CD atoms where a
// leucine's CD1/CD2 or an isoleucine's CD1 stand, along staggered bonds: the
// ring eclipsed against CA-CB, a CD atom within 3 A of CA (and a leucine
// facing only rings takes the ring's places). Such a residue shares no atom
// beyond CG with its templates' residues (korlib/atmeqv.lib), and its atoms
// beyond CG are built from internal coordinates instead, before the rest.
void job::unbuild_crossed_rings() {
  if (target_letters.empty()) return;
  auto ring = [](char c) { return c == 'F' || c == 'Y' || c == 'W' || c == 'H'; };
  void* cd = kor_model_coordinates_pt(mdl);
  std::vector<int> beyond;
  for (int r = 0; r < static_cast<int>(target_letters.size()); ++r) {
    const char letter = target_letters[static_cast<size_t>(r)];
    int faced = 0, crossed = 0;
    for (size_t t = 0; t < templates.size(); ++t) {
      if (template_residues[t].empty() || template_residues[t][static_cast<size_t>(r)] < 0) continue;
      const char tl = template_letters[t][static_cast<size_t>(template_residues[t][static_cast<size_t>(r)])];
      if (tl == 'G' || tl == 'A') continue;  // nothing beyond CB to copy
      ++faced;
      crossed += ring(tl) != ring(letter);
    }
    if (faced == 0 || crossed < faced) continue;
    for (int a : residue_atoms(r)) {
      char* name = kor_coordinates_atmnam_get(cd, a - 1);
      const std::string n = name ? name : "";
      g_free(name);
      if (n.size() >= 2 && std::string("DEZH").find(n[1]) != std::string::npos) beyond.push_back(a);
    }
  }
  if (!beyond.empty()) kor_selection_unbuild(mdl, beyond.data(), static_cast<int>(beyond.size()));
}

void job::make_restraints() {
  progress("deriving the restraints");
  map_templates();
  const atom_classes c = classify_atoms(mdl, atoms);
  const std::vector<int> none;
  // The N and O atoms of the peptide planes beside a residue that its
  // templates give only as a glycine in a conformation the residue cannot
  // take: the templates' planes there do not say where the model's lie, so
  // these atoms take no template N-O or main chain-side chain distances.
  std::vector<int> loose;
  void* cd = kor_model_coordinates_pt(mdl);
  void* seq = kor_model_sequence_pt(mdl);
  for (int r : glycine_only_residues())
    for (auto [q, name] : {std::pair{r - 1, "O"}, {r, "N"}, {r, "O"}, {r + 1, "N"}}) {
      const int a = q >= 0 && q < static_cast<int>(target_letters.size()) &&
                            kor_sequence_chain_for_res(seq, q) == kor_sequence_chain_for_res(seq, r)
                        ? kor_residue_find_atom(cd, seq, q, name)
                        : 0;
      if (a > 0) loose.push_back(a);
    }
  // The O and N atoms of a bond held trans that the templates have cis
  // (a template's cis proline before a leucine): the side chains about the
  // templates' cis plane stand where it leaves them room (the residue after
  // it takes the places of the proline's ring, whose CD stands 3 A from
  // that O), and the model's trans plane turns its O and N elsewhere; these
  // atoms take no template N-O or main chain-side chain distances.
  plan_peptides();
  for (const peptide& p : peptides) {
    if (!p.made_trans) continue;
    for (auto [q, name] : {std::pair{p.r, "O"}, {p.r + 1, "N"}}) {
      const int a = kor_residue_find_atom(cd, seq, q, name);
      if (a > 0) loose.push_back(a);
    }
  }
  std::sort(loose.begin(), loose.end());
  auto held = [&](const std::vector<int>& v) {
    std::vector<int> out;
    std::copy_if(v.begin(), v.end(), std::back_inserter(out),
                 [&](int a) { return !std::binary_search(loose.begin(), loose.end(), a); });
    return out;
  };
  const std::vector<int> n_held = held(c.n), o_held = held(c.o), mainchain_held = held(c.mainchain);
  std::vector<restraint_call> calls = {
      {"STEREO"},
      {"PHI-PSI_BINORMAL"},
      {"CHI1_DIHEDRAL"},
      {"CHI2_DIHEDRAL"},
      {"CHI3_DIHEDRAL"},
      {"CHI4_DIHEDRAL"},
      {"DISTANCE", {2, 99999}, kGroupCaCa, 1, kCaCaCutoff, 1, &c.ca, &c.ca},
      {"DISTANCE", {2, 99999}, kGroupNO, 1, 10.0f, 0, &n_held, &o_held},
      {"DISTANCE", {1, 99999}, kGroupMainSide, 2, 6.0f, 0, &mainchain_held, &c.sidechain},
      {"DISTANCE", {1, 99999}, kGroupSideSide, 2, 6.0f, 1, &c.sidechain, &c.sidechain},
  };
  const float width_offsets[2] = {0.0f, 1.0f};
  const float gap_coefficients[3] = {0.0f, 0.0f, 0.0f};
  // About a hinge the template distances come in blocks: within each part
  // from every template, across the cut from the templates of cross_aln.
  std::vector<int> part;
  if (cross_aln) {
    const std::vector<std::vector<int>> own = atoms_of_residues();
    part.assign(atoms.size() + 1, 0);
    for (size_t r = static_cast<size_t>(hinge_cut); r < own.size(); ++r)
      for (int a : own[r]) part[static_cast<size_t>(a)] = 1;
  }
  auto of_part = [&](const std::vector<int>& v, int k) {
    std::vector<int> out;
    for (int a : v)
      if (part[static_cast<size_t>(a)] == k) out.push_back(a);
    return out;
  };
  for (const restraint_call& r : calls) {
    const std::vector<int>& a2 = r.first ? *r.first : none;
    const std::vector<int>& a3 = r.second ? *r.second : none;
    std::string what = std::string("deriving the ") + r.type + " restraints";
    if (r.group) what += " (group " + std::to_string(r.group) + ")";
    auto make = [&](void* alignment, const std::vector<int>& first, const std::vector<int>& second) {
      int ierr = 0;
      kor_restraints_make(mdl, edat, alignment, io, libs, atoms.data(), static_cast<int>(atoms.size()),
                          first.data(), static_cast<int>(first.size()), second.data(),
                          static_cast<int>(second.size()), r.span, 1, r.type, 1, r.group, "LOCAL", r.width_model,
                          r.cutoff, 0.01f, 0, r.span_sign, 1, 0, 5, 4.0f, 0.5f, 2, 2, width_offsets,
                          gap_coefficients, 2, "CA  CA  ", 4, 6.0f, &ierr);
      check(ierr, what);
    };
    if (!cross_aln || !r.first) {
      make(aln, a2, a3);
      continue;
    }
    const std::vector<int> a2_parts[2] = {of_part(a2, 0), of_part(a2, 1)};
    const std::vector<int> a3_parts[2] = {of_part(a3, 0), of_part(a3, 1)};
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j)
        if (!a2_parts[i].empty() && !a3_parts[j].empty())
          make(i == j ? aln : cross_aln, a2_parts[i], a3_parts[j]);
  }
  drop_cis_phi_psi_restraints();
  make_omega_restraints();
  make_termini_restraints();
  note_bonded_pairs();
}

// The phi/psi restraints of the two residues of each bond held trans that
// the templates have cis are taken out again: the templates' psi before the
// cis bond and phi after it turn the chain about a cis plane, and held with
// a trans bond they fold its N-CA-C angles (to 95 degrees, N..C under 2.2 A)
// and the C-N-CA angle between them (to 140).
void job::drop_cis_phi_psi_restraints() {
  void* cd = kor_model_coordinates_pt(mdl);
  void* seq = kor_model_sequence_pt(mdl);
  std::vector<std::vector<int>> dropped;
  for (const peptide& p : peptides) {
    if (!p.made_trans) continue;
    for (int r : {p.r, p.r + 1}) {
      std::vector<int> pair;
      for (int type : {kPhiDihedral, kPsiDihedral}) {
        int ierr = 0;
        if (!kor_coordinates_has_dihedral(cd, seq, libs, type, r, &ierr) || ierr) break;
        int* a = nullptr;
        int n = 0;
        kor_coordinates_dihatoms_get(cd, seq, libs, type, r, &a, &n, &ierr);
        if (ierr == 0 && n == 4) pair.insert(pair.end(), a, a + 4);
        g_free(a);
      }
      if (pair.size() == 8) dropped.push_back(std::move(pair));
    }
  }
  if (dropped.empty()) return;
  pick_restraints(atoms, false, "picking every restraint");
  for (const std::vector<int>& pair : dropped) {
    int ierr = 0;
    kor_restraints_unpick(mdl, pair.data(), static_cast<int>(pair.size()), &ierr);
    check(ierr, "taking out the phi/psi restraints beside a bond made trans");
  }
  kor_restraints_remove_unpicked(kor_model_restraints_pt(mdl));
}

// Residues at the ends of a chain that no template covers: each C-alpha
// within a compact coil's reach of the C-alpha of the chain's first (last)
// covered residue, so that the end is built beside the core and not as a
// rod into the solvent. The bound for the residue k along the chain from
// the covered one: kTailSpan k^(1/3) + kTailOffset, and never more than a
// stretched chain's 3.8 k. A loop of kCompactLoop or more residues between
// covered ones gets the same bounds from the C-alpha on either side, each
// at least the residue's share of the way between those two (as the
// templates place them) plus kTailOffset, so that the bounds can all hold:
// else a long insertion is left as the hairpin it was built as, 30 A out.
void job::make_termini_restraints() {
  terminal_residues = 0;
  void* cd = kor_model_coordinates_pt(mdl);
  void* seq = kor_model_sequence_pt(mdl);
  void* rsr = kor_model_restraints_pt(mdl);
  const int feature = 1, modality = 1, feature_atoms = 2;
  // reach: at least this far (A) from the anchor.
  auto restrain = [&](int r, int anchor, float reach) {
    const int pair[2] = {kor_residue_find_atom(cd, seq, r, "CA"), kor_residue_find_atom(cd, seq, anchor, "CA")};
    if (pair[0] <= 0 || pair[1] <= 0) return false;
    const float k = static_cast<float>(std::abs(r - anchor));
    const float params[2] = {std::min(3.8f * k, std::max(reach, kTailSpan * std::cbrt(k) + kTailOffset)), kTailStdev};
    int shared = 0, ierr = 0;
    kor_restraints_add(rsr, 2, kGroupTails, &feature, 1, &modality, 1, &feature_atoms, 1, pair, 2, params, 2, 0,
                       &shared, &ierr);
    check(ierr, "restraining the residues that no template covers");
    return true;
  };
  for (const uncovered_segment& s : uncovered_segments()) {
    const bool end = s.before < 0 || s.after < 0;
    if (!end && s.last - s.first + 1 < kCompactLoop) continue;
    // A loop's residue r lies the share (r - before) / (after - before) of
    // the way from one side to the other.
    float span = 0.0f;
    if (!end) {
      const int a = kor_residue_find_atom(cd, seq, s.before, "CA"), b = kor_residue_find_atom(cd, seq, s.after, "CA");
      if (a > 0 && b > 0) span = distance(atom_xyz(mdl, a), atom_xyz(mdl, b));
    }
    auto share = [&](int r, int anchor) {
      return end ? 0.0f : span * static_cast<float>(std::abs(r - anchor)) / static_cast<float>(s.after - s.before);
    };
    for (int r = s.first; r <= s.last; ++r) {
      bool any = false;
      if (s.before >= 0) any = restrain(r, s.before, share(r, s.before) + kTailOffset);
      if (s.after >= 0) any = restrain(r, s.after, share(r, s.after) + kTailOffset) || any;
      terminal_residues += end && any;
    }
  }
}

// The runs of residues that no template covers, in chain order, in the
// chains that a template covers somewhere.
std::vector<job::uncovered_segment> job::uncovered_segments() const {
  std::vector<uncovered_segment> segments;
  const std::vector<char> covered = covered_residues();
  void* seq = kor_model_sequence_pt(mdl);
  const int nres = static_cast<int>(covered.size());
  for (int start = 0; start < nres;) {
    const int chain = kor_sequence_chain_for_res(seq, start);
    int end = start;
    while (end < nres && kor_sequence_chain_for_res(seq, end) == chain) ++end;
    const bool any = std::any_of(covered.begin() + start, covered.begin() + end, [](char c) { return c != 0; });
    for (int r = start; any && r < end;) {
      if (covered[static_cast<size_t>(r)]) {
        ++r;
        continue;
      }
      int e = r;
      while (e < end && !covered[static_cast<size_t>(e)]) ++e;
      segments.push_back({r, e - 1, r > start ? r - 1 : -1, e < end ? e : -1});
      r = e;
    }
    start = end;
  }
  return segments;
}

// The runs of kFoldedSegment residues or more that no template covers,
// built from internal coordinates as rods and hairpins into the solvent,
// minimized to their compact bounds with every restraint on their atoms,
// the rest of the model held: the variable-target optimization then starts
// with them beside the covered residues.
void job::fold_long_segments(int k) {
  const std::vector<std::vector<int>> own = atoms_of_residues();
  // The insertions that shape_insertions places start compact already.
  std::vector<int> shaped;
  for (const uncovered_segment& s : tight_segments()) shaped.push_back(s.first);
  std::vector<int> moving;
  int residues = 0;
  for (const uncovered_segment& s : uncovered_segments())
    if (s.last - s.first + 1 >= kFoldedSegment && std::find(shaped.begin(), shaped.end(), s.first) == shaped.end())
      for (int r = s.first; r <= s.last; ++r, ++residues)
        moving.insert(moving.end(), own[static_cast<size_t>(r)].begin(), own[static_cast<size_t>(r)].end());
  if (moving.empty()) return;
  std::sort(moving.begin(), moving.end());
  progress("model %d: %d residues of long runs that no template covers minimized beside the covered ones", k,
           residues);
  minimize_with_every_restraint(moving, "picking the restraints of the long runs that no template covers",
                                "model " + std::to_string(k) + ": minimizing the long runs that no template covers");
}

// Per residue of the model (0-based), whether a template has a residue
// aligned to it; empty when no template's map has the model's residues.
std::vector<char> job::covered_residues() const {
  const int nres = static_cast<const sequence_counts*>(kor_model_sequence_pt(mdl))->nres;
  std::vector<char> covered(static_cast<size_t>(nres), 0);
  bool mapped = false;
  for (const auto& map : template_residues) {
    if (map.empty()) continue;
    mapped = true;
    for (int r = 0; r < nres; ++r) covered[static_cast<size_t>(r)] |= map[static_cast<size_t>(r)] >= 0;
  }
  if (!mapped) covered.clear();
  return covered;
}

// The residues of each template at the target's residues (-1: a gap; none
// when the target's entry does not have the model's residues) and the
// templates' one-letter sequences.
void job::map_templates() {
  const int nres = static_cast<const sequence_counts*>(kor_model_sequence_pt(mdl))->nres;
  const std::string& target = target_entry().residues;
  template_residues.assign(templates.size(), {});
  template_letters.assign(templates.size(), "");
  target_letters.clear();
  for (char c : target)
    if (is_residue(c)) target_letters += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (static_cast<int>(target_letters.size()) != nres) target_letters.clear();
  for (size_t t = 0; t < templates.size(); ++t) {
    const std::string& other = entry_of(templates[t]).residues;
    std::vector<int> map;
    int j = 0;
    for (size_t c = 0; c < target.size(); ++c) {
      const bool in_target = is_residue(target[c]);
      const bool in_template = c < other.size() && is_residue(other[c]);
      if (in_target) map.push_back(in_template ? j : -1);
      if (in_template) {
        template_letters[t] += static_cast<char>(std::toupper(static_cast<unsigned char>(other[c])));
        ++j;
      }
    }
    if (static_cast<int>(map.size()) == nres) template_residues[t] = std::move(map);
  }
}

// The model's peptide bonds, whether the residue after each is a proline,
// and whether the templates hold a cis bond between two non-prolines there.
void job::plan_peptides() {
  peptides.clear();
  void* cd = kor_model_coordinates_pt(mdl);
  void* seq = kor_model_sequence_pt(mdl);
  const int nres = static_cast<const sequence_counts*>(seq)->nres;
  int* pro = nullptr;
  int npro = 0;
  kor_selection_residue_types(mdl, atoms.data(), static_cast<int>(atoms.size()), "PRO", &pro, &npro, libs);
  std::vector<int> prolines(pro, pro + npro);
  g_free(pro);
  std::sort(prolines.begin(), prolines.end());
  const auto& at = template_residues;
  const auto& letters = template_letters;
  for (int r = 0; r + 1 < nres; ++r) {
    int ierr = 0;
    if (!kor_coordinates_has_dihedral(cd, seq, libs, kOmegaDihedral, r, &ierr) || ierr) continue;
    int* a = nullptr;
    int n = 0;
    kor_coordinates_dihatoms_get(cd, seq, libs, kOmegaDihedral, r, &a, &n, &ierr);
    if (ierr || n != 4) {
      g_free(a);
      continue;
    }
    peptide p;
    p.r = r;
    std::copy(a, a + 4, p.atoms);
    g_free(a);
    p.next_proline = std::binary_search(prolines.begin(), prolines.end(), p.atoms[2]);
    // Whether template t gives the bond as two of its own residues in a
    // row, and whether it has it cis there.
    auto gives = [&](size_t t) { return !at[t].empty() && at[t][r] >= 0 && at[t][r + 1] == at[t][r] + 1; };
    auto cis = [&](size_t t) {
      void* tcd = kor_structure_coordinates_pt(kor_alignment_structure_get(aln, static_cast<int>(t)));
      void* tseq = kor_alignment_sequence_get(aln, static_cast<int>(t));
      int err = 0;
      const float w = kor_coordinates_dihedral_get(tcd, tseq, libs, kOmegaDihedral, at[t][r], &err);
      return err == 0 && w > -900.0f && std::fabs(w) < kCisLimit;
    };
    // A cis bond between two non-prolines holds where every template that
    // gives the bond has it cis (one template's cis among others' trans
    // bonds is not kept); a bond that every template giving it has cis
    // across a proline is made trans.
    int given = 0, given_cis = 0;
    bool nonproline_cis = false;
    for (size_t t = 0; t < templates.size() && !p.next_proline; ++t) {
      if (!gives(t)) continue;
      const bool c = cis(t);
      ++given;
      given_cis += c;
      const int j = at[t][r];
      if (c && letters[t][j] != 'P' && letters[t][j + 1] != 'P') nonproline_cis = true;
    }
    p.template_cis = nonproline_cis && given_cis == given;
    p.made_trans = !p.template_cis && given > 0 && given_cis == given;
    peptides.push_back(p);
  }
}

// Omega restraints (on the bonds of plan_peptides): a bond to a proline, or
// one that the templates hold cis between two non-prolines, from the templates
// and the installation's statistics; every other bond trans, whatever its
// template has (a cis proline of a template does not make a cis bond before
// a leucine).
void job::make_omega_restraints() {
  std::vector<int> held;
  for (const peptide& p : peptides)
    if (p.next_proline || p.template_cis) held.insert(held.end(), p.atoms, p.atoms + 4);
  std::sort(held.begin(), held.end());
  held.erase(std::unique(held.begin(), held.end()), held.end());
  int ierr = 0;
  if (!held.empty()) {
    const float width_offsets[2] = {0.0f, 1.0f};
    const float gap_coefficients[3] = {0.0f, 0.0f, 0.0f};
    const int span[2] = {0, 99999};
    // A bond's restraint needs all four of its atoms selected.
    kor_restraints_make(mdl, edat, aln, io, libs, held.data(), static_cast<int>(held.size()), nullptr, 0, nullptr, 0,
                        span, 1, "OMEGA_DIHEDRAL", 4, 0, "LOCAL", 1, 0.0f, 0.01f, 0, 0, 1, 0, 5, 4.0f, 0.5f, 2, 2,
                        width_offsets, gap_coefficients, 2, "CA  CA  ", 4, 6.0f, &ierr);
    check(ierr, "deriving the OMEGA_DIHEDRAL restraints");
  }
  void* rsr = kor_model_restraints_pt(mdl);
  const int feature = 3, modality = 1, feature_atoms = 4;
  const float params[2] = {static_cast<float>(M_PI), kTransOmegaStdev};
  for (const peptide& p : peptides) {
    if (p.next_proline || p.template_cis) continue;
    int shared = 0;
    kor_restraints_add(rsr, 3, kGroupOmega, &feature, 1, &modality, 1, &feature_atoms, 1, p.atoms, 4, params, 2, 0,
                       &shared, &ierr);
    check(ierr, "adding the trans omega restraints");
  }
}

// The atoms (1-based) of residue r (0-based) of the model.
std::vector<int> job::residue_atoms(int r) const {
  void* cd = kor_model_coordinates_pt(mdl);
  void* seq = kor_model_sequence_pt(mdl);
  const int first = kor_residue_find_atom(cd, seq, r, "N");
  const int nres = static_cast<const sequence_counts*>(seq)->nres;
  const int next = r + 1 < nres ? kor_residue_find_atom(cd, seq, r + 1, "N") : 0;
  std::vector<int> own;
  if (first <= 0) return own;
  // The model's atoms are in order: those from first up to next.
  const auto from = std::lower_bound(atoms.begin(), atoms.end(), first);
  const auto to = next <= 0 ? atoms.end() : std::lower_bound(from, atoms.end(), next);
  own.assign(from, to);
  return own;
}

namespace {

using vec3 = std::array<double, 3>;
vec3 operator+(const vec3& a, const vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
vec3 operator-(const vec3& a, const vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
vec3 operator*(double f, const vec3& a) { return {f * a[0], f * a[1], f * a[2]}; }
double dot(const vec3& a, const vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
vec3 cross(const vec3& a, const vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
vec3 to_vec(const std::array<float, 3>& x) { return {x[0], x[1], x[2]}; }
// a's part across u (a unit vector), made a unit vector; zero when a lies
// along u.
vec3 unit_across(const vec3& a, const vec3& u) {
  const vec3 v = a - dot(a, u) * u;
  const double n = std::sqrt(dot(v, v));
  return n > 1e-9 ? (1.0 / n) * v : vec3{0.0, 0.0, 0.0};
}
vec3 unit(const vec3& a) {
  const double n = std::sqrt(dot(a, a));
  return n > 1e-9 ? (1.0 / n) * a : vec3{0.0, 0.0, 0.0};
}

// The places of n points kCaReach apart on a circle from a to b (both
// excluded), the circle's centre offset from the middle of a and b by c
// along the unit vector out (across a-b): the offset at which the n + 1
// chords from a to b are kCaReach long, the arc going round on the side of
// out. Empty when a and b are too far apart for n points between.
std::vector<vec3> points_on_arc(const vec3& a, const vec3& b, const vec3& out, int n) {
  const vec3 ab = b - a;
  const double d = std::sqrt(dot(ab, ab));
  const double half = 0.5 * d, steps = n + 1.0;
  if (d >= kCaReach * steps || d < 1e-6) return {};
  const double two_pi = 8.0 * std::atan(1.0);
  // The chord of one step at centre offset c grows with c.
  auto chord = [&](double c) {
    const double radius = std::hypot(c, half), arc = two_pi - 2.0 * std::atan2(half, c);
    return 2.0 * radius * std::sin(0.5 * arc / steps);
  };
  double lo = -1000.0, hi = 1000.0;
  for (int i = 0; i < 100; ++i) {
    const double mid = 0.5 * (lo + hi);
    (chord(mid) < kCaReach ? lo : hi) = mid;
  }
  const double c = 0.5 * (lo + hi), radius = std::hypot(c, half), arc = two_pi - 2.0 * std::atan2(half, c);
  const vec3 centre = 0.5 * (a + b) + c * out;
  // From the centre, a lies at angle 0 and the circle turns towards out
  // (ub) from there.
  const vec3 ua = unit(a - centre), ub = unit_across(out, ua);
  std::vector<vec3> p;
  for (int i = 1; i <= n; ++i) {
    const double t = arc * i / steps;
    p.push_back(centre + radius * std::cos(t) * ua + radius * std::sin(t) * ub);
  }
  return p;
}

}  // namespace

// The loops between covered residues at an insertion whose ends a template
// places too close for a loop: those beside or between the ends of a
// tight_insertions site, and those that hold an end untangle_insertions
// took out.
std::vector<job::uncovered_segment> job::tight_segments() const {
  std::vector<uncovered_segment> out;
  if (tight_insertions.empty() && untangled_ends.empty()) return out;
  for (const uncovered_segment& s : uncovered_segments()) {
    if (s.before < 0 || s.after < 0) continue;
    const bool tight = std::any_of(tight_insertions.begin(), tight_insertions.end(), [&](const tight_insertion& site) {
      return s.before <= site.last && s.after >= site.first;
    });
    const bool untangled = std::any_of(untangled_ends.begin(), untangled_ends.end(),
                                       [&](int r) { return r >= s.first && r <= s.last; });
    if (tight || untangled) out.push_back(s);
  }
  return out;
}

// The residues of such a loop run, as built from internal coordinates, from
// the covered residue before them wherever their dihedrals take them, most
// often into the model's core, with the bond to the covered residue after
// them stretched many A; the variable-target optimization closing that bond
// pulls the chain through the core and round that residue, which it leaves
// inverted or twisted as often as not. They are placed instead on a circle
// through the C-alpha atoms of the two covered residues (points_on_arc),
// out where few of the other atoms are: each residue as built,
// turned and moved so that its C-alpha lies on the circle and its N-C axis
// along it. No random number is drawn.
void job::shape_insertions() {
  void* cd = kor_model_coordinates_pt(mdl);
  void* seq = kor_model_sequence_pt(mdl);
  auto ca_of = [&](int r) { return kor_residue_find_atom(cd, seq, r, "CA"); };
  for (const uncovered_segment& s : tight_segments()) {
    const int a_atom = ca_of(s.before), b_atom = ca_of(s.after);
    if (a_atom <= 0 || b_atom <= 0) continue;
    std::vector<std::vector<int>> own;
    std::vector<int> moved;
    for (int r = s.first; r <= s.last; ++r) {
      own.push_back(residue_atoms(r));
      moved.insert(moved.end(), own.back().begin(), own.back().end());
    }
    std::sort(moved.begin(), moved.end());
    std::vector<vec3> others;
    for (int a : atoms)
      if (!std::binary_search(moved.begin(), moved.end(), a)) others.push_back(to_vec(atom_xyz(mdl, a)));
    const vec3 a = to_vec(atom_xyz(mdl, a_atom)), b = to_vec(atom_xyz(mdl, b_atom));
    const vec3 axis = unit(b - a), middle = 0.5 * (a + b);
    // Out of the model: away from the centre of the atoms near the ends.
    vec3 centre{0.0, 0.0, 0.0};
    int near = 0;
    for (const vec3& x : others)
      if (dot(x - middle, x - middle) < kRepairShell * kRepairShell) {
        centre = centre + x;
        ++near;
      }
    vec3 out = near > 0 ? unit_across(middle - (1.0 / near) * centre, axis) : vec3{0.0, 0.0, 0.0};
    if (dot(out, out) == 0.0) out = unit_across(std::fabs(axis[0]) < 0.9 ? vec3{1.0, 0.0, 0.0} : vec3{0.0, 1.0, 0.0},
                                                axis);
    const int n = s.last - s.first + 1;
    // The directions within kInsertionSlack clashes of the fewest; of them
    // the one whose first and last points lie nearest the C atom of the
    // covered residue before and the N atom of the one after, which the
    // loop's first and last peptide bonds join (else those peptides start
    // turned over).
    std::vector<std::pair<long, std::vector<vec3>>> arcs;
    long fewest = std::numeric_limits<long>::max();
    const double two_pi = 8.0 * std::atan(1.0);
    for (int turn = 0; turn < kInsertionTurns; ++turn) {
      const double t = two_pi * turn / kInsertionTurns;
      const vec3 dir = std::cos(t) * out + std::sin(t) * cross(axis, out);
      std::vector<vec3> p = points_on_arc(a, b, dir, n);
      if (p.empty()) break;
      long clashes = 0;
      for (const vec3& q : p)
        for (const vec3& x : others) clashes += dot(x - q, x - q) < kInsertionClash * kInsertionClash;
      fewest = std::min(fewest, clashes);
      arcs.emplace_back(clashes, std::move(p));
    }
    const int c_atom = kor_residue_find_atom(cd, seq, s.before, "C");
    const int n_atom = kor_residue_find_atom(cd, seq, s.after, "N");
    if (arcs.empty() || c_atom <= 0 || n_atom <= 0) continue;
    const vec3 xc = to_vec(atom_xyz(mdl, c_atom)), xn = to_vec(atom_xyz(mdl, n_atom));
    const std::vector<vec3>* best = nullptr;
    double nearest = std::numeric_limits<double>::max();
    for (const auto& [clashes, p] : arcs) {
      if (clashes > fewest + kInsertionSlack) continue;
      const vec3 u = xc - p.front(), v = xn - p.back();
      const double apart = std::sqrt(dot(u, u)) + std::sqrt(dot(v, v));
      if (apart < nearest) {
        nearest = apart;
        best = &p;
      }
    }
    // The C-alpha atoms before and after each one on the circle give its
    // axis and the side its C-alpha stands out to.
    std::vector<vec3> trace = {a};
    trace.insert(trace.end(), best->begin(), best->end());
    trace.push_back(b);
    for (int i = 0; i < n; ++i) {
      const int r = s.first + i;
      const int na = kor_residue_find_atom(cd, seq, r, "N"), ca = ca_of(r), c = kor_residue_find_atom(cd, seq, r, "C");
      if (na <= 0 || ca <= 0 || c <= 0) continue;
      const vec3 xn = to_vec(atom_xyz(mdl, na)), xa = to_vec(atom_xyz(mdl, ca)), xc = to_vec(atom_xyz(mdl, c));
      const vec3 f1 = unit(xc - xn), f2 = unit_across(xa - 0.5 * (xn + xc), f1), f3 = cross(f1, f2);
      const vec3& prev = trace[static_cast<size_t>(i)];
      const vec3& here = trace[static_cast<size_t>(i + 1)];
      const vec3& next = trace[static_cast<size_t>(i + 2)];
      const vec3 e1 = unit(next - prev), e2 = unit_across(here - 0.5 * (prev + next), e1), e3 = cross(e1, e2);
      if (dot(f2, f2) == 0.0 || dot(e2, e2) == 0.0) continue;
      const std::vector<int>& sel = own[static_cast<size_t>(i)];
      std::vector<std::array<float, 3>> placed;
      for (int atom : sel) {
        const vec3 v = to_vec(atom_xyz(mdl, atom)) - xa;
        const vec3 w = here + dot(v, f1) * e1 + dot(v, f2) * e2 + dot(v, f3) * e3;
        placed.push_back({static_cast<float>(w[0]), static_cast<float>(w[1]), static_cast<float>(w[2])});
      }
      restore_xyz(mdl, sel, placed);
    }
  }
}

// Builds residues rs (0-based) again from internal coordinates.
void job::rebuild_residues(const std::vector<int>& rs) {
  std::vector<int> own;
  for (int r : rs) {
    const std::vector<int> a = residue_atoms(r);
    own.insert(own.end(), a.begin(), a.end());
  }
  if (own.empty()) return;
  kor_selection_unbuild(mdl, own.data(), static_cast<int>(own.size()));
  int ierr = 0;
  kor_model_build(mdl, libs, "INTERNAL_COORDINATES", 0, &ierr);
  check(ierr, "building residue " + std::to_string(rs.front() + 1) + " again from internal coordinates");
}

// Coordinates copied from a template's cis bond onto a bond that is to be
// trans: the residue after it is built again, trans. Only a bond whose two
// residues a template gives as two of its own in a row is copied as a
// whole; beside a residue built from internal coordinates (in a gap, as
// often as not far from the template's place) or beside a residue just
// built again here its omega angle says nothing, and building the residue
// after it again would pull a copied residue away from its template.
void job::untwist_copied_peptides() {
  void* cd = kor_model_coordinates_pt(mdl);
  void* seq = kor_model_sequence_pt(mdl);
  untwisted.clear();
  auto copied = [&](int r) {
    const size_t q = static_cast<size_t>(r);
    return std::any_of(template_residues.begin(), template_residues.end(), [&](const std::vector<int>& at) {
      return q + 1 < at.size() && at[q] >= 0 && at[q + 1] == at[q] + 1;
    });
  };
  for (const peptide& p : peptides) {
    if (p.next_proline || p.template_cis || !copied(p.r)) continue;
    if (!untwisted.empty() && untwisted.back() == p.r) continue;
    int ierr = 0;
    const float w = kor_coordinates_dihedral_get(cd, seq, libs, kOmegaDihedral, p.r, &ierr);
    if (ierr == 0 && w > -900.0f && std::fabs(w) < 90.0f) {
      progress("residue %s built again: the template's cis peptide bond before it was copied onto a bond that is to "
               "be trans", residue_label(p.r + 1).c_str());
      rebuild_residues({p.r + 1});
      untwisted.push_back(p.r + 1);
    }
  }
}

// Residue r (0-based) as NUMBER:CHAIN.
std::string job::residue_label(int r) const {
  void* cd = kor_model_coordinates_pt(mdl);
  void* seq = kor_model_sequence_pt(mdl);
  char* num = kor_coordinates_resnum_get(cd, r);
  std::string text = num ? num : std::to_string(r + 1);
  g_free(num);
  text.erase(0, text.find_first_not_of(' '));
  char* chain = kor_sequence_segid_get(seq, kor_sequence_chain_for_res(seq, r));
  if (chain && *chain && *chain != ' ') text += std::string(":") + chain;
  g_free(chain);
  return text;
}

// The branches of leucines (CD1, CD2 about CG) and valines (CG1, CG2 about
// CB) whose two atoms stand on the sides opposite to their names: the same
// side chain with its names exchanged. (In real structures the volume
// (B - O) . ((P - O) x (Q - O)) of the branch atom O, the atom B before it
// and the pair P, Q is negative.) Each as its residue (0-based), P and Q.
std::vector<std::array<int, 3>> job::swapped_branches() const {
  std::vector<std::array<int, 3>> out;
  void* cd = kor_model_coordinates_pt(mdl);
  void* seq = kor_model_sequence_pt(mdl);
  const int nres = static_cast<const sequence_counts*>(seq)->nres;
  auto atom = [&](int r, const char* name) { return kor_residue_find_atom(cd, seq, r, name); };
  for (int r = 0; r < nres; ++r) {
    int o = 0, b = 0, p = 0, q = 0;
    if (atom(r, "CG") > 0 && atom(r, "CD1") > 0 && atom(r, "CD2") > 0 && atom(r, "CE1") <= 0 &&
        atom(r, "CE2") <= 0) {
      o = atom(r, "CG"), b = atom(r, "CB"), p = atom(r, "CD1"), q = atom(r, "CD2");
    } else if (atom(r, "CG1") > 0 && atom(r, "CG2") > 0 && atom(r, "CD1") <= 0) {
      o = atom(r, "CB"), b = atom(r, "CA"), p = atom(r, "CG1"), q = atom(r, "CG2");
    }
    if (o <= 0 || b <= 0) continue;
    const vec3 xo = to_vec(atom_xyz(mdl, o));
    const vec3 u = to_vec(atom_xyz(mdl, b)) - xo, v = to_vec(atom_xyz(mdl, p)) - xo, w = to_vec(atom_xyz(mdl, q)) - xo;
    if (dot(u, cross(v, w)) > 0.0) out.push_back({r, p, q});
  }
  return out;
}

// Exchanges the places of the two atoms of every branch swapped_branches
// finds, and returns the residues of those branches (0-based). The copy of
// a template's residue of another type by atom names (a valine's CG1 and
// CG2 from those of an isoleucine, which names its branches the other way
// round), the random displacement of the starting coordinates (which turns
// a branch through its plane) and the optimization leave such branches;
// the restraints on the branch atoms (the dihedral preferences, a
// template's distances) then hold the side chain off its minimum, a CD
// atom of a leucine closer to its CA than in real structures.
std::vector<int> job::name_branches() {
  std::vector<int> rs;
  for (const auto& [r, p, q] : swapped_branches()) {
    const std::vector<int> sel{p, q};
    const auto x = save_xyz(mdl, sel);
    restore_xyz(mdl, sel, {x[1], x[0]});
    rs.push_back(r);
  }
  return rs;
}

// The branches of a finished model named again (name_branches), each such
// residue then minimized with the residues within kFlipShell of it, the
// rest of the model held where it is.
void job::rename_swapped_branches(int k) {
  const std::vector<int> rs = name_branches();
  if (rs.empty()) return;
  progress("model %d: %zu side-chain branches named again; minimizing around them", k, rs.size());
  const std::vector<int> region = repair_region(rs, atoms_of_residues(), kFlipShell);
  const std::string model = "model " + std::to_string(k);
  // A minimization that leaves more faults than there were (it took a
  // residue that the repair had relaxed out of a fold, within kFlipShell of
  // a branch, back into it) is undone: the branches keep their names at
  // the places the repair left.
  const size_t faults_before = geometry_faults().size();
  const std::vector<std::array<float, 3>> named = save_xyz(mdl, region);
  pick_restraints(region, true, model + ": picking the restraints of the residues whose branches were named again");
  minimize_atoms(region, kFinalIterations, model + ": minimizing the residues whose branches were named again");
  if (geometry_faults().size() > faults_before) restore_xyz(mdl, region, named);
  pick_restraints(atoms, false, "picking every restraint");
}

// The pairs of atoms (a < b, sorted) that a bond or a bond angle of the
// topology joins, from the model's bond and angle restraints: the pairs
// that geometry_faults leaves out of its check of the atoms of a residue.
// With them the main-chain bonds and the means of their bond restraints
// (main_chain_bonds, which stretched_bonds checks).
void job::note_bonded_pairs() {
  if (!bonded_pairs.empty()) return;
  void* rsr = kor_model_restraints_pt(mdl);
  std::vector<std::pair<std::pair<int, int>, float>> bond_means;
  const int n = static_cast<const restraint_counts*>(rsr)->ncsr;
  for (int i = 0; i < n; ++i) {
    int group = 0, nfeat = 0, natoms = 0, nfeatures = 0, nparams = 0, ierr = 0;
    int *modalities = nullptr, *a = nullptr, *features = nullptr;
    float* params = nullptr;
    kor_restraints_get(rsr, i, &group, &modalities, &nfeat, &a, &natoms, &features, &nfeatures, &params, &nparams,
                       &ierr);
    check(ierr, "reading the bond and angle restraints");
    if ((group == kGroupBonds && natoms == 2) || (group == kGroupAngles && natoms == 3))
      for (int j = 0; j < natoms; ++j)
        for (int k = j + 1; k < natoms; ++k) bonded_pairs.emplace_back(std::min(a[j], a[k]), std::max(a[j], a[k]));
    if (group == kGroupBonds && natoms == 2 && nparams >= 1)
      bond_means.push_back({{std::min(a[0], a[1]), std::max(a[0], a[1])}, params[0]});
    g_free(modalities);
    g_free(a);
    g_free(features);
    g_free(params);
  }
  std::sort(bonded_pairs.begin(), bonded_pairs.end());
  bonded_pairs.erase(std::unique(bonded_pairs.begin(), bonded_pairs.end()), bonded_pairs.end());
  // The main-chain bonds that a bond restraint holds, each with its mean.
  std::sort(bond_means.begin(), bond_means.end());
  for (main_chain_bond b : main_chain_pairs()) {
    const std::pair<int, int> key{std::min(b.a, b.b), std::max(b.a, b.b)};
    const auto it = std::lower_bound(bond_means.begin(), bond_means.end(), key,
                                     [](const auto& e, const std::pair<int, int>& k) { return e.first < k; });
    if (it == bond_means.end() || it->first != key) continue;
    b.ideal = it->second;
    main_chain_bonds.push_back(b);
  }
}

// The main-chain bonds of the model, in chain order: N-CA and CA-C of each
// residue and C-N to the next residue of its chain, where both atoms are
// there (the means are left 0).
std::vector<main_chain_bond> job::main_chain_pairs() const {
  void* cd = kor_model_coordinates_pt(mdl);
  void* seq = kor_model_sequence_pt(mdl);
  const int nres = static_cast<const sequence_counts*>(seq)->nres;
  std::vector<main_chain_bond> out;
  auto add = [&](int r, int x, int y, const char* name) {
    if (x > 0 && y > 0) out.push_back({r, x, y, 0.0f, name});
  };
  for (int r = 0; r < nres; ++r) {
    const int n = kor_residue_find_atom(cd, seq, r, "N"), ca = kor_residue_find_atom(cd, seq, r, "CA"),
              c = kor_residue_find_atom(cd, seq, r, "C");
    add(r, n, ca, "N-CA");
    add(r, ca, c, "CA-C");
    if (r + 1 < nres && kor_sequence_chain_for_res(seq, r + 1) == kor_sequence_chain_for_res(seq, r))
      add(r, c, kor_residue_find_atom(cd, seq, r + 1, "N"), "C-N");
  }
  return out;
}

// Twisted peptide bonds, cis bonds that are to be trans, C-alpha atoms of
// the D form, folded N-CA-C angles and atoms of a residue folded onto each
// other, each with the residue that building again mends and how far past
// its limit it is.
std::vector<geometry_fault> job::geometry_faults() const {
  std::vector<geometry_fault> faults;
  void* cd = kor_model_coordinates_pt(mdl);
  void* seq = kor_model_sequence_pt(mdl);
  auto residue = [&](int r) { return residue_label(r); };
  char buf[160];
  for (const peptide& p : peptides) {
    int ierr = 0;
    const float w = kor_coordinates_dihedral_get(cd, seq, libs, kOmegaDihedral, p.r, &ierr);
    if (ierr || w < -900.0f) continue;
    const float aw = std::fabs(w);
    if (aw >= kCisLimit && aw <= 180.0f - kCisLimit) {
      std::snprintf(buf, sizeof buf, "twisted peptide bond %s-%s (omega %.0f)", residue(p.r).c_str(),
                    residue(p.r + 1).c_str(), w);
      faults.push_back({p.r + 1, 0, buf, residue(p.r + 1), std::min(aw - kCisLimit, 180.0f - kCisLimit - aw)});
    } else if (aw < kCisLimit && !p.next_proline && !p.template_cis) {
      std::snprintf(buf, sizeof buf, "cis peptide bond %s-%s (omega %.0f)", residue(p.r).c_str(),
                    residue(p.r + 1).c_str(), w);
      faults.push_back({p.r + 1, 1, buf, residue(p.r + 1), kCisLimit - aw});
    }
  }
  const int nres = static_cast<const sequence_counts*>(seq)->nres;
  for (int r = 0; r < nres; ++r) {
    const int n = kor_residue_find_atom(cd, seq, r, "N"), ca = kor_residue_find_atom(cd, seq, r, "CA"),
              c = kor_residue_find_atom(cd, seq, r, "C"), cb = kor_residue_find_atom(cd, seq, r, "CB");
    // An N-CA-C angle folded under 95 degrees (real ones are 105-118): a
    // loop pulling on it, or the template's places of a bond made trans.
    if (n > 0 && c > 0) {
      const float d = distance(atom_xyz(mdl, n), atom_xyz(mdl, c));
      if (d < kFoldedEnd) {
        std::snprintf(buf, sizeof buf, "atoms N and C of residue %s %.2f A apart", residue(r).c_str(), d);
        faults.push_back({r, 4, buf, residue(r), kFoldedEnd - d});
      }
    }
    if (n <= 0 || ca <= 0 || c <= 0 || cb <= 0) continue;
    const auto xn = atom_xyz(mdl, n), xa = atom_xyz(mdl, ca), xc = atom_xyz(mdl, c), xb = atom_xyz(mdl, cb);
    float u[3], v[3], t[3];
    for (int i = 0; i < 3; ++i) {
      u[i] = xn[i] - xa[i];
      v[i] = xc[i] - xa[i];
      t[i] = xb[i] - xa[i];
    }
    // (N - CA) . ((C - CA) x (CB - CA)) is positive for an L residue.
    const float volume = u[0] * (v[1] * t[2] - v[2] * t[1]) + u[1] * (v[2] * t[0] - v[0] * t[2]) +
                         u[2] * (v[0] * t[1] - v[1] * t[0]);
    if (volume < 0.0f) faults.push_back({r, 2, "inverted C-alpha of residue " + residue(r), residue(r), -volume});
  }
  // Two atoms of one residue that neither a bond nor a bond angle joins,
  // closer than kShortestNonbonded: a side chain folded onto its own main
  // chain. A residue with its N-CA-C folded (above) is that one fault: its
  // N..O is short with it.
  std::vector<char> folded(static_cast<size_t>(nres), 0);
  for (const geometry_fault& f : faults)
    if (f.kind == 4) folded[static_cast<size_t>(f.r)] = 1;
  std::vector<std::array<float, 3>> x;
  std::vector<int> own;
  for (int r = 0; r < nres; ++r) {
    if (folded[static_cast<size_t>(r)]) continue;
    own = residue_atoms(r);
    x.clear();
    for (int a : own) x.push_back(atom_xyz(mdl, a));
    bool found = false;
    for (size_t i = 0; i < own.size() && !found; ++i)
      for (size_t j = i + 1; j < own.size() && !found; ++j) {
        const float dx = x[i][0] - x[j][0], dy = x[i][1] - x[j][1], dz = x[i][2] - x[j][2];
        const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (d < kShortestNonbonded &&
            !std::binary_search(bonded_pairs.begin(), bonded_pairs.end(), std::pair{own[i], own[j]})) {
          char* a = kor_coordinates_atmnam_get(cd, own[i] - 1);
          char* b = kor_coordinates_atmnam_get(cd, own[j] - 1);
          std::snprintf(buf, sizeof buf, "atoms %s and %s of residue %s %.2f A apart", a ? a : "?", b ? b : "?",
                        residue(r).c_str(), d);
          g_free(a);
          g_free(b);
          faults.push_back({r, 3, buf, residue(r), kShortestNonbonded - d});
          found = true;
        }
      }
  }
  return faults;
}

// The first residue (0-based) with a broken main-chain bond of its own or
// to the next residue of its chain (kBrokenBond); -1 when there is none.
int job::broken_main_chain() const {
  for (const main_chain_bond& b : main_chain_pairs())
    if (distance(atom_xyz(mdl, b.a), atom_xyz(mdl, b.b)) > kBrokenBond) return b.r;
  return -1;
}

// The main-chain bonds longer than the means of their restraints by more
// than kStretchedBond, in chain order, each with its length (A).
std::vector<std::pair<main_chain_bond, float>> job::stretched_bonds() const {
  std::vector<std::pair<main_chain_bond, float>> out;
  for (const main_chain_bond& b : main_chain_bonds)
    if (const float d = distance(atom_xyz(mdl, b.a), atom_xyz(mdl, b.b)); d > b.ideal + kStretchedBond)
      out.emplace_back(b, d);
  return out;
}

namespace {

// The atoms of the residues rs, residue by residue; own[r] holds the atoms
// of residue r.
std::vector<int> atoms_in(const std::vector<int>& rs, const std::vector<std::vector<int>>& own) {
  std::vector<int> out;
  for (int r : rs) out.insert(out.end(), own[static_cast<size_t>(r)].begin(), own[static_cast<size_t>(r)].end());
  return out;
}

// How far the faults are past their limits, together.
float total_excess(const std::vector<geometry_fault>& faults) {
  float sum = 0.0f;
  for (const geometry_fault& f : faults) sum += f.excess;
  return sum;
}

}  // namespace

// The residues (0-based, in order, each once) within reach residues of a
// fault's residue along its chain.
std::vector<int> job::residues_about(const std::vector<geometry_fault>& faults, int reach) const {
  void* seq = kor_model_sequence_pt(mdl);
  const int nres = static_cast<const sequence_counts*>(seq)->nres;
  std::vector<int> rs;
  for (const geometry_fault& f : faults)
    for (int r = f.r - reach; r <= f.r + reach; ++r)
      if (r >= 0 && r < nres && kor_sequence_chain_for_res(seq, r) == kor_sequence_chain_for_res(seq, f.r))
        rs.push_back(r);
  std::sort(rs.begin(), rs.end());
  rs.erase(std::unique(rs.begin(), rs.end()), rs.end());
  return rs;
}

// The atoms (1-based, in order) that the minimization after building
// residues rs again moves: those of rs, of the residues next to them in
// their chain and of every residue with an atom within shell (A;
// kRepairShell for a repair) of an atom of rs. own[r] holds the atoms of
// residue r.
std::vector<int> job::repair_region(const std::vector<int>& rs, const std::vector<std::vector<int>>& own,
                                   float shell) const {
  void* seq = kor_model_sequence_pt(mdl);
  const int nres = static_cast<int>(own.size());
  std::vector<char> moves(static_cast<size_t>(nres), 0);
  std::vector<std::array<float, 3>> rebuilt;
  for (int r : rs) {
    for (int q = std::max(r - 1, 0); q <= std::min(r + 1, nres - 1); ++q)
      if (kor_sequence_chain_for_res(seq, q) == kor_sequence_chain_for_res(seq, r)) moves[static_cast<size_t>(q)] = 1;
    for (int a : own[static_cast<size_t>(r)]) rebuilt.push_back(atom_xyz(mdl, a));
  }
  auto near = [&](int a) {
    const auto x = atom_xyz(mdl, a);
    return std::any_of(rebuilt.begin(), rebuilt.end(), [&](const std::array<float, 3>& y) {
      const float dx = x[0] - y[0], dy = x[1] - y[1], dz = x[2] - y[2];
      return dx * dx + dy * dy + dz * dz < shell * shell;
    });
  };
  std::vector<int> region;
  for (int q = 0; q < nres; ++q) {
    const std::vector<int>& a = own[static_cast<size_t>(q)];
    if (moves[static_cast<size_t>(q)] || std::any_of(a.begin(), a.end(), near))
      region.insert(region.end(), a.begin(), a.end());
  }
  return region;
}

// The atoms of every residue of the model (0-based residues).
std::vector<std::vector<int>> job::atoms_of_residues() const {
  const int nres = static_cast<const sequence_counts*>(kor_model_sequence_pt(mdl))->nres;
  std::vector<std::vector<int>> own(static_cast<size_t>(nres));
  for (int r = 0; r < nres; ++r) own[static_cast<size_t>(r)] = residue_atoms(r);
  return own;
}

// Only the restraints within the residue separation span (any, when null):
// with touching, every restraint with one of the atoms sel; else every
// restraint, whatever sel is (the callers give every atom); with thresholds
// (one a group, kUndefined: none), only those strong enough for their
// group's threshold.
void job::pick_restraints(const std::vector<int>& sel, bool touching, const std::string& what, const int* span,
                          const float* thresholds) {
  const std::vector<float> no_thresholds(kGroups, kUndefined);
  const int any[2] = {0, 99999};
  if (!span) span = any;
  if (!thresholds) thresholds = no_thresholds.data();
  int ierr = 0;
  kor_restraints_unpick_all(kor_model_restraints_pt(mdl));
  kor_restraints_pick(mdl, sel.data(), static_cast<int>(sel.size()), span, touching ? 1 : 0, thresholds, kGroups,
                      &ierr);
  check(ierr, what);
}

// The restraints and factors of the first stage of relax_and_minimize:
// those touching the atoms relaxed but the template distances and the
// phi/psi pairs, which would pull a main chain that was moved straight back
// to where it was, at the factors of the final minimization without them.
void job::pick_relaxed_restraints(const std::vector<int>& relaxed, const std::string& picking) {
  // The minimization without the template distances takes none of their
  // restraints (whose factor is 0): a standard deviation below 0 is none.
  std::vector<float> relaxed_thresholds(kGroups, kUndefined);
  for (int g : {kGroupCaCa, kGroupNO, kGroupMainSide, kGroupSideSide}) relaxed_thresholds[g - 1] = 0.0f;
  weigh_final_minimization(false);
  pick_restraints(relaxed, true, picking, nullptr, relaxed_thresholds.data());
}

// The atoms relaxed minimized first for cap evaluations with the
// restraints of pick_relaxed_restraints, then the atoms sel with every
// restraint on them (minimize_with_every_restraint); the objective at the
// end.
float job::relax_and_minimize(const std::vector<int>& relaxed, const std::vector<int>& sel, const std::string& picking,
                              const std::string& what, int cap) {
  pick_relaxed_restraints(relaxed, picking);
  minimize_atoms(relaxed, cap, what);
  return minimize_with_every_restraint(sel, picking, what);
}

// The second stage of relax_and_minimize: the atoms sel minimized to
// convergence with every restraint that touches them, at the factors of the
// final minimization; the objective at the end.
float job::minimize_with_every_restraint(const std::vector<int>& sel, const std::string& picking,
                                         const std::string& what) {
  pick_every_restraint(sel, picking);
  return minimize_atoms(sel, kFinalIterations, what);
}

// The restraints and factors of the second stage of relax_and_minimize:
// every restraint touching the atoms sel, at the factors of the final
// minimization.
void job::pick_every_restraint(const std::vector<int>& sel, const std::string& picking) {
  weigh_final_minimization(true);
  pick_restraints(sel, true, picking);
}

// Conjugate gradients on the atoms sel (the rest held) with the picked
// restraints, to convergence or cap evaluations; the objective at the end.
float job::minimize_atoms(const std::vector<int>& sel, int cap, const std::string& what) {
  const int span[2] = {0, 99999};
  int ierr = 0;
  float value = 0.0f;
  void* cg = kor_cg_optimizer_new(nullptr);
  kor_cg_optimize(cg, mdl, edat, libs, sel.data(), static_cast<int>(sel.size()), kFinalAtomShift, cap, span,
                  "NO_REPORT", &value, &ierr);
  kor_cg_optimizer_free(cg);
  check(ierr, what);
  return value;
}

// The check of a finished model: each fault's residue built again from
// internal coordinates and minimized again with its surroundings (the rest
// of the model held where it is, its restraints on the atoms that move
// kept; the whole model when its final minimization had not converged, so
// that the rest is not held short of its minimum); a fault that is left (or that the repair made) gets a second and a
// third round, which build the residues on either side of it again too. A
// warning names every fault, whether the repair mended it, and the step that
// repaired it.
std::string job::repair_geometry(int k, bool converged) {
  const std::vector<geometry_fault> found = geometry_faults();
  if (found.empty()) return "";
  const std::vector<std::vector<int>> own = atoms_of_residues();
  const std::vector<std::array<float, 3>> before = save_xyz(mdl, atoms);
  const bool broken_before = broken_main_chain() >= 0;
  std::vector<geometry_fault> left = found;
  int rounds = 0;
  for (; rounds < kRepairRounds && !left.empty(); ++rounds) {
    for (const geometry_fault& f : left)
      progress("model %d: %s; building residue %s%s again and minimizing", k, f.what.c_str(), f.residue.c_str(),
               rounds ? " and its neighbours" : "");
    const std::vector<int> rs = residues_about(left, rounds ? 1 : 0);
    rebuild_residues(rs);
    // The restraints with an atom that moves, and only those atoms free;
    // a model that its final minimization left short of its minimum is
    // minimized whole.
    const std::vector<int> region = converged ? repair_region(rs, own, kRepairShell) : atoms;
    if (!region.empty()) {
      const std::string model = "model " + std::to_string(k);
      pick_restraints(region, true, model + ": picking the restraints of the repaired residues");
      minimize_atoms(region, kFinalIterations, model + ": minimizing after the repair of its main chain");
    }
    left = geometry_faults();
  }
  std::vector<std::pair<int, int>> rebuilt;
  // A fault left in a segment that no template covers or at a covered
  // residue beside it: the segment is built again whole.
  for (const uncovered_segment& s : uncovered_segments()) {
    const int from = s.from(), to = s.to();
    if (std::none_of(left.begin(), left.end(), [&](const geometry_fault& f) { return f.r >= from && f.r <= to; }))
      continue;
    progress("model %d: building the residues %s-%s again, which no template covers, with the residues beside them",
             k, residue_label(s.first).c_str(), residue_label(s.last).c_str());
    if (rebuild_uncovered_segment(k, s, own)) rebuilt.emplace_back(from, to);
    left = geometry_faults();
  }
  // A fault left after that where the restraints themselves hold it: the
  // residue at the join of a deletion, which the template distances and
  // phi/psi pairs on either side pull into a folded N-CA-C, and the
  // minimization with them takes back there from any start. The residues
  // within a reach of it are built again and minimized to convergence
  // without those restraints, so that they settle in a sound conformation
  // between their neighbours, then with every restraint on them, which then
  // holds them short of the fold; kept only where that leaves fewer faults
  // (or as many, less far out) and breaks no main-chain bond. The reaches
  // are tried from 1 to kRelaxedRepairReach residues until none is left:
  // which one mends a fault differs from model to model, and the shortest
  // pulls the fewest residues from the templates' places.
  for (int reach = 1; reach <= kRelaxedRepairReach && !left.empty(); ++reach) {
    const std::vector<int> rs = residues_about(left, reach);
    progress("model %d: building the residues within %d of the faults left again and minimizing them without the "
             "template distances",
             k, reach);
    const std::vector<std::array<float, 3>> unrelaxed = save_xyz(mdl, atoms);
    rebuild_residues(rs);
    std::vector<int> moving = atoms_in(rs, own);
    std::sort(moving.begin(), moving.end());
    const std::string model = "model " + std::to_string(k);
    relax_and_minimize(moving, moving, model + ": picking the restraints of the residues relaxed",
                       model + ": minimizing the residues relaxed", kFinalIterations);
    const std::vector<geometry_fault> relaxed = geometry_faults();
    const bool better = relaxed.size() < left.size() ||
                        (relaxed.size() == left.size() && total_excess(relaxed) < total_excess(left));
    if (!better || (!broken_before && broken_main_chain() >= 0)) {
      restore_xyz(mdl, atoms, unrelaxed);
      continue;
    }
    for (size_t i = 0; i < rs.size();) {
      size_t j = i;
      while (j + 1 < rs.size() && rs[j + 1] == rs[j] + 1) ++j;
      rebuilt.emplace_back(rs[i], rs[j]);
      i = j + 1;
    }
    left = relaxed;
  }
  // A repair that made a fault of its own and left no fewer than it found
  // (rebuilding an arginine's side chain can turn the C-alpha of a residue
  // beside it over), that mended none and left them worse on the whole (an
  // N-CA-C folded further), or that broke a main-chain bond anywhere gives
  // back the coordinates from before it. The last: a model that its final
  // minimization left short of its minimum is minimized whole, and from
  // the residues built again beside an insertion, their bond to it
  // stretched many A, that minimization ended with the CA-C bond of a
  // residue 16 residues away 2.7 A long, the objective 2.5 times what it
  // was, and the fault it was after mended.
  std::string made;
  const int broken = broken_before ? -1 : broken_main_chain();
  if (broken >= 0) made = "a main-chain bond of residue " + residue_label(broken) + " broken";
  for (const geometry_fault& g : left) {
    if (std::none_of(found.begin(), found.end(),
                     [&](const geometry_fault& f) { return f.r == g.r && f.kind == g.kind; }))
      made += (made.empty() ? "" : "; ") + g.what;
  }
  const bool worse = made.empty() && left.size() == found.size() && total_excess(left) > total_excess(found);
  const bool given_back = (!made.empty() && left.size() >= found.size()) || worse || broken >= 0;
  if (given_back) {
    restore_xyz(mdl, atoms, before);
    left = found;
    rebuilt.clear();
  }
  // The energy report takes every restraint again.
  pick_restraints(atoms, false, "picking every restraint");
  const std::string how = rounds > 1 ? " and its neighbours" : "";
  std::string text;
  for (const geometry_fault& f : found) {
    bool remains = false;
    for (const geometry_fault& g : left) remains = remains || (g.r == f.r && g.kind == f.kind);
    std::string step = "residue " + f.residue + how;
    for (const auto& [from, to] : rebuilt)
      if (!remains && f.r >= from && f.r <= to)
        step = "the residues " + residue_label(from) + "-" + residue_label(to);
    text += (text.empty() ? "" : "; ") + f.what + (remains ? ", left after building " : ", repaired by building ") +
            step + " again and minimizing";
  }
  for (const geometry_fault& g : left) {
    bool known = false;
    for (const geometry_fault& f : found) known = known || (g.r == f.r && g.kind == f.kind);
    if (!known) text += "; " + g.what + ", left after the repair";
  }
  if (worse)
    text += "; the repair left " + std::string(found.size() > 1 ? "them" : "it") +
            " worse, so the model keeps its coordinates from before it";
  else if (given_back)
    text += "; the repair made a fault of its own (" + made + "), so the model keeps its coordinates from before it";
  return text;
}

// A segment that no template covers (a chain end or a loop), where a fault
// is left after the repair rounds: a loop tangled about its anchors, which
// building a residue or three again leaves in the same minimum. The
// segment and the covered residues on either side of it are built again
// from internal coordinates, the segment's atoms moved at random (the
// model's generator) and minimized with the residues around them
// (repair_region; those built again first without the template distances,
// relax_and_minimize), kSegmentRebuilds times from the same start. The
// result of lowest objective there is kept that has no fault of
// geometry_faults in those residues nor more faults elsewhere than before;
// else the model stays as it was. Whether one was kept.
bool job::rebuild_uncovered_segment(int k, const uncovered_segment& s, const std::vector<std::vector<int>>& own) {
  const int from = s.from(), to = s.to();
  std::vector<int> rs, loose, built;
  for (int r = from; r <= to; ++r) {
    rs.push_back(r);
    built.insert(built.end(), own[static_cast<size_t>(r)].begin(), own[static_cast<size_t>(r)].end());
  }
  for (int r = s.first; r <= s.last; ++r)
    loose.insert(loose.end(), own[static_cast<size_t>(r)].begin(), own[static_cast<size_t>(r)].end());
  auto inside = [&](const geometry_fault& f) { return f.r >= from && f.r <= to; };
  std::vector<geometry_fault> faults = geometry_faults();
  const long outside = std::count_if(faults.begin(), faults.end(), [&](const geometry_fault& f) { return !inside(f); });
  const std::vector<int> region = repair_region(rs, own, kRepairShell);
  const std::vector<std::array<float, 3>> start = save_xyz(mdl, region);
  const std::string model = "model " + std::to_string(k);
  const std::string picking = model + ": picking the restraints of a segment built again";
  const std::string minimizing = model + ": minimizing a segment built again";
  bool found = false;
  float best_value = 0.0f;
  std::vector<std::array<float, 3>> best_xyz;
  for (int t = 0; t < kSegmentRebuilds; ++t) {
    restore_xyz(mdl, region, start);
    rebuild_residues(rs);
    int ierr = 0;
    kor_randomize_xyz(mdl, libs, loose.data(), static_cast<int>(loose.size()), kSegmentShift, &ierr);
    check(ierr, model + ": moving a segment built again at random");
    name_branches();
    const float value = relax_and_minimize(built, region, picking, minimizing, kFlipRelaxEvaluations);
    faults = geometry_faults();
    if (std::any_of(faults.begin(), faults.end(), inside) || static_cast<long>(faults.size()) > outside) continue;
    progress("%s: try %d of building %s-%s again: objective around it %.2f", model.c_str(), t + 1,
             residue_label(s.first).c_str(), residue_label(s.last).c_str(), static_cast<double>(value));
    if (!found || value < best_value) {
      found = true;
      best_value = value;
      best_xyz = save_xyz(mdl, region);
    }
  }
  restore_xyz(mdl, region, found ? best_xyz : start);
  return found;
}

// A model tangled about an insertion whose ends a template places nearer
// than a loop's ends come (tight_insertions): a fault within a site's span
// (first..last: its marked ends and the residues between them, so the one
// end alone where only one is marked), or an N-CA-C angle there folded so
// far that its N and C lie nearer than kFoldedEnd, after the variable-target
// optimization or the final minimization. The ends of every such insertion, whose
// template distances hold them where a loop cannot leave and come back, are
// then taken out of their template's columns and the restraints derived
// again from the coordinates the model starts from, for this model only
// (each model has a process of its own), as they would be had they been out
// from the start; the model keeps its coordinates. Whether they were: the
// model is then mended (once) at those insertions, after the optimization
// by refolding them (refold_insertions), after the final minimization where
// they are (mend_insertions); where that leaves a fault there, it is built
// again whole from its seed. A model without such a fault keeps every
// template residue, so that it is the model the template gives as it is.
bool job::untangle_insertions(int k) {
  if (tight_insertions.empty()) return false;
  const std::vector<geometry_fault> faults = geometry_faults();
  bool tangled = false;
  for (const tight_insertion& site : tight_insertions) {
    const auto f = std::find_if(faults.begin(), faults.end(),
                                [&](const geometry_fault& g) { return g.r >= site.first && g.r <= site.last; });
    if (f == faults.end()) continue;
    progress("model %d: %s, at the insertion %s-%s whose ends template %s places too close for a loop", k,
             f->what.c_str(), residue_label(site.first).c_str(), residue_label(site.last).c_str(),
             templates[site.t].c_str());
    tangled = true;
  }
  if (!tangled) return false;
  // The ends of every such insertion go: the strain of one shifts onto the
  // next where only its own are taken out.
  std::vector<std::vector<char>> out = columns_taken_out;
  for (const tight_insertion& site : tight_insertions) {
    std::string ends;
    for (int r : site.ends) {
      ends += (ends.empty() ? "" : ", ") + residue_label(r);
      out[site.t][static_cast<size_t>(r)] = 1;
    }
    progress("model %d: target residue%s %s taken out of the columns of template %s: the template places the ends of "
             "the insertion beside them too close for a loop", k,
             site.ends.size() > 1 ? "s" : "", ends.c_str(), templates[site.t].c_str());
  }
  untangled_ends.clear();
  for (const tight_insertion& site : tight_insertions)
    untangled_ends.insert(untangled_ends.end(), site.ends.begin(), site.ends.end());
  tight_insertions.clear();
  derive_restraints(out);
  return true;
}

// The restraints derived again with the target residues out taken out of
// each template's columns, from the start a model is built from (its
// compact-loop bounds read the anchors' places there, as the templates give
// them), not from the model as it is; the model keeps its coordinates.
void job::derive_restraints(const std::vector<std::vector<char>>& out) {
  read_columns(out);
  kor_restraints_clear(mdl);
  const std::vector<std::array<float, 3>> xyz = save_xyz(mdl, atoms);
  map_templates();
  build_coordinates();
  make_restraints();
  restore_xyz(mdl, atoms, xyz);
}

// The segments that no template covers that hold an end untangle_insertions
// took out.
std::vector<job::uncovered_segment> job::untangled_segments() const {
  std::vector<uncovered_segment> out;
  for (const uncovered_segment& s : uncovered_segments())
    if (std::any_of(untangled_ends.begin(), untangled_ends.end(), [&](int r) { return r >= s.first && r <= s.last; }))
      out.push_back(s);
  return out;
}

// The insertions whose ends untangle_insertions took out after the final
// minimization, mended where the model has them: the template distances of
// those ends held them as near each other as the template's two residues in
// a row, nearer than the loop between can leave and come back to with sound
// N-CA-C angles (its peptide planes and their overlaps bend the angle at an
// end instead). Each such segment with a fault in it or at the covered
// residues on either side has its ends built again from internal
// coordinates; the segment and those residues are minimized first without
// the template distances, then with every residue within kRepairShell of
// them on every restraint on their atoms (relax_and_minimize), of the
// restraints derived again without those ends' distances, the rest of the
// model held where the final minimization left it (the other insertions
// too, where their ends stay sound). Whether that left no fault in those
// residues and none more elsewhere (else the model is put back as it was,
// to be built again whole).
bool job::mend_insertions(int k) {
  std::vector<geometry_fault> faults = geometry_faults();
  std::vector<int> rs, ends;
  for (const uncovered_segment& s : untangled_segments()) {
    const int from = s.from(), to = s.to();
    if (std::none_of(faults.begin(), faults.end(), [&](const geometry_fault& f) { return f.r >= from && f.r <= to; }))
      continue;
    for (int r = from; r <= to; ++r) rs.push_back(r);
    std::copy_if(untangled_ends.begin(), untangled_ends.end(), std::back_inserter(ends),
                 [&](int r) { return r >= s.first && r <= s.last; });
  }
  if (rs.empty()) return false;
  rs.erase(std::unique(rs.begin(), rs.end()), rs.end());
  auto inside = [&](const geometry_fault& f) { return std::binary_search(rs.begin(), rs.end(), f.r); };
  const long outside = std::count_if(faults.begin(), faults.end(), [&](const geometry_fault& f) { return !inside(f); });
  const std::vector<std::vector<int>> own = atoms_of_residues();
  const std::vector<int> region = repair_region(rs, own, kRepairShell);
  const std::vector<std::array<float, 3>> start = save_xyz(mdl, region);
  const std::string model = "model " + std::to_string(k);
  progress("%s: the ends of the insertions built again and minimized with the %zu atoms around them, the rest held",
           model.c_str(), region.size());
  const std::vector<int> moved = atoms_in(rs, own);
  rebuild_residues(ends);
  relax_and_minimize(moved, region, model + ": picking the restraints around the insertions",
                     model + ": minimizing around the insertions", kFlipRelaxEvaluations);
  pick_restraints(atoms, false, "picking every restraint");
  faults = geometry_faults();
  const auto left = std::find_if(faults.begin(), faults.end(), inside);
  if (left == faults.end() && static_cast<long>(faults.size()) <= outside) return true;
  progress("%s: %s left; the whole model built again from its seed", model.c_str(),
           left != faults.end() ? left->what.c_str() : "a fault elsewhere");
  restore_xyz(mdl, region, start);
  return false;
}

// The insertions whose ends untangle_insertions took out, in a model that
// the variable-target optimization left tangled there: each such segment
// (now with its ends) built again from internal coordinates, placed on a
// circle between the covered residues beside it (shape_insertions), moved
// at random (the model's generator) and optimized by the schedule with the
// residues around it (repair_region of the segment and the covered
// residues on either side), the rest of the model held where the
// optimization left it: what building the whole model again from its seed
// would do there, at the cost of those atoms alone. Whether that left no
// fault in those residues (else the model is to be built again whole).
bool job::refold_insertions(int k) {
  const std::vector<std::vector<int>> own = atoms_of_residues();
  std::vector<int> rs, built;
  for (const uncovered_segment& s : untangled_segments()) {
    for (int r = s.first; r <= s.last; ++r) built.push_back(r);
    for (int r = s.from(); r <= s.to(); ++r) rs.push_back(r);
  }
  if (rs.empty()) return false;
  rs.erase(std::unique(rs.begin(), rs.end()), rs.end());
  std::vector<int> loose = atoms_in(built, own);
  const std::vector<int> region = repair_region(rs, own, kRepairShell);
  rebuild_residues(built);
  shape_insertions();
  std::sort(loose.begin(), loose.end());
  int ierr = 0;
  kor_randomize_xyz(mdl, libs, loose.data(), static_cast<int>(loose.size()), kRandomShift, &ierr);
  check(ierr, "model " + std::to_string(k) + ": moving the insertions built again at random");
  name_branches();
  progress("model %d: the insertions built again and optimized by the schedule with the %zu atoms around them", k,
           region.size());
  optimize_by_schedule(k, &region);
  const std::vector<geometry_fault> faults = geometry_faults();
  const bool sound = std::none_of(faults.begin(), faults.end(), [&](const geometry_fault& f) {
    return std::binary_search(rs.begin(), rs.end(), f.r);
  });
  if (!sound)
    progress("model %d: a fault is left at the insertions built again; the whole model built again from its seed", k);
  return sound;
}

// The objective of the whole model on the picked restraints, every group at
// factor 1, as the energy report gives it.
float job::objective() const {
  const int span[2] = {0, 99999};
  const std::vector<float> ones(kGroups, 1.0f);
  float value = 0.0f;
  int ierr = 0;
  kor_selection_objfunc(mdl, edat, libs, atoms.data(), static_cast<int>(atoms.size()), span, &value, ones.data(),
                        kGroups, &ierr);
  check(ierr, "the objective of the model");
  return value;
}

// A model whose insertions had their ends taken out (untangle_insertions)
// was optimized without those ends' template distances: the loops built
// again drag the ends (and a covered island between two such insertions,
// whose residues are all ends) several A from the places the template
// gives them, where the run's restraints, on which the models are ranked,
// hold them. With the run's restraints again, the segments (those that held
// such an end), the covered residues on either side and the residues within
// kRepairShell of them are minimized on every restraint on their atoms but
// the distances between the atoms of two ends of one segment (which hold
// them nearer than a loop between them leaves and comes back), the rest
// held; a fault that makes is repaired (repair_geometry) and the peptides
// at residues outside the allowed phi/psi regions flipped
// (flip_outlier_peptides), as after the final minimization. The model keeps
// that where its objective is lower, with no more faults and no more such
// residues than before; else it is put back as it was and, of several
// segments, each is tried so on its own.
void job::settle_untangled_ends(int k, const std::vector<uncovered_segment>& segments) {
  const std::vector<std::vector<int>> own = atoms_of_residues();
  const std::string model = "model " + std::to_string(k);
  auto settle = [&](const std::vector<uncovered_segment>& group) {
    std::vector<int> rs;
    std::string where;
    for (const uncovered_segment& s : group) {
      for (int r = s.from(); r <= s.to(); ++r) rs.push_back(r);
      where += (where.empty() ? "" : ", ") + residue_label(s.from()) + "-" + residue_label(s.to());
    }
    std::sort(rs.begin(), rs.end());
    rs.erase(std::unique(rs.begin(), rs.end()), rs.end());
    const std::vector<int> region = repair_region(rs, own, kRepairShell);
    const float before = objective();
    // A main-chain bond stretched counts as a fault here too: the run's
    // restraints pull an end towards its template's place, and with its
    // neighbour along the chain held beyond the shell the bond between was
    // stretched (a CA-C bond 1.79 A long, the peptide bond after it 1.56 A,
    // in a model kept for its lower objective).
    auto faults_now = [&] { return geometry_faults().size() + stretched_bonds().size(); };
    const size_t geometry_before = geometry_faults().size(), faults_before = faults_now(),
                 outliers_before = main_chain_outliers().size();
    const std::vector<std::array<float, 3>> start = save_xyz(mdl, atoms);
    pick_every_restraint(region, model + ": picking the restraints around the insertions whose ends came out");
    for (const uncovered_segment& s : group)
      for (int a : untangled_ends)
        for (int b : untangled_ends) {
          if (a < s.first || b > s.last || b - a < 2) continue;
          for (int x : own[static_cast<size_t>(a)])
            for (int y : own[static_cast<size_t>(b)]) {
              const int pair[2] = {x, y};
              int ierr = 0;
              kor_restraints_unpick(mdl, pair, 2, &ierr);
              check(ierr, model + ": leaving out the distances across an insertion");
            }
        }
    minimize_atoms(region, kFinalIterations, model + ": minimizing around the insertions whose ends came out");
    pick_restraints(atoms, false, "picking every restraint");
    if (geometry_faults().size() > geometry_before) repair_geometry(k, true);
    flip_outlier_peptides(k);
    const float after = objective();
    const size_t faults_after = faults_now(), outliers_after = main_chain_outliers().size();
    if (after < before && faults_after <= faults_before && outliers_after <= outliers_before) {
      progress("%s: residues %s, whose ends were taken out of the templates' columns, minimized on the run's "
               "restraints with the %zu atoms around them (objective %.2f -> %.2f)", model.c_str(), where.c_str(),
               region.size(), static_cast<double>(before), static_cast<double>(after));
      return true;
    }
    progress("%s: minimizing residues %s, whose ends were taken out of the templates' columns, on the run's "
             "restraints left %s; they keep their coordinates from before", model.c_str(), where.c_str(),
             faults_after > faults_before       ? "a fault"
             : outliers_after > outliers_before ? "more residues outside the allowed phi/psi regions"
                                                : "a higher objective");
    restore_xyz(mdl, atoms, start);
    return false;
  };
  if (segments.empty() || settle(segments) || segments.size() == 1) return;
  for (const uncovered_segment& s : segments) settle({s});
}

namespace {

// The allowed regions of the main chain's phi/psi (degrees, bounds
// included): right-handed helix, beta (two boxes across psi = 180) and
// left-handed helix for every residue but glycine and proline; the
// proline's own region; a glycine is allowed in the regions of the others,
// in their mirror image, and in the extended region at either sign of phi.
struct phi_psi_box {
  float phi0, phi1, psi0, psi1;
};
constexpr phi_psi_box kAllowedRegions[] = {
    {-170.0f, -35.0f, -90.0f, 50.0f}, {-180.0f, -40.0f, 50.0f, 180.0f},
    {-180.0f, -40.0f, -180.0f, -150.0f}, {35.0f, 95.0f, -40.0f, 100.0f}};
constexpr phi_psi_box kProlineRegions[] = {
    {-110.0f, -40.0f, -70.0f, 50.0f}, {-110.0f, -40.0f, 90.0f, 180.0f}, {-110.0f, -40.0f, -180.0f, -160.0f}};

template <size_t N>
bool in_regions(const phi_psi_box (&boxes)[N], float phi, float psi) {
  return std::any_of(std::begin(boxes), std::end(boxes), [&](const phi_psi_box& b) {
    return phi >= b.phi0 && phi <= b.phi1 && psi >= b.psi0 && psi <= b.psi1;
  });
}

bool allowed_phi_psi(char letter, float phi, float psi) {
  if (letter == 'P') return in_regions(kProlineRegions, phi, psi);
  if (letter == 'G')
    return in_regions(kAllowedRegions, phi, psi) || in_regions(kAllowedRegions, -phi, -psi) ||
           (std::fabs(phi) >= 60.0f && std::fabs(psi) >= 150.0f);
  return in_regions(kAllowedRegions, phi, psi);
}

// The difference of two angles (degrees), -180..180.
float angle_difference(float a, float b) {
  float d = std::fmod(a - b, 360.0f);
  if (d > 180.0f) d -= 360.0f;
  if (d < -180.0f) d += 360.0f;
  return d;
}

}  // namespace

// Dihedral type (kPhiDihedral, kPsiDihedral, ...) of residue r (0-based) of
// the model, degrees; below -900 where it is not defined.
float job::dihedral(int type, int r) const {
  int ierr = 0;
  const float d = kor_coordinates_dihedral_get(kor_model_coordinates_pt(mdl), kor_model_sequence_pt(mdl), libs, type,
                                               r, &ierr);
  return ierr ? kUndefined : d;
}

// Whether residue r (0-based) has its phi/psi in an allowed region of its
// type (or lacks one of them).
bool job::phi_psi_allowed(int r) const {
  if (r < 0 || r >= static_cast<int>(target_letters.size())) return true;
  const float phi = dihedral(kPhiDihedral, r), psi = dihedral(kPsiDihedral, r);
  if (phi < -900.0f || psi < -900.0f) return true;
  return allowed_phi_psi(target_letters[static_cast<size_t>(r)], phi, psi);
}

// How many of residue r (0-based) and its two neighbours lie outside the
// allowed phi/psi regions.
int job::outliers_around(int r) const {
  int n = 0;
  for (int q = r - 1; q <= r + 1; ++q) n += !phi_psi_allowed(q);
  return n;
}

// The phi and psi (degrees) of residue j (0-based) of template t; false
// where either is not defined.
bool job::template_phi_psi(size_t t, int j, float& phi, float& psi) const {
  void* tcd = kor_structure_coordinates_pt(kor_alignment_structure_get(aln, static_cast<int>(t)));
  void* tseq = kor_alignment_sequence_get(aln, static_cast<int>(t));
  int ierr = 0;
  phi = kor_coordinates_dihedral_get(tcd, tseq, libs, kPhiDihedral, j, &ierr);
  psi = ierr ? kUndefined : kor_coordinates_dihedral_get(tcd, tseq, libs, kPsiDihedral, j, &ierr);
  return !ierr && phi >= -900.0f && psi >= -900.0f;
}

// The residues (0-based) of the model whose phi/psi lies outside the
// allowed regions of their type, but for those whose template residue (not
// a glycine, unless the model's residue is one too) has the same
// conformation outside its own: that is a feature of the fold, which the
// model keeps.
std::vector<int> job::main_chain_outliers() const {
  std::vector<int> out;
  const int nres = static_cast<int>(target_letters.size());
  for (int r = 0; r < nres; ++r) {
    const char letter = target_letters[static_cast<size_t>(r)];
    if (phi_psi_allowed(r)) continue;
    const float phi = dihedral(kPhiDihedral, r), psi = dihedral(kPsiDihedral, r);
    bool conserved = false;
    for (size_t t = 0; t < templates.size() && !conserved; ++t) {
      if (template_residues[t].empty() || template_residues[t][static_cast<size_t>(r)] < 0) continue;
      const int j = template_residues[t][static_cast<size_t>(r)];
      const char tl = template_letters[t][static_cast<size_t>(j)];
      if (tl == 'G' && letter != 'G') continue;
      float tphi = 0.0f, tpsi = 0.0f;
      if (!template_phi_psi(t, j, tphi, tpsi) || allowed_phi_psi(tl, tphi, tpsi)) continue;
      conserved = std::fabs(angle_difference(phi, tphi)) <= kSameConformation &&
                  std::fabs(angle_difference(psi, tpsi)) <= kSameConformation;
    }
    if (!conserved) out.push_back(r);
  }
  return out;
}

// The residues (0-based) of the model, other than glycines, whose every
// aligned template residue is a glycine with its phi/psi outside the allowed
// regions of the model's residue.
std::vector<int> job::glycine_only_residues() const {
  std::vector<int> out;
  const int nres = static_cast<int>(target_letters.size());
  for (int r = 0; r < nres; ++r) {
    const char letter = target_letters[static_cast<size_t>(r)];
    if (letter == 'G') continue;
    int aligned = 0, glycine_only = 0;
    for (size_t t = 0; t < templates.size(); ++t) {
      if (template_residues[t].empty() || template_residues[t][static_cast<size_t>(r)] < 0) continue;
      ++aligned;
      const int j = template_residues[t][static_cast<size_t>(r)];
      float tphi = 0.0f, tpsi = 0.0f;
      if (template_letters[t][static_cast<size_t>(j)] != 'G' || !template_phi_psi(t, j, tphi, tpsi) ||
          allowed_phi_psi(letter, tphi, tpsi))
        break;
      ++glycine_only;
    }
    if (aligned > 0 && glycine_only == aligned) out.push_back(r);
  }
  return out;
}

// Whether some template gives residue r (0-based) and the kFlipGapReach
// residues on either side of it (those of its chain) as one unbroken run of
// its own residues.
bool job::covered_without_gap(int r) const {
  void* seq = kor_model_sequence_pt(mdl);
  const int nres = static_cast<const sequence_counts*>(seq)->nres;
  const int chain = kor_sequence_chain_for_res(seq, r);
  int lo = r, hi = r;
  while (lo > 0 && r - lo < kFlipGapReach && kor_sequence_chain_for_res(seq, lo - 1) == chain) --lo;
  while (hi + 1 < nres && hi - r < kFlipGapReach && kor_sequence_chain_for_res(seq, hi + 1) == chain) ++hi;
  for (const std::vector<int>& map : template_residues) {
    if (static_cast<int>(map.size()) != nres) continue;
    bool unbroken = map[static_cast<size_t>(lo)] >= 0;
    for (int q = lo + 1; q <= hi && unbroken; ++q)
      unbroken = map[static_cast<size_t>(q)] == map[static_cast<size_t>(q - 1)] + 1;
    if (unbroken) return true;
  }
  return false;
}

// The atoms C(r), O(r), N(r+1) of the peptide plane between residues r and
// r+1 (0-based) and the C-alpha atoms on either side; false where there is
// none.
bool job::peptide_plane(int r, std::array<int, 5>& a) const {
  void* cd = kor_model_coordinates_pt(mdl);
  void* seq = kor_model_sequence_pt(mdl);
  const int nres = static_cast<const sequence_counts*>(seq)->nres;
  if (r < 0 || r + 1 >= nres || kor_sequence_chain_for_res(seq, r) != kor_sequence_chain_for_res(seq, r + 1))
    return false;
  a = {kor_residue_find_atom(cd, seq, r, "C"), kor_residue_find_atom(cd, seq, r, "O"),
       kor_residue_find_atom(cd, seq, r + 1, "N"), kor_residue_find_atom(cd, seq, r, "CA"),
       kor_residue_find_atom(cd, seq, r + 1, "CA")};
  return std::all_of(a.begin(), a.end(), [](int x) { return x > 0; });
}

// Turns the peptide plane of peptide_plane by 180 degrees about the line
// between its C-alpha atoms: phi and psi of the two residues it joins
// change, no other atom moves.
void job::flip_peptide(const std::array<int, 5>& a) {
  const auto c0 = atom_xyz(mdl, a[3]), c1 = atom_xyz(mdl, a[4]);
  const float axis[3] = {c1[0] - c0[0], c1[1] - c0[1], c1[2] - c0[2]};
  rotate_about(mdl, a.data(), 3, c0, axis, 180.0f);
}

// The starting coordinates of a residue that every template gives only as
// a glycine in a conformation the residue cannot take (glycine_only_residues):
// copied, they put it where the phi/psi restraints of its own type have
// only their rare mode at positive phi, which the optimization does not
// leave. The peptide plane before it, after it or both are flipped (of
// those that leave the residue in an allowed region, one at negative phi
// first, then the one with the fewest outliers among it and its
// neighbours, then the first in that order), and its side chain is built
// again on the main chain that results; where no flip does so, the
// coordinates stay as copied. The N and O atoms of those
// planes take no template distances (make_restraints), so nothing pulls
// the planes back.
void job::flip_glycine_only_starts(int k) {
  const std::vector<int> rs = glycine_only_residues();
  std::string flipped;
  for (int r : rs) {
    if (phi_psi_allowed(r)) continue;
    std::array<int, 5> planes[2]{};
    const bool has[2] = {peptide_plane(r - 1, planes[0]), peptide_plane(r, planes[1])};
    auto apply = [&](int which) {
      for (int i = 0; i < 2; ++i)
        if (which & (1 << i)) flip_peptide(planes[i]);
    };
    int best = 0, best_left = 0;
    bool best_negative = false;
    for (int which = 1; which <= 3; ++which) {
      if (((which & 1) && !has[0]) || ((which & 2) && !has[1])) continue;
      apply(which);
      const int left = outliers_around(r);
      const bool negative = dihedral(kPhiDihedral, r) < 0.0f;
      if (phi_psi_allowed(r) &&
          (best == 0 || (negative && !best_negative) || (negative == best_negative && left < best_left))) {
        best = which;
        best_left = left;
        best_negative = negative;
      }
      apply(which);  // a second turn by 180 degrees puts the plane back
    }
    if (best == 0) continue;
    apply(best);
    // The side chain built again on the moved N (C-alpha, C and the main
    // chain's O stay).
    std::vector<int> side = classify_atoms(mdl, residue_atoms(r)).sidechain;
    if (!side.empty()) {
      kor_selection_unbuild(mdl, side.data(), static_cast<int>(side.size()));
      int ierr = 0;
      kor_model_build(mdl, libs, "INTERNAL_COORDINATES", 0, &ierr);
      check(ierr, "building the side chain of residue " + residue_label(r) + " again");
    }
    flipped += (flipped.empty() ? "" : ", ") + residue_label(r);
  }
  if (!flipped.empty())
    progress("model %d: residues %s, which the templates give only as glycines, start with a peptide plane beside "
             "each flipped", k, flipped.c_str());
}

// The check of a finished model's main-chain conformations: a residue
// outside the allowed regions of its type (one whose template residue is a
// glycine or a cis proline, beside a gap, in a loop) sits in a minimum that
// its neighbours' coordinates hold it in, which the minimization cannot
// leave. A peptide flip turns the plane of the peptide before it (C and O
// of the residue before, its N) or after it (its C and O, the N of the
// next) by 180 degrees about the line between the C-alpha atoms on either
// side of the plane: that changes phi and psi of the two residues the
// plane joins and leaves every other atom in place. Each of the flips
// before, after and both is minimized with the residues around it
// (repair_region with kFlipShell): first without the template distances
// and the phi/psi restraints, which would pull the plane straight back,
// then with every restraint. The flip kept is one after which the residue
// is allowed, fewer of it and its neighbours are outliers than before, no
// peptide is twisted or cis and no C-alpha inverted that was not before,
// and the objective of those residues is no more than kFlipMargin above
// its minimum before the flip (kLooseFlipMargin beside a gap, in a loop,
// at a glycine-only residue or after a copied cis bond made trans, where
// the templates' restraints describe another chain path; among such flips
// the fewest outliers among the residue and its neighbours, then the
// lowest objective); else the model stays as it was. So the model's own
// restraints decide: a flip that they hold against is undone. A flip that
// leaves a main-chain bond stretched (stretched_bonds) is not kept either.
void job::flip_outlier_peptides(int k) {
  const std::vector<int> outliers = main_chain_outliers();
  if (outliers.empty()) return;
  void* seq = kor_model_sequence_pt(mdl);
  const int nres = static_cast<const sequence_counts*>(seq)->nres;
  const std::vector<std::vector<int>> own = atoms_of_residues();
  const std::vector<int> glycine_only = glycine_only_residues();
  // The faults of the model (the minimization after a flip moves more than
  // the residues beside it), a residue's own atoms too near each other as
  // well: a flip that folds the N-CA-C angle of a loop's covered end leaves
  // a fault that the repair cannot mend.
  auto model_faults = [&] { return static_cast<int>(geometry_faults().size() + stretched_bonds().size()); };
  const std::string minimizing = "model " + std::to_string(k) + ": minimizing after a peptide flip";
  auto minimize = [&](const std::vector<int>& region, int cap = kFinalIterations) {
    return minimize_atoms(region, cap, minimizing);
  };
  for (int r : outliers) {
    if (phi_psi_allowed(r)) continue;  // mended by the flip of a neighbour
    std::array<int, 5> before{}, after{};
    const bool has[2] = {peptide_plane(r - 1, before), peptide_plane(r, after)};
    if (!has[0] && !has[1]) continue;
    std::vector<int> moved;
    for (int q = r - 1; q <= r + 1; ++q)
      if (q >= 0 && q < nres && kor_sequence_chain_for_res(seq, q) == kor_sequence_chain_for_res(seq, r))
        moved.push_back(q);
    const std::vector<int> region = repair_region(moved, own, kFlipShell);
    const std::string picking = "model " + std::to_string(k) + ": picking the restraints around a peptide flip";
    pick_restraints(region, true, picking);
    const int faults_before = model_faults();
    const bool loose = !covered_without_gap(r) || std::binary_search(glycine_only.begin(), glycine_only.end(), r) ||
                       std::binary_search(untwisted.begin(), untwisted.end(), r);
    const float margin = loose ? kLooseFlipMargin : kFlipMargin;
    const float value_before = minimize(region);
    const std::vector<std::array<float, 3>> start = save_xyz(mdl, region);
    // The flips: 1 the plane before, 2 the plane after, 3 both; each
    // minimized from the same start, the best kept.
    const int near_before = outliers_around(r);
    int best = 0, best_left = near_before;
    float best_value = value_before;
    std::vector<std::array<float, 3>> best_xyz;
    // The relaxed stage of every flip first, each from the same start (one
    // picking of its restraints for the three), then the full minimizations
    // from where they left the region. A flip whose relaxed stage leaves the
    // residue outside the allowed regions is deferred: its full
    // minimization is run only when none of the others mends it.
    bool deferred[4] = {false, false, false, false};
    std::vector<std::array<float, 3>> relaxed_xyz[4];
    pick_relaxed_restraints(region, picking);
    for (int which = 1; which <= 3; ++which) {
      if (((which & 1) && !has[0]) || ((which & 2) && !has[1])) continue;
      restore_xyz(mdl, region, start);
      if (which & 1) flip_peptide(before);
      if (which & 2) flip_peptide(after);
      minimize_atoms(region, kFlipRelaxEvaluations, minimizing);
      relaxed_xyz[which] = save_xyz(mdl, region);
      deferred[which] = !phi_psi_allowed(r);
    }
    pick_every_restraint(region, picking);
    for (int pass = 0; pass < 2 && best == 0; ++pass)
      for (int which = 1; which <= 3; ++which) {
        if (relaxed_xyz[which].empty() || deferred[which] != (pass == 1)) continue;
        restore_xyz(mdl, region, relaxed_xyz[which]);
        const float value = minimize_atoms(region, kFinalIterations, minimizing);
        const int left = outliers_around(r);
        if (!phi_psi_allowed(r) || left >= near_before || model_faults() > faults_before ||
            value > value_before + margin)
          continue;
        if (best == 0 || left < best_left || (left == best_left && value < best_value)) {
          best = which;
          best_left = left;
          best_value = value;
          best_xyz = save_xyz(mdl, region);
        }
      }
    restore_xyz(mdl, region, best == 0 ? start : best_xyz);
    const std::string what = "residue " + residue_label(r) + " outside the allowed phi/psi regions";
    char buf[240];
    if (best == 0) {
      progress("model %d: %s, no peptide flip mends it", k, what.c_str());
      continue;
    }
    std::snprintf(buf, sizeof buf, "%s, mended by flipping the peptide %s it (objective around it %.2f -> %.2f)",
                  what.c_str(), best == 1 ? "before" : best == 2 ? "after" : "before and after",
                  static_cast<double>(value_before), static_cast<double>(best_value));
    progress("model %d: %s", k, buf);
  }
  // The energy report takes every restraint again.
  pick_restraints(atoms, false, "picking every restraint");
}

// Residues that no template covers, a loop between covered residues or a
// chain end, are where the optimization took the coordinates built for
// them: one of many conformations that their restraints (stereochemistry,
// statistical dihedrals, the overlap term, the bounds of
// make_termini_restraints) hold about as well. Each such segment is tried
// in kSegmentVariants other places: turned as a rigid body by a random
// angle about the line through the C-alpha atoms of the covered residues
// on either side (a loop: every bond stays as it was, only the angles at
// those two C-alpha atoms change) or about a random line through the
// C-alpha of the covered residue beside it (a chain end), then minimized
// with the residues around it
// (repair_region of every variant's place, with kFlipShell for a loop of
// kShortLoop residues, so that each is minimized on the same atoms and
// restraints): each variant for kSegmentTrialEvaluations,
// then the lowest of them on to convergence. That one is kept when its
// objective there is below the objective of the segment where it was, and
// it adds neither a fault of geometry_faults nor a residue outside the
// allowed phi/psi regions; else the segment stays where it was.
void job::sample_uncovered_segments(int k) {
  const std::vector<uncovered_segment> segments = uncovered_segments();
  if (segments.empty()) return;
  void* cd = kor_model_coordinates_pt(mdl);
  void* seq = kor_model_sequence_pt(mdl);
  const std::vector<std::vector<int>> own = atoms_of_residues();
  const std::string what = "model " + std::to_string(k) + ": minimizing a segment that no template covers";
  auto outliers = [&](const uncovered_segment& s) {
    int n = 0;
    for (int q = s.first - 1; q <= s.last + 1; ++q) n += !phi_psi_allowed(q);
    return n;
  };
  int moved = 0;
  for (const uncovered_segment& s : segments) {
    // The atoms turned: the segment's, and those of the peptide planes that
    // join it to the covered residues.
    std::vector<int> turned;
    const int pivot0 = s.before >= 0 ? kor_residue_find_atom(cd, seq, s.before, "CA") : 0;
    const int pivot1 = s.after >= 0 ? kor_residue_find_atom(cd, seq, s.after, "CA") : 0;
    if (s.before >= 0)
      for (const char* name : {"C", "O"})
        if (const int a = kor_residue_find_atom(cd, seq, s.before, name); a > 0) turned.push_back(a);
    for (int r = s.first; r <= s.last; ++r)
      turned.insert(turned.end(), own[static_cast<size_t>(r)].begin(), own[static_cast<size_t>(r)].end());
    if (s.after >= 0)
      if (const int a = kor_residue_find_atom(cd, seq, s.after, "N"); a > 0) turned.push_back(a);
    if ((pivot0 <= 0 && pivot1 <= 0) || turned.empty()) continue;
    // The moves: an axis and an angle each, drawn from the model's seed.
    struct move {
      std::array<float, 3> origin;
      float axis[3], degrees;
    };
    std::vector<move> moves;
    for (int v = 0; v < kSegmentVariants; ++v) {
      move m{};
      if (pivot0 > 0 && pivot1 > 0) {
        m.origin = atom_xyz(mdl, pivot0);
        const auto x1 = atom_xyz(mdl, pivot1);
        for (int i = 0; i < 3; ++i) m.axis[i] = x1[i] - m.origin[i];
      } else {
        m.origin = atom_xyz(mdl, pivot0 > 0 ? pivot0 : pivot1);
        // A direction uniform on the sphere.
        const float z = 2.0f * kor_random_number(libs) - 1.0f;
        const float phi = 2.0f * static_cast<float>(M_PI) * kor_random_number(libs);
        const float rho = std::sqrt(std::max(0.0f, 1.0f - z * z));
        m.axis[0] = rho * std::cos(phi);
        m.axis[1] = rho * std::sin(phi);
        m.axis[2] = z;
      }
      const float size = kSegmentTurnMin + (kSegmentTurnMax - kSegmentTurnMin) * kor_random_number(libs);
      m.degrees = kor_random_number(libs) < 0.5f ? -size : size;
      moves.push_back(m);
    }
    std::vector<int> rs;
    for (int r = s.from(); r <= s.to(); ++r) rs.push_back(r);
    const std::vector<std::array<float, 3>> turned_start = save_xyz(mdl, turned);
    const bool short_loop = s.before >= 0 && s.after >= 0 && s.last - s.first + 1 <= kShortLoop;
    const float shell = short_loop ? kFlipShell : kRepairShell;
    std::vector<int> region = repair_region(rs, own, shell);
    for (const move& m : moves) {
      rotate_about(mdl, turned.data(), static_cast<int>(turned.size()), m.origin, m.axis, m.degrees);
      const std::vector<int> more = repair_region(rs, own, shell);
      restore_xyz(mdl, turned, turned_start);
      std::vector<int> both;
      std::set_union(region.begin(), region.end(), more.begin(), more.end(), std::back_inserter(both));
      region.swap(both);
    }
    pick_restraints(region, true, "model " + std::to_string(k) + ": picking the restraints of a segment");
    const size_t faults_before = geometry_faults().size();
    const int outliers_before = outliers(s);
    const float value_before = minimize_atoms(region, kFinalIterations, what);
    const std::vector<std::array<float, 3>> start = save_xyz(mdl, region);
    float best_value = value_before;
    std::vector<std::array<float, 3>> best_xyz;
    // The first stage of every variant; the lowest goes on from where it
    // ended.
    float lowest = 0.0f;
    std::vector<std::array<float, 3>> lowest_xyz;
    for (const move& m : moves) {
      restore_xyz(mdl, region, start);
      rotate_about(mdl, turned.data(), static_cast<int>(turned.size()), m.origin, m.axis, m.degrees);
      const float value = minimize_atoms(region, kSegmentTrialEvaluations, what);
      if (lowest_xyz.empty() || value < lowest) {
        lowest = value;
        lowest_xyz = save_xyz(mdl, region);
      }
    }
    if (!lowest_xyz.empty()) {
      restore_xyz(mdl, region, lowest_xyz);
      const float value = minimize_atoms(region, kFinalIterations, what);
      if (value < best_value && geometry_faults().size() <= faults_before && outliers(s) <= outliers_before) {
        best_value = value;
        best_xyz = save_xyz(mdl, region);
      }
    }
    restore_xyz(mdl, region, best_xyz.empty() ? start : best_xyz);
    if (!best_xyz.empty()) {
      ++moved;
      progress("model %d: residues %s-%s, which no template covers, moved (objective around them %.2f -> %.2f)", k,
               residue_label(s.first).c_str(), residue_label(s.last).c_str(), static_cast<double>(value_before),
               static_cast<double>(best_value));
    }
  }
  progress("model %d: %d of %zu segments that no template covers moved", k, moved, segments.size());
  // The energy report takes every restraint again.
  pick_restraints(atoms, false, "picking every restraint");
}

namespace {

// The scaling factors of the restraint groups: of every schedule step, or
// (final) of the final minimization, whose bonds, angles and phi/psi pairs
// weigh more in a model of several templates.
std::vector<float> group_scale(bool final, bool several_templates) {
  std::vector<float> scale(kGroups, 1.0f);
  for (int g : {kGroupCaCa, kGroupNO, kGroupMainSide, kGroupSideSide}) scale[g - 1] = kTemplateDistanceScale;
  const float stereo = final && several_templates ? kStereoScale * kSeveralTemplatesFinalStereoFactor : kStereoScale;
  for (int g : {kGroupBonds, kGroupAngles}) scale[g - 1] = stereo;
  if (final) {
    for (int g : {kGroupOmega, kGroupPhiPsi}) scale[g - 1] = kFinalMainChainDihedralScale;
    if (several_templates) scale[kGroupPhiPsi - 1] = kSeveralTemplatesFinalPhiPsiScale;
  }
  return scale;
}

}  // namespace

// The variable-target optimization of the current coordinates: the steps of
// a schedule of the installation's schedule library, each a conjugate-
// gradients run on the restraints within its residue separation (picked
// afresh for the step, so that local restraints are satisfied before the
// long-range ones), with its scaling factors of the groups. With region,
// only those atoms move (the rest held where they are), on the restraints
// that touch them.
void job::optimize_by_schedule(int k, const std::vector<int>* region) {
  const std::vector<int>& moving = region ? *region : atoms;
  int ierr = 0;
  const std::vector<float> scale = group_scale(false, templates.size() > 1);
  const int span[2] = {0, 99999};
  kor_top_make_schedule(mdl, kSchedule, span, scale.data(), kGroups, &ierr);
  check(ierr, "making the optimization schedule");
  auto* sched = static_cast<kor_schedule*>(kor_model_schedule_pt(mdl));
  const int nsteps = sched->nsch;
  progress("model %d: variable-target optimization, %d steps", k, nsteps);
  void* cg = kor_cg_optimizer_new(nullptr);
  void* rsr = kor_model_restraints_pt(mdl);
  // Each step's share of the evaluations: of the restraints on the atoms
  // that move.
  if (region) pick_restraints(moving, true, "picking the restraints of the insertions built again");
  const auto* counts = static_cast<const restraint_counts*>(rsr);
  const int total = region ? counts->nselcsr : counts->ncsr;
  int picked_before = 0, steps_run = 0, evaluations = 0;
  for (int step = 1; step <= nsteps; ++step) {
    sched->isch = step;
    const int undefined[2] = {-999, -999};
    int range[2] = {0, 0};
    kor_schedule_update(sched, undefined, &range[0], &range[1], &ierr);
    check(ierr, "optimization schedule step " + std::to_string(step));
    // The step's target: the restraints within its residue separation.
    pick_restraints(moving, region != nullptr, "picking the restraints of schedule step " + std::to_string(step),
                    range);
    const int picked = static_cast<const restraint_counts*>(rsr)->nselcsr;
    const int added = picked - picked_before;
    picked_before = picked;
    const bool final_step = step > nsteps - kFinalScheduleSteps;
    // A ranging step that adds no restraint has the target of the step
    // before, which is already at its minimum.
    if (added <= 0 && !final_step) continue;
    const int cap = final_step ? kFinalStepEvaluations
                               : std::clamp(static_cast<int>(std::lround(static_cast<double>(kScheduleEvaluations) *
                                                                         added / std::max(total, 1))),
                                            kMinStepEvaluations, kMaxStepEvaluations);
    float value = 0.0f;
    kor_cg_optimize(cg, mdl, edat, libs, moving.data(), static_cast<int>(moving.size()), kScheduleAtomShift, cap,
                    range, "NO_REPORT", &value, &ierr);
    check(ierr, "conjugate gradients, schedule step " + std::to_string(step));
    ++steps_run;
    evaluations += edat->counters[1];
  }
  progress("model %d: %d of the %d schedule steps run, %d evaluations", k, steps_run, nsteps, evaluations);
  // The refinement and the final minimization take every restraint.
  pick_restraints(atoms, false, "picking every restraint");
  kor_cg_optimizer_free(cg);
  // ... with the factors of the last step.
  sched->isch = nsteps;
}

// The factors of the final minimization (and of the repair after it): the
// schedule made again with them, at its last step; without the template
// distances and the phi/psi pairs (their factors 0) when template_distances
// is false.
void job::weigh_final_minimization(bool template_distances) {
  int ierr = 0;
  std::vector<float> scale = group_scale(true, templates.size() > 1);
  if (!template_distances)
    for (int g : {kGroupCaCa, kGroupNO, kGroupMainSide, kGroupSideSide, kGroupPhiPsi}) scale[g - 1] = 0.0f;
  const int span[2] = {0, 99999};
  kor_top_make_schedule(mdl, kSchedule, span, scale.data(), kGroups, &ierr);
  check(ierr, "making the factors of the final minimization");
  auto* sched = static_cast<kor_schedule*>(kor_model_schedule_pt(mdl));
  sched->isch = sched->nsch;
}

// Molecular dynamics with simulated annealing: heating, then slow cooling;
// each stage goes on from the last step of the one before.
void job::refine_by_dynamics(int k) {
  progress("model %d: refinement by molecular dynamics with simulated annealing", k);
  int ierr = 0;
  const int span[2] = {0, 99999};
  void* md = kor_md_optimizer_new(nullptr);
  struct stage {
    float temperature;
    int steps;
  };
  static constexpr stage stages[] = {{150.0f, 50},  {250.0f, 50},  {400.0f, 50},  {700.0f, 50},
                                     {1000.0f, 50}, {1000.0f, 100}, {800.0f, 100}, {600.0f, 100},
                                     {500.0f, 100}, {400.0f, 100},  {300.0f, 100}};
  const int nstages = static_cast<int>(sizeof stages / sizeof stages[0]);
  for (int s = 0; s < nstages; ++s) {
    float value = 0.0f;
    // Velocities are drawn for the first stage only; the last stage keeps
    // its lowest point.
    kor_md_optimize(md, mdl, edat, libs, atoms.data(), static_cast<int>(atoms.size()), s == 0 ? 1 : 0,
                    stages[s].temperature, kMdTimeStep, kCapAtomShift, 10, stages[s].steps, span,
                    s + 1 < nstages ? "FINAL" : "", 0.0f, 0.0f, 0.0f, "NO_REPORT", &value, &ierr);
    check(ierr, "molecular dynamics at " + std::to_string(static_cast<int>(stages[s].temperature)) + " K");
  }
  kor_md_optimizer_free(md);
}


// The final minimization of the whole model (conjugate gradients with the
// factors of weigh_final_minimization); its optimizer's status, which the
// run log gives where it stopped short of convergence. With --fast it ends
// after kFastFinalEvaluations, which counts as converged where the model
// has no fault of geometry_faults and no stretched main-chain bond
// (stretched_bonds); else it goes on to convergence.
int job::final_minimization(int k) {
  progress("model %d: final conjugate gradients", k);
  weigh_final_minimization();
  void* cg = kor_cg_optimizer_new(nullptr);
  const int span[2] = {0, 99999};
  auto minimize = [&](int cap) {
    float value = 0.0f;
    int ierr = 0;
    kor_cg_optimize(cg, mdl, edat, libs, atoms.data(), static_cast<int>(atoms.size()), kFinalAtomShift, cap, span,
                    "NO_REPORT", &value, &ierr);
    check(ierr, "model " + std::to_string(k) + ": final conjugate gradients");
    return kor_optimizer_status_get(cg);
  };
  int status = minimize(opt.fast ? kFastFinalEvaluations : kFinalIterations);
  if (opt.fast && status == KOR_OPTIMIZER_AT_LIMIT)
    status = geometry_faults().empty() && stretched_bonds().empty() ? KOR_OPTIMIZER_CONVERGED
                                                                    : minimize(kFinalIterations);
  if (status != KOR_OPTIMIZER_CONVERGED)
    progress("model %d: the final conjugate gradients stopped before converging (%s)", k,
             status == KOR_OPTIMIZER_AT_LIMIT       ? "evaluation limit"
             : status == KOR_OPTIMIZER_NOT_DOWNHILL ? "a search direction that was not downhill"
                                                    : "no lower point found");
  kor_cg_optimizer_free(cg);
  return status;
}

int model_seed(int seed, int k) {
  // A negative seed rebuilds the generator's table, so that the numbers of
  // a model do not depend on what was drawn before it.
  const long long s = (std::llabs(static_cast<long long>(seed)) + 7919LL * (k - 1)) % 999999937LL;
  return -static_cast<int>(s + 1);
}

model_result job::one_model(int k) {
  const auto t0 = clock_type::now();
  model_result r;
  r.k = k;
  r.name = model_name(k);
  const int seed = model_seed(base_seed, k);
  kor_libraries_rand_seed_set(libs, seed);
  int ierr = 0;
  // Every model starts from coordinates copied and built again, moved at
  // random.
  int status = KOR_OPTIMIZER_CONVERGED;
  for (bool untangled = false, restarted = false;;) {
    progress("model %d: copying coordinates from the templates and building the rest", k);
    build_coordinates();
    shape_insertions();
    flip_glycine_only_starts(k);
    kor_randomize_xyz(mdl, libs, atoms.data(), static_cast<int>(atoms.size()), kRandomShift, &ierr);
    check(ierr, "model " + std::to_string(k) + ": randomizing the starting coordinates");
    name_branches();
    fold_long_segments(k);
    optimize_by_schedule(k);
    // A model tangled about an insertion has the insertion built again or,
    // after the final minimization, its ends (else it starts again from its
    // seed). Where the annealing follows, the check waits for the final
    // minimization: the annealing undoes what the schedule left tangled at
    // an insertion in most models (33 of 36 training models with such a
    // fault, GDT-HA +0.38 +- 0.12 on them against building the insertion
    // again after the schedule, in about 30% less time).
    const bool annealed = !opt.fast;
    if (!untangled && !annealed && (untangled = untangle_insertions(k)) && !refold_insertions(k)) {
      kor_libraries_rand_seed_set(libs, seed);
      continue;
    }
    if (annealed) refine_by_dynamics(k);
    status = final_minimization(k);
    // A start where the objective's gradient does not lead downhill (the
    // optimizer's line searches end there) leaves the chain as it was built,
    // bonds stretched across the gaps: the model starts again, once, from
    // coordinates moved at random again (the generator goes on from there).
    if (const int r = broken_main_chain(); r >= 0 && !restarted) {
      restarted = true;
      progress("model %d: a main-chain bond of residue %s is still broken after the optimization; starting again "
               "from other random coordinates", k, residue_label(r).c_str());
      continue;
    }
    if (untangled || !(untangled = untangle_insertions(k))) break;
    if (mend_insertions(k)) break;
    kor_libraries_rand_seed_set(libs, seed);
  }
  sample_uncovered_segments(k);
  flip_outlier_peptides(k);
  std::string faults = repair_geometry(k, status == KOR_OPTIMIZER_CONVERGED);
  rename_swapped_branches(k);
  if (!faults.empty()) progress("model %d: %s", k, faults.c_str());
  // The objectives of a run's models rank them: each on the run's
  // restraints, also where this model had its own derived again.
  if (!untangled_ends.empty()) {
    const std::vector<uncovered_segment> untangled = untangled_segments();
    progress("model %d: its objective on the restraints of the run, derived again (the model had its own)", k);
    derive_restraints(columns_taken_out);
    pick_restraints(atoms, false, "picking every restraint");
    settle_untangled_ends(k, untangled);
  }

  // Main-chain bonds still stretched are named in the model's warning too:
  // they are no fault that the repair looks for. A loop that no template
  // covers, led round the wrong side of the residues about it and pulled
  // taut between its ends, kept CA-C bonds 0.13-0.16 A past their means
  // through the final minimization and the repair. Starting such a model
  // again from other random coordinates, as a broken one is, mended it in
  // one of the four models where the optimization left a bond stretched; in
  // the other three the second start ended worse (stretched again, more
  // faults) where the steps after the optimization had mended the first.
  std::string stretched;
  for (const auto& [b, d] : stretched_bonds()) {
    char text[160];
    std::snprintf(text, sizeof text, "main-chain bond %s of residue %s %.2f A long (%.2f A past its mean)", b.name,
                  residue_label(b.r).c_str(), static_cast<double>(d), static_cast<double>(d - b.ideal));
    stretched += (stretched.empty() ? "" : "; ") + std::string(text);
  }
  if (!stretched.empty()) {
    progress("model %d: %s", k, stretched.c_str());
    faults += (faults.empty() ? "" : "; ") + stretched;
  }

  // The energy report (with the violation summary) gives the objective, the
  // one value of the file, the model's line and the log; the assessment
  // follows it in the log.
  progress("model %d: energy report and assessment", k);
  float objective = 0.0f;
  const int span[2] = {0, 99999};
  const std::vector<float> cut(kGroups, 4.0f), cut2(kGroups, 2.0f), ones(kGroups, 1.0f);
  float* terms = nullptr;
  int nterms = 0;
  kor_energy(mdl, edat, libs, atoms.data(), static_cast<int>(atoms.size()), 0, 0, span, "SHORT", "", 0, &objective,
             cut.data(), kGroups, cut2.data(), kGroups, ones.data(), kGroups, &terms, &nterms, &ierr);
  g_free(terms);
  check(ierr, "the energy report of " + r.name);
  r.objective = objective;
  float psz = 0, c = 0, ep = 0, es = 0, ec = 0, zp = 0, zs = 0, zc = 0;
  kor_assess_psz(mdl, libs, &psz, &c, &ep, &es, &ec, &zp, &zs, &zc, &ierr);
  if (ierr == 0) {
    r.assessed = true;
    r.psz = psz;
    r.z = zc;
  } else {
    r.warning = "the PSZ assessment failed: " + library_error();
  }
  if (!faults.empty()) r.warning += (r.warning.empty() ? "" : "; ") + faults;
  const std::string path = in_dir(opt.out_dir, r.name);
  progress("model %d: writing %s", k, path.c_str());
  write_model(model_temporaries[static_cast<size_t>(k - 1)], path, remarks(r, seed));
  r.seconds = seconds_since(t0);
  return r;
}

std::string job::remarks(const model_result& r, int seed) const {
  std::string text;
  auto line = [&](const std::string& label, const std::string& value) {
    std::string l = "REMARK   6 KORVANEL " + label;
    if (l.size() < 46) l.resize(46, ' ');
    text += (text.empty() ? "" : "\n") + l + value;
  };
  char v[64];
  if (r.assessed) {
    std::snprintf(v, sizeof v, "%10.4f", r.psz);
    line("PSZ SCORE:", v);
    std::snprintf(v, sizeof v, "%10.4f", r.z);
    line("COMBINED Z-SCORE:", v);
  } else {
    line("PSZ SCORE:", "      NONE (the assessment failed)");
  }
  const auto& target = target_entry();
  for (const std::string& t : templates)
    for (const auto& e : entries)
      if (e.code == t) {
        std::snprintf(v, sizeof v, "%10.3f", alignment_check::identity(target.residues, e.residues));
        line("TEMPLATE " + t + " % SEQ ID:", v);
      }
  std::snprintf(v, sizeof v, "%10d", terminal_residues);
  line("UNALIGNED TERMINAL RESIDUES:", v);
  std::snprintf(v, sizeof v, "%10d", seed);
  line("RANDOM SEED:", std::string(v) + " (model " + std::to_string(r.k) + " of seed " +
                           std::to_string(base_seed) + ")");
  char* version = kor_short_version_get();
  line("PROGRAM:", std::string("korvanel-model, library ") + (version ? version : ""));
  g_free(version);
  return text;
}

void job::write_model(const std::string& temporary, const std::string& path, const std::string& remark_text) {
  kor_model_remark_set(mdl, remark_text.c_str());
  kor_file* fh = outputs::open_for_writing(temporary);
  if (!fh) fail("writing " + path, library_error());
  // The library's PDB file begins with its HEADER record (classification
  // and date).
  int ierr = 0;
  kor_model_write(mdl, libs, nullptr, 0, fh, "PDB", 0, 1, &ierr);
  const int written = ierr;
  kor_file_close(fh, &ierr);
  if (written != 0 || ierr != 0) fail("writing " + path, library_error());
}

namespace {

std::string result_text(const model_result& r) {
  char line[256];
  std::snprintf(line, sizeof line, "%.9g %d %.9g %.9g %.6f ", r.objective, r.assessed ? 1 : 0, r.psz, r.z, r.seconds);
  return line + r.warning;
}

model_result parse_result(int k, const std::string& name, const std::string& text) {
  model_result r;
  r.k = k;
  r.name = name;
  int assessed = 0, used = 0;
  std::sscanf(text.c_str(), "%lf %d %lf %lf %lf %n", &r.objective, &assessed, &r.psz, &r.z, &r.seconds, &used);
  r.assessed = assessed != 0;
  r.warning = text.substr(static_cast<size_t>(used));
  return r;
}

std::string model_line(const model_result& r) {
  char line[256];
  if (r.assessed)
    std::snprintf(line, sizeof line, "%s objective=%.4f psz=%.4f z=%.4f time=%.2fs", r.name.c_str(), r.objective,
                  r.psz, r.z, r.seconds);
  else
    std::snprintf(line, sizeof line, "%s objective=%.4f psz=none z=none time=%.2fs", r.name.c_str(), r.objective,
                  r.seconds);
  return r.warning.empty() ? line : line + (" warning: " + r.warning);
}

}  // namespace

void job::build_models() {
  // Each model is written under a temporary name of the parent's, which
  // takes the model's name when the whole run has ended well (finish).
  for (int k = 1; k <= opt.models; ++k)
    model_temporaries.push_back(outputs::temporary_for(in_dir(opt.out_dir, model_name(k))));
  const bool ok = workers::run(
      opt.models, opt.jobs,
      [this](int k, FILE* log) {
        std::fprintf(log, "\n>> Model %d of %d: %s\n", k, opt.models, model_name(k).c_str());
        const std::string result = result_text(one_model(k));
        std::fprintf(log, ">> %s: %d residues at chain ends that no template covers, built beside the core\n",
                     model_name(k).c_str(), terminal_residues);
        return result;
      },
      [this](int k, FILE* log, const std::string& text) {
        outputs::append_to_run_log(log);
        results.push_back(parse_result(k, model_name(k), text));
        const std::string line = model_line(results.back());
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
        outputs::log_line(">> " + line);
      });
  if (!ok) outputs::fail_quietly();
}

void job::report() {
  // Two rankings, best first: by the objective, and by the combined z-score
  // of the assessment (models without one last).
  std::vector<const model_result*> by_objective, by_z;
  for (const auto& r : results) by_objective.push_back(&r);
  by_z = by_objective;
  std::stable_sort(by_objective.begin(), by_objective.end(),
                   [](const model_result* a, const model_result* b) { return a->objective < b->objective; });
  std::stable_sort(by_z.begin(), by_z.end(), [](const model_result* a, const model_result* b) {
    if (a->assessed != b->assessed) return a->assessed;
    return a->assessed && a->z < b->z;
  });
  std::vector<std::string> lines;
  auto table = [&](const char* title, const std::vector<const model_result*>& ranked) {
    lines.push_back("");
    lines.push_back(title);
    lines.push_back(" rank  model                          objective        PSZ    z-score");
    for (size_t i = 0; i < ranked.size(); ++i) {
      const model_result& r = *ranked[i];
      char line[256];
      if (r.assessed)
        std::snprintf(line, sizeof line, "%5zu  %-28s %12.4f %10.4f %10.4f", i + 1, r.name.c_str(), r.objective,
                      r.psz, r.z);
      else
        std::snprintf(line, sizeof line, "%5zu  %-28s %12.4f %10s %10s", i + 1, r.name.c_str(), r.objective, "none",
                      "none");
      lines.push_back(line);
    }
  };
  table("Models ranked by objective function (lowest first):", by_objective);
  if (results.size() > 1) table("Models ranked by combined z-score (lowest first):", by_z);
  for (const std::string& l : lines) {
    std::printf("%s\n", l.c_str());
    outputs::log_line(l);
  }
  std::fflush(stdout);
}

void job::finish() {
  outputs::start_commits(opt.out_dir);
  if (!alignment_temporary.empty()) outputs::commit(alignment_temporary, alignment_name);
  // Only the models that were built have temporaries (a caller may end a job
  // that built none).
  for (size_t k = 0; k < model_temporaries.size(); ++k)
    outputs::commit(model_temporaries[k], in_dir(opt.out_dir, model_name(static_cast<int>(k) + 1)));
  if (aln) kor_alignment_free(aln);
  if (cross_aln) kor_alignment_free(cross_aln);
  if (mdl) kor_model_free(mdl);
  kor_energy_data_free(edat);
  kor_io_data_free(io);
  kor_libraries_free(libs);
}

}  // namespace protocol
