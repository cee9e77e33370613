/* The families of a modelling script: the topology and parameter libraries,
 * a model made from its alignment with a template (topology, copied and
 * built coordinates), restraints derived, written and read back, the energy
 * report, the optimizers, the model file and its assessment. The template is
 * the zinc finger 1znf of tests/data; the model's sequence has one residue
 * changed and one added at the end, so that both copying and building run. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include "frontend_families.h"

/* The restraint groups of the installation's feats.lib. */
enum { kGroups = 39, kGroupCaCa = 9 };

static const char kModelPir[] =
    ">P1;1znf\nstructureX:1znf:1:E:25:E::::\nYKCGLCERSFVEKSALSRHQRVHKN-*\n\n"
    ">P1;model\nsequence:model::::::::\nYKCGLCERSWVEKSALSRHQRVHKNA*\n";

static const int kSpan[2] = {0, 99999};

/* The number of restraints of the set (kor_restraints_get refuses the
 * first index past the last). */
static int restraint_count(void *rsr) {
  int n = 0;
  for (;; ++n) {
    int group = 0, nf = 0, na = 0, nf2 = 0, np = 0, ierr = 1;
    int *m = NULL, *a = NULL, *f = NULL;
    float *p = NULL;
    kor_restraints_get(rsr, n, &group, &m, &nf, &a, &na, &f, &nf2, &p, &np, &ierr);
    g_free(m);
    g_free(a);
    g_free(f);
    g_free(p);
    if (ierr != 0) {
      kor_error_clear();
      return n;
    }
  }
}

static float objective(struct session *s, void *mdl, int *ierr) {
  int n = 0;
  int *all = all_atoms(mdl, &n);
  float ones[kGroups], value = -1.0f;
  for (int k = 0; k < kGroups; ++k) ones[k] = 1.0f;
  kor_selection_objfunc(mdl, s->edat, s->libs, all, n, kSpan, &value, ones, kGroups, ierr);
  g_free(all);
  return value;
}

/* The topology and parameter libraries of the installation; a missing
 * library file is an error and leaves the one read in memory. */
static int libraries(struct session *s) {
  void *tpl = kor_libraries_topology_get(s->libs);
  void *prm = kor_libraries_parameters_pt(s->libs);
  int ierr = 1;
  kor_topology_read(tpl, s->libs, "${LIB}/topology.lib", &ierr);
  if (ierr != 0 || kor_topology_in_memory(tpl) != 1) return 1;
  kor_topology_model_make(tpl, &ierr);
  if (ierr != 0) return 1;
  kor_parameters_read(prm, s->libs, "${LIB}/parameters.lib", &ierr);
  if (ierr != 0 || kor_parameters_in_memory(prm) != 1) return 1;
  char *missing = in_dir(s, "no_such_topology.lib");
  kor_topology_read(tpl, s->libs, missing, &ierr);
  int ok = ierr == 1 && kor_topology_in_memory(tpl) == 1;
  kor_parameters_read(prm, s->libs, missing, &ierr);
  ok = ok && ierr == 1 && kor_parameters_in_memory(prm) == 1;
  g_free(missing);
  return ok ? 0 : 1;
}

/* The model's topology from its alignment entry, coordinates copied from
 * the template where aligned and built from internal coordinates elsewhere:
 * every atom defined, the copied ones where the template has them. */
static int model_from_alignment(struct session *s) {
  char *pir = scratch_file(s, "model.pir", kModelPir);
  int eof = 0, ierr = 1;
  s->built_aln = kor_alignment_new(NULL);
  kor_alignment_read(s->built_aln, s->io, s->libs, "1znf model", 5, 2, NULL, 0, 0, pir, 0, "PIR", &eof, &ierr);
  g_free(pir);
  if (ierr != 0) return 1;
  s->built = kor_model_new(NULL);
  kor_model_topology_generate(s->built, s->built_aln, s->io, s->libs, 2, 1, &ierr); /* no third entry */
  if (ierr != 1 || natm_of(s->built) != 0) return 1;
  kor_error_clear();
  kor_model_topology_generate(s->built, s->built_aln, s->io, s->libs, 1, 1, &ierr);
  if (ierr != 0 || nres_of(kor_model_sequence_pt(s->built)) != 26) return 1;
  kor_transfer_xyz(s->built, s->built_aln, s->io, s->libs, 0.0f, NULL, &ierr);
  if (ierr != 0) return 1;
  kor_model_build(s->built, s->libs, "NO_SUCH_METHOD", 0, &ierr);
  if (ierr != 1 || !slot_has("BUILD_METHOD")) return 1;
  kor_error_clear();
  kor_model_build(s->built, s->libs, "INTERNAL_COORDINATES", 0, &ierr);
  if (ierr != 0) return 1;

  int n = 0, ndef = 0;
  int *all = all_atoms(s->built, &n), *def = NULL;
  kor_selection_defined(s->built, all, n, &def, &ndef);
  int ok = n > 200 && ndef == n;
  g_free(all);
  g_free(def);
  /* The changed residue is a tryptophan; the CA of residue 1 is the
   * template's. */
  void *cd = kor_model_coordinates_pt(s->built), *seq = kor_model_sequence_pt(s->built);
  ok = ok && kor_residue_find_atom(cd, seq, 9, "NE1") > 0 && kor_residue_find_atom(cd, seq, 8, "NE1") == 0;
  void *tpl = kor_model_new(NULL);
  kor_model_read(tpl, s->io, s->libs, KOR_TEST_DATA "/1znf.pdb", "PDB", "FIRST:@LAST: ", 7, &ierr);
  ok = ok && ierr == 0;
  if (ok) {
    int a = kor_residue_find_atom(cd, seq, 0, "CA");
    int b = kor_residue_find_atom(kor_model_coordinates_pt(tpl), kor_model_sequence_pt(tpl), 0, "CA");
    float xa, ya, za, xb, yb, zb;
    kor_selection_com_get(s->built, &a, 1, &xa, &ya, &za);
    kor_selection_com_get(tpl, &b, 1, &xb, &yb, &zb);
    ok = a > 0 && b > 0 && fabsf(xa - xb) < 1e-3f && fabsf(ya - yb) < 1e-3f && fabsf(za - zb) < 1e-3f;
  }
  kor_model_free(tpl);
  return ok ? 0 : 1;
}

/* Stereochemical restraints and CA-CA distances from the template, written
 * to a restraint file, cleared and read back: the same count and objective.
 * An unknown restraint type and a missing file are errors that keep the
 * restraints. */
static int restraints_made_written_read(struct session *s) {
  if (!s->built) return 1;
  void *rsr = kor_model_restraints_pt(s->built);
  int n = 0, nca = 0, ierr = 1;
  int *all = all_atoms(s->built, &n), *ca = NULL;
  kor_selection_atom_types(s->built, all, n, "CA", &ca, &nca);
  const float offsets[2] = {0.0f, 1.0f}, gaps[3] = {0.0f, 0.0f, 0.0f};
  const int span_stereo[2] = {0, 99999}, span_ca[2] = {2, 99999};
  kor_restraints_make(s->built, s->edat, s->built_aln, s->io, s->libs, all, n, NULL, 0, NULL, 0, span_stereo, 1,
                      "STEREO", 1, 9, "LOCAL", 1, 6.0f, 0.01f, 0, 0, 1, 0, 5, 4.0f, 0.5f, 2, 2, offsets, gaps, 2,
                      "CA  CA  ", 4, 6.0f, &ierr);
  const int nstereo = restraint_count(rsr);
  int ok = ierr == 0 && nstereo > n; /* at least a bond per atom */
  kor_restraints_make(s->built, s->edat, s->built_aln, s->io, s->libs, all, n, ca, nca, ca, nca, span_ca, 1,
                      "DISTANCE", 1, kGroupCaCa, "LOCAL", 1, 25.0f, 0.01f, 0, 1, 1, 0, 5, 4.0f, 0.5f, 2, 2, offsets,
                      gaps, 2, "CA  CA  ", 4, 6.0f, &ierr);
  const int nmade = restraint_count(rsr);
  /* Every pair of the 25 template CA atoms two or more apart along the chain. */
  ok = ok && ierr == 0 && nmade > nstereo + 200;
  kor_restraints_make(s->built, s->edat, s->built_aln, s->io, s->libs, all, n, NULL, 0, NULL, 0, span_stereo, 1,
                      "NO_SUCH_TYPE", 1, 9, "LOCAL", 1, 6.0f, 0.01f, 0, 0, 1, 0, 5, 4.0f, 0.5f, 2, 2, offsets, gaps,
                      2, "CA  CA  ", 4, 6.0f, &ierr);
  ok = ok && ierr == 1 && restraint_count(rsr) == nmade;
  kor_error_clear();
  g_free(all);
  g_free(ca);
  if (!ok) return 1;

  const float before = objective(s, s->built, &ierr);
  if (ierr != 0 || !(before > 0.0f)) return 1;
  char *file = in_dir(s, "model.rsr");
  kor_restraints_write(s->built, file, &ierr);
  ok = ierr == 0;
  kor_restraints_clear(s->built);
  ok = ok && restraint_count(rsr) == 0;
  kor_restraints_read(s->built, file, &ierr);
  ok = ok && ierr == 0 && restraint_count(rsr) == nmade;
  const float after = objective(s, s->built, &ierr);
  ok = ok && ierr == 0 && fabsf(after - before) <= 1e-3f * before + 1e-3f;
  char *missing = in_dir(s, "no_such.rsr");
  kor_restraints_read(s->built, missing, &ierr);
  ok = ok && ierr == 1 && restraint_count(rsr) == nmade;
  kor_error_clear();
  g_free(missing);
  g_free(file);
  return ok ? 0 : 1;
}

