#include "protocol.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "outputs.h"

namespace protocol {

using outputs::check;
using outputs::clock_type;
using outputs::fail;
using outputs::in_dir;
using outputs::library_error;
using outputs::open_run_log;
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
constexpr int kScheduleIterations = 200;
constexpr float kFinalAtomShift = 0.001f;
constexpr int kFinalIterations = 1000;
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
// C-alpha pairs up to this distance in a template get a restraint (A): the
// longer pairs hold the shape of chains that are not globular on their own
// (a subunit of an intertwined dimer), which drifts during the annealing with
// the shorter pairs alone.
constexpr float kCaCaCutoff = 25.0f;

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

}  // namespace

void job::start() {
  progress("starting the library and reading its libraries");
  find_installation();
  if (g_mkdir_with_parents(opt.out_dir.c_str(), 0755) != 0)
    fail("output directory " + opt.out_dir, g_strerror(errno));
  log_name = in_dir(opt.out_dir, opt.target + ".log");
  if (!open_run_log(log_name)) fail("run log " + log_name, g_strerror(errno));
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
  kor_parameters_read(kor_libraries_parameters_pt(libs), libs, "${LIB}/parameters.lib", &ierr);
  check(ierr, "reading the parameter library");
  if (opt.seed) {
    kor_libraries_rand_seed_set(libs, *opt.seed);
  }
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
  edat->radii_factor = 0.82f;
  edat->dielectric_constant = 1.0f;
  edat->lennard_jones_switch[0] = edat->coulomb_switch[0] = 6.5f;
  edat->lennard_jones_switch[1] = edat->coulomb_switch[1] = 7.5f;
  edat->nonbonded_sel_atoms = 1;
  edat->covalent_cys = 0;
  // The overlap term leaves out bonded pairs and angle 1-3 pairs but keeps
  // the 1-4 pairs: without them nothing but the weak dihedral terms keeps a
  // side chain from folding onto itself (a glutamine's OE1 1.7 A from its
  // CB), and the angles around it bend.
  edat->exclude_pairs[0] = edat->exclude_pairs[1] = 1;
  edat->exclude_pairs[2] = 0;
  edat->exclude_pairs[3] = 1;
  edat->nlogn_use = 15;
}

void job::read_alignment() {
  progress("reading the alignment %s (target %s)", opt.alignment.c_str(), opt.target.c_str());
  int ierr = 0, eof = 0;
  // First every entry, to learn which are templates.
  void* all = kor_alignment_new(nullptr);
  kor_alignment_read(all, io, libs, "all", 3, 1, nullptr, 0, 0, opt.alignment.c_str(), 0, "PIR", &eof, &ierr);
  check(ierr, "reading the alignment " + opt.alignment);
  // The alignment record begins with its number of entries.
  const int nseq = *static_cast<const int32_t*>(all);
  bool have_target = false;
  for (int i = 0; i < nseq; ++i) {
    char* code = kor_alignment_codes_get(all, i);
    const std::string c = code ? code : "";
    g_free(code);
    if (c == opt.target)
      have_target = true;
    else if (kor_alnsequence_has_structure(all, i))
      templates.push_back(c);
  }
  kor_alignment_free(all);
  if (!have_target) fail("reading the alignment " + opt.alignment, "it has no entry " + opt.target);
  if (templates.empty())
    fail("reading the alignment " + opt.alignment, "it has no template: no entry but " + opt.target +
                                                       " has a structure (type structureX or structureN)");
  // Then the templates in file order and the target last, as the
  // coordinate transfer and the restraint derivation expect.
  std::vector<std::string> codes = templates;
  codes.push_back(opt.target);
  size_t width = 0;
  for (const auto& c : codes) width = std::max(width, c.size());
  std::string block;
  for (const auto& c : codes) block += c + std::string(width - c.size(), ' ');
  aln = kor_alignment_new(nullptr);
  kor_alignment_read(aln, io, libs, block.data(), static_cast<int>(width), static_cast<int>(codes.size()), nullptr,
                     0, 0, opt.alignment.c_str(), 0, "PIR", &eof, &ierr);
  check(ierr, "reading the alignment " + opt.alignment);
  std::string list;
  for (const auto& t : templates) list += (list.empty() ? "" : ", ") + t;
  progress("%zu template%s: %s", templates.size(), templates.size() == 1 ? "" : "s", list.c_str());
}

