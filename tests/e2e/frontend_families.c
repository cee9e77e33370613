/* A front end written in C that drives each family of exported functions
 * once, as a scripting front end does, on real data (structures and
 * alignments of tests/data): tables of calls, each with the result it must
 * give. This file holds the objects, accessors and the older script's
 * commands: the file units (29 and 90 refused, 30 and 89 taken; a file
 * written, closed, opened and read back), the schedule, the model read and
 * write, rigid bodies, and the exit statuses of kor_top_stop and kor_top_error in child
 * processes; frontend_families_modelling.c and frontend_families_analysis.c
 * hold the families of modelling and analysis scripts. Exits with 0 when
 * every family gave its results, else with the number of failed families
 * (one line on standard error for each). Links only libkorvanel.so.3. */
#include <glib.h>
#include <glib/gstdio.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "frontend_families.h"

/* ---- one function per family: 0 when the call gave its result ---------- */

static int model_read(struct session *s) {
  int ierr = 1;
  kor_model_read(s->mdl, s->io, s->libs, KOR_TEST_DATA "/d1lfma_.pdb.gz", "PDB", "FIRST:@LAST: ", 7, &ierr);
  s->natm = ierr == 0 ? natm_of(s->mdl) : 0;
  return ierr == 0 && s->natm > 500 ? 0 : 1;
}

static int accessors(struct session *s) {
  char *name = kor_coordinates_atmnam_get(kor_model_coordinates_pt(s->mdl), 0);
  int ok = name && strcmp(name, "N") == 0;
  g_free(name);
  int ierr = 1;
  int ca = kor_coordinates_find_atom(kor_model_coordinates_pt(s->mdl), kor_model_sequence_pt(s->mdl), "CA:1:A", &ierr);
  return ok && ierr == 0 && ca == 2 && kor_sequence_chain_for_res(kor_model_sequence_pt(s->mdl), 0) == 0 ? 0 : 1;
}

static int residue_names(struct session *s) {
  int type = kor_residue_type_from_code("W", s->libs);
  char *name = kor_residue_name_from_type(type, s->libs);
  int ok = name && strcmp(name, "TRP") == 0 && kor_residue_is_hetatm(type, s->libs) == 0;
  g_free(name);
  return ok ? 0 : 1;
}

static int features(struct session *s) {
  const int atoms[2] = {1, 2};
  int ierr = 1;
  float d = kor_feature_eval(s->mdl, atoms, 2, 1, &ierr); /* the N-CA bond */
  return ierr == 0 && d > 1.45f && d < 1.60f && kor_feature_isangle(3, &ierr) == 1 ? 0 : 1;
}

static int selections(struct session *s) {
  int *all = NULL, n = 0;
  kor_selection_all(s->mdl, &all, &n);
  int ok = n == s->natm && all && all[0] == 1 && all[n - 1] == n;
  float x, y, z;
  kor_selection_com_get(s->mdl, all, 1, &x, &y, &z);
  const float shift[3] = {1.0f, 0.0f, 0.0f};
  kor_selection_translate(s->mdl, all, 1, shift);
  int *near = NULL, m = 0;
  kor_selection_sphere(s->mdl, x + 1.0f, y, z, 0.01f, &near, &m);
  ok = ok && m == 1 && near[0] == 1;
  const float back[3] = {-1.0f, 0.0f, 0.0f};
  kor_selection_translate(s->mdl, all, 1, back);
  g_free(all);
  g_free(near);
  return ok ? 0 : 1;
}

static int random_numbers(struct session *s) {
  kor_libraries_rand_seed_set(s->libs, -12345);
  float a = kor_random_number(s->libs);
  kor_libraries_rand_seed_set(s->libs, -12345);
  float b = kor_random_number(s->libs);
  return a == b && a >= 0.0f && a < 1.0f && kor_libraries_rand_seed_get(s->libs) != -12345 ? 0 : 1;
}

static int alignments(struct session *s) {
  kor_alignment_append_model(s->aln, s->mdl, s->libs, KOR_TEST_DATA "/d1lfma_.pdb.gz", "d1lfma_");
  int ierr = 1;
  kor_alignment_append_sequence(s->aln, "GDAAKGEKEFNKCKACHMIQAPDGTDIKGGKTGPNLYGVVGRKIASEEGFKYGEGILEVAEKNPDLTWTEANLIEYVTDPKPLVKKMTDDKGAKTKMTFKMGKNQADVVAFLAQDDPDA", s->libs, &ierr);
  if (ierr != 0 || kor_alignment_find_code(s->aln, "d1lfma_") != 0) return 1;
  char *file = in_dir(s, "two.pir");
  struct kor_file *fh = kor_file_open(file, "w");
  kor_alignment_write(s->aln, s->libs, fh, "PIR", "", 75, 0, &ierr);
  kor_file_close(fh, &ierr);
  void *back = kor_alignment_new(NULL);
  int eof = -1;
  kor_alignment_read(back, s->io, s->libs, "all", 3, 1, NULL, 0, 0, file, 0, "PIR", &eof, &ierr);
  char *code = kor_alignment_codes_get(back, 0);
  int ok = ierr == 0 && code && strcmp(code, "d1lfma_") == 0;
  g_free(code);
  kor_alignment_free(back);
  g_free(file);
  return ok ? 0 : 1;
}