/* The energy report: the objective with one value per restraint group that
 * add up to it, a report file written; a scale list of the wrong length is
 * refused with a message. */
static int energy_report(struct session *s) {
  if (!s->built) return 1;
  int n = 0, ierr = 1, nterms = 0;
  int *all = all_atoms(s->built, &n);
  float cut[kGroups], cut2[kGroups], scale[kGroups], value = -1.0f, *terms = NULL;
  for (int k = 0; k < kGroups; ++k) cut[k] = 4.0f, cut2[k] = 2.0f, scale[k] = 1.0f;
  char *file = in_dir(s, "model.profile");
  kor_energy(s->built, s->edat, s->libs, all, n, 0, 0, kSpan, "SHORT ENERGY_PROFILE", file, 1, &value, cut, kGroups, cut2, kGroups,
             scale, kGroups, &terms, &nterms, &ierr);
  double sum = 0.0;
  for (int k = 0; k < nterms; ++k) sum += terms[k];
  int ok = ierr == 0 && value > 0.0f && nterms == kGroups && fabs(sum - value) <= 1e-3 * value && terms[0] > 0.0f &&
           terms[kGroupCaCa - 1] >= 0.0f && g_file_test(file, G_FILE_TEST_EXISTS);
  g_free(terms);
  terms = NULL;
  kor_energy(s->built, s->edat, s->libs, all, n, 0, 0, kSpan, "SHORT", "", 0, &value, cut, kGroups, cut2, kGroups,
             scale, kGroups - 1, &terms, &nterms, &ierr);
  ok = ok && ierr == 1 && !terms;
  kor_error_clear();
  g_free(terms);
  g_free(file);
  g_free(all);
  return ok ? 0 : 1;
}

/* The model shaken, then conjugate gradients, quasi-Newton minimization and
 * a short dynamics: each minimizer lowers the objective and says how it
 * ended. A deviation that is not finite and an empty selection are refused. */
static int optimizers(struct session *s) {
  if (!s->built) return 1;
  int n = 0, ierr = 1;
  int *all = all_atoms(s->built, &n);
  kor_libraries_rand_seed_set(s->libs, -7777);
  kor_randomize_xyz(s->built, s->libs, all, n, INFINITY, &ierr);
  int ok = ierr == 1;
  kor_error_clear();
  const float start = objective(s, s->built, &ierr);
  kor_randomize_xyz(s->built, s->libs, all, n, 0.5f, &ierr);
  const float shaken = objective(s, s->built, &ierr);
  ok = ok && ierr == 0 && shaken > start;

  void *cg = kor_cg_optimizer_new(NULL);
  float cg_value = -1.0f;
  kor_cg_optimize(cg, s->built, s->edat, s->libs, all, n, 0.01f, 200, kSpan, "NO_REPORT", &cg_value, &ierr);
  const int cg_status = kor_optimizer_status_get(cg);
  ok = ok && ierr == 0 && cg_value < 0.5f * shaken && cg_status >= KOR_OPTIMIZER_CONVERGED &&
       fabsf(objective(s, s->built, &ierr) - cg_value) <= 1e-3f * cg_value + 1e-3f;
  kor_cg_optimizer_free(cg);

  void *qn = kor_qn_optimizer_new(NULL);
  float qn_value = -1.0f;
  kor_qn_optimize(qn, s->built, s->edat, s->libs, all, n, 0.001f, 0.5f, 100, kSpan, "NO_REPORT", &qn_value, &ierr);
  ok = ok && ierr == 0 && qn_value <= cg_value * 1.0001f && kor_optimizer_status_get(qn) >= KOR_OPTIMIZER_CONVERGED;
  kor_qn_optimize(qn, s->built, s->edat, s->libs, NULL, 0, 0.001f, 0.5f, 100, kSpan, NULL, &qn_value, &ierr);
  ok = ok && ierr == 1 && kor_optimizer_status_get(qn) == KOR_OPTIMIZER_FAILED;
  kor_error_clear();
  kor_qn_optimizer_free(qn);

  void *md = kor_md_optimizer_new(NULL);
  float md_value = -1.0f;
  kor_md_optimize(md, s->built, s->edat, s->libs, all, n, 1, 300.0f, 2.0f, 0.39f, 10, 20, kSpan, "FINAL", 0.0f, 0.0f,
                  0.0f, "NO_REPORT", &md_value, &ierr);
  ok = ok && ierr == 0 && isfinite(md_value) && md_value >= 0.0f &&
       kor_optimizer_status_get(md) == KOR_OPTIMIZER_AT_LIMIT;
  kor_md_optimizer_free(md);
  /* Minimized again for the families that follow. */
  cg = kor_cg_optimizer_new(NULL);
  kor_cg_optimize(cg, s->built, s->edat, s->libs, all, n, 0.01f, 200, kSpan, "NO_REPORT", &cg_value, &ierr);
  ok = ok && ierr == 0;
  kor_cg_optimizer_free(cg);
  g_free(all);
  return ok ? 0 : 1;
}

/* The atom records of a coordinate file. */
static int atom_records(const char *file) {
  char *text = contents(file);
  int n = 0;
  for (const char *p = text; p && *p; p = strchr(p, '\n') ? strchr(p, '\n') + 1 : p + strlen(p))
    n += strncmp(p, "ATOM ", 5) == 0 || strncmp(p, "HETATM", 6) == 0;
  g_free(text);
  return n;
}

/* Optimization by a schedule, as a modelling script runs it: the
 * installation's schedule 1 made for the model, written and read back into
 * another model (the same steps), then each step's residue-separation
 * range picks the restraints that conjugate gradients satisfy on it; the
 * shaken model ends lower than it began. A step past the schedule is put
 * back to its last; a schedule without steps is refused. */
