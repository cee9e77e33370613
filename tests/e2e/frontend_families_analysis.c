/* The families of an analysis script: sequence alignment, structure
 * comparison and alignment, profiles, an EM density map, SAXS profiles, the
 * clustering of a distance matrix, chain files and the sequence comparison,
 * sequence databases and the multiple alignment command. The cytochromes c
 * d1yeb__, d1lfma_ and d1cih__ of tests/data and their alignment tests/data/comparison/
 * cytc3.pir are the real data; reference figures (gemmi and numpy) are those
 * of tests/data/comparison/refs.txt. */
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "frontend_families.h"

enum { kGroups = 39 };

static const char kCytc3[] = KOR_TEST_DATA "/comparison/cytc3.pir";
static const char kRr[] = "${LIB}/rq1.sim.mat";
static const int kSpan[2] = {0, 99999};

/* The alignment's entries, every one of which has a code here: codes
 * counted up to the first blank one (the slots past the entries) or the end
 * of the slots (refused with a message, which is cleared). */
static int entries(void *aln) {
  int n = 0;
  for (;; ++n) {
    char *code = kor_alignment_codes_get(aln, n);
    const int blank = !code || !*code;
    g_free(code);
    if (blank) break;
  }
  kor_error_clear();
  return n;
}

/* The first n entries of cytc3.pir read into a new alignment (NULL when the
 * read fails). */
static void *read_cytc(struct session *s, int n) {
  void *aln = kor_alignment_new(NULL);
  int eof = 0, ierr = 1;
  kor_alignment_read(aln, s->io, s->libs, "d1yeb__d1lfma_d1cih__", 7, n, NULL, 0, 0, kCytc3, 0, "PIR", &eof, &ierr);
  if (ierr == 0 && entries(aln) == n) return aln;
  kor_alignment_free(aln);
  return NULL;
}

static void *read_model(struct session *s, const char *file) {
  void *mdl = kor_model_new(NULL);
  int ierr = 1;
  kor_model_read(mdl, s->io, s->libs, file, "PDB", "FIRST:@LAST: ", 7, &ierr);
  if (ierr == 0) return mdl;
  kor_model_free(mdl);
  return NULL;
}

/* The alignment written to a new file in format; 0 on success. */
static int write_alignment(struct session *s, void *aln, const char *file, const char *format) {
  struct kor_file *fh = kor_file_open(file, "w");
  int ierr = 1;
  kor_alignment_write(aln, s->libs, fh, format, "", 75, 0, &ierr);
  int cerr = ierr;
  kor_file_close(fh, &cerr);
  return fh && ierr == 0 && cerr == 0 ? 0 : 1;
}

/* The three cytochromes written as PIR and FASTA and read back, whole and
 * entry by entry from an open file: the same entries, and the same file
 * when written again. A code the file does not hold, a missing file and a
 * missing file handle are refused. */
static int alignment_files(struct session *s) {
  static const char *const kFormats[2][2] = {{"PIR", "cytc.pir"}, {"FASTA", "cytc.fasta"}};
  void *aln = read_cytc(s, 3);
  if (!aln) return 1;
  int ok = 1, ierr = 1, eof = 0;
  for (int f = 0; f < 2 && ok; ++f) {
    char *file = in_dir(s, kFormats[f][1]), *again = g_strconcat(file, ".again", NULL);
    ok = write_alignment(s, aln, file, kFormats[f][0]) == 0;
    void *back = kor_alignment_new(NULL);
    kor_alignment_read(back, s->io, s->libs, "all", 3, 1, NULL, 0, 0, file, 0, kFormats[f][0], &eof, &ierr);
    ok = ok && ierr == 0 && entries(back) == 3 && write_alignment(s, back, again, kFormats[f][0]) == 0;
    char *a = contents(file), *b = contents(again);
    ok = ok && a && b && strcmp(a, b) == 0;
    g_free(a);
    g_free(b);
    kor_alignment_free(back);
    /* One entry at a time. */
    back = kor_alignment_new(NULL);
    struct kor_file *fh = kor_file_open(file, "r");
    int reads = 0;
    eof = 0;
    while (ok && fh && !eof && reads < 10) {
      kor_alignment_read_one(back, fh, s->io, s->libs, 0, kFormats[f][0], &eof, &ierr);
      ok = ierr == 0;
      reads += !eof;
    }
    int cerr = 0;
    if (fh) kor_file_close(fh, &cerr);
    char *last = kor_alignment_codes_get(back, 2);
    ok = ok && fh && reads == 3 && entries(back) == 3 && last && strcmp(last, "d1cih__") == 0;
    g_free(last);
    kor_alignment_free(back);
    g_free(again);
    g_free(file);
  }
  void *none = kor_alignment_new(NULL);
  kor_alignment_read(none, s->io, s->libs, "nosuch", 6, 1, NULL, 0, 0, kCytc3, 0, "PIR", &eof, &ierr);
  ok = ok && ierr == 1;
  kor_error_clear();
  char *missing = in_dir(s, "no_such.pir");
  kor_alignment_read(none, s->io, s->libs, "all", 3, 1, NULL, 0, 0, missing, 0, "PIR", &eof, &ierr);
  ok = ok && ierr == 1;
  kor_error_clear();
  kor_alignment_write(aln, s->libs, NULL, "PIR", "", 75, 0, &ierr);
  ok = ok && ierr == 1;
  kor_error_clear();
  g_free(missing);
  kor_alignment_free(none);
  kor_alignment_free(aln);
  return ok ? 0 : 1;
}

/* The checks of an alignment of structures: CA pairs of the three
 * superposed cytochromes farther apart than a small cut-off, none beyond
 * a large one; the description of the entries. */
static int alignment_checks(struct session *s) {
  void *aln = read_cytc(s, 3);
  if (!aln) return 1;
  int near = -1, far = -1, ierr = 1;
  kor_alignment_check_structures(aln, s->io, s->libs, 0.5f, &near, &ierr);
  int ok = ierr == 0 && near > 0;
  kor_alignment_check_structures(aln, s->io, s->libs, 100.0f, &far, &ierr);
  ok = ok && ierr == 0 && far == 0;
  kor_alignment_describe(aln, s->io, s->libs, &ierr);
  ok = ok && ierr == 0;
  kor_alignment_free(aln);
  return ok ? 0 : 1;
}

/* The sequences of two cytochromes without their gaps, aligned by dynamic
 * programming, and three of them aligned progressively, and two to their
 * consensus: the residue pairs of the structural alignment come back; an
 * alignment without gap penalties is refused. The predicted secondary
 * structure of an entry copied to every entry. */
static int sequence_alignment(struct session *s) {
  static const char *const kSeqs[3][2] = {
      {"d1yeb__", "TEFKAGSAKKGATLFKTRCQQCHTIEEGGPNKVGPNLHGIFGRHSGQVKGYSYTDANINKNVKWDEDSMSEYLTNPKKYIPGTKMAFGGLKKEKDRND"
                  "LITYLKKACE"},
      {"d1lfma_", "GDVAKGKKTFVQKCAQCHTVENGGKHKVGPNLWGLFGRKTGQAEGYSYTDANKSKGIVWNNDTLMEYLENPKKYIPGTKMIFAGIKKKGERQDLVAY"
                  "LKSATS"},
      {"d1cih__", "TEFKAGSAKKGATLFKTRCLQCHTVEKGGPHKVGPNLHGIFGAHSGQAEGYSYTDAIIKKNVLWDENNMSEYLTNPKKYIPGTKMASGGLKKEKDRND"
                  "LITYLKKAAE"}};
  void *ref = read_cytc(s, 3);
  if (!ref) return 1;
  void *aln = kor_alignment_new(NULL);
  int ierr = 1, ok = 1;
  for (int k = 0; k < 3 && ok; ++k) {
    kor_alignment_append_sequence(aln, kSeqs[k][1], s->libs, &ierr);
    kor_alignment_codes_set(aln, k, kSeqs[k][0]);
    ok = ierr == 0;
  }
  const float gaps[2] = {-600.0f, -100.0f};
  float same = -1.0f;
  if (ok) kor_malign(aln, s->libs, kRr, 100, 0, 0.0f, 0, 1, gaps, &ierr);
  if (ok) kor_alignment_compare_with(aln, ref, &same, &ierr);
  ok = ok && ierr == 0 && same >= 90.0f && same <= 100.0f;
  /* The last entry realigned to the first two. */
  kor_align(aln, s->libs, 100, 0, 0.0f, gaps, 0, 0, 1, 0.0f, 0, 0.0f, "BLOCK", "SIMILAR", NULL, NULL, kRr, 0, 2, &ierr);
  ok = ok && ierr == 0 && entries(aln) == 3;
  kor_alignment_compare_with(aln, ref, &same, &ierr);
  ok = ok && ierr == 0 && same >= 90.0f;
  kor_align(aln, s->libs, 100, 0, 0.0f, NULL, 0, 0, 1, 0.0f, 0, 0.0f, "BLOCK", "SIMILAR", NULL, NULL, kRr, 0, 2, &ierr);
  ok = ok && ierr == 1 && slot_has("No gap penalties");
  kor_error_clear();
  kor_alignment_free(aln);

  /* The first two aligned to their consensus: the structural alignment of
   * the pair. */
  void *pair = kor_alignment_new(NULL), *ref2 = read_cytc(s, 2);
  for (int k = 0; k < 2 && ok; ++k) {
    kor_alignment_append_sequence(pair, kSeqs[k][1], s->libs, &ierr);
    kor_alignment_codes_set(pair, k, kSeqs[k][0]);
    ok = ierr == 0;
  }
  if (ok && ref2) kor_alignment_consensus(pair, s->libs, 1, gaps, 0, 0, 0, NULL, NULL, "SIMILAR", 0.0f, &ierr);
  if (ok && ref2 && ierr == 0) kor_alignment_compare_with(pair, ref2, &same, &ierr);
  ok = ok && ref2 && ierr == 0 && same == 100.0f;
  kor_alignment_consensus(pair, s->libs, 1, NULL, 0, 0, 0, NULL, NULL, "SIMILAR", 0.0f, &ierr);
  ok = ok && ierr == 1 && slot_has("No gap penalties");
  kor_error_clear();
  if (ref2) kor_alignment_free(ref2);
  kor_alignment_free(pair);

  /* The predicted secondary structure of an entry (none here) copied to
   * every entry: the alignment written the same; an entry past the
   * alignment is refused. */
  char *before = in_dir(s, "props_before.pap"), *after = in_dir(s, "props_after.pap");
  ok = ok && write_alignment(s, ref, before, "PAP") == 0;
  kor_transfer_res_prop(ref, 0);
  kor_transfer_res_prop(ref, 3);
  ok = ok && slot_has("214");
  kor_error_clear();
  ok = ok && write_alignment(s, ref, after, "PAP") == 0;
  char *a = contents(before), *b = contents(after);
  ok = ok && a && b && strcmp(a, b) == 0;
  g_free(a);
  g_free(b);
  g_free(after);
  g_free(before);
  kor_alignment_free(ref);
  return ok ? 0 : 1;
}