void job::make_topology() {
  progress("generating the topology of %s", opt.target.c_str());
  int ierr = 0;
  mdl = kor_model_new(nullptr);
  kor_model_topology_generate(mdl, aln, io, libs, static_cast<int>(templates.size()), 1, &ierr);
  check(ierr, "generating the topology of " + opt.target);
  kor_model_patch_ss_templates(mdl, aln, io, libs, &ierr);
  check(ierr, "disulfide bridges from the templates");
}

void job::build_coordinates() {
  progress("copying coordinates from the templates and building the rest");
  int ierr = 0;
  kor_transfer_xyz(mdl, aln, io, libs, 0.0f, nullptr, &ierr);
  check(ierr, "copying coordinates from the templates");
  kor_model_build(mdl, libs, "INTERNAL_COORDINATES", 0, &ierr);
  check(ierr, "building coordinates from internal coordinates");
  int* all = nullptr;
  int n = 0;
  kor_selection_all(mdl, &all, &n);
  atoms.assign(all, all + n);
  g_free(all);
  if (atoms.empty()) fail("building the model", "the model has no atoms");
}

void job::make_restraints() {
  progress("deriving the restraints");
  const atom_classes c = classify_atoms(mdl, atoms);
  const std::vector<int> none;
  std::vector<restraint_call> calls = {
      {"STEREO"},
      {"PHI-PSI_BINORMAL"},
      {"OMEGA_DIHEDRAL"},
      {"CHI1_DIHEDRAL"},
      {"CHI2_DIHEDRAL"},
      {"CHI3_DIHEDRAL"},
      {"CHI4_DIHEDRAL"},
      {"DISTANCE", {2, 99999}, kGroupCaCa, 1, kCaCaCutoff, 1, &c.ca, &c.ca},
      {"DISTANCE", {2, 99999}, kGroupNO, 1, 10.0f, 0, &c.n, &c.o},
      {"DISTANCE", {1, 99999}, kGroupMainSide, 2, 6.0f, 0, &c.mainchain, &c.sidechain},
      {"DISTANCE", {1, 99999}, kGroupSideSide, 2, 6.0f, 1, &c.sidechain, &c.sidechain},
  };
  const float width_offsets[2] = {0.0f, 1.0f};
  const float gap_coefficients[3] = {0.0f, 0.0f, 0.0f};
  for (const restraint_call& r : calls) {
    const std::vector<int>& a2 = r.first ? *r.first : none;
    const std::vector<int>& a3 = r.second ? *r.second : none;
    int ierr = 0;
    kor_restraints_make(mdl, edat, aln, io, libs, atoms.data(), static_cast<int>(atoms.size()), a2.data(),
                        static_cast<int>(a2.size()), a3.data(), static_cast<int>(a3.size()), r.span, 1, r.type,
                        1, r.group, "LOCAL", r.width_model, r.cutoff, 0.01f, 0, r.span_sign, 1, 0, 5, 4.0f, 0.5f, 2,
                        2, width_offsets, gap_coefficients, 2, "CA  CA  ", 4, 6.0f, &ierr);
    std::string what = std::string("deriving the ") + r.type + " restraints";
    if (r.group) what += " (group " + std::to_string(r.group) + ")";
    check(ierr, what);
  }
}