static int schedule_run(struct session *s) {
  if (!s->built) return 1;
  float ones[kGroups];
  for (int k = 0; k < kGroups; ++k) ones[k] = 1.0f;
  int ierr = 1;
  kor_top_make_schedule(s->built, 1, kSpan, ones, kGroups, &ierr);
  kor_schedule *sched = (kor_schedule *)kor_model_schedule_pt(s->built);
  int ok = ierr == 0 && sched->nsch > 1 && sched->nsch <= 50;
  if (!ok) return 1;
  char *file = in_dir(s, "model.sch");
  kor_top_write_schedule(s->built, "model.sch", s->dir, &ierr);
  void *other = kor_model_new(NULL);
  if (ierr == 0) kor_top_read_schedule(other, file, ones, kGroups, &ierr);
  const kor_schedule *back = (const kor_schedule *)kor_model_schedule_pt(other);
  ok = ierr == 0 && back->nsch == sched->nsch;
  for (int k = 0; k < sched->nsch && ok; ++k)
    ok = back->nrng[k][0] == sched->nrng[k][0] && back->nrng[k][1] == sched->nrng[k][1];
  kor_model_free(other);
  g_free(file);

  int n = 0;
  int *all = all_atoms(s->built, &n);
  float no_threshold[kGroups];
  for (int k = 0; k < kGroups; ++k) no_threshold[k] = -999.0f;
  kor_libraries_rand_seed_set(s->libs, -97531);
  kor_randomize_xyz(s->built, s->libs, all, n, 0.3f, &ierr);
  const float start = objective(s, s->built, &ierr);
  void *cg = kor_cg_optimizer_new(NULL);
  for (int step = 1; step <= sched->nsch && ok; ++step) {
    sched->isch = step;
    const int keep[2] = {-999, -999}; /* the step's own range */
    int range[2] = {0, 0}, picked = 0;
    kor_schedule_update(sched, keep, &range[0], &range[1], &ierr);
    ok = ierr == 0 && range[0] <= range[1];
    kor_restraints_unpick_all(kor_model_restraints_pt(s->built));
    if (ok) kor_restraints_pick(s->built, all, n, range, 1, no_threshold, kGroups, &ierr);
    picked = ok && ierr == 0;
    float value = -1.0f;
    if (picked) kor_cg_optimize(cg, s->built, s->edat, s->libs, all, n, 0.01f, 20, range, "NO_REPORT", &value, &ierr);
    ok = picked && ierr == 0 && isfinite(value);
    }
  kor_cg_optimizer_free(cg);
  /* Every restraint picked again for the families that follow. */
  kor_restraints_unpick_all(kor_model_restraints_pt(s->built));
  kor_restraints_pick(s->built, all, n, kSpan, 1, no_threshold, kGroups, &ierr);
  const float end = objective(s, s->built, &ierr);
  ok = ok && ierr == 0 && end < start;
  sched->isch = sched->nsch + 1;
  kor_schedule_check(sched, &ierr);
  ok = ok && ierr == 0 && sched->isch == sched->nsch;
  void *none = kor_model_new(NULL);
  ((kor_schedule *)kor_model_schedule_pt(none))->nsch = 0; /* no steps in use */
  kor_schedule_check(kor_model_schedule_pt(none), &ierr);
  ok = ok && ierr == 1;
  kor_error_clear();
  kor_model_free(none);
  sched->isch = 1;
  g_free(all);
  return ok ? 0 : 1;
}

/* The model written as PDB and CHARMM files and read back: the same atoms
 * at the same places; as mmCIF, one atom record per atom; without a file
 * handle, refused. Its PSZ assessment is a score in [0, 1]; an unknown
 * method is refused. */
static int model_files_and_assessment(struct session *s) {
  if (!s->built) return 1;
  static const char *const kFormats[3][2] = {{"PDB", "model.pdb"}, {"CHARMM", "model.crd"}, {"MMCIF", "model.cif"}};
  const int natm = natm_of(s->built);
  int ok = 1, ierr = 1;
  for (int f = 0; f < 3 && ok; ++f) {
    char *file = in_dir(s, kFormats[f][1]);
    struct kor_file *fh = kor_file_open(file, "w");
    ierr = 1;
    kor_model_write(s->built, s->libs, NULL, 0, fh, kFormats[f][0], 0, 1, &ierr);
    kor_file_close(fh, &ierr);
    if (f == 2) {
      ok = ierr == 0 && atom_records(file) == natm;
    } else {
      void *back = kor_model_new(NULL);
      kor_model_read(back, s->io, s->libs, file, kFormats[f][0], "FIRST:@LAST: ", 7, &ierr);
      float rmsd = -1.0f;
      if (ierr == 0) kor_model_fast_rmsd(s->built, back, &rmsd, &ierr);
      ok = ierr == 0 && natm_of(back) == natm && rmsd >= 0.0f && rmsd < 1e-3f;
      kor_model_free(back);
    }
    g_free(file);
  }
  kor_model_write(s->built, s->libs, NULL, 0, NULL, "PDB", 0, 1, &ierr);
  ok = ok && ierr == 1;
  kor_error_clear();

  float score = -1.0f, again = -1.0f, c, ep, es, ec, zp, zs, zc;
  kor_assess_model(s->built, s->libs, "PSZ", &score, &ierr);
  ok = ok && ierr == 0 && score >= 0.0f && score <= 1.0f;
  kor_assess_psz(s->built, s->libs, &again, &c, &ep, &es, &ec, &zp, &zs, &zc, &ierr);
  ok = ok && ierr == 0 && again == score && isfinite(zc);
  kor_assess_model(s->built, s->libs, "NO_SUCH_METHOD", &score, &ierr);
  ok = ok && ierr == 1;
  kor_error_clear();
  return ok ? 0 : 1;
}

/* The reports of violated restraints: one CA-CA restraint of the model 5 A
 * off (ten standard deviations) makes its two atoms the hot atoms, shows in
 * the residue profile of its group at both residues, and the analytic
 * derivatives agree with numerical ones; the set is then read back from
 * its file. */
static int violations(struct session *s) {
  if (!s->built) return 1;
  void *cd = kor_model_coordinates_pt(s->built), *seq = kor_model_sequence_pt(s->built);
  int pair[2] = {kor_residue_find_atom(cd, seq, 3, "CA"), kor_residue_find_atom(cd, seq, 20, "CA")};
  int ierr = 1, ierr_d = 1, shared = -1;
  const float d = kor_feature_eval(s->built, pair, 2, 1, &ierr_d);
  const int feats[1] = {1}, mods[1] = {0}, fatoms[1] = {2};
  const float p[2] = {d + 5.0f, 0.5f};
  kor_restraints_add(kor_model_restraints_pt(s->built), 3, kGroupCaCa, feats, 1, mods, 1, fatoms, 1, pair, 2, p, 2, 0,
                     &shared, &ierr);
  int ok = ierr == 0 && ierr_d == 0;
  int n = 0, nhot = -1, np = 0, nc = 0;
  int *all = all_atoms(s->built, &n), *hot = NULL, *counts = NULL;
  float cut[kGroups], scale[kGroups], *prof = NULL, rms1 = -1.0f, rms2 = -1.0f;
  for (int k = 0; k < kGroups; ++k) cut[k] = 4.0f, scale[k] = 1.0f;
  if (ok)
    kor_selection_hot_atoms(s->built, s->edat, s->libs, all, n, &hot, &nhot, kSpan, 0.0f, cut, kGroups, scale, kGroups,
                            &ierr);
  ok = ok && ierr == 0 && nhot >= 2;
  int found = 0;
  for (int k = 0; k < nhot; ++k) found += hot[k] == pair[0] || hot[k] == pair[1];
  ok = ok && found == 2;
  if (ok)
    kor_rms_profile(s->built, s->edat, s->libs, all, n, kSpan, 0, 1, kGroupCaCa, scale, kGroups, &prof, &np, &counts,
                    &nc, &rms1, &rms2, &ierr);
  ok = ok && ierr == 0 && np == nres_of(seq) && nc == np && prof[3] >= 5.0f && prof[20] >= 5.0f && rms1 > 0.0f;
  const float settings[3] = {0.01f, 0.01f, 1.0f};
  int n_dev = -1;
  if (ok) kor_debug_function(s->built, s->edat, s->libs, pair, 2, kSpan, settings, 0, scale, kGroups, &n_dev, &ierr);
  ok = ok && ierr == 0 && n_dev == 0;
  /* Per-group lists of the wrong length are refused. */
  kor_selection_hot_atoms(s->built, s->edat, s->libs, all, n, &hot, &nhot, kSpan, 0.0f, cut, kGroups - 1, scale,
                          kGroups, &ierr);
  ok = ok && ierr == 1;
  kor_error_clear();
  g_free(hot);
  g_free(prof);
  g_free(counts);
  g_free(all);
  char *file = in_dir(s, "model.rsr");
  kor_restraints_clear(s->built);
  kor_restraints_read(s->built, file, &ierr);
  ok = ok && ierr == 0;
  g_free(file);
  return ok ? 0 : 1;
}

/* Restraint selection: with every restraint unpicked, those of the CA atoms
 * picked and the others removed, the CA-CA distances are left; the file
 * read back restores the whole set. */
static int restraint_picking(struct session *s) {
  if (!s->built) return 1;
  void *rsr = kor_model_restraints_pt(s->built);
  const int whole = restraint_count(rsr);
  char *file = in_dir(s, "model.rsr");
  int n = 0, nca = 0, ierr = 1;
  int *all = all_atoms(s->built, &n), *ca = NULL;
  kor_selection_atom_types(s->built, all, n, "CA", &ca, &nca);
  float no_threshold[kGroups];
  for (int k = 0; k < kGroups; ++k) no_threshold[k] = -999.0f; /* the undefined marker: every strength */
  kor_restraints_unpick_all(rsr);
  kor_restraints_pick(s->built, ca, nca, kSpan, 99, no_threshold, kGroups, &ierr); /* every atom selected */
  int ok = ierr == 0;
  kor_restraints_remove_unpicked(rsr);
  const int left = restraint_count(rsr);
  ok = ok && left >= 200 && left < whole;
  for (int k = 0; k < left && ok; ++k) {
    int group = 0, nf = 0, na = 0, nf2 = 0, np = 0;
    int *m = NULL, *a = NULL, *f = NULL;
    float *p = NULL;
    kor_restraints_get(rsr, k, &group, &m, &nf, &a, &na, &f, &nf2, &p, &np, &ierr);
    ok = ierr == 0 && group == kGroupCaCa && na == 2;
    g_free(m);
    g_free(a);
    g_free(f);
    g_free(p);
  }
  kor_restraints_clear(s->built);
  kor_restraints_read(s->built, file, &ierr);
  ok = ok && ierr == 0 && restraint_count(rsr) == whole;
  g_free(file);
  g_free(ca);
  g_free(all);
  return ok ? 0 : 1;
}