/* A sequence aligned to a template structure with gap penalties that follow
 * the structure: from an ungapped start (d1lfma_ begins five residues
 * later than d1yeb__), the structural alignment's pairs come back. */
static int sequence_to_structure(struct session *s) {
  char *pir = scratch_file(s, "shifted.pir",
                           ">P1;d1lfma_\nstructureX:d1lfma_:FIRST:@:END:@::::\n"
                           "GDVAKGKKTFVQKCAQCHTVENGGKHKVGPNLWGLFGRKTGQAEGYSYTDANKSKGIVWNNDTLMEYLENPKKYIPGTKMIFAGIKKK"
                           "GERQDLVAYLKSATS-----*\n"
                           ">P1;d1yeb__\nsequence:d1yeb__::::::::\n"
                           "TEFKAGSAKKGATLFKTRCQQCHTIEEGGPNKVGPNLHGIFGRHSGQVKGYSYTDANINKNVKWDEDSMSEYLTNPKKYIPGTKMAFGG"
                           "LKKEKDRNDLITYLKKACE*\n");
  char *ref_pir = scratch_file(s, "structural.pir",
                               ">P1;d1lfma_\nstructureX:d1lfma_:FIRST:@:END:@::::\n"
                               "-----GDVAKGKKTFVQKCAQCHTVENGGKHKVGPNLWGLFGRKTGQAEGYSYTDANKSKGIVWNNDTLMEYLENPKKYIPGTKMIFA"
                               "GIKKKGERQDLVAYLKSATS*\n"
                               ">P1;d1yeb__\nsequence:d1yeb__::::::::\n"
                               "TEFKAGSAKKGATLFKTRCQQCHTIEEGGPNKVGPNLHGIFGRHSGQVKGYSYTDANINKNVKWDEDSMSEYLTNPKKYIPGTKMAFGG"
                               "LKKEKDRNDLITYLKKACE*\n");
  void *aln = kor_alignment_new(NULL), *ref = kor_alignment_new(NULL);
  int eof = 0, ierr = 1, jerr = 1;
  kor_alignment_read(aln, s->io, s->libs, "all", 3, 1, NULL, 0, 0, pir, 0, "PIR", &eof, &ierr);
  kor_alignment_read(ref, s->io, s->libs, "all", 3, 1, NULL, 0, 0, ref_pir, 0, "PIR", &eof, &jerr);
  int ok = ierr == 0 && jerr == 0;
  const float g1[2] = {-600.0f, -100.0f};
  const float g2[9] = {0.35f, 1.2f, 0.9f, 1.2f, 0.6f, 8.6f, 1.2f, 0.0f, 0.0f};
  const float none[5] = {0, 0, 0, 0, 0};
  if (ok)
    kor_align2d(aln, s->io, s->libs, 0, 1, "${LIB}/gonnet.sim.mat", "BLOCK", 100, 50, 0, 0.0f, g1, g2, 1, 1, none, 0,
                0, NULL, NULL, 1, 0.0f, 0, NULL, 0, NULL, 0, 0.0f, "SIMILAR", &ierr);
  float same = -1.0f;
  if (ok && ierr == 0) kor_alignment_compare_with(aln, ref, &same, &ierr);
  ok = ok && ierr == 0 && same >= 90.0f;
  /* A matrix file that is not there: refused. */
  kor_align2d(aln, s->io, s->libs, 0, 1, "${LIB}/no_such.sim.mat", "BLOCK", 100, 50, 0, 0.0f, g1, g2, 1, 1, none, 0, 0,
              NULL, NULL, 1, 0.0f, 0, NULL, 0, NULL, 0, 0.0f, "SIMILAR", &ierr);
  ok = ok && ierr == 1;
  kor_error_clear();
  kor_alignment_free(ref);
  kor_alignment_free(aln);
  g_free(ref_pir);
  g_free(pir);
  return ok ? 0 : 1;
}

/* Two cytochromes superposed on the CA atoms of their alignment: the RMS
 * deviation numpy's fit gives; the comparison of three writes the RMS
 * matrix with the same figure; the structure alignment of two and the
 * multiple structure alignment of three reproduce the structural
 * alignment. An alignment of one entry is refused. */
static int structure_comparison(struct session *s) {
  void *aln = read_cytc(s, 2);
  void *a = read_model(s, KOR_TEST_DATA "/d1yeb__.pdb.gz"), *b = read_model(s, KOR_TEST_DATA "/d1lfma_.pdb.gz");
  int ok = aln && a && b;
  int n = 0, nca = 0, ierr = 1;
  int *all = ok ? all_atoms(a, &n) : NULL, *ca = NULL;
  if (ok) kor_selection_atom_types(a, all, n, "CA", &ca, &nca);
  float rms_before = -1, rms_after = -1, drms = -1, cut_rms = -1, cut_drms = -1, r[9], t[3];
  int n_pos = -1, n_dist = -1, n_cut_pos = -1, n_cut_dist = -1;
  if (ok)
    kor_superpose(a, b, aln, s->libs, ca, nca, "", "", 0.0f, 0, 1, 0, 3.5f, &rms_before, &rms_after, &drms, r, t,
                  &n_pos, &n_dist, &n_cut_pos, &n_cut_dist, &cut_rms, &cut_drms, &ierr);
  ok = ok && ierr == 0 && n_pos == 103 && fabsf(rms_after - 0.714437f) < 1e-3f && rms_before > rms_after;
  /* One entry: refused, nothing handed back. */
  void *one = kor_alignment_new(NULL);
  kor_alignment_append_sequence(one, "TEFKAG", s->libs, &ierr);
  float untouched = -1.0f;
  if (ok)
    kor_superpose(a, b, one, s->libs, ca, nca, "", "", 0.0f, 0, 1, 0, 3.5f, &rms_before, &untouched, &drms, r, t,
                  &n_pos, &n_dist, &n_cut_pos, &n_cut_dist, &cut_rms, &cut_drms, &ierr);
  ok = ok && ierr == 1 && untouched == -1.0f;
  kor_error_clear();
  kor_alignment_free(one);
  g_free(all);
  g_free(ca);

  /* The comparison of the three: the matrix file, one row per entry after
   * the count, 1-2 the fitted pair's RMS deviation. */
  void *three = read_cytc(s, 3);
  char *matrix = in_dir(s, "rms.mat");
  const float cutoffs[11] = {3.5f, 3.5f, 60, 60, 60, 60, 60, 60, 60, 60, 60};
  if (ok && three)
    kor_compare_structures(three, s->edat, s->io, s->libs, 2, 1, "CA", matrix, "RMS", 0, 0, cutoffs, "CA", &ierr);
  char *text = contents(matrix);
  float m12 = -1.0f;
  if (text) {
    char **rows = g_strsplit(text, "\n", -1);
    if (g_strv_length(rows) >= 4 && atoi(rows[0]) == 3) {
      char **w = g_strsplit_set(g_strstrip(rows[1]), " ", -1);
      int col = 0;
      for (char **p = w; *p; ++p)
        if (**p && col++ == 2) m12 = (float)atof(*p);
      g_strfreev(w);
    }
    g_strfreev(rows);
  }
  ok = ok && three && ierr == 0 && fabsf(m12 - 0.714437f) < 2e-3f;
  g_free(text);
  g_free(matrix);
  if (three) kor_alignment_free(three);

  /* The structure alignment of the two, from their sequences placed without
   * gaps: the structural alignment's pairs nearly all come back. */
  if (aln) {
    void *shifted = kor_alignment_new(NULL);
    char *pir = scratch_file(s, "two.pir",
                             ">P1;d1yeb__\nstructureX:d1yeb__:FIRST:@:LAST:@::::\n"
                             "TEFKAGSAKKGATLFKTRCQQCHTIEEGGPNKVGPNLHGIFGRHSGQVKGYSYTDANINKNVKWDEDSMSEYLTN"
                             "PKKYIPGTKMAFGGLKKEKDRNDLITYLKKACE*\n\n"
                             ">P1;d1lfma_\nstructureX:d1lfma_:FIRST:@:LAST:@::::\n"
                             "GDVAKGKKTFVQKCAQCHTVENGGKHKVGPNLWGLFGRKTGQAEGYSYTDANKSKGIVWNNDTLMEYLEN"
                             "PKKYIPGTKMIFAGIKKKGERQDLVAYLKSATS-----*\n");
    int eof = 0;
    kor_alignment_read(shifted, s->io, s->libs, "d1yeb__d1lfma_", 7, 2, NULL, 0, 0, pir, 0, "PIR", &eof, &ierr);
    const float g3[2] = {0.0f, 1.75f};
    if (ierr == 0) kor_align3d(shifted, s->io, s->libs, 100, 0, 0, 0.0f, g3, 1, "CA", 0, "SHORT", 0, &ierr);
    float same = -1.0f;
    if (ierr == 0) kor_alignment_compare_with(shifted, aln, &same, &ierr);
    ok = ok && ierr == 0 && same >= 90.0f;
    kor_alignment_free(shifted);
    g_free(pir);
  }
  /* The three aligned together by their structures, from their sequences
   * placed without gaps: the structural alignment nearly all comes back. */
  void *three_shifted = kor_alignment_new(NULL);
  char *pir3 = scratch_file(s, "three.pir",
                            ">P1;d1yeb__\nstructureX:d1yeb__:FIRST:@:LAST:@::::\n"
                            "TEFKAGSAKKGATLFKTRCQQCHTIEEGGPNKVGPNLHGIFGRHSGQVKGYSYTDANINKNVKWDEDSMSEYLTN"
                            "PKKYIPGTKMAFGGLKKEKDRNDLITYLKKACE*\n\n"
                            ">P1;d1lfma_\nstructureX:d1lfma_:FIRST:@:LAST:@::::\n"
                            "GDVAKGKKTFVQKCAQCHTVENGGKHKVGPNLWGLFGRKTGQAEGYSYTDANKSKGIVWNNDTLMEYLEN"
                            "PKKYIPGTKMIFAGIKKKGERQDLVAYLKSATS-----*\n\n"
                            ">P1;d1cih__\nstructureX:d1cih__:FIRST:@:LAST:@::::\n"
                            "TEFKAGSAKKGATLFKTRCLQCHTVEKGGPHKVGPNLHGIFGAHSGQAEGYSYTDAIIKKNVLWDENNMSEYLTN"
                            "PKKYIPGTKMASGGLKKEKDRNDLITYLKKAAE*\n");
  void *ref3 = read_cytc(s, 3);
  int eof3 = 0;
  kor_alignment_read(three_shifted, s->io, s->libs, "all", 3, 1, NULL, 0, 0, pir3, 0, "PIR", &eof3, &ierr);
  const float g3m[2] = {0.0f, 3.0f};
  if (ok && ierr == 0) kor_malign3d(three_shifted, s->io, s->libs, 600, 0, 0, 0.0f, g3m, 1, "CA", "", 0, 1, 0, ".fit", 4, &ierr);
  float same3 = -1.0f;
  if (ok && ierr == 0 && ref3) kor_alignment_compare_with(three_shifted, ref3, &same3, &ierr);
  ok = ok && ierr == 0 && same3 >= 90.0f;
  if (ref3) kor_alignment_free(ref3);
  kor_alignment_free(three_shifted);
  g_free(pir3);

  if (aln) kor_alignment_free(aln);
  if (a) kor_model_free(a);
  if (b) kor_model_free(b);
  return ok ? 0 : 1;
}

