/* A front end written in C that runs its own minimizer through the state
 * optimizer, as a scripting front end does: it reads a real model (the
 * cytochrome d1lfma_, tests/data), puts harmonic distance restraints at the
 * native distances of its atom pairs closer than 5 A, displaces every atom
 * by up to 0.5 A along each axis, and minimizes by steepest descent with a
 * step that grows after a success and halves after a failure, using only
 * the state get, energy, energy-only, state set and next-step requests. It
 * checks that the energy falls to a small part of its start, that the atoms
 * come back near the native structure, that its action ran at the steps of
 * its interval and at the finish, and that a state of the wrong length is
 * refused. Exits with 0 on success, else with the number of the failed
 * check (and a line on standard error). Links only libkorvanel.so.3. */
#include <glib.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "korvanel.h"

static int fail(int code, const char *what) {
  fprintf(stderr, "frontend_state_optimizer: %s\n", what);
  return code;
}

static int g_action_calls = 0;
static int g_action_last_step = -1;

/* The front end's value of the optimizer is the address of its step counter. */
static int count_action(void *data, void *frontend_ref) {
  (void)data;
  g_action_calls += 1;
  g_action_last_step = *(const int *)frontend_ref;
  return 0;
}

/* A small generator of its own, so the displacement repeats. */
static unsigned int g_seed = 12345u;
static float uniform(void) {
  g_seed = g_seed * 1103515245u + 12345u;
  return (float)((g_seed >> 8) & 0xffffff) / 16777216.0f;
}