/* Per-model data files: the accessibility files, the volume report, and
 * the principal axes (a proper rotation that takes the centre to the
 * origin); a volume on a grid of no size is refused. */
static int model_data(struct session *s) {
  if (!s->built) return 1;
  char *root = in_dir(s, "built"), *psa = in_dir(s, "built.psa"), *sol = in_dir(s, "built.sol");
  char *vol = in_dir(s, "built_volume"), *cav = in_dir(s, "built_volume.cav"), *zero = in_dir(s, "zero");
  int ierr = 1;
  kor_model_write_data(s->built, s->edat, s->libs, 2, 6.0f, 1, "PSA", root, 1.4f, 0.1f, "${LIB}/dnr_accpt.lib", &ierr);
  char *text = contents(psa);
  int ok = ierr == 0 && text && strstr(text, "TRP") && g_file_test(sol, G_FILE_TEST_EXISTS);
  g_free(text);
  kor_volume(s->built, s->edat, s->libs, vol, "CROSS-SECTIONS", 1.0f, 1, 0, &ierr);
  ok = ok && ierr == 0 && g_file_test(cav, G_FILE_TEST_EXISTS);
  kor_volume(s->built, s->edat, s->libs, zero, "CROSS-SECTIONS", 0.0f, 1, 0, &ierr);
  ok = ok && ierr == 1 && slot_has("GRID_UNIT");
  kor_error_clear();

  float r[9], t[3], c[3];
  kor_model_orient(s->built, r, t, &ierr);
  const double det = r[0] * (r[4] * r[8] - r[5] * r[7]) - r[1] * (r[3] * r[8] - r[5] * r[6]) +
                     r[2] * (r[3] * r[7] - r[4] * r[6]);
  int n = 0;
  int *all = all_atoms(s->built, &n);
  kor_selection_com_get(s->built, all, n, &c[0], &c[1], &c[2]);
  ok = ok && ierr == 0 && fabs(det - 1.0) < 1e-4 && fabsf(c[0]) < 1e-3f && fabsf(c[1]) < 1e-3f && fabsf(c[2]) < 1e-3f;
  g_free(all);
  g_free(zero);
  g_free(cav);
  g_free(vol);
  g_free(sol);
  g_free(psa);
  g_free(root);
  return ok ? 0 : 1;
}

/* The random-number state saved to a file and taken back, as a script
 * does to restart a run: the numbers after the restore are those after the
 * save; a cut state file is refused and the state kept; without a file
 * handle nothing is written or read. */
static int random_state(struct session *s) {
  char *file = in_dir(s, "random.state"), *cut = in_dir(s, "cut.state");
  kor_libraries_rand_seed_set(s->libs, -2468);
  int ierr = 1, cerr = 0;
  struct kor_file *fh = kor_file_open(file, "wb");
  const int wrote = kor_libraries_serialize(fh, s->libs, &ierr);
  cerr = ierr;
  kor_file_close(fh, &cerr);
  const float first = kor_random_number(s->libs), second = kor_random_number(s->libs);
  fh = kor_file_open(file, "rb");
  const int read = kor_libraries_unserialize(fh, s->libs, &ierr);
  kor_file_close(fh, &cerr);
  char *state = NULL;
  gsize length = 0;
  int ok = wrote == 1 && read == 1 && ierr == 0 && cerr == 0 && kor_random_number(s->libs) == first &&
           g_file_get_contents(file, &state, &length, NULL) && length == 632;
  ok = ok && g_file_set_contents(cut, state, 100, NULL);
  g_free(state);
  fh = kor_file_open(cut, "rb");
  ok = ok && kor_libraries_unserialize(fh, s->libs, &ierr) == 0 && ierr == 1 && kor_random_number(s->libs) == second;
  kor_error_clear();
  cerr = 1; /* nothing to write back */
  kor_file_close(fh, &cerr);
  ok = ok && kor_libraries_serialize(NULL, s->libs, &ierr) == 0 && ierr == 1 && slot_has("No open file");
  kor_error_clear();
  ok = ok && kor_libraries_unserialize(NULL, s->libs, &ierr) == 0 && ierr == 1;
  kor_error_clear();
  g_free(cut);
  g_free(file);
  return ok ? 0 : 1;
}

/* ---- the front end's own feature, restraint form and energy term ------ */

static void position_of(void *model, int atom, float p[3]) { kor_selection_com_get(model, &atom, 1, &p[0], &p[1], &p[2]); }