/* A profile from the alignment of three cytochromes, written as text and
 * read back, then appended to an alignment: the same members; a format
 * that is not one and a missing file are refused. */
static int profiles(struct session *s) {
  void *aln = read_cytc(s, 3);
  if (!aln) return 1;
  void *prf = kor_profile_new(NULL), *back = kor_profile_new(NULL);
  int ierr = 1;
  kor_profile_from_aln(aln, prf, s->libs, &ierr);
  char *file = in_dir(s, "cytc.prf");
  int ok = ierr == 0;
  if (ok) kor_profile_write(prf, s->libs, file, "TEXT", &ierr);
  if (ok && ierr == 0) kor_profile_read(back, s->libs, file, "", &ierr);
  char *c0 = kor_profile_code_get(back, 2), *t0 = kor_profile_prottyp_get(back, 2);
  ok = ok && ierr == 0 && c0 && strcmp(c0, "d1cih__") == 0 && t0 && strcmp(t0, "X") == 0;
  g_free(c0);
  g_free(t0);
  void *to = kor_alignment_new(NULL);
  kor_profile_to_aln(back, to, s->libs, &ierr);
  char *c1 = kor_alignment_codes_get(to, 1);
  ok = ok && ierr == 0 && entries(to) == 3 && c1 && strcmp(c1, "d1lfma_") == 0;
  g_free(c1);
  kor_alignment_free(to);
  char *other = in_dir(s, "other.prf");
  kor_profile_write(prf, s->libs, other, "TXT", &ierr);
  ok = ok && ierr == 1 && !g_file_test(other, G_FILE_TEST_EXISTS);
  kor_error_clear();
  kor_profile_read(back, s->libs, other, "", &ierr);
  ok = ok && ierr == 1;
  kor_error_clear();
  g_free(other);
  g_free(file);
  kor_profile_free(back);
  kor_profile_free(prf);
  kor_alignment_free(aln);
  return ok ? 0 : 1;
}

/* One profile file per cytochrome, a PSSM database made of them and read
 * (only in its text form), and the first one's profile scanned against the
 * list: a summary and the aligned profile of a hit are written. */
static int profile_scan(struct session *s) {
  static const char *const kCodes[3] = {"d1yeb__", "d1lfma_", "d1cih__"};
  char *list = in_dir(s, "profiles.list"), *db = in_dir(s, "profiles.pssm"), *summary = in_dir(s, "scan.summary");
  char *prefix = in_dir(s, "hit"), *hit = in_dir(s, "hit_0001.ali");
  GString *names = g_string_new(NULL);
  int ierr = 1, ok = 1;
  for (int k = 0; k < 3 && ok; ++k) {
    void *prf = kor_profile_new(NULL);
    char *seq_file = g_strdup_printf("%s/%s.prf", s->dir, kCodes[k]);
    /* The entry alone: the other two deleted from a new alignment. */
    const int others[2] = {(k + 1) % 3, (k + 2) % 3};
    void *copy = read_cytc(s, 3);
    ok = copy != NULL;
    if (ok) kor_alnsequence_del(copy, others, 2);
    if (ok) kor_profile_from_aln(copy, prf, s->libs, &ierr);
    if (ok) kor_profile_write(prf, s->libs, seq_file, "TEXT", &ierr);
    ok = ok && ierr == 0;
    g_string_append_printf(names, "%s\n", seq_file);
    if (copy) kor_alignment_free(copy);
    g_free(seq_file);
    kor_profile_free(prf);
  }
  ok = ok && g_file_set_contents(list, names->str, -1, NULL);
  g_string_free(names, TRUE);
  if (ok) kor_pssmdb_make(s->libs, list, "text", kRr, 0.0f, 0.003466f, db, "HH1", &ierr);
  ok = ok && ierr == 0;
  void *pssmdb = kor_pssmdbobj_new(NULL), *query = kor_profile_new(NULL);
  kor_pssmdbobj_read(pssmdb, db, "binary", &ierr);
  ok = ok && ierr == 1;
  kor_error_clear();
  if (ok) kor_pssmdbobj_read(pssmdb, db, "text", &ierr);
  ok = ok && ierr == 0;
  char *first = g_strdup_printf("%s/%s.prf", s->dir, kCodes[0]);
  if (ok) kor_profile_read(query, s->libs, first, "text", &ierr);
  ok = ok && ierr == 0;
  const float gaps[2] = {-600.0f, -60.0f};
  if (ok)
    kor_profile_scan(query, pssmdb, s->libs, list, 0.0f, "text", kRr, gaps, 0.003466f, 0.01f, prefix, 0, 1, 0, "",
                     "HH1", 1, summary, -50.0f, "CONS_BY_MAXPSSM", &ierr);
  char *text = contents(summary);
  ok = ok && ierr == 0 && text && *text && g_file_test(hit, G_FILE_TEST_EXISTS);
  g_free(text);
  g_free(first);
  kor_profile_free(query);
  kor_pssmdbobj_free(pssmdb);
  g_free(hit);
  g_free(prefix);
  g_free(summary);
  g_free(db);
  g_free(list);
  return ok ? 0 : 1;
}

/* A little-endian MRC map (mode 2) of edge^3 voxels of size voxel from
 * origin, with a Gaussian blob at each CA atom of the model. */
static int write_blob_map(const char *file, void *mdl, int edge, float voxel, const float origin[3]) {
  int n = 0, nca = 0;
  int *all = all_atoms(mdl, &n), *ca = NULL;
  kor_selection_atom_types(mdl, all, n, "CA", &ca, &nca);
  float *xyz = g_new(float, 3 * (size_t)nca);
  for (int k = 0; k < nca; ++k) kor_selection_com_get(mdl, &ca[k], 1, &xyz[3 * k], &xyz[3 * k + 1], &xyz[3 * k + 2]);
  int32_t header[256] = {0};
  header[0] = header[1] = header[2] = edge;
  header[3] = 2;
  header[16] = 1;
  header[17] = 2;
  header[18] = 3;
  const size_t nv = (size_t)edge * edge * edge;
  float *v = g_new0(float, nv);
  for (int z = 0; z < edge; ++z)
    for (int y = 0; y < edge; ++y)
      for (int x = 0; x < edge; ++x) {
        double sum = 0.0;
        for (int k = 0; k < nca; ++k) {
          const double dx = origin[0] + x * voxel - xyz[3 * k], dy = origin[1] + y * voxel - xyz[3 * k + 1],
                       dz = origin[2] + z * voxel - xyz[3 * k + 2];
          sum += exp(-(dx * dx + dy * dy + dz * dz) / 8.0);
        }
        v[(size_t)x + (size_t)edge * ((size_t)y + (size_t)edge * (size_t)z)] = (float)sum;
      }
  FILE *out = fopen(file, "wb");
  int ok = out && fwrite(header, 4, 256, out) == 256 && fwrite(v, 4, nv, out) == nv;
  if (out) ok = fclose(out) == 0 && ok;
  g_free(v);
  g_free(xyz);
  g_free(ca);
  g_free(all);
  return ok;
}

/* A density map of the zinc finger's own CA atoms: read, put into the
 * energy data, the term lowers the objective and the correlation falls when
 * the model is moved off the map; the model's file fitted back into the map
 * by the grid search in its own orientation; the term alone before an
 * evaluation and a missing map are refused. The reader writes its filtered map into the
 * working folder, so the family works in the scratch folder. */
