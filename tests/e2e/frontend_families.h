/* What the files of the C front end of the families share: the session every
 * call works on, small helpers, and the families of each file. A family is a
 * function that returns 0 when every call gave its result. */
#ifndef KOR_FRONTEND_FAMILIES_H
#define KOR_FRONTEND_FAMILIES_H

#include <glib.h>
#include <string.h>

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

/* The families of frontend_families_modelling.c and
 * frontend_families_analysis.c, in the order they run. */
extern const struct family kModellingFamilies[];
extern const size_t kModellingFamilyCount;
extern const struct family kAnalysisFamilies[];
extern const size_t kAnalysisFamilyCount;

#endif