/* The distance of two atoms, with its derivatives. */
static int user_distance(void *data, void *model, const int *atoms, int n, float *value) {
  (void)data;
  if (n != 2) return 5;
  float a[3], b[3];
  position_of(model, atoms[0], a);
  position_of(model, atoms[1], b);
  *value = sqrtf((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
  return 0;
}
static int user_distance_deriv(void *data, void *model, const int *atoms, int n, float value, float *dx, float *dy,
                               float *dz) {
  (void)data;
  if (n != 2 || value <= 0.0f) return 5;
  float a[3], b[3];
  position_of(model, atoms[0], a);
  position_of(model, atoms[1], b);
  dx[0] = (a[0] - b[0]) / value, dy[0] = (a[1] - b[1]) / value, dz[0] = (a[2] - b[2]) / value;
  dx[1] = -dx[0], dy[1] = -dy[0], dz[1] = -dz[0];
  return 0;
}
static int user_not_angle(void *data, int *isangle) {
  (void)data;
  *isangle = 0;
  return 0;
}
/* A harmonic well: parameters the mean and the force constant. */
static int user_harmonic(void *data, const float *feat, const int *iftyp, const int *modal, int ndim,
                         const float *pcsr, int npcsr, int deriv, float *dvdx, float *val) {
  (void)data, (void)iftyp, (void)modal;
  if (ndim != 1 || npcsr != 2) return 5;
  const float d = feat[0] - pcsr[0];
  *val = 0.5f * pcsr[1] * d * d;
  if (deriv) dvdx[0] = pcsr[1] * d;
  return 0;
}
static int user_deviation(void *data, const float *feat, const int *iftyp, const int *modal, int ndim,
                          const float *pcsr, int npcsr, float *result) {
  (void)data, (void)iftyp, (void)modal, (void)ndim, (void)npcsr;
  *result = feat[0] - pcsr[0];
  return 0;
}

/* An energy term of the front end: a constant energy, no forces; a status
 * of its own when asked to fail; its data counts the calls of its free
 * function. */
struct user_term {
  float energy;
  int fail;
  int freed;
};
static int user_term_eval(void *data, void *model, int deriv, const int *inds, int n, float *energy, float *dx,
                          float *dy, float *dz, void *edat, void *libs) {
  (void)model, (void)inds, (void)edat, (void)libs;
  const struct user_term *t = data;
  if (t->fail) return 3;
  *energy = t->energy;
  if (deriv)
    for (int k = 0; k < n; ++k) dx[k] = dy[k] = dz[k] = 0.0f;
  return 0;
}
static void user_term_free(void *data) { ++((struct user_term *)data)->freed; }

/* A restraint of the front end's form on its feature between two CA atoms
 * of the zinc finger, 2 A longer than they are: the objective is the
 * well's energy; conjugate gradients stretch the pair to the mean. An
 * energy term of the front end adds its energy; one that fails makes the
 * evaluation fail; removed, its free function runs once. */
static int user_terms(struct session *s) {
  void *mdl = kor_model_new(NULL);
  int ierr = 1;
  kor_model_read(mdl, s->io, s->libs, KOR_TEST_DATA "/1znf.pdb", "PDB", "FIRST:@LAST: ", 7, &ierr);
  if (ierr != 0) {
    kor_model_free(mdl);
    return 1;
  }
  const int feature = kor_user_feature_new(user_distance, NULL, user_distance_deriv, NULL, user_not_angle, NULL);
  const int form = kor_user_form_new(user_harmonic, NULL, user_deviation, NULL, user_deviation, NULL, user_deviation,
                                     NULL, user_deviation, NULL, user_deviation, NULL, user_deviation, NULL);
  void *cd = kor_model_coordinates_pt(mdl), *seq = kor_model_sequence_pt(mdl);
  int pair[2] = {kor_residue_find_atom(cd, seq, 2, "CA"), kor_residue_find_atom(cd, seq, 12, "CA")};
  float d0 = -1.0f;
  int ok = feature >= 50 && form >= 50 && pair[0] > 0 && pair[1] > 0 && user_distance(NULL, mdl, pair, 2, &d0) == 0;
  ok = ok && fabsf(kor_feature_eval(mdl, pair, 2, feature, &ierr) - d0) < 1e-5f && ierr == 0;
  const int feats[1] = {feature}, mods[1] = {0}, fatoms[1] = {2};
  const float p[2] = {d0 + 2.0f, 10.0f};
  int shared = -1;
  kor_restraints_add(kor_model_restraints_pt(mdl), form, 9, feats, 1, mods, 1, fatoms, 1, pair, 2, p, 2, 0, &shared,
                     &ierr);
  ok = ok && ierr == 0;
  void *edat = kor_energy_data_new();
  int n = 0;
  int *all = all_atoms(mdl, &n);
  float scale[kGroups], value = -1.0f;
  for (int k = 0; k < kGroups; ++k) scale[k] = 1.0f;
  if (ok) kor_selection_objfunc(mdl, edat, s->libs, all, n, kSpan, &value, scale, kGroups, &ierr);
  ok = ok && ierr == 0 && fabsf(value - 20.0f) < 1e-3f; /* 0.5 * 10 * 2^2 */

  void *cg = kor_cg_optimizer_new(NULL);
  if (ok) kor_cg_optimize(cg, mdl, edat, s->libs, pair, 2, 0.001f, 100, kSpan, "NO_REPORT", &value, &ierr);
  kor_cg_optimizer_free(cg);
  float d1 = -1.0f;
  ok = ok && ierr == 0 && value < 1e-3f && user_distance(NULL, mdl, pair, 2, &d1) == 0 && fabsf(d1 - p[0]) < 0.02f;

  struct user_term term = {7.5f, 0, 0};
  kor_energy_term_new(edat, 0, user_term_eval, user_term_free, &term, 0.0f, 1);
  float with = -1.0f;
  if (ok) kor_selection_objfunc(mdl, edat, s->libs, all, n, kSpan, &with, scale, kGroups, &ierr);
  ok = ok && ierr == 0 && fabsf(with - value - 7.5f) < 1e-3f;
  term.fail = 1;
  if (ok) kor_selection_objfunc(mdl, edat, s->libs, all, n, kSpan, &with, scale, kGroups, &ierr);
  ok = ok && ierr != 0;
  kor_error_clear();
  kor_energy_term_del(edat, 0);
  ok = ok && term.freed == 1;
  kor_energy_data_free(edat);
  ok = ok && term.freed == 1;
  g_free(all);
  kor_model_free(mdl);
  return ok ? 0 : 1;
}

/* Editing the made model: a side-chain dihedral turned at random within
 * the deviation asked, the chain renamed and renumbered (numbers that do
 * not fit their columns refused, nothing changed); a residue of a model
 * read from its file mutated; the four disulfide bridges of a template
 * found. */
static int editing(struct session *s) {
  if (!s->built) return 1;
  enum { kChi1 = 5, kTrp = 9 };
  void *cd = kor_model_coordinates_pt(s->built), *seq = kor_model_sequence_pt(s->built);
  int ierr = 1, n = 0, nres = 0;
  int *all = all_atoms(s->built, &n), *trp = NULL;
  const float before = kor_coordinates_dihedral_get(cd, seq, s->libs, kChi1, kTrp, &ierr);
  int ok = ierr == 0 && before != -999.0f;
  kor_selection_residue_types(s->built, all, n, "TRP", &trp, &nres, s->libs);
  kor_libraries_rand_seed_set(s->libs, -1357);
  kor_rotate_dihedrals(s->built, s->libs, trp, nres, 60.0f, "RANDOMIZE", "CHI1", 4, 1, &ierr);
  const float after = kor_coordinates_dihedral_get(cd, seq, s->libs, kChi1, kTrp, &ierr);
  float turn = fabsf(after - before);
  if (turn > 180.0f) turn = 360.0f - turn;
  ok = ok && ierr == 0 && turn > 0.01f && turn <= 60.01f;
  g_free(trp);
  g_free(all);

  const int starts[1] = {101}, too_far[1] = {9990}; /* 9990 + 25 has no room in four columns */
  kor_model_rename_segments(s->built, "B", 1, 1, too_far, 1, &ierr);
  char *num = kor_coordinates_resnum_get(cd, 0);
  ok = ok && ierr == 1 && num && strcmp(g_strstrip(num), "1") == 0;
  g_free(num);
  kor_error_clear();
  kor_model_rename_segments(s->built, "B", 1, 1, starts, 1, &ierr);
  char *first = kor_coordinates_resnum_get(cd, 0), *last = kor_coordinates_resnum_get(cd, 25);
  char *id = kor_sequence_segid_get(seq, 0);
  ok = ok && ierr == 0 && first && strcmp(g_strstrip(first), "101") == 0 && last && strcmp(g_strstrip(last), "126") == 0 && id &&
       strcmp(id, "B") == 0 && kor_sequence_find_chain("B", seq) == 1;
  g_free(first);
  g_free(last);
  g_free(id);

  void *mdl = kor_model_new(NULL);
  kor_model_read(mdl, s->io, s->libs, KOR_TEST_DATA "/1znf.pdb", "PDB", "FIRST:@LAST: ", 7, &ierr);
  ok = ok && ierr == 0;
  void *mcd = kor_model_coordinates_pt(mdl), *mseq = kor_model_sequence_pt(mdl);
  int *phe = NULL, nphe = 0, *ala = NULL, nala = 0, *left = NULL, nleft = -1;
  all = all_atoms(mdl, &n);
  kor_selection_residue_types(mdl, all, n, "PHE", &phe, &nphe, s->libs);
  kor_selection_residue_types(mdl, all, n, "ALA", &ala, &nala, s->libs);
  ok = ok && nphe > 0 && kor_residue_find_atom(mcd, mseq, 9, "CZ") > 0;
  kor_selection_mutate(mdl, s->libs, phe, nphe, "ALA", &ierr);
  g_free(ala);
  ala = NULL;
  const int nala_before = nala;
  kor_selection_residue_types(mdl, all, n, "ALA", &ala, &nala, s->libs);
  kor_selection_residue_types(mdl, all, n, "PHE", &left, &nleft, s->libs);
  ok = ok && ierr == 0 && nleft == 0 && nala > nala_before;
  g_free(left);
  g_free(ala);
  g_free(phe);
  g_free(all);
  kor_model_free(mdl);

  void *aln = kor_alignment_new(NULL);
  mdl = kor_model_new(NULL);
  kor_model_read(mdl, s->io, s->libs, KOR_TEST_DATA "/1KIG_H.pdb.gz", "PDB", "FIRST:@LAST: ", 7, &ierr);
  ok = ok && ierr == 0;
  kor_alignment_append_model(aln, mdl, s->libs, KOR_TEST_DATA "/1KIG_H.pdb.gz", "1KIG_H");
  int *bridges = NULL, nbridges = -1;
  kor_find_ss(&bridges, &nbridges, kor_alignment_structure_get(aln, 0), nres_of(kor_model_sequence_pt(mdl)), &ierr);
  /* The bridges of tests/data/comparison/ssbonds.txt, by residue number. */
  static const char *const kBridges[8] = {"22", "27", "42", "58", "168", "182", "191", "220"};
  ok = ok && ierr == 0 && nbridges == 4 && bridges;
  for (int k = 0; k < 8 && ok; ++k) {
    char *number = kor_coordinates_resnum_get(kor_model_coordinates_pt(mdl), bridges[k] - 1);
    ok = number && strcmp(g_strstrip(number), kBridges[k]) == 0;
    g_free(number);
  }
  g_free(bridges);
  kor_alignment_free(aln);
  kor_model_free(mdl);
  return ok ? 0 : 1;
}

/* RT (kcal/mol at 297.15 K): a restraint's energy is RT times its negative log-probability. */
static const float kRT = 0.5900991f;

static void *read_pdb(struct session *s, const char *file) {
  void *mdl = kor_model_new(NULL);
  int ierr = 1;
  kor_model_read(mdl, s->io, s->libs, file, "PDB", "FIRST:@LAST: ", 7, &ierr);
  if (ierr == 0) return mdl;
  kor_model_free(mdl);
  return NULL;
}

/* The restraints of the zinc finger 1znf made by rule, named by atom
 * specifications, unpicked, splined and renumbered. Helix restraints fit
 * the helix that DSSP finds at residues 13-22 (HHHHHHHGGG) far better than
 * the hairpin at 2-11, sheet restraints its hairpin's hydrogen bonds as an
 * antiparallel pair; strand and symmetry restraints add to the objective;
 * a harmonic CA-CA restraint given by specifications, a spline made from it
 * that gives nearly its energy, the pair excluded; the restraints moved to
 * the atoms of another copy; group restraints given to the model and taken
 * back. A residue range past the chain, sets of different
 * lengths, an atom the model does not have, an option word it does not
 * know, a model without atoms and a missing file are refused. */
static int restraint_rules(struct session *s) {
  void *mdl = read_pdb(s, KOR_TEST_DATA "/1znf.pdb");
  if (!mdl) return 1;
  void *rsr = kor_model_restraints_pt(mdl), *cd = kor_model_coordinates_pt(mdl), *seq = kor_model_sequence_pt(mdl);
  int ierr = 1;
  const int helix[2] = {13, 22}, hairpin[2] = {2, 11}, past[2] = {1, 99};
  kor_restraints_make_alpha(mdl, helix, s->libs, &ierr);
  const int nh = restraint_count(rsr);
  const float eh = objective(s, mdl, &ierr);
  kor_restraints_clear(mdl);
  kor_restraints_make_alpha(mdl, hairpin, s->libs, &ierr);
  const int np = restraint_count(rsr);
  const float ep = objective(s, mdl, &ierr);
  int ok = ierr == 0 && nh > 50 && np == nh && eh / nh < 0.1f * (ep / np);
  kor_restraints_make_alpha(mdl, past, s->libs, &ierr);
  ok = ok && ierr == 1 && restraint_count(rsr) == np;
  kor_error_clear();

  kor_restraints_clear(mdl);
  const int strand[2] = {2, 4};
  kor_restraints_make_strand(mdl, strand, s->libs, &ierr);
  ok = ok && ierr == 0 && restraint_count(rsr) > 0 && objective(s, mdl, &ierr) > 0.0f;
  /* Sheet restraints from the N of residue 10 and the O of residue 1, the
   * hydrogen bond that DSSP finds strongest (-2.9 kcal/mol) in the hairpin:
   * two bonds of an antiparallel pair fit, of a parallel one not; atoms
   * that are not N and O are refused. */
  const int hbond[2] = {kor_residue_find_atom(cd, seq, 9, "N"), kor_residue_find_atom(cd, seq, 0, "O")};
  const int not_n_o[2] = {kor_residue_find_atom(cd, seq, 9, "CA"), kor_residue_find_atom(cd, seq, 0, "O")};
  kor_restraints_clear(mdl);
  kor_restraints_make_sheet(mdl, hbond, -2, &ierr);
  const float antiparallel = objective(s, mdl, &ierr);
  ok = ok && ierr == 0 && restraint_count(rsr) == 2 && antiparallel < 1.0f;
  kor_restraints_clear(mdl);
  kor_restraints_make_sheet(mdl, hbond, 2, &ierr);
  ok = ok && ierr == 0 && restraint_count(rsr) == 2 && objective(s, mdl, &ierr) > 100.0f;
  kor_restraints_make_sheet(mdl, not_n_o, 2, &ierr);
  ok = ok && ierr == 1 && slot_has("433");
  kor_error_clear();
  kor_restraints_clear(mdl);
  int set1[3], set2[3];
  for (int k = 0; k < 3; ++k) {
    set1[k] = kor_residue_find_atom(cd, seq, 1 + k, "CA");
    set2[k] = kor_residue_find_atom(cd, seq, 13 + k, "CA");
  }
  const int flags[3] = {1, 1, 1};
  const float none = objective(s, mdl, &ierr);
  kor_symmetry_define(mdl, set1, 3, set2, 3, flags, 1.0f, &ierr);
  ok = ok && ierr == 0 && none == 0.0f && objective(s, mdl, &ierr) > 0.0f;
  kor_symmetry_report(mdl, 0.5f);
  kor_symmetry_define(mdl, set1, 3, set2, 2, flags, 1.0f, &ierr);
  ok = ok && ierr == 1 && slot_has("differ in length");
  kor_error_clear();

  /* A harmonic distance restraint (form 3, feature 1, group 9, two atoms,
   * two parameters) 0.05 A longer than CA 1 - CA 5, by specification. */
  kor_restraints_clear(mdl);
  const int ca[2] = {kor_residue_find_atom(cd, seq, 0, "CA"), kor_residue_find_atom(cd, seq, 4, "CA")};
  const float d = kor_feature_eval(mdl, ca, 2, 1, &ierr);
  const float harmonic[9] = {3, 0, 1, kGroupCaCa, 2, 2, 0, d + 0.05f, 0.1f};
  kor_restraints_top_add(mdl, harmonic, 9, "CA:1:E   CA:5:E   ", 9, 2, &ierr);
  int group = 0, nm = 0, na = 0, nf = 0, npar = 0, *m = NULL, *a = NULL, *f = NULL;
  float *p = NULL;
  kor_restraints_get(rsr, 0, &group, &m, &nm, &a, &na, &f, &nf, &p, &npar, &ierr);
  const float e = objective(s, mdl, &ierr);
  ok = ok && ierr == 0 && restraint_count(rsr) == 1 && group == kGroupCaCa && na == 2 && a[0] == ca[0] &&
       a[1] == ca[1] && npar == 2 && p[0] == d + 0.05f && fabsf(e - kRT * 0.125f) < 1e-4f; /* RT (0.5 sd)^2 / 2 */
  g_free(m);
  g_free(a);
  g_free(f);
  g_free(p);
  kor_restraints_top_add(mdl, harmonic, 9, "CA:1:E   CA:99:E  ", 9, 2, &ierr);
  ok = ok && ierr == 1 && slot_has("Atoms not found");
  kor_error_clear();
  const float excluded[1] = {0};
  const int nexcl = kor_model_nexcl_get(mdl);
  kor_restraints_top_add(mdl, excluded, 1, "CA:1:E   CA:5:E   ", 9, 2, &ierr);
  ok = ok && ierr == 0 && kor_model_nexcl_get(mdl) == nexcl + 1;

  const int kind[3] = {3, 1, kGroupCaCa};
  kor_restraints_spline(mdl, s->edat, s->libs, 5, 0.1f, kind, 5.0f, "", &ierr);
  const float splined = objective(s, mdl, &ierr);
  ok = ok && ierr == 0 && restraint_count(rsr) == 2 && fabsf(splined - e) < 0.02f;
  kor_restraints_spline(mdl, s->edat, s->libs, 5, 0.1f, kind, 5.0f, "NO_SUCH_WORD", &ierr);
  ok = ok && ierr == 1 && slot_has("OUTPUT");
  kor_error_clear();
  ok = ok && kor_restraints_unpick_redundant(rsr, &ierr) == 0 && ierr == 0;
  kor_restraints_unpick(mdl, ca, 2, &ierr);
  ok = ok && ierr == 0 && objective(s, mdl, &ierr) == 0.0f;

  /* The restraint moved to the atoms of a copy, and refused for a model
   * without atoms. */
  kor_restraints_clear(mdl);
  kor_restraints_top_add(mdl, harmonic, 9, "CA:1:E   CA:5:E   ", 9, 2, &ierr);
  void *copy = read_pdb(s, KOR_TEST_DATA "/1znf.pdb"), *empty = kor_model_new(NULL);
  if (copy) kor_restraints_reindex(mdl, copy, &ierr);
  ok = ok && copy && ierr == 0 && restraint_count(rsr) == 1 && fabsf(objective(s, mdl, &ierr) - e) < 1e-4f;
  kor_restraints_reindex(mdl, empty, &ierr);
  ok = ok && ierr == 1 && slot_has("no atoms");
  kor_error_clear();
  kor_restraints_unpick(empty, ca, 2, &ierr);
  ok = ok && ierr == 1;
  kor_error_clear();

  /* Group restraints of the front end's own: a harmonic well at 6 A (0.5
   * A wide) between the CA atoms (class AC of tests/data/atom_classes.lib),
   * evaluated on the pairs of the 8 A pair list. Given to the model, the
   * objective is their sum over the CA pairs closer than 8 A, computed here
   * (gemmi: 93 pairs, 210.184 kcal/mol); taken back, nothing. */
  kor_restraints_clear(mdl);
  char *prm = scratch_file(s, "ca_wells.prm", "MODE\nR   3  1  1  1  2  2  1   AC  AC   6.0  0.5\n");
  void *grp = kor_group_restraints_new(NULL);
  energy_data *pairs = kor_energy_data_new();
  pairs->dynamic_pairs = pairs->dynamic_korvanel = 1;
  pairs->contact_shell = 8.0f;
  pairs->update_dynamic = 0.39f;
  kor_atom_classes_read(grp, KOR_TEST_DATA "/atom_classes.lib", &ierr);
  if (ierr == 0) kor_group_restraints_read(grp, s->libs, prm, &ierr);
  ok = ok && ierr == 0;
  int nall = 0, nca = 0, *every = all_atoms(mdl, &nall), *cas = NULL;
  kor_selection_atom_types(mdl, every, nall, "CA", &cas, &nca);
  double wells = 0.0;
  for (int i = 0; i < nca; ++i)
    for (int j = i + 1; j < nca; ++j) {
      const int two[2] = {cas[i], cas[j]};
      const float r = kor_feature_eval(mdl, two, 2, 1, &ierr);
      if (r < 8.0f) wells += kRT * 0.5 * ((r - 6.0) / 0.5) * ((r - 6.0) / 0.5);
    }
  float scale[kGroups], with = -1.0f, without = -1.0f;
  for (int k = 0; k < kGroups; ++k) scale[k] = 1.0f;
  kor_model_gprsr_set(mdl, s->libs, grp);
  kor_selection_objfunc(mdl, pairs, s->libs, every, nall, kSpan, &with, scale, kGroups, &ierr);
  ok = ok && ierr == 0 && fabs(with - wells) < 1e-3 * wells;
  kor_model_gprsr_unset(mdl, s->libs);
  kor_selection_objfunc(mdl, pairs, s->libs, every, nall, kSpan, &without, scale, kGroups, &ierr);
  ok = ok && ierr == 0 && without == 0.0f;
  kor_group_restraints_clear(grp);
  kor_group_restraints_read(grp, s->libs, KOR_TEST_DATA "/no_such.prm", &ierr);
  ok = ok && ierr == 1;
  kor_error_clear();
  g_free(cas);
  g_free(every);
  g_free(prm);
  kor_energy_data_free(pairs);
  kor_group_restraints_free(grp);
  if (copy) kor_model_free(copy);
  kor_model_free(empty);
  kor_model_free(mdl);
  return ok ? 0 : 1;
}

/* The disulfide patches of the heavy chain 1KIG_H: its four bridges
 * (tests/data/comparison/ssbonds.txt: 22-27, 42-58, 168-182, 191-220)
 * found from the SG atoms, patched by name, and taken from an aligned
 * template, each giving the bond restraints of exactly those SG pairs; the
 * topology library written for the current sub-model and cleared (in a
 * libraries object of its own). An unknown patch is refused; clearing a
 * model's topology removes its atoms. */
static int topology_patches(struct session *s) {
  static const char kFile[] = KOR_TEST_DATA "/1KIG_H.pdb.gz";
  static const char *const kBridges[4][2] = {{"22", "27"}, {"42", "58"}, {"168", "182"}, {"191", "220"}};
  int ok = 1, ierr = 1;
  for (int way = 0; way < 3 && ok; ++way) {
    void *mdl = read_pdb(s, kFile), *aln = kor_alignment_new(NULL);
    if (!mdl) return 1;
    void *cd = kor_model_coordinates_pt(mdl), *seq = kor_model_sequence_pt(mdl);
    void *tpl = NULL;
    if (way == 0) {
      kor_model_patch_ss(mdl, s->libs, &ierr);
    } else if (way == 1) {
      for (int b = 0; b < 4 && ierr == 0; ++b) {
        char *spec[2] = {g_strconcat(kBridges[b][0], ":H", NULL), g_strconcat(kBridges[b][1], ":H", NULL)};
        const int pair[2] = {kor_coordinates_find_residue(cd, seq, spec[0]),
                             kor_coordinates_find_residue(cd, seq, spec[1])};
        kor_model_patch(mdl, s->libs, "DISU", pair, 2, &ierr);
        g_free(spec[0]);
        g_free(spec[1]);
      }
    } else {
      tpl = read_pdb(s, kFile);
      kor_alignment_append_model(aln, tpl, s->libs, kFile, "1KIG_H");
      kor_alignment_append_model(aln, mdl, s->libs, kFile, "model");
      kor_model_patch_ss_templates(mdl, aln, s->io, s->libs, &ierr);
    }
    /* Bond restraints: the model has no other bonds than the patches'. */
    int n = 0, *all = all_atoms(mdl, &n);
    const float offsets[2] = {0.0f, 1.0f}, gaps[3] = {0.0f, 0.0f, 0.0f};
    void *none = kor_alignment_new(NULL);
    if (ierr == 0)
      kor_restraints_make(mdl, s->edat, none, s->io, s->libs, all, n, NULL, 0, NULL, 0, kSpan, 1, "BOND", 1, 9,
                          "LOCAL", 1, 6.0f, 0.01f, 0, 0, 1, 0, 5, 4.0f, 0.5f, 2, 2, offsets, gaps, 2, "CA  CA  ", 4,
                          6.0f, &ierr);
    void *rsr = kor_model_restraints_pt(mdl);
    ok = ierr == 0 && restraint_count(rsr) == 4;
    for (int b = 0; b < 4 && ok; ++b) {
      char *spec[2] = {g_strconcat("SG:", kBridges[b][0], ":H", NULL), g_strconcat("SG:", kBridges[b][1], ":H", NULL)};
      const int sg[2] = {kor_coordinates_find_atom(cd, seq, spec[0], &ierr),
                         kor_coordinates_find_atom(cd, seq, spec[1], &ierr)};
      int found = 0;
      for (int r = 0; r < 4; ++r) {
        int group = 0, nm = 0, na = 0, nf = 0, np = 0, *m = NULL, *a = NULL, *f = NULL;
        float *p = NULL;
        kor_restraints_get(rsr, r, &group, &m, &nm, &a, &na, &f, &nf, &p, &np, &ierr);
        found += na == 2 && ((a[0] == sg[0] && a[1] == sg[1]) || (a[0] == sg[1] && a[1] == sg[0]));
        g_free(m);
        g_free(a);
        g_free(f);
        g_free(p);
      }
      ok = ierr == 0 && found == 1;
      g_free(spec[0]);
      g_free(spec[1]);
    }
    if (way == 1) {
      const int pair[2] = {1, 2};
      kor_model_patch(mdl, s->libs, "XXXX", pair, 2, &ierr);
      ok = ok && ierr == 1 && slot_has("XXXX");
      kor_error_clear();
      kor_model_topology_clear(mdl);
      ok = ok && natm_of(mdl) == 0;
    }
    g_free(all);
    kor_alignment_free(none);
    kor_alignment_free(aln);
    if (tpl) kor_model_free(tpl);
    kor_model_free(mdl);
  }

  /* The topology library written: its 24 residues and 5 patches. */
  char *file = in_dir(s, "submodel.lib");
  kor_topology_model_write(kor_libraries_topology_get(s->libs), s->libs, file, &ierr);
  char *text = contents(file);
  int resi = 0, pres = 0;
  gchar **lines = g_strsplit(text ? text : "", "\n", -1);
  for (gchar **l = lines; *l; ++l) {
    resi += g_str_has_prefix(*l, "RESI ");
    pres += g_str_has_prefix(*l, "PRES ");
  }
  g_strfreev(lines);
  g_free(text);
  ok = ok && ierr == 0 && resi == 24 && pres == 5;
  void *own = kor_libraries_new(NULL);
  kor_libraries_read_libs(own, "${LIB}/restyp.lib", &ierr);
  void *tpl = kor_libraries_topology_get(own), *prm = kor_libraries_parameters_pt(own);
  kor_topology_read(tpl, own, "${LIB}/topology.lib", &ierr);
  kor_parameters_read(prm, own, "${LIB}/parameters.lib", &ierr);
  ok = ok && ierr == 0 && kor_topology_in_memory(tpl) == 1 && kor_parameters_in_memory(prm) == 1;
  kor_topology_clear(tpl, own);
  kor_parameters_clear(prm);
  ok = ok && kor_topology_in_memory(tpl) == 0 && kor_parameters_in_memory(prm) == 0;
  kor_topology_model_write(tpl, own, file, &ierr);
  ok = ok && ierr == 1;
  kor_error_clear();
  kor_libraries_free(own);
  g_free(file);
  return ok ? 0 : 1;
}

/* What an optimizer action sees while guided dynamics runs: the largest
 * guide force on one atom; how often it ran and was released. */
struct guide_watch {
  void *opt;
  int atom; /* 0-based */
  float largest;
  int calls, released;
};
static int watch_guide(void *data, void *frontend_ref) {
  (void)frontend_ref;
  struct guide_watch *w = data;
  float x = 0.0f, y = 0.0f, z = 0.0f;
  kor_md_optimizer_guide_f_get(w->opt, w->atom, &x, &y, &z);
  const float f = sqrtf(x * x + y * y + z * z);
  if (f > w->largest) w->largest = f;
  ++w->calls;
  return 0;
}
static void release_watch(void *data) { ++((struct guide_watch *)data)->released; }

static int g_simloc_released = 0;
static int no_similarity(void *data, void *alignment, int i, int j, int k, float *result) {
  (void)data, (void)alignment, (void)i, (void)j, (void)k;
  *result = 0.0f;
  return 0;
}
static void release_simloc(void *data) {
  (void)data;
  ++g_simloc_released;
}

/* The older script's optimization command on the zinc finger with one CA-CA
 * restraint stretched by 2 A: conjugate gradients satisfy it, dynamics
 * runs; an unknown method is refused. Guided dynamics: an action reads the
 * guide force on the restrained CA at every step (none before or after the
 * run); the actions freed, their release function runs once and the
 * optimizer runs on without them. The solvation term on the made model: a
 * negative energy (a missing library refused at its evaluation). The front
 * end's similarity callbacks released when replaced and with their energy
 * data. */
static int optimizer_commands_and_terms(struct session *s) {
  void *mdl = read_pdb(s, KOR_TEST_DATA "/1znf.pdb");
  if (!mdl) return 1;
  void *cd = kor_model_coordinates_pt(mdl), *seq = kor_model_sequence_pt(mdl);
  const int ca[2] = {kor_residue_find_atom(cd, seq, 0, "CA"), kor_residue_find_atom(cd, seq, 4, "CA")};
  int ierr = 1;
  const float d = kor_feature_eval(mdl, ca, 2, 1, &ierr);
  const float stretched[9] = {3, 0, 1, kGroupCaCa, 2, 2, 0, d + 2.0f, 0.1f};
  kor_restraints_top_add(mdl, stretched, 9, "CA:1:E   CA:5:E   ", 9, 2, &ierr);
  int n = 0, *all = all_atoms(mdl, &n);
  const float start = objective(s, mdl, &ierr);
  float value = -1.0f;
  kor_top_optimize(mdl, s->edat, s->libs, all, n, 1, 0, 300.0f, 4.0f, 0.001f, 0.39f, 0, 0, 100, kSpan, "FINAL",
                   "NO_REPORT", &value, &ierr);
  int ok = ierr == 0 && start > 100.0f && value < 1e-3f &&
           fabsf(kor_feature_eval(mdl, ca, 2, 1, &ierr) - d - 2.0f) < 0.01f;
  kor_top_optimize(mdl, s->edat, s->libs, all, n, 3, 1, 300.0f, 2.0f, 0.001f, 0.39f, 0, 10, 20, kSpan, "FINAL",
                   "NO_REPORT", &value, &ierr);
  ok = ok && ierr == 0 && isfinite(value);
  kor_top_optimize(mdl, s->edat, s->libs, all, n, 7, 0, 300.0f, 4.0f, 0.001f, 0.39f, 0, 0, 100, kSpan, "FINAL",
                   "NO_REPORT", &value, &ierr);
  ok = ok && ierr == 1 && slot_has("not known");
  kor_error_clear();

  /* Stretched again, then guided dynamics. */
  kor_restraints_clear(mdl);
  const float further[9] = {3, 0, 1, kGroupCaCa, 2, 2, 0, d + 4.0f, 0.1f};
  kor_restraints_top_add(mdl, further, 9, "CA:1:E   CA:5:E   ", 9, 2, &ierr);
  void *md = kor_md_optimizer_new(NULL);
  struct guide_watch w = {md, ca[0] - 1, 0.0f, 0, 0};
  kor_optimizer_action_new(md, watch_guide, release_watch, &w, 1, 0, 0);
  float x = -1.0f, y = -1.0f, z = -1.0f;
  kor_md_optimizer_guide_f_get(md, w.atom, &x, &y, &z);
  ok = ok && x == 0.0f && y == 0.0f && z == 0.0f;
  kor_md_optimize(md, mdl, s->edat, s->libs, all, n, 1, 300.0f, 2.0f, 0.39f, 1000, 20, kSpan, "FINAL", 1.0f, 5.0f,
                  0.0f, "NO_REPORT", &value, &ierr);
  kor_md_optimizer_guide_f_get(md, w.atom, &x, &y, &z);
  ok = ok && ierr == 0 && w.calls == 20 && w.largest > 1.0f && x == 0.0f && y == 0.0f && z == 0.0f;
  kor_optimizer_actions_free(md);
  ok = ok && w.released == 1;
  kor_md_optimize(md, mdl, s->edat, s->libs, all, n, 1, 300.0f, 2.0f, 0.39f, 1000, 5, kSpan, "FINAL", 0.0f, 0.0f,
                  0.0f, "NO_REPORT", &value, &ierr);
  ok = ok && ierr == 0 && w.calls == 20;
  kor_md_optimizer_free(md);
  ok = ok && w.released == 1;
  g_free(all);
  kor_model_free(mdl);

  /* The solvation term of the made model (its atom types come from its
   * topology). */
  energy_data *gb = kor_energy_data_new(), *bad = kor_energy_data_new();
  kor_gbsa_create(gb, 0, 34, "${LIB}/solv.lib", 1, 8.0f);
  kor_gbsa_create(bad, 0, 34, KOR_TEST_DATA "/no_such_solv.lib", 1, 8.0f);
  if (s->built) {
    float solvation = 0.0f, failed = 0.0f, scale[kGroups];
    for (int k = 0; k < kGroups; ++k) scale[k] = 0.0f;
    scale[33] = 1.0f; /* the solvation group alone */
    all = all_atoms(s->built, &n);
    kor_selection_objfunc(s->built, gb, s->libs, all, n, kSpan, &solvation, scale, kGroups, &ierr);
    ok = ok && ierr == 0 && solvation < -100.0f;
    kor_selection_objfunc(s->built, bad, s->libs, all, n, kSpan, &failed, scale, kGroups, &ierr);
    ok = ok && ierr == 1 && slot_has("no_such_solv.lib");
    kor_error_clear();
    g_free(all);
  } else {
    ok = 0;
  }
  kor_energy_data_free(bad);
  kor_energy_data_free(gb);

  energy_data *edat = kor_energy_data_new();
  g_simloc_released = 0;
  kor_user_simloc_new(edat, no_similarity, release_simloc, NULL);
  kor_user_simloc_new(edat, no_similarity, release_simloc, NULL);
  kor_user_distsimloc_new(edat, no_similarity, release_simloc, NULL);
  ok = ok && g_simloc_released == 1 && edat->user_simloc && edat->user_distsimloc;
  kor_energy_data_free(edat);
  ok = ok && g_simloc_released == 3;
  return ok ? 0 : 1;
}

const struct family kModellingFamilies[] = {
    {"topology and parameter libraries", libraries},
    {"model from its alignment: topology, copied and built coordinates", model_from_alignment},
    {"restraints derived, written and read back", restraints_made_written_read},
    {"energy report", energy_report},
    {"optimizers: conjugate gradients, quasi-Newton, dynamics", optimizers},
    {"optimization by a schedule", schedule_run},
    {"model files and assessment", model_files_and_assessment},
    {"restraint violations: hot atoms, residue profile, derivative check", violations},
    {"restraint picking", restraint_picking},
    {"model data files, volume, principal axes", model_data},
    {"editing: dihedrals, chains renamed, mutation, disulfides", editing},
    {"restraints by rule and by specification, splines, unpicking, renumbering, group restraints", restraint_rules},
    {"disulfide patches, the topology library written and cleared", topology_patches},
    {"older optimization command, optimizer actions, guided dynamics, solvation, similarity callbacks",
     optimizer_commands_and_terms},
    {"random state saved and restored", random_state},
    {"the front end's own feature, restraint form and energy term", user_terms},
};
const size_t kModellingFamilyCount = sizeof kModellingFamilies / sizeof kModellingFamilies[0];