static int density(struct session *s) {
  void *mdl = read_model(s, KOR_TEST_DATA "/1znf.pdb");
  if (!mdl) return 1;
  char *here = g_get_current_dir();
  int ok = chdir(s->dir) == 0;
  enum { kEdge = 28 };
  const float voxel = 1.5f;
  int n = 0;
  int *all = all_atoms(mdl, &n);
  float c[3];
  kor_selection_com_get(mdl, all, n, &c[0], &c[1], &c[2]);
  const float origin[3] = {c[0] - kEdge * voxel / 2, c[1] - kEdge * voxel / 2, c[2] - kEdge * voxel / 2};
  ok = ok && write_blob_map("blobs.mrc", mdl, kEdge, voxel, origin);
  void *den = kor_density_new(NULL), *edat = kor_energy_data_new();
  const float fv[2] = {0.0f, 0.0f};
  int ierr = 1;
  float value = 1.0f, moved = 1.0f, obj = 1.0f;
  kor_density_read(den, "no_such.mrc", "MRC", kEdge, "NONE", voxel, 5.0f, fv, "GAUSS", origin[0], origin[1],
                   origin[2], "CCF", &ierr);
  ok = ok && ierr == 1;
  kor_error_clear();
  if (ok)
    kor_density_read(den, "blobs.mrc", "MRC", kEdge, "NONE", voxel, 5.0f, fv, "GAUSS", origin[0], origin[1],
                     origin[2], "CCF", &ierr);
  ok = ok && ierr == 0;
  kor_density_forces(den, mdl, &value, &ierr);
  ok = ok && ierr == 1;
  kor_error_clear();
  kor_energy_data_density_set(edat, den);
  float scale[kGroups];
  for (int k = 0; k < kGroups; ++k) scale[k] = 1.0f;
  if (ok) kor_selection_objfunc(mdl, edat, s->libs, all, n, kSpan, &obj, scale, kGroups, &ierr);
  ok = ok && ierr == 0 && obj < 0.0f;
  if (ok) kor_density_forces(den, mdl, &value, &ierr);
  ok = ok && ierr == 0 && fabsf(value + obj) <= 1e-4f * fabsf(obj);
  const float shift[3] = {4.0f, 0.0f, 0.0f};
  kor_selection_translate(mdl, all, n, shift);
  if (ok) kor_density_forces(den, mdl, &moved, &ierr);
  ok = ok && ierr == 0 && moved < value;
  kor_energy_data_density_unset(edat);
  /* The zinc finger's own file fitted into the map by a rotational search
   * (20 degree steps) about the map's centre. A report in a folder that is
   * not there is refused. */
  char *copy = contents(KOR_TEST_DATA "/1znf.pdb");
  ok = ok && copy && g_file_set_contents("finger.pdb", copy, -1, NULL);
  g_free(copy);
  char names[100];
  memset(names, ' ', sizeof names);
  memcpy(names, "finger.pdb", 10);
  const int runs[1] = {1};
  if (ok)
    kor_density_grid_search(den, "MRC", 1, "INPUT", "CENTER", "NONE", 0, 20.0f, 10.0f, 2, "no/such/folder/report",
                            names, 100, 1, runs, 1, &ierr);
  ok = ok && ierr == 1;
  kor_error_clear();
  if (ok)
    kor_density_grid_search(den, "MRC", 1, "INPUT", "CENTER", "NONE", 0, 20.0f, 10.0f, 2, "search.report", names,
                            100, 1, runs, 1, &ierr);
  void *best = ok && ierr == 0 ? read_model(s, "finger_1_1.pdb") : NULL;
  /* The best pose is the file's own orientation: every atom moved by the
   * same vector (the model here was moved by shift since), which brings
   * its centre to the centre of the map's grid points. */
  float t0[3] = {0, 0, 0}, spread = -1.0f;
  for (int k = 0; best && k < n; ++k) {
    float p[3], q[3], t[3];
    kor_selection_com_get(best, &all[k], 1, &p[0], &p[1], &p[2]);
    kor_selection_com_get(mdl, &all[k], 1, &q[0], &q[1], &q[2]);
    for (int j = 0; j < 3; ++j) t[j] = p[j] - (q[j] - shift[j]);
    if (k == 0) memcpy(t0, t, sizeof t0);
    for (int j = 0; j < 3; ++j) spread = fmaxf(spread, fabsf(t[j] - t0[j]));
  }
  float centre[3] = {0, 0, 0};
  if (best) kor_selection_com_get(best, all, n, &centre[0], &centre[1], &centre[2]);
  for (int j = 0; j < 3; ++j) ok = ok && fabsf(centre[j] - (origin[j] + (kEdge - 1) * voxel / 2)) < 0.1f;
  ok = ok && best && ierr == 0 && spread >= 0.0f && spread < 0.01f && g_file_test("search.report", G_FILE_TEST_EXISTS);
  if (best) kor_model_free(best);
  kor_energy_data_free(edat);
  kor_density_free(den);
  g_free(all);
  kor_model_free(mdl);
  ok = chdir(here) == 0 && ok;
  g_free(here);
  return ok ? 0 : 1;
}

/* The zinc finger's SAXS profile computed, written, read back as the
 * measured one: its own profile fits it exactly and a shaken model worse;
 * a missing profile file is refused. */
static int saxs(struct session *s) {
  void *mdl = read_model(s, KOR_TEST_DATA "/1znf.pdb");
  if (!mdl) return 1;
  int n = 0, ierr = -1;
  int *all = all_atoms(mdl, &n);
  void *sd = kor_saxsdata_new(), *edat = kor_energy_data_new();
  kor_saxs_ini(sd, mdl, all, n, 0.0, 0.4, 100, 81, 15, "allh", KOR_TEST_DATA "/saxs/elements.lib", "unity", 0.0,
               0.0, 0.4, "reciprocal", 0.334, 1, 5000, 0.1, 300, 0.5, 0, 0, 0, 0, 0, &ierr);
  int ok = ierr == 0;
  char *file = in_dir(s, "model.saxs"), *missing = in_dir(s, "no_such.saxs");
  if (ok) kor_saxs_intens(mdl, sd, file, 0, &ierr);
  ok = ok && ierr == 0;
  kor_saxs_read(sd, missing, &ierr);
  ok = ok && ierr == 1;
  kor_error_clear();
  if (ok) kor_saxs_read(sd, file, &ierr);
  ok = ok && ierr == 0;
  kor_saxsdata_pt_new(edat, 0, sd);
  if (ok) kor_saxs_chifun(edat, mdl, 0, &ierr);
  ok = ok && ierr == 0;
  float scale[kGroups], own = -1.0f, shaken = -1.0f;
  for (int k = 0; k < kGroups; ++k) scale[k] = 0.0f;
  scale[37] = 1.0f; /* the SAXS group alone */
  if (ok) kor_selection_objfunc(mdl, edat, s->libs, all, n, kSpan, &own, scale, kGroups, &ierr);
  ok = ok && ierr == 0 && own >= 0.0f && own < 1e-6f;
  kor_libraries_rand_seed_set(s->libs, -4321);
  kor_randomize_xyz(mdl, s->libs, all, n, 0.5f, &ierr);
  if (ok) kor_selection_objfunc(mdl, edat, s->libs, all, n, kSpan, &shaken, scale, kGroups, &ierr);
  ok = ok && ierr == 0 && shaken > 1e3f * (own + 1e-9f);
  kor_saxsdata_pt_del(edat, 0);
  kor_energy_data_free(edat);
  kor_saxsdata_free(sd);
  g_free(missing);
  g_free(file);
  g_free(all);
  kor_model_free(mdl);
  return ok ? 0 : 1;
}

/* The RMS matrix of fourteen lactate dehydrogenases: the tree, and their
 * principal coordinates one row each; a missing matrix is refused and
 * writes nothing. */
static int clustering(struct session *s) {
  static const char kMatrix[] = KOR_TEST_DATA "/cluster/ldh_rmsd.mat";
  char *coords = in_dir(s, "ldh.crd"), *missing = in_dir(s, "no_such.mat"), *none = in_dir(s, "none.crd");
  int ierr = 1;
  kor_dendrogram(kMatrix, 3.0f, &ierr);
  int ok = ierr == 0;
  kor_principal_components(kMatrix, coords, &ierr);
  char *text = contents(coords);
  int rows = 0;
  for (const char *p = text; p && *p; ++p) rows += *p == '\n';
  ok = ok && ierr == 0 && text && strstr(text, "1a5z_A") && rows >= 14;
  g_free(text);
  kor_dendrogram(missing, 3.0f, &ierr);
  ok = ok && ierr == 1 && slot_has("no_such.mat");
  kor_error_clear();
  kor_principal_components(missing, none, &ierr);
  ok = ok && ierr == 1 && !g_file_test(none, G_FILE_TEST_EXISTS);
  kor_error_clear();
  g_free(none);
  g_free(missing);
  g_free(coords);
  return ok ? 0 : 1;
}

/* The symbol of bin b (1-based) of library feature f; "" when none. */
static const char *bin_symbol(const mdt_library *mlib, int f, int b) {
  if (f < 1 || f > mlib->nlibfeat) return "";
  const mdt_libfeature *lf = &mlib->libfeatures[f - 1];
  return b >= 1 && b <= lf->nbins && lf->bins[b - 1].symbol ? lf->bins[b - 1].symbol : "";
}

/* A feature table of the residue types of the two proteins of an alignment
 * of two structures, on the installation's bin library: set up, its values
 * precalculated, and the bins of the first position those of its residues
 * (arginine and glutamine); a table without features and a missing bin
 * library are refused. */