// The variable-target optimization of the current coordinates: the steps of
// a schedule of the installation's schedule library, each a conjugate-
// gradients run on the restraints within its residue separation, with its
// scaling factors of the groups.
void job::optimize_by_schedule(int k) {
  int ierr = 0;
  std::vector<float> scale(kGroups, 1.0f);
  for (int g : {kGroupCaCa, kGroupNO, kGroupMainSide, kGroupSideSide}) scale[g - 1] = kTemplateDistanceScale;
  for (int g : {kGroupBonds, kGroupAngles}) scale[g - 1] = kStereoScale;
  const int span[2] = {0, 99999};
  kor_top_make_schedule(mdl, kSchedule, span, scale.data(), kGroups, &ierr);
  check(ierr, "making the optimization schedule");
  auto* sched = static_cast<kor_schedule*>(kor_model_schedule_pt(mdl));
  const int nsteps = sched->nsch;
  progress("model %d: variable-target optimization, %d steps", k, nsteps);
  void* cg = kor_cg_optimizer_new(nullptr);
  for (int step = 1; step <= nsteps; ++step) {
    sched->isch = step;
    const int undefined[2] = {-999, -999};
    int range[2] = {0, 0};
    kor_schedule_update(sched, undefined, &range[0], &range[1], &ierr);
    check(ierr, "optimization schedule step " + std::to_string(step));
    float value = 0.0f;
    kor_cg_optimize(cg, mdl, edat, libs, atoms.data(), static_cast<int>(atoms.size()), kScheduleAtomShift, kScheduleIterations,
                    range, "NO_REPORT", &value, &ierr);
    check(ierr, "conjugate gradients, schedule step " + std::to_string(step));
  }
  kor_cg_optimizer_free(cg);
  // The refinement and the final minimization use every restraint with the
  // factors of the last step.
  sched->isch = nsteps;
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

void job::one_model(int k) {
  const auto t0 = clock_type::now();
  int ierr = 0;
  // Every model starts from the same copied and built coordinates, moved at
  // random.
  if (k > 1) build_coordinates();
  kor_randomize_xyz(mdl, libs, atoms.data(), static_cast<int>(atoms.size()), kRandomShift, &ierr);
  check(ierr, "randomizing the starting coordinates");
  optimize_by_schedule(k);
  if (!opt.fast) refine_by_dynamics(k);
  progress("model %d: final conjugate gradients", k);
  void* cg = kor_cg_optimizer_new(nullptr);
  float value = 0.0f;
  const int span[2] = {0, 99999};
  kor_cg_optimize(cg, mdl, edat, libs, atoms.data(), static_cast<int>(atoms.size()), kFinalAtomShift, kFinalIterations,
                  span, "NO_REPORT", &value, &ierr);
  check(ierr, "final conjugate gradients");
  // A model whose final minimization stopped short of convergence says so.
  if (kor_optimizer_status_get(cg) != KOR_OPTIMIZER_CONVERGED)
    progress("model %d: the final conjugate gradients stopped before converging (%s)", k,
             kor_optimizer_status_get(cg) == KOR_OPTIMIZER_AT_LIMIT ? "evaluation limit" : "no lower point found");
  kor_cg_optimizer_free(cg);

  char number[16];
  std::snprintf(number, sizeof number, "%04d", k);
  const std::string name = opt.target + "." + number + ".pdb";
  const std::string path = in_dir(opt.out_dir, name);
  progress("model %d: writing %s, the energy report and the assessment", k, path.c_str());
  kor_file* fh = kor_file_open(path.c_str(), "w");
  if (!fh) fail("writing " + path, library_error());
  kor_model_write(mdl, libs, nullptr, 0, fh, "PDB", 0, 1, &ierr);
  kor_file_close(fh, &ierr);
  check(ierr, "writing " + path);

  // The energy report (with the violation summary) and the assessment go to
  // the run log.
  float objective = value;
  float psz = 0.0f;
  const std::vector<float> cut(kGroups, 4.0f), cut2(kGroups, 2.0f), ones(kGroups, 1.0f);
  float* terms = nullptr;
  int nterms = 0;
  kor_energy(mdl, edat, libs, atoms.data(), static_cast<int>(atoms.size()), 0, 0, span, "SHORT", "", 0, &objective,
             cut.data(), kGroups, cut2.data(), kGroups, ones.data(), kGroups, &terms, &nterms, &ierr);
  g_free(terms);
  check(ierr, "the energy report of " + name);
  float c = 0, ep = 0, es = 0, ec = 0, zp = 0, zs = 0, zc = 0;
  kor_assess_psz(mdl, libs, &psz, &c, &ep, &es, &ec, &zp, &zs, &zc, &ierr);
  check(ierr, "the PSZ assessment of " + name);
  std::printf("%s objective=%.4f psz=%.4f time=%.2fs\n", name.c_str(), objective, psz, seconds_since(t0));
  std::fflush(stdout);
}

void job::finish() {
  if (aln) kor_alignment_free(aln);
  if (mdl) kor_model_free(mdl);
  kor_energy_data_free(edat);
  kor_io_data_free(io);
  kor_libraries_free(libs);
}

}  // namespace protocol