static int gaps(struct session *s) {
  void *aln = kor_alignment_new(NULL);
  int ierr = 1;
  kor_alignment_append_sequence(aln, "ACDEF", s->libs, &ierr);
  kor_alignment_append_sequence(aln, "ACDEF", s->libs, &ierr);
  kor_alnresidue_add_gaps(aln, 2, 1, 3);
  kor_alnresidue_remove_gaps(aln, 2, 1, 3);
  kor_alnresidue_add_gaps(aln, 2, 9, 1); /* no entry 9: refused, nothing changed */
  kor_error_clear();
  char *file = in_dir(s, "ids.mat");
  kor_id_table(aln, file, &ierr);
  char *text = contents(file);
  /* The matrix of distances (100 - % identity) of the two entries: all 0. */
  int ok = ierr == 0 && text && strncmp(text, "   2\n", 5) == 0 && strstr(text, "   0   0\n") != NULL;
  g_free(text);
  g_free(file);
  kor_alignment_free(aln);
  return ok ? 0 : 1;
}

/* A written model names the time it was written ("2026/12/29 08:18:55") and
 * its HEADER line the date ("29-DEC-26"): two files written a second apart
 * (or either side of midnight) differ there alone, so every such stamp is
 * cleared ('d' a digit set to 0, 'A' a capital letter set to A) before two
 * texts are compared. */
static int fits_shape(const char *p, const char *shape) {
  for (size_t k = 0; shape[k]; ++k) {
    const int ok = shape[k] == 'd' ? p[k] >= '0' && p[k] <= '9' : shape[k] == 'A' ? p[k] >= 'A' && p[k] <= 'Z'
                                                                                     : p[k] == shape[k];
    if (!ok) return 0;
  }
  return 1;
}

static void clear_time_stamps(char *text) {
  static const char *const kShapes[] = {"dddd/dd/dd dd:dd:dd", "dd-AAA-dd"};
  const size_t len = text ? strlen(text) : 0;
  for (size_t s = 0; s < sizeof kShapes / sizeof kShapes[0]; ++s) {
    const char *shape = kShapes[s];
    const size_t n = strlen(shape);
    for (size_t i = 0; i + n <= len; ++i) {
      char *p = text + i;
      if (!fits_shape(p, shape)) continue;
      for (size_t k = 0; k < n; ++k)
        if (shape[k] == 'd' || shape[k] == 'A') p[k] = shape[k] == 'd' ? '0' : 'A';
      i += n - 1;
    }
  }
}

static int model_write(struct session *s) {
  char *a = in_dir(s, "a.pdb"), *b = in_dir(s, "b.pdb");
  struct kor_file *fh = kor_file_open(a, "w");
  int ierr = 1;
  kor_model_write(s->mdl, s->libs, NULL, 0, fh, "PDB", 0, 1, &ierr);
  kor_file_close(fh, &ierr);
  int jerr = 1;
  kor_top_write_model2(s->mdl, s->libs, b, "PDB", 0, &jerr);
  char *ta = contents(a), *tb = contents(b);
  clear_time_stamps(ta);
  clear_time_stamps(tb);
  int ok = ierr == 0 && jerr == 0 && ta && tb && strcmp(ta, tb) == 0 && strstr(ta, "ATOM") != NULL;
  /* Read back with the older command: the same atoms. */
  void *other = kor_model_new(NULL);
  kor_top_read_model2(other, s->io, s->libs, b, "PDB", "FIRST:@LAST: ", 7, &ierr);
  ok = ok && ierr == 0 && natm_of(other) == s->natm;
  float rmsd = -1.0f;
  kor_model_fast_rmsd(s->mdl, other, &rmsd, &ierr);
  ok = ok && ierr == 0 && rmsd >= 0.0f && rmsd < 1e-3f;
  kor_model_free(other);
  g_free(ta);
  g_free(tb);
  g_free(a);
  g_free(b);
  return ok ? 0 : 1;
}