static int feature_tables(struct session *s) {
  char *dirs[2] = {KOR_TEST_DATA "/mdt", NULL};
  char **kept = s->io->atom_files_directory;
  s->io->atom_files_directory = dirs;
  mdt_library mlib;
  kor_mdt mdt;
  kor_mdt_library_init(&mlib);
  kor_mdt_init(&mdt);
  int ierr = 1;
  kor_mdt_setup_check(&mdt, &mlib, &ierr);
  int ok = ierr == 1 && slot_has("no features");
  kor_error_clear();
  kor_mdt_library_readbin(&mlib, s->libs, "${LIB}/mdt/no_such_bins.lib", 1, "CA  CA  ", 4, &ierr);
  ok = ok && ierr == 1;
  kor_error_clear();
  kor_mdt_library_readbin(&mlib, s->libs, "${LIB}/mdt/bins.lib", 1, "CA  CA  ", 4, &ierr);
  ok = ok && ierr == 0;
  kor_mdt_nfeat_set(&mdt, 2);
  mdt.features[0].ifeat = 1;
  mdt.features[1].ifeat = 2;
  mdt.elemtype = 3;
  kor_mdt_nelems_set(&mdt, mlib.libfeatures[0].nbins * mlib.libfeatures[1].nbins);
  if (ok) kor_mdt_setup_check(&mdt, &mlib, &ierr);
  ok = ok && ierr == 0 && mdt.features[1].stride == 1;
  void *aln = kor_alignment_new(NULL), *edat = kor_energy_data_new();
  int eof = 0;
  kor_alignment_read(aln, s->io, s->libs, "1e6iA4qydA", 5, 2, NULL, 0, 0, KOR_TEST_DATA "/mdt/1e6i_A-4qyd_A.pir", 0,
                     "PIR", &eof, &ierr);
  ok = ok && ierr == 0;
  if (ok) kor_mdt_precalc(&mdt, &mlib, aln, s->libs, &ierr);
  ok = ok && ierr == 0;
  int a = 0, b = 0;
  if (ok) a = kor_mdt_index(1, aln, 1, 1, 2, 1, 1, 0, 0, &mlib, 0, 1, 0, 0, s->libs, edat, &ierr);
  ok = ok && ierr == 0;
  if (ok) b = kor_mdt_index(2, aln, 1, 1, 2, 1, 1, 0, 0, &mlib, 0, 1, 0, 0, s->libs, edat, &ierr);
  ok = ok && ierr == 0 && strcmp(bin_symbol(&mlib, 1, a), "ARG") == 0 && strcmp(bin_symbol(&mlib, 2, b), "GLN") == 0;
  /* The template data the table needs (none for residue types): every
   * entry ready. */
  int ready = -1;
  if (ok) kor_mdt_getdata(&mdt, &ready, aln, 6.0f, 1, 1, 0, s->io, s->libs, &ierr);
  ok = ok && ierr == 0 && ready == 2;
  /* A feature of the front end's own registered past the library's, with
   * two bins; the element sizes of the storage types (float, double,
   * int32, uint32, int16, uint16, int8, uint8). A feature number below 1
   * is refused. */
  const int own = mlib.nlibfeat + 1;
  kor_mdt_libfeature_register(&mlib, own, "front end feature", 0, 1, 1, 0, 3, 0);
  mdt_libfeature *lf = own <= mlib.nlibfeat ? &mlib.libfeatures[own - 1] : NULL;
  ok = ok && lf && mlib.nlibfeat == own && lf->name && strcmp(lf->name, "front end feature") == 0 && lf->ikind == 1 &&
       lf->ndatfil == 1 && lf->idatfil[0] == 3;
  if (lf) kor_mdt_libfeature_nbins_set(lf, 2);
  ok = ok && lf && lf->nbins == 2 && lf->bins && !lf->bins[1].symbol;
  kor_mdt_libfeature_register(&mlib, 0, "none", 0, 1, 1, 0, 0);
  ok = ok && slot_has("Cannot register");
  kor_error_clear();
  static const int kSizes[9] = {0, sizeof(float), sizeof(double), sizeof(int32_t), sizeof(uint32_t),
                                sizeof(int16_t), sizeof(uint16_t), sizeof(int8_t), sizeof(uint8_t)};
  const int kept_type = mdt.elemtype;
  for (int t = 0; t <= 9; ++t) {
    mdt.elemtype = t;
    ok = ok && kor_mdt_bin_get_size(&mdt) == (t < 9 ? kSizes[t] : 0);
  }
  mdt.elemtype = kept_type;
  kor_energy_data_free(edat);
  kor_alignment_free(aln);
  kor_mdt_dealloc(&mdt);
  kor_mdt_library_dealloc(&mlib);
  s->io->atom_files_directory = kept;
  return ok ? 0 : 1;
}

/* The chain files of d1lfma_, written in the working directory, and the
 * sequence comparison of its entry with its own sequence, which sets the
 * model's B-iso values. */
static int chains_and_sequence_comparison(struct session *s) {
  static const char kFile[] = KOR_TEST_DATA "/d1lfma_.pdb.gz";
  void *mdl = kor_model_new(NULL);
  int ierr = 1;
  kor_model_read(mdl, s->io, s->libs, kFile, "PDB", "FIRST:@LAST: ", 7, &ierr);
  int ok = ierr == 0;
  char *cwd = g_get_current_dir();
  if (ok && chdir(s->dir) == 0) {
    kor_make_chains(mdl, s->libs, kFile, "structureX", 9.0f, 30, 5, 1, 30, "PIR", &ierr);
    if (chdir(cwd) != 0) ierr = 1;
  } else {
    ok = 0;
  }
  g_free(cwd);
  char *chain = in_dir(s, "d1lfma_.pdbA.chn");
  char *text = contents(chain);
  ok = ok && ierr == 0 && text && strstr(text, ">P1;d1lfma_.pdbA\n") != NULL;
  /* The chain one call at a time: it passes the filters (not with a
   * minimum length past its 103 residues), its atom file and code, and the
   * entry written as the chain file has it. */
  void *seq = kor_model_sequence_pt(mdl);
  char *atom_file = NULL, *code = NULL;
  kor_chain_atom_file_and_code(seq, 0, kFile, &atom_file, &code);
  ok = ok && kor_chain_filter(seq, 0, "structureX", 9.0f, 30, 5, 1, 30) == 1 &&
       kor_chain_filter(seq, 0, "structureX", 9.0f, 104, 5, 1, 30) == 0 && atom_file &&
       strcmp(atom_file, "d1lfma_.pdb") == 0 && code && strcmp(code, "d1lfma_.pdbA") == 0;
  char *one = in_dir(s, "one_chain.pir");
  struct kor_file *fh = kor_file_open(one, "w");
  if (ok) kor_chain_write(seq, kor_model_coordinates_pt(mdl), 0, fh, atom_file, code, "", "PIR", 1, s->libs, &ierr);
  int cerr = ierr;
  kor_file_close(fh, &cerr);
  char *written = contents(one), *entry = written ? strstr(written, ">P1;") : NULL;
  ok = ok && ierr == 0 && cerr == 0 && entry && text && strstr(text, entry);
  kor_chain_write(seq, kor_model_coordinates_pt(mdl), 0, NULL, atom_file, code, "", "PIR", 1, s->libs, &ierr);
  ok = ok && ierr == 1;
  kor_error_clear();
  g_free(written);
  g_free(one);
  g_free(atom_file);
  g_free(code);
  g_free(text);
  g_free(chain);

  void *aln = kor_alignment_new(NULL);
  kor_alignment_append_model(aln, mdl, s->libs, kFile, "d1lfma_");
  kor_alignment_append_sequence(aln,
                                "GDVAKGKKTFVQKCAQCHTVENGGKHKVGPNLWGLFGRKTGQAEGYSYTDANKSKGIVWNNDTLMEYLENPKKYIPGTKMIFAG"
                                "IKKKGERQDLVAYLKSATS",
                                s->libs, &ierr);
  char *pairs = in_dir(s, "pairs.mat"), *var = in_dir(s, "variability");
  if (ok) kor_compare_sequences(aln, mdl, NULL, kRr, pairs, var, 0, s->libs, &ierr);
  text = contents(var);
  ok = ok && ierr == 0 && text && strncmp(text, "    1", 5) == 0 && g_file_test(pairs, G_FILE_TEST_EXISTS);
  g_free(text);
  g_free(pairs);
  g_free(var);
  kor_alignment_free(aln);
  kor_model_free(mdl);
  return ok ? 0 : 1;
}

/* The sequences of a FASTA text by code, as one string "code=residues;" per
 * entry (a reference read here, not by the library). */
static GString *fasta_entries(const char *text) {
  GString *out = g_string_new("");
  gchar **lines = g_strsplit(text ? text : "", "\n", -1);
  for (gchar **l = lines; *l; ++l) {
    if (**l == '>') {
      if (out->len) g_string_append_c(out, ';');
      g_string_append(out, *l + 1);
      g_string_append_c(out, '=');
    } else {
      g_string_append(out, g_strstrip(*l));
    }
  }
  g_strfreev(lines);
  return out;
}

/* The codes of the database's sequences counted up to the first one it
 * refuses (the refusal cleared). */
static int sequences_of(void *sdb) {
  int n = 0;
  for (;; ++n) {
    char *code = kor_sequence_db_code_get(sdb, n);
    const int blank = !code || !*code;
    g_free(code);
    if (blank) break;
  }
  kor_error_clear();
  return n;
}

/* A database read from a PIR file (tests/data/seqdb/small.pir: its four
 * ">P1;" entries, three chains of structures and a plain sequence, are
 * read; the fragment entry ">F1;" is not): its entries' codes, types
 * (structure X or sequence S) and residues; written as FASTA (the sequences
 * of the PIR file, gaps and chain breaks kept), converted to the binary form
 * and read back the same; grouped by identity; searched with a homologue of
 * crambin, whose group joins the alignment. A residue past a sequence, a
 * format the reader does not know and a search without gap penalties are
 * refused. */