static int run(void) {
  int ierr = 1;
  kor_start(&ierr);
  if (ierr != 0) return fail(2, "kor_start");
  for (int level = 0; level < 5; ++level) kor_log_set(level, 0);
  void *libs = kor_libraries_new(NULL);
  kor_libraries_read_libs(libs, "${LIB}/restyp.lib", &ierr);
  if (ierr != 0) return fail(3, "kor_libraries_read_libs");
  io_data *io = (io_data *)kor_io_data_new();
  void *mdl = kor_model_new(NULL);
  const char *range = "FIRST:@LAST: ";
  kor_model_read(mdl, io, libs, KOR_TEST_DATA "/d1lfma_.pdb.gz", "PDB", range, 7, &ierr);
  if (ierr != 0) return fail(4, "kor_model_read");
  void *edat = kor_energy_data_new();

  /* Every real atom moves. The first start only reads the coordinates. */
  int step_seen = 0;
  void *opt = kor_state_optimizer_new(&step_seen);
  /* The coordinates record begins with the count of real atoms. */
  const int natm = *(const int *)kor_model_coordinates_pt(mdl);
  {
    float *s = NULL;
    int n = 0;
    int *all = malloc(sizeof(int) * (size_t)natm);
    for (int i = 0; i < natm; ++i) all[i] = i + 1;
    /* The first start only gives the coordinates. */
    kor_state_optimizer_start(opt, mdl, libs, edat, all, natm, &ierr);
    if (ierr != 0) return fail(6, "start on every atom");
    kor_state_optimizer_state_get(opt, &s, &n);
    if (n != 3 * natm || natm < 500) return fail(7, "state length");

    /* Restraints at the native distances of the pairs closer than 5 A. */
    void *rsr = kor_model_restraints_pt(mdl);
    const int feats[1] = {1}, mods[1] = {0}, fatoms[1] = {2};
    int shared = -1, count = 0;
    for (int i = 0; i < natm; ++i)
      for (int j = i + 1; j < natm; ++j) {
        const float dx = s[i] - s[j], dy = s[natm + i] - s[natm + j], dz = s[2 * natm + i] - s[2 * natm + j];
        const float d = sqrtf(dx * dx + dy * dy + dz * dz);
        if (d >= 5.0f) continue;
        const int atoms[2] = {i + 1, j + 1};
        const float p[2] = {d, 0.1f};
        kor_restraints_add(rsr, 3, 9, feats, 1, mods, 1, fatoms, 1, atoms, 2, p, 2, 0, &shared, &ierr);
        if (ierr != 0) return fail(8, "kor_restraints_add");
        ++count;
      }
    if (count < 5 * natm) return fail(9, "too few restraints");

    /* The minimizer's own start, with an action every 25 steps and at the end. */
    kor_optimizer_action_new(opt, count_action, NULL, NULL, 25, 0, 1);
    kor_state_optimizer_start(opt, mdl, libs, edat, (int[]){0}, 0, &ierr);
    if (ierr == 0) return fail(10, "a start without atoms must fail");
    kor_state_optimizer_start(opt, mdl, libs, edat, all, natm, &ierr);
    if (ierr != 0) return fail(11, "start");

    /* Displaced atoms. */
    float *x = malloc(sizeof(float) * (size_t)n), *native = malloc(sizeof(float) * (size_t)n);
    memcpy(native, s, sizeof(float) * (size_t)n);
    for (int k = 0; k < n; ++k) x[k] = s[k] + (uniform() - 0.5f);
    g_free(s);

    /* A state one value short is refused. */
    kor_state_optimizer_energy_only(opt, edat, x, n - 1, libs, &ierr);
    if (ierr != 1) return fail(12, "a short state must be refused");
    GError *e = kor_error_get();
    if (!e || !strstr(e->message, "must have")) return fail(13, "the refusal's message");
    g_error_free(e);

    /* Steepest descent. */
    float value = 0.0f, *grad = NULL;
    int ngrad = 0;
    kor_state_optimizer_energy(opt, edat, x, n, &value, &grad, &ngrad, libs, &ierr);
    if (ierr != 0 || ngrad != n) return fail(14, "first energy");
    const float e0 = value;
    float alpha = 1e-4f;
    float *trial = malloc(sizeof(float) * (size_t)n);
    int steps = 0;
    for (; steps < 400 && value > 1e-3f * e0; ++steps) {
      for (;;) {
        for (int k = 0; k < n; ++k) trial[k] = x[k] - alpha * grad[k];
        const float f = kor_state_optimizer_energy_only(opt, edat, trial, n, libs, &ierr);
        if (ierr != 0) return fail(15, "energy only");
        if (f < value) break;
        alpha *= 0.5f;
        if (alpha < 1e-12f) return fail(16, "no step lowers the energy");
      }
      memcpy(x, trial, sizeof(float) * (size_t)n);
      kor_state_optimizer_state_set(opt, edat, x, n, &ierr);
      if (ierr != 0) return fail(17, "state set");
      g_free(grad);
      grad = NULL;
      kor_state_optimizer_energy(opt, edat, x, n, &value, &grad, &ngrad, libs, &ierr);
      if (ierr != 0) return fail(18, "energy");
      alpha *= 1.5f;
      step_seen = steps + 1;
      kor_state_optimizer_next_step(opt, &ierr);
      if (ierr != 0) return fail(19, "next step");
    }
    g_free(grad);
    step_seen = steps;
    kor_state_optimizer_finish(opt, &ierr);
    if (ierr != 0) return fail(20, "finish");
    fprintf(stderr, "frontend_state_optimizer: %d atoms, %d restraints, %d steps, energy %g -> %g\n", natm, count,
            steps, e0, value);
    if (!(value < 0.01f * e0)) return fail(21, "the energy did not fall to a hundredth");

    /* The model is at the last state; its atoms are near the native ones. */
    float *now = NULL;
    int nn = 0;
    kor_state_optimizer_state_get(opt, &now, &nn);
    double sum = 0.0;
    for (int i = 0; i < natm; ++i) {
      const double dx = now[i] - native[i], dy = now[natm + i] - native[natm + i],
                   dz = now[2 * natm + i] - native[2 * natm + i];
      sum += dx * dx + dy * dy + dz * dz;
    }
    const double rmsd = sqrt(sum / natm);
    fprintf(stderr, "frontend_state_optimizer: RMS deviation from the native atoms %.3f A\n", rmsd);
    if (!(rmsd < 0.15)) return fail(22, "the atoms did not come back");
    if (memcmp(now, x, sizeof(float) * (size_t)n) != 0) return fail(23, "the model is not at the last state");
    g_free(now);
    const int expected_calls = steps / 25 + (steps % 25 != 0 ? 1 : 0);
    if (g_action_calls != expected_calls || g_action_last_step != steps) return fail(24, "the action's steps");
    free(trial);
    free(x);
    free(native);
    free(all);
  }
  kor_state_optimizer_free(opt);
  kor_energy_data_free(edat);
  kor_model_free(mdl);
  kor_io_data_free(io);
  kor_libraries_free(libs);
  return 0;
}

int main(void) { return run(); }