/* A harmonic restraint on the first two CA atoms, 1 A longer than they
 * are; conjugate gradients lower the objective. */
static int restraints_and_optimizer(struct session *s) {
  void *rsr = kor_model_restraints_pt(s->mdl);
  const int feats[1] = {1}, mods[1] = {0}, fatoms[1] = {2};
  int ca[2] = {2, 0}, ierr = 1, shared = -1;
  ca[1] = kor_coordinates_find_atom(kor_model_coordinates_pt(s->mdl), kor_model_sequence_pt(s->mdl), "CA:2:A", &ierr);
  int ierr_d = 1;
  float d = kor_feature_eval(s->mdl, ca, 2, 1, &ierr_d);
  const float p[2] = {d + 1.0f, 0.1f};
  kor_restraints_add(rsr, 3, 9, feats, 1, mods, 1, fatoms, 1, ca, 2, p, 2, 0, &shared, &ierr);
  if (ierr != 0 || ierr_d != 0) return 1;
  void *opt = kor_cg_optimizer_new(NULL);
  const int span[2] = {0, 99999};
  float value = -1.0f;
  kor_cg_optimize(opt, s->mdl, s->edat, s->libs, ca, 2, 0.001f, 50, span, "NO_REPORT", &value, &ierr);
  kor_cg_optimizer_free(opt);
  float after = kor_feature_eval(s->mdl, ca, 2, 1, &ierr_d);
  return ierr == 0 && value >= 0.0f && value < 1.0f && fabsf(after - p[0]) < 0.1f ? 0 : 1;
}

/* The distance of two atoms (1-based). */
static float distance(void *mdl, int a, int b) {
  const int pair[2] = {a, b};
  int ierr = 1;
  return kor_feature_eval(mdl, pair, 2, 1, &ierr);
}

/* The first residue's atoms as one rigid body, pulled 1 A away from the
 * third residue's CA by a restraint: conjugate gradients move the body as
 * a whole (every distance inside it kept) toward the restraint. The body's
 * atoms and scale read back; a body past the count and a negative count
 * are refused. */
static int rigid_bodies(struct session *s) {
  void *cd = kor_model_coordinates_pt(s->mdl), *seq = kor_model_sequence_pt(s->mdl);
  int ierr = 1, jerr = 1;
  const int n = kor_coordinates_find_atom(cd, seq, "N:2:A", &ierr) - 1;
  const int ca3 = kor_coordinates_find_atom(cd, seq, "CA:3:A", &jerr);
  if (ierr != 0 || jerr != 0 || n < 4 || n > 30) return 1;
  int body[32], sel[33];
  for (int k = 0; k < n; ++k) sel[k] = body[k] = k + 1;
  sel[n] = ca3;
  kor_model_nrigid_set(s->mdl, 1);
  kor_rigid_body_set(s->mdl, 0, body, n, 1.0f);
  int *got = NULL, m = 0;
  float scale = -1.0f;
  kor_rigid_body_get(s->mdl, 0, &got, &m, &scale);
  int ok = kor_model_nrigid_get(s->mdl) == 1 && m == n && got && memcmp(got, body, sizeof(int) * (size_t)n) == 0 &&
           scale == 1.0f;
  g_free(got);
  got = NULL;
  kor_rigid_body_get(s->mdl, 1, &got, &m, &scale);
  ok = ok && !got && m == 0 && slot_has("214");
  kor_error_clear();
  kor_model_nrigid_set(s->mdl, -1);
  ok = ok && kor_model_nrigid_get(s->mdl) == 1;
  kor_error_clear();

  float inside[32][32];
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) inside[i][j] = distance(s->mdl, i + 1, j + 1);
  const int ca1 = 2, atoms[2] = {ca1, ca3}, feats[1] = {1}, mods[1] = {0}, fatoms[1] = {2};
  const float before = distance(s->mdl, ca1, ca3), p[2] = {before + 1.0f, 0.1f};
  int shared = -1;
  kor_restraints_add(kor_model_restraints_pt(s->mdl), 3, 9, feats, 1, mods, 1, fatoms, 1, atoms, 2, p, 2, 0, &shared,
                     &ierr);
  void *opt = kor_cg_optimizer_new(NULL);
  const int span[2] = {0, 99999};
  float value = -1.0f;
  if (ok && ierr == 0)
    kor_cg_optimize(opt, s->mdl, s->edat, s->libs, sel, n + 1, 0.001f, 100, span, "NO_REPORT", &value, &ierr);
  kor_cg_optimizer_free(opt);
  ok = ok && ierr == 0 && distance(s->mdl, ca1, ca3) > before + 0.3f;
  for (int i = 0; i < n && ok; ++i)
    for (int j = i + 1; j < n && ok; ++j) ok = fabsf(distance(s->mdl, i + 1, j + 1) - inside[i][j]) < 2e-3f;
  kor_model_nrigid_set(s->mdl, 0);
  return ok && kor_model_nrigid_get(s->mdl) == 0 ? 0 : 1;
}