static int sequence_databases(struct session *s) {
  static const char kPir[] = KOR_TEST_DATA "/seqdb/small.pir";
  enum { kN = 4 };
  static const struct {
    const char *code, *type, *residues;
  } kEntries[kN] = {
      {"1ejgA", "X", "TTCCPSIVARSNFNVCRLPGTPEALCATYTGCIIIPGATCPGDYAN"},
      {"1gk6A", "X", "MKQLEDKVEELLSKNYHLENEVARLKKLVGDLLNVKMALDIEIATYRKLLEGEES"},
      {"seq1", "S", "MKQ-LED/KVEX"},
      {"1igqB", "X", "DKLKKAIVQVEHDERPARLILNRRPPAEGYAWLKYEDDGQEFEANLADVKLVALIEG"},
  };
  const int minmax[2] = {0, 100000};
  void *sdb = kor_sequence_db_new(NULL);
  int ierr = 1;
  kor_sequence_db_read(sdb, s->libs, "all", kPir, "PIR", 0, minmax, &ierr);
  int ok = ierr == 0 && sequences_of(sdb) == kN;
  for (int k = 0; k < kN && ok; ++k) {
    char *code = kor_sequence_db_code_get(sdb, k), *type = kor_sequence_db_prottyp_get(sdb, k);
    ok = strcmp(code, kEntries[k].code) == 0 && strcmp(type, kEntries[k].type) == 0;
    g_free(code);
    g_free(type);
  }
  const int first = kor_sequence_db_restype_get(sdb, 0, 0), last = kor_sequence_db_restype_get(sdb, 0, 45);
  ok = ok && first == kor_residue_type_from_code("T", s->libs) && last == kor_residue_type_from_code("N", s->libs);
  ok = ok && kor_sequence_db_restype_get(sdb, 0, 46) == 0 && slot_has("214");
  kor_error_clear();

  /* Written as FASTA: the PIR file's sequences, gaps and breaks kept. */
  char *fasta = in_dir(s, "db.fasta");
  kor_sequence_db_write(sdb, s->libs, "all", fasta, "FASTA", &ierr);
  char *text = contents(fasta);
  GString *want = g_string_new(""), *got = fasta_entries(text);
  for (int k = 0; k < kN; ++k)
    g_string_append_printf(want, "%s%s=%s", k ? ";" : "", kEntries[k].code, kEntries[k].residues);
  ok = ok && ierr == 0 && strcmp(got->str, want->str) == 0;
  g_string_free(got, TRUE);
  g_string_free(want, TRUE);
  g_free(text);

  /* Entries edited in memory, then the residues and codes of the file read
   * back in FASTA. */
  kor_sequence_db_code_set(sdb, 2, "plain");
  kor_sequence_db_prottyp_set(sdb, 2, "X");
  kor_sequence_db_restype_set(sdb, 0, 0, kor_residue_type_from_code("W", s->libs));
  char *code = kor_sequence_db_code_get(sdb, 2), *type = kor_sequence_db_prottyp_get(sdb, 2);
  ok = ok && strcmp(code, "plain") == 0 && strcmp(type, "X") == 0 &&
       kor_sequence_db_restype_get(sdb, 0, 0) == kor_residue_type_from_code("W", s->libs);
  g_free(code);
  g_free(type);
  void *back = kor_sequence_db_new(NULL);
  kor_sequence_db_read(back, s->libs, "all", fasta, "FASTA", 0, minmax, &ierr);
  code = kor_sequence_db_code_get(back, 2);
  ok = ok && ierr == 0 && sequences_of(back) == kN && strcmp(code, "seq1") == 0 &&
       kor_sequence_db_restype_get(back, 0, 0) == first;
  g_free(code);
  kor_sequence_db_free(back);

  /* The binary form, made from the PIR file without holding it, read back:
   * the same codes and residues. */
  char *bin = in_dir(s, "db.bin");
  void *conv = kor_sequence_db_new(NULL);
  kor_sequence_db_convert(conv, s->libs, "all", kPir, "PIR", bin, 0, minmax, &ierr);
  ok = ok && ierr == 0 && sequences_of(conv) == 0;
  kor_sequence_db_read(conv, s->libs, "all", bin, "BINARY", 0, minmax, &ierr);
  ok = ok && ierr == 0 && sequences_of(conv) == kN;
  for (int k = 0; k < kN && ok; ++k) {
    char *c = kor_sequence_db_code_get(conv, k);
    const char second[2] = {kEntries[k].residues[1], 0};
    ok = strcmp(c, kEntries[k].code) == 0 &&
         kor_sequence_db_restype_get(conv, k, 1) == kor_residue_type_from_code(second, s->libs);
    g_free(c);
  }
  kor_sequence_db_read(conv, s->libs, "all", bin, "GENBANK", 0, minmax, &ierr);
  ok = ok && ierr == 1;
  kor_error_clear();
  kor_sequence_db_free(conv);

  /* Grouped at 95 % identity: crambin and its one-residue homologue form
   * one group, the coiled coil another. */
  char *three = scratch_file(s, "three.pir",
                             ">P1;cramb\nsequence:cramb:::::::-1.00:-1.00\n"
                             "TTCCPSIVARSNFNVCRLPGTPEALCATYTGCIIIPGATCPGDYAN*\n\n"
                             ">P1;coil\nsequence:coil:::::::-1.00:-1.00\n"
                             "MKQLEDKVEELLSKNYHLENEVARLKKLVGDLLNVKMALDIEIATYRKLLEGEES*\n\n"
                             ">P1;homol\nsequence:homol:::::::-1.00:-1.00\n"
                             "TTCCPSIVARSNFNVCRLPGTPEAICATYTGCIIIPGATCPGDYAN*\n");
  void *grp = kor_sequence_db_new(NULL);
  kor_sequence_db_read(grp, s->libs, "all", three, "PIR", 0, minmax, &ierr);
  char *groups = in_dir(s, "db.grp"), *reps = in_dir(s, "db.cod");
  const float gaps[2] = {-1100.0f, -100.0f};
  if (ierr == 0) kor_sequence_db_filter(grp, s->libs, gaps, 0.0f, kRr, 95, 10, groups, reps, &ierr);
  text = contents(groups);
  gchar **lines = g_strsplit(text ? text : "", "\n", -1);
  int paired = 0, single = 0;
  for (gchar **l = lines; *l; ++l) {
    paired += strstr(*l, "cramb") && strstr(*l, "homol") && !strstr(*l, "coil");
    single += strstr(*l, "coil") && !strstr(*l, "cramb");
  }
  ok = ok && ierr == 0 && g_strv_length(lines) == 3 && paired == 1 && single == 1 &&
       g_file_test(reps, G_FILE_TEST_EXISTS);
  g_strfreev(lines);
  g_free(text);
  kor_sequence_db_free(grp);

  /* The search: a homologue of crambin against the database; the group
   * of the significant hit, read from the PIR file, takes the target's
   * place in the alignment. */
  char *group_list = scratch_file(s, "search.grp", "1ejgA : 1ejgA\n1gk6A : 1gk6A\n1igqB : 1igqB\n");
  void *aln = kor_alignment_new(NULL);
  kor_alignment_append_sequence(aln, "TTCCPSIVARSNFNVCRLPGTPEAICATYTGCIIIPGATCPGDYAN", s->libs, &ierr);
  kor_alignment_codes_set(aln, 0, "target");
  const float signif[2] = {6.0f, 100.0f};
  if (ok)
    kor_sequence_db_search(sdb, aln, s->io, s->libs, 30, 3, 100, 0, gaps, signif, kRr, 0.0f, 0.5f, 0, group_list,
                           "LONGER", "", "", kPir, 0, 0, &ierr);
  code = kor_alignment_codes_get(aln, 0);
  ok = ok && ierr == 0 && entries(aln) == 1 && code && strcmp(code, "1ejgA") == 0 &&
       nres_of(kor_alignment_sequence_get(aln, 0)) == 46;
  g_free(code);
  kor_sequence_db_search(sdb, aln, s->io, s->libs, 30, 3, 100, 0, NULL, signif, kRr, 0.0f, 0.5f, 0, group_list,
                         "LONGER", "", "", kPir, 0, 0, &ierr);
  ok = ok && ierr == 1 && slot_has("GAP_PENALTIES_1D");
  kor_error_clear();
  kor_alignment_free(aln);

  g_free(group_list);
  g_free(groups);
  g_free(reps);
  g_free(three);
  g_free(bin);
  g_free(fasta);
  kor_sequence_db_free(sdb);
  return ok ? 0 : 1;
}

/* The multiple alignment command on the three cytochromes read from their
 * structure files alone: the structural alignment's pairs come back; an
 * alignment type it does not know is refused. */
static int multiple_alignment(struct session *s) {
  char *pir = scratch_file(s, "unaligned.pir",
                           ">P1;d1yeb__\nstructureX:d1yeb__:FIRST:@:END:@::::\n*\n\n"
                           ">P1;d1lfma_\nstructureX:d1lfma_:FIRST:@:END:@::::\n*\n\n"
                           ">P1;d1cih__\nstructureX:d1cih__:FIRST:@:END:@::::\n*\n");
  void *ref = read_cytc(s, 3), *aln = kor_alignment_new(NULL);
  int eof = 0, ierr = 1;
  kor_alignment_read(aln, s->io, s->libs, "all", 3, 1, NULL, 0, 0, pir, 0, "PIR", &eof, &ierr);
  int ok = ref && ierr == 0 && entries(aln) == 3;
  const float g1[2] = {-450.0f, -50.0f}, g2[8] = {0.35f, 1.2f, 0.9f, 1.2f, 0.6f, 8.6f, 1.2f, 0.0f},
              g3[2] = {0.0f, 3.5f}, weights[6] = {1, 0, 0, 0, 0, 0}, fix[5] = {0, -1, -2, -3, -4};
  float score = -1.0f, quality = -1.0f, same = -1.0f;
  for (int pass = 0; pass < 2 && ok; ++pass) {
    const char *type = pass == 0 ? "PROGRESSIVE" : "RANDOM";
    kor_qalign(aln, s->io, s->libs, "", 0, 0, 100, 0.0f, g1, g2, g3, weights, 3.5f, 1, 1, 0, 0, 1, 999999, "BLOCK", 0,
               0, "", "", 0, 1.0f, fix, 0, "PSSM", "CC", type, ".pdb.fit", 4, "SIMILAR", &score, 0, "", "", "",
               0.0055f, 0, 0.4f, 60, 0, 1, "CA", "", 1, 1, 0, 1, kRr, 1, 0.0f, 0, 0, 0.0f, 0.0f, &quality, 2, 0.0f,
               &ierr);
    if (pass == 0) {
      kor_alignment_compare_with(aln, ref, &same, &ierr);
      ok = ierr == 0 && same >= 90.0f && score != -1.0f;
    } else {
      ok = ierr == 1 && slot_has("ALIGNMENT_TYPE");
      kor_error_clear();
    }
  }
  if (ref) kor_alignment_free(ref);
  kor_alignment_free(aln);
  g_free(pir);
  return ok ? 0 : 1;
}

