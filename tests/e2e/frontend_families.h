/* What the files of the C front end of the families share: the session every
 * call works on, small helpers, and the families of each file. A family is a
 * function that returns 0 when every call gave its result. */
#ifndef KOR_FRONTEND_FAMILIES_H
#define KOR_FRONTEND_FAMILIES_H

#include <glib.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "korvanel.h"

struct session {
  void *libs;
  io_data *io;
  void *edat;
  void *mdl;
  void *aln;
  int natm;
  void *built;     /* the model the modelling families make, and */
  void *built_aln; /*   its alignment (freed at the end) */
  char *dir; /* a scratch folder, removed at the end */
};

struct family {
  const char *name;
  int (*run)(struct session *);
};

static inline char *in_dir(const struct session *s, const char *name) { return g_build_filename(s->dir, name, NULL); }

static inline int natm_of(void *mdl) { return *(const int *)kor_model_coordinates_pt(mdl); }

/* The number of residues of a model or template: the first word of its
 * sequence record. */
static inline int nres_of(void *seq) { return *(const int *)seq; }

static inline char *contents(const char *path) {
  char *text = NULL;
  if (!g_file_get_contents(path, &text, NULL, NULL)) return NULL;
  return text;
}

/* 1 when the error slot holds a message that contains text. */
static inline int slot_has(const char *text) {
  GError *e = kor_error_get();
  int found = e && e->message && strstr(e->message, text) != NULL;
  if (e) g_error_free(e);
  return found;
}

/* Writes text to the scratch file name; its path as a new string. */
static inline char *scratch_file(const struct session *s, const char *name, const char *text) {
  char *path = in_dir(s, name);
  if (!g_file_set_contents(path, text, -1, NULL)) {
    g_free(path);
    return NULL;
  }
  return path;
}

/* Every atom of the model as a new array of 1-based indices. */
static inline int *all_atoms(void *mdl, int *n) {
  int *all = NULL;
  *n = 0;
  kor_selection_all(mdl, &all, n);
  return all;
}

/* The exit status of a child that makes the call; 7 when the call returned,
 * -1 when the child did not exit. */
static inline int child_status(void (*call)(void *), void *arg) {
  fflush(NULL);
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    call(arg);
    _exit(7);
  }
  int st = 0;
  if (waitpid(pid, &st, 0) != pid || !WIFEXITED(st)) return -1;
  return WEXITSTATUS(st);
}

/* The families of frontend_families_modelling.c,
 * frontend_families_analysis.c, frontend_families_runtime.c and
 * frontend_families_records.c, in the order they run. */
extern const struct family kModellingFamilies[];
extern const size_t kModellingFamilyCount;
extern const struct family kAnalysisFamilies[];
extern const size_t kAnalysisFamilyCount;
extern const struct family kRuntimeFamilies[];
extern const size_t kRuntimeFamilyCount;
extern const struct family kRecordFamilies[];
extern const size_t kRecordFamilyCount;

#endif