static int schedules(struct session *s) {
  float ones[64];
  for (int k = 0; k < 64; ++k) ones[k] = 1.0f;
  const int span[2] = {0, 99999};
  int ierr = 1;
  kor_top_make_schedule(s->mdl, 2, span, ones, 1, &ierr); /* one factor for many types: refused */
  if (ierr != 1) return 1;
  int n = 1;
  for (; n < 64 && ierr != 0; ++n) kor_top_make_schedule(s->mdl, 2, span, ones, n, &ierr);
  if (ierr != 0) return 1;
  kor_schedule *sched = (kor_schedule *)kor_model_schedule_pt(s->mdl);
  kor_schedule_check(sched, &ierr);
  return ierr == 0 && sched->nsch > 1 && sched->isch == 1 && kor_schedule_optimizer_get(sched) == 1 ? 0 : 1;
}

static int trajectories(struct session *s) {
  char *file = in_dir(s, "t.dcd");
  const int atoms[2] = {1, 2};
  int unit = 0, status = -1;
  kor_traj_write_header(s->mdl, file, 1, atoms, 2, &unit, &status);
  if (status == 0) kor_traj_write_set(s->mdl, atoms, 2, unit);
  kor_traj_close(unit);
  GStatBuf st;
  int ok = status == 0 && unit >= 15 && unit <= 29 && g_stat(file, &st) == 0 && st.st_size > 0;
  g_free(file);
  return ok ? 0 : 1;
}

static int saxs_objects(struct session *s) {
  (void)s;
  void *saxsd = kor_saxsdata_new();
  int ok = saxsd != NULL;
  kor_saxsdata_free(saxsd);
  return ok ? 0 : 1;
}

/* Units 29 and 90 are refused, 30 and 89 taken; lines written, the unit
 * closed, opened again and read back. */
static int top_units(struct session *s) {
  int n = -1, ierr = 0;
  kor_top_open(29, "u.txt", s->dir, "NEW", "", &n, &ierr);
  if (ierr != 1) return 1;
  kor_top_open(90, "u.txt", s->dir, "NEW", "", &n, &ierr);
  if (ierr != 1 || n != -1) return 1;
  char *line = NULL;
  kor_top_read(90, &line, &ierr);
  if (ierr != 1 || line) return 1;
  kor_top_open(30, "u.txt", s->dir, "NEW", "", &n, &ierr);
  if (ierr != 0 || n != 0) return 1;
  const char block[] = " energy  12.5   "; /* two items of 8 characters */
  kor_top_write(30, block, 8, 2, &ierr);
  kor_top_write(30, "done", 4, 1, &ierr);
  kor_top_close(30);
  kor_top_open(89, "u.txt", s->dir, "old", "", &n, &ierr);
  if (ierr != 0 || n != 2) return 1;
  kor_top_read(89, &line, &ierr);
  int ok = ierr == 0 && line && strcmp(line, "energy 12.5") == 0;
  g_free(line);
  line = NULL;
  kor_top_read(89, &line, &ierr);
  ok = ok && ierr == 0 && line && strcmp(line, "done") == 0;
  g_free(line);
  line = NULL;
  kor_top_read(89, &line, &ierr); /* past the last line: an error, no line */
  ok = ok && ierr == 1 && !line;
  kor_top_close(89);
  return ok ? 0 : 1;
}

static void call_stop(void *arg) {
  (void)arg;
  kor_top_stop();
}
static void call_error_at(void *arg) {
  (void)arg;
  kor_top_error(3, 3);
}
static void call_error_below(void *arg) {
  (void)arg;
  kor_top_error(2, 3);
}
/* A unit left open is written back when the process ends. */
static void call_open_write_stop(void *arg) {
  const char *dir = (const char *)arg;
  int n = 0, ierr = 1;
  kor_top_open(31, "left_open.txt", dir, "REPLACE", "", &n, &ierr);
  kor_top_write(31, "kept", 4, 1, &ierr);
  if (ierr == 0) kor_top_stop();
}

static int top_exits(struct session *s) {
  if (child_status(call_stop, NULL) != 0) return 1;
  if (child_status(call_error_at, NULL) != 1) return 1;
  if (child_status(call_error_below, NULL) != 7) return 1;
  if (child_status(call_open_write_stop, s->dir) != 0) return 1;
  char *file = in_dir(s, "left_open.txt");
  char *text = contents(file);
  int ok = text && strcmp(text, "kept\n") == 0;
  g_free(text);
  g_free(file);
  return ok ? 0 : 1;
}