/* The residue (1-based) of row at alignment position pos (0-based): the
 * residues of the row up to and including that position. */
static int residue_at(const char *row, int pos) {
  int r = 0;
  for (int k = 0; k <= pos && row[k]; ++k) r += row[k] != '-';
  return r;
}

/* Editing alignments of the cytochromes: the next deletion and insertion of
 * the last entry walked along the alignment (the residues computed here
 * from the rows); comments; the entries cut to the stretch that d1lfma_
 * covers (5 residues fewer, 3 with an overhang of 2; its residue range
 * re-read from the atom file: -2 to 103); a numbered series of model files
 * added as entries; the entries read by the older command the same as by
 * the reader; every entry and comment cleared (nothing left to write).
 * Bad ranges, a negative comment count and an edited entry whose model file
 * is not there are refused. */
static int alignment_editing(struct session *s) {
  char row1[] = "TEFKAGSAKKGATLFKTRCQQCHTIEEGGPNKVGPNLHGIFGRHSGQVKGYSYTDANINKNVKWDEDSMSEYLTN"
                "PKKYIPGTKMAFGGLKKEKDRNDLITYLKKACE";
  char row2[] = "-----GDVAKGKKTFVQKCAQCHTVENGGKHKVGPNLWGLFGRKTGQAEGYSYTDANKSKGIVWNNDTLMEYLEN"
                "PKKYIPGTKMIFAGIKKKGERQDLVAYLKSATS";
  /* A deletion of three residues from d1lfma_ (positions 30-32) and an
   * insertion of two into it (d1yeb__ without its residues at 60-61). */
  memset(row2 + 30, '-', 3);
  memset(row1 + 60, '-', 2);
  char *pir = g_strdup_printf(">P1;yeb\nsequence:yeb::::::::\n%s*\n\n>P1;lfm\nsequence:lfm::::::::\n%s*\n", row1, row2);
  char *file = scratch_file(s, "indels.pir", pir);
  void *aln = kor_alignment_new(NULL);
  int eof = 0, ierr = 1;
  kor_alignment_read(aln, s->io, s->libs, "all", 3, 1, NULL, 0, 0, file, 0, "PIR", &eof, &ierr);
  int ok = ierr == 0 && entries(aln) == 2;
  int pos = 0, first = 0, last = 0;
  kor_alignment_next_delete(aln, 0, &pos, &first, &last, 1); /* the two residues that flank it */
  ok = ok && pos >= 0 && first == residue_at(row2, 29) && last == first + 1;
  kor_alignment_next_delete(aln, 0, &pos, &first, &last, 2);
  ok = ok && first == residue_at(row2, 29) - 1 && last == residue_at(row2, 29) + 2;
  kor_alignment_next_delete(aln, pos, &pos, &first, &last, 1);
  ok = ok && pos == -1 && first == 0 && last == 0;
  kor_alignment_next_insert(aln, 0, &pos, &first, &last, 1, 10, 0);
  ok = ok && pos >= 0 && first == residue_at(row2, 60) && last == residue_at(row2, 61);
  kor_alignment_next_insert(aln, 0, &pos, &first, &last, 3, 10, 0); /* none as long */
  ok = ok && pos == -1 && first == 0 && last == 0;

  kor_alignment_ncomment_set(aln, 2);
  kor_alignment_comment_set(aln, 0, "C; made by the front end");
  kor_alignment_comment_set(aln, 1, "C; with two indels");
  char *written = in_dir(s, "indels_out.pir");
  ok = ok && write_alignment(s, aln, written, "PIR") == 0;
  char *text = contents(written), *second = kor_alignment_comment_get(aln, 1);
  ok = ok && text && g_str_has_prefix(text, "C; made by the front end\nC; with two indels\n") && second &&
       strcmp(second, "C; with two indels") == 0;
  g_free(second);
  g_free(text);
  kor_alignment_ncomment_set(aln, -1);
  ok = ok && slot_has("214");
  kor_error_clear();
  /* Cleared, it has no entries to write. */
  kor_alignment_clear(aln);
  ok = ok && write_alignment(s, aln, written, "PIR") == 1 && slot_has("No alignment entries");
  kor_error_clear();
  kor_alignment_free(aln);

  /* Cut to the base entry's stretch, with and without an overhang. */
  static const struct {
    int overhang, nres;
    const char *range;
  } kCuts[] = {{0, 103, "structureX:d1yeb__:1    : :103  : :"}, {2, 105, "structureX:d1yeb__:-2   : :103  : :"}};
  for (size_t k = 0; k < sizeof kCuts / sizeof kCuts[0] && ok; ++k) {
    void *cut = read_cytc(s, 2);
    if (!cut) return 1;
    kor_alignment_edit(cut, s->io, s->libs, kCuts[k].overhang, "d1yeb__", 7, 1, "d1lfma_", 7, 1, 1, &ierr);
    ok = ierr == 0 && nres_of(kor_alignment_sequence_get(cut, 0)) == kCuts[k].nres &&
         write_alignment(s, cut, written, "PIR") == 0;
    text = contents(written);
    ok = ok && text && strstr(text, kCuts[k].range);
    g_free(text);
    kor_alignment_free(cut);
  }

  /* Model files m.B00010000.pdb .. m.B00030000.pdb as entries aligned as
   * the last entry. */
  void *series = read_cytc(s, 2);
  const int ranges[5] = {1, 3, 0, 0, -1}, bad[5] = {3, 1, 0, 0, -1};
  if (series) kor_top_expand_alignment(series, ranges, "m", "DEFAULT", ".pdb", &ierr);
  char *code = series ? kor_alignment_codes_get(series, 4) : NULL;
  ok = ok && series && ierr == 0 && entries(series) == 5 && code && strcmp(code, "d1lfma__00030000") == 0 &&
       write_alignment(s, series, written, "PIR") == 0;
  g_free(code);
  text = contents(written);
  ok = ok && text && strstr(text, "structureM:m.B00010000.pdb:") && strstr(text, "structureM:m.B00030000.pdb:");
  g_free(text);
  if (series) kor_top_expand_alignment(series, bad, "m", "DEFAULT", ".pdb", &ierr);
  ok = ok && ierr == 1 && entries(series) == 5;
  kor_error_clear();
  /* The last of them cut to d1lfma_: its model file is not there. */
  if (series) kor_alignment_edit(series, s->io, s->libs, 0, "last", 4, 1, "d1lfma_", 7, 1, 1, &ierr);
  ok = ok && ierr == 1;
  kor_error_clear();
  if (series) kor_alignment_free(series);

  /* The older command reads what the reader reads. */
  void *older = kor_alignment_new(NULL), *ref = read_cytc(s, 3);
  float same = -1.0f;
  kor_top_read_alignment2(older, s->io, s->libs, "d1yeb__d1lfma_d1cih__", 7, 3, NULL, 0, 0, kCytc3, 0, "PIR", &eof,
                          &ierr);
  if (ierr == 0 && ref) kor_alignment_compare_with(older, ref, &same, &ierr);
  ok = ok && ref && ierr == 0 && entries(older) == 3 && same == 100.0f;
  void *none = kor_alignment_new(NULL);
  kor_top_read_alignment2(none, s->io, s->libs, "nosuch", 6, 1, NULL, 0, 0, kCytc3, 0, "PIR", &eof, &ierr);
  ok = ok && ierr == 1;
  kor_error_clear();
  kor_alignment_free(none);
  if (ref) kor_alignment_free(ref);
  kor_alignment_free(older);
  g_free(written);
  g_free(file);
  g_free(pir);
  return ok ? 0 : 1;
}

/* The zinc finger's pair-distance distribution, in real space: written in
 * bins of 0.5 A, non-zero up to its largest atom distance (25.93 A, gemmi;
 * computed here from the atoms) and no further, and read back as a
 * measured one; the P(r) of data set up in reciprocal space and a missing
 * file are refused. */
static int saxs_distances(struct session *s) {
  void *mdl = read_model(s, KOR_TEST_DATA "/1znf.pdb");
  if (!mdl) return 1;
  int n = 0, ierr = -1;
  int *all = all_atoms(mdl, &n);
  float dmax = 0.0f;
  float *xyz = g_new(float, 3 * (size_t)n);
  for (int k = 0; k < n; ++k) kor_selection_com_get(mdl, &all[k], 1, &xyz[3 * k], &xyz[3 * k + 1], &xyz[3 * k + 2]);
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      const float dx = xyz[3 * i] - xyz[3 * j], dy = xyz[3 * i + 1] - xyz[3 * j + 1];
      const float dz = xyz[3 * i + 2] - xyz[3 * j + 2];
      const float d = sqrtf(dx * dx + dy * dy + dz * dz);
      if (d > dmax) dmax = d;
    }
  g_free(xyz);
  void *real = kor_saxsdata_new(), *reciprocal = kor_saxsdata_new();
  kor_saxs_ini(real, mdl, all, n, 0.0, 0.4, 100, 81, 15, "allh", KOR_TEST_DATA "/saxs/elements.lib", "unity", 0.0, 0.0,
               0.4, "real", 0.334, 1, 5000, 0.1, 300, 0.5, 0, 0, 0, 0, 0, &ierr);
  int ok = ierr == 0;
  kor_saxs_ini(reciprocal, mdl, all, n, 0.0, 0.4, 100, 81, 15, "allh", KOR_TEST_DATA "/saxs/elements.lib", "unity",
               0.0, 0.0, 0.4, "reciprocal", 0.334, 1, 5000, 0.1, 300, 0.5, 0, 0, 0, 0, 0, &ierr);
  ok = ok && ierr == 0;
  char *file = in_dir(s, "model.pr"), *missing = in_dir(s, "no_such.pr");
  if (ok) kor_saxs_pr(mdl, real, file, &ierr);
  char *text = contents(file);
  float last = -1.0f;
  int bins = 0;
  gchar **lines = g_strsplit(text ? text : "", "\n", -1);
  for (gchar **l = lines; *l; ++l) {
    float r = 0.0f, p = 0.0f;
    if (**l == '#' || sscanf(*l, "%f %f", &r, &p) != 2) continue;
    ++bins;
    if (p > 0.0f) last = r;
  }
  g_strfreev(lines);
  g_free(text);
  ok = ok && ierr == 0 && bins == 300 && last >= dmax && last <= dmax + 0.5f;
  if (ok) kor_saxs_pr_read(real, file, &ierr);
  ok = ok && ierr == 0;
  kor_saxs_pr(mdl, reciprocal, file, &ierr);
  ok = ok && ierr == 1 && slot_has("spaceflag real");
  kor_error_clear();
  kor_saxs_pr_read(real, missing, &ierr);
  ok = ok && ierr == 1;
  kor_error_clear();
  g_free(missing);
  g_free(file);
  kor_saxsdata_free(reciprocal);
  kor_saxsdata_free(real);
  g_free(all);
  kor_model_free(mdl);
  return ok ? 0 : 1;
}