static int top_trace_and_parameters(struct session *s) {
  int ierr = 1;
  kor_top_switch_trace(s->mdl, "trace.log", s->dir, &ierr);
  char *trace = in_dir(s, "trace.log");
  int ok = ierr == 0 && g_file_test(trace, G_FILE_TEST_EXISTS);
  g_free(trace);
  void *grp = kor_group_restraints_new(NULL);
  kor_atom_classes_read(grp, KOR_TEST_DATA "/atom_classes.lib", &ierr);
  ok = ok && ierr == 0;
  kor_top_read_parameters(kor_libraries_parameters_pt(s->libs), grp, s->libs, KOR_TEST_DATA "/group_restraints.prm",
                          &ierr);
  ok = ok && ierr == 0;
  kor_group_restraints_free(grp);
  return ok ? 0 : 1;
}

static const struct family kFamilies[] = {
    {"model reading", model_read},
    {"coordinate and sequence accessors", accessors},
    {"residue-type names and codes", residue_names},
    {"feature evaluation", features},
    {"selection filters and geometry", selections},
    {"random numbers", random_numbers},
    {"alignment objects, reading and writing", alignments},
    {"alignment gaps and identity table", gaps},
    {"model writing, the older read and write, fast RMSD", model_write},
    {"adding restraints, conjugate gradients", restraints_and_optimizer},
    {"rigid bodies", rigid_bodies},
    {"schedules", schedules},
    {"trajectory files", trajectories},
    {"SAXS data objects", saxs_objects},
    {"older script: file units", top_units},
    {"older script: stop and error test", top_exits},
    {"older script: trace file and parameters", top_trace_and_parameters},
};

int main(void) {
  struct session s = {0};
  int ierr = 1;
  kor_start(&ierr);
  if (ierr != 0) {
    fprintf(stderr, "frontend_families: kor_start failed\n");
    return 100;
  }
  for (int level = 0; level < 5; ++level) kor_log_set(level, 0);
  s.libs = kor_libraries_new(NULL);
  kor_libraries_read_libs(s.libs, "${LIB}/restyp.lib", &ierr);
  if (ierr != 0) {
    fprintf(stderr, "frontend_families: kor_libraries_read_libs failed\n");
    return 100;
  }
  s.io = (io_data *)kor_io_data_new();
  s.edat = kor_energy_data_new();
  s.mdl = kor_model_new(NULL);
  s.aln = kor_alignment_new(NULL);
  s.dir = g_dir_make_tmp("kor_frontend_families_XXXXXX", NULL);
  if (!s.dir) return 100;

  char *atom_dirs[2] = {KOR_TEST_DATA, NULL};
  s.io->atom_files_directory = atom_dirs;

  const struct {
    const struct family *families;
    size_t n;
  } tables[] = {{kFamilies, sizeof kFamilies / sizeof kFamilies[0]},
                {kModellingFamilies, kModellingFamilyCount},
                {kAnalysisFamilies, kAnalysisFamilyCount},
                {kRuntimeFamilies, kRuntimeFamilyCount},
                {kRecordFamilies, kRecordFamilyCount}};
  int failed = 0;
  for (size_t t = 0; t < sizeof tables / sizeof tables[0]; ++t)
    for (size_t k = 0; k < tables[t].n; ++k) {
      kor_error_clear();
      if (tables[t].families[k].run(&s) == 0) continue;
      GError *e = kor_error_get();
      fprintf(stderr, "frontend_families: %s: unexpected result%s%s\n", tables[t].families[k].name,
              e ? "; error slot: " : "", e ? e->message : "");
      if (e) g_error_free(e);
      ++failed;
    }

  s.io->atom_files_directory = NULL;
  if (s.built) kor_model_free(s.built);
  if (s.built_aln) kor_alignment_free(s.built_aln);

  kor_alignment_free(s.aln);
  kor_model_free(s.mdl);
  kor_energy_data_free(s.edat);
  kor_io_data_free(s.io);
  kor_libraries_free(s.libs);
  GDir *d = g_dir_open(s.dir, 0, NULL);
  if (d) {
    const char *name;
    while ((name = g_dir_read_name(d))) {
      char *p = g_build_filename(s.dir, name, NULL);
      g_remove(p);
      g_free(p);
    }
    g_dir_close(d);
  }
  g_rmdir(s.dir);
  g_free(s.dir);
  return failed;
}