/* A profile of a homologue of crambin (one residue changed) built by a
 * search of the sequence database of tests/data/seqdb/small.pir without
 * score statistics: its entries joined, crambin (1ejgA) aligned whole
 * without a gap at 98 % identity; the query's code and type set first. A
 * build of iterations without statistics is refused. */
static int profile_building(struct session *s) {
  const int minmax[2] = {0, 100000};
  void *sdb = kor_sequence_db_new(NULL), *aln = kor_alignment_new(NULL), *prf = kor_profile_new(NULL);
  int ierr = 1;
  kor_sequence_db_read(sdb, s->libs, "all", KOR_TEST_DATA "/seqdb/small.pir", "PIR", 0, minmax, &ierr);
  kor_alignment_append_sequence(aln, "TTCCPSIVARSNFNVCRLPGTPEAICATYTGCIIIPGATCPGDYAN", s->libs, &ierr);
  kor_profile_from_aln(aln, prf, s->libs, &ierr);
  kor_profile_code_set(prf, 0, "homologue");
  kor_profile_prottyp_set(prf, 0, "S");
  char *code = kor_profile_code_get(prf, 0), *type = kor_profile_prottyp_get(prf, 0);
  int ok = ierr == 0 && code && strcmp(code, "homologue") == 0 && type && strcmp(type, "S") == 0;
  g_free(code);
  g_free(type);
  const float gaps[2] = {-1000.0f, -100.0f};
  kor_profile_build(prf, sdb, s->libs, gaps, 0.0f, kRr, 2, 0.01f, 0.0035f, 0, 0, "", 1, 0, "HH1", 0, "", &ierr);
  ok = ok && ierr == 1 && slot_has("N_PROF_ITERATIONS");
  kor_error_clear();
  kor_profile_build(prf, sdb, s->libs, gaps, 0.0f, kRr, 1, 0.01f, 0.0035f, 0, 0, "", 1, 0, "HH1", 0, "", &ierr);
  char *file = in_dir(s, "built.prf");
  if (ierr == 0) kor_profile_write(prf, s->libs, file, "TEXT", &ierr);
  char *text = contents(file), *hit = kor_profile_code_get(prf, 1);
  int crambin = 0;
  gchar **lines = g_strsplit(text ? text : "", "\n", -1);
  for (gchar **l = lines; *l; ++l)
    crambin += strstr(*l, " 1ejgA ") && strstr(*l, " 98. ") &&
               g_str_has_suffix(*l, " TTCCPSIVARSNFNVCRLPGTPEALCATYTGCIIIPGATCPGDYAN");
  g_strfreev(lines);
  ok = ok && ierr == 0 && text && strstr(text, "# Number of sequences:      5\n") && hit && strcmp(hit, "1ejgA") == 0 &&
       crambin == 1;
  g_free(hit);
  g_free(text);
  g_free(file);
  kor_profile_free(prf);
  kor_alignment_free(aln);
  kor_sequence_db_free(sdb);
  return ok ? 0 : 1;
}

/* The aligned rows of the first two entries of a PIR text (NULL when it has
 * fewer); free each with g_free. */
static int pir_rows(const char *text, char *rows[2]) {
  rows[0] = rows[1] = NULL;
  gchar **lines = g_strsplit(text ? text : "", "\n", -1);
  int entry = -1, skip = 0;
  GString *row = NULL;
  for (gchar **l = lines; *l && entry < 2; ++l) {
    if (g_str_has_prefix(*l, ">P1;")) {
      if (row && entry >= 0) rows[entry] = g_string_free(row, FALSE);
      row = ++entry < 2 ? g_string_new("") : NULL;
      skip = 1;
    } else if (skip) {
      skip = 0; /* the description line */
    } else if (row) {
      for (const char *c = *l; *c; ++c)
        if (*c != '*' && *c != ' ') g_string_append_c(row, *c);
    }
  }
  if (row && entry >= 0 && entry < 2) rows[entry] = g_string_free(row, FALSE);
  else if (row) g_string_free(row, TRUE);
  g_strfreev(lines);
  return rows[0] && rows[1];
}

/* Two segments of d1yeb__ (its residues 27-38 and 77-88) placed on d1lfma_,
 * whose sequence stands 5 positions too early: the placement that scores
 * best (the top of the score distribution, written in a first pass) puts
 * both where the structural alignment has them (d1lfma_ residue = d1yeb__
 * residue - 5), and nothing else is aligned; a missing matrix is refused
 * before anything is written. */
static int segment_matching(struct session *s) {
  static const char kYeb[] = "TEFKAGSAKKGATLFKTRCQQCHTIEEGGPNKVGPNLHGIFGRHSGQVKGYSYTDANINKNVKWDEDSMSEYLTN"
                             "PKKYIPGTKMAFGGLKKEKDRNDLITYLKKACE";
  static const char kLfm[] = "GDVAKGKKTFVQKCAQCHTVENGGKHKVGPNLWGLFGRKTGQAEGYSYTDANKSKGIVWNNDTLMEYLEN"
                             "PKKYIPGTKMIFAGIKKKGERQDLVAYLKSATS-----";
  char marks[sizeof kYeb];
  memset(marks, '-', sizeof kYeb - 1);
  marks[sizeof kYeb - 1] = '\0';
  memset(marks + 26, 'A', 12);
  memset(marks + 76, 'A', 12);
  char *text = g_strdup_printf(">P1;yeb\nsequence:yeb::::::::\n%s*\n\n>P1;lfm\nsequence:lfm::::::::\n%s*\n\n"
                               ">P1;marks\nsequence:marks::::::::\n%s*\n",
                               kYeb, kLfm, marks);
  char *pir = scratch_file(s, "segments.pir", text);
  g_free(text);
  void *aln = kor_alignment_new(NULL);
  int eof = 0, ierr = 1;
  kor_alignment_read(aln, s->io, s->libs, "all", 3, 1, NULL, 0, 0, pir, 0, "PIR", &eof, &ierr);
  int ok = ierr == 0;
  const int loops[3] = {0, 0, 0}, shifts[4] = {-7, 7, -7, 7}, growth[4] = {0, 0, 0, 0};
  char *dist = in_dir(s, "segments.dist"), *root = in_dir(s, "seg"), *best = in_dir(s, "seg.A00010000.ali");
  kor_segment_matching(aln, s->libs, "${LIB}/no_such.sim.mat", dist, 1, loops, 3, shifts, 4, growth, 4, growth, 4,
                       0.0f, 100000, root, "default", ".ali", &ierr);
  ok = ok && ierr == 1 && !g_file_test(dist, G_FILE_TEST_EXISTS);
  kor_error_clear();
  if (ok)
    kor_segment_matching(aln, s->libs, kRr, dist, 1, loops, 3, shifts, 4, growth, 4, growth, 4, 1e9f, 100000, root,
                         "default", ".ali", &ierr);
  text = contents(dist);
  float top = 0.0f;
  ok = ok && ierr == 0 && text && sscanf(text, "%f", &top) == 1 && !g_file_test(best, G_FILE_TEST_EXISTS);
  g_free(text);
  if (ok)
    kor_segment_matching(aln, s->libs, kRr, dist, 1, loops, 3, shifts, 4, growth, 4, growth, 4, top, 100000, root,
                         "default", ".ali", &ierr);
  text = contents(best);
  char *rows[2] = {NULL, NULL};
  ok = ok && ierr == 0 && pir_rows(text, rows) && strlen(rows[0]) == strlen(rows[1]);
  int paired = 0;
  for (int c = 0, i = 0, j = 0; ok && rows[0][c]; ++c) {
    i += rows[0][c] != '-';
    j += rows[1][c] != '-';
    if (rows[0][c] == '-' || rows[1][c] == '-') continue;
    ok = j == i - 5 && ((i >= 27 && i <= 38) || (i >= 77 && i <= 88));
    ++paired;
  }
  ok = ok && paired == 24;
  if (rows[0]) g_free(rows[0]);
  if (rows[1]) g_free(rows[1]);
  g_free(text);
  g_free(best);
  g_free(root);
  g_free(dist);
  g_free(pir);
  kor_alignment_free(aln);
  return ok ? 0 : 1;
}

const struct family kAnalysisFamilies[] = {
    {"alignment files: PIR and FASTA written and read back", alignment_files},
    {"alignment checks of structures", alignment_checks},
    {"sequence alignment: progressive, pairwise, compared", sequence_alignment},
    {"sequence to structure alignment", sequence_to_structure},
    {"structure comparison: superposition, comparison, structure alignment", structure_comparison},
    {"profiles", profiles},
    {"PSSM database and profile scan", profile_scan},
    {"EM density map", density},
    {"SAXS profiles", saxs},
    {"clustering of a distance matrix", clustering},
    {"feature tables", feature_tables},
    {"chain files and the sequence comparison of an alignment", chains_and_sequence_comparison},
    {"sequence databases: reading, writing, conversion, grouping, search", sequence_databases},
    {"multiple alignment command", multiple_alignment},
    {"alignment editing: insertions, deletions, comments, cuts, model series, clearing", alignment_editing},
    {"SAXS pair-distance distribution", saxs_distances},
    {"profile building by a database search", profile_building},
    {"segment matching", segment_matching},
};
const size_t kAnalysisFamilyCount = sizeof kAnalysisFamilies / sizeof kAnalysisFamilies[0];
