/* The families of the records a script reads and edits: residue types and
 * atom names, the coordinate, sequence and alignment-entry records, the
 * dihedral angles of residues, the features, pseudo atoms and excluded
 * pairs of a model, selections by residue kind, and model editing. The
 * models are the cytochrome d1lfma_, 1o6z_A (hetero groups and waters) and
 * the zinc finger 1znf of tests/data, read afresh; gemmi's figures for them
 * are the reference. */
#include <math.h>
#include <stdlib.h>

#include "frontend_families.h"

static void *read_d1lfma(struct session *s) {
  void *mdl = kor_model_new(NULL);
  int ierr = 1;
  kor_model_read(mdl, s->io, s->libs, KOR_TEST_DATA "/d1lfma_.pdb.gz", "PDB", "FIRST:@LAST: ", 7, &ierr);
  if (ierr == 0) return mdl;
  kor_model_free(mdl);
  return NULL;
}

/* The position of atom a (1-based). */
static void position(void *mdl, int a, float r[3]) { kor_selection_com_get(mdl, &a, 1, &r[0], &r[1], &r[2]); }

/* The number of atoms of a coordinates record: its first word. */
static int atoms_of(void *cd) { return *(const int *)cd; }

/* 1 when the new string, without its surrounding blanks, is want; frees it. */
static int text_is(char *text, const char *want) {
  const int same = text && strcmp(g_strstrip(text), want) == 0;
  g_free(text);
  return same;
}

/* The residue types of one-letter codes, CHARMM and PDB names, both ways,
 * water as a hetero group; the names of atom types and hydrogen names; the
 * random numbers moved on by 50 draws at a time. Unknown names, an atom
 * type outside the library and a residue-type library read after the
 * topology are refused. */
static int residue_types_and_atoms(struct session *s) {
  static const struct {
    const char *code, *charmm, *pdb, *lookup_pdb;
    int hetero;
  } kTypes[] = {{"W", "TRP", "TRP", "TRP", 0},
                {"C", "CYS", "CYS", "CYS", 0},
                {"H", "HIS", "HIS", "HIS", 0},
                {"w", "TIP3", "HOH", "WAT", 1}};
  int ok = 1;
  for (size_t k = 0; k < sizeof kTypes / sizeof kTypes[0] && ok; ++k) {
    const int t = kor_residue_type_from_code(kTypes[k].code, s->libs);
    ok = t > 0 && kor_residue_type_from_name(kTypes[k].charmm, s->libs) == t &&
         kor_residue_type_from_pdbnam(kTypes[k].lookup_pdb, s->libs) == t &&
         text_is(kor_residue_name_from_type(t, s->libs), kTypes[k].charmm) &&
         text_is(kor_residue_pdbnam_from_type(t, s->libs), kTypes[k].pdb) &&
         text_is(kor_residue_code_from_type(t, s->libs), kTypes[k].code) &&
         kor_residue_is_hetatm(t, s->libs) == kTypes[k].hetero;
  }
  /* A histidine protonated on ND1 is a histidine in PDB files. */
  const int hsd = kor_residue_type_from_name("HSD", s->libs);
  ok = ok && hsd > 0 && hsd != kor_residue_type_from_name("HIS", s->libs) &&
       text_is(kor_residue_pdbnam_from_type(hsd, s->libs), "HIS") &&
       text_is(kor_residue_code_from_type(hsd, s->libs), "H");
  ok = ok && kor_residue_type_from_name("XQZ", s->libs) == 0 && kor_residue_type_from_pdbnam("XQZ", s->libs) == 0;

  static const struct {
    const char *name;
    int hydrogen;
  } kNames[] = {{"H", 1}, {"HA", 1}, {"1HB", 1}, {" HG1", 1}, {"CA", 0}, {"NH1", 0}, {"OH", 0}, {"", 0}};
  for (size_t k = 0; k < sizeof kNames / sizeof kNames[0]; ++k)
    ok = ok && kor_atom_is_hydrogen(kNames[k].name) == kNames[k].hydrogen;

  /* The atom types of the first residue's atoms (a glycine's N, CA, C and
   * O) by their names. */
  void *mdl = read_d1lfma(s);
  int ierr = 1;
  static const char *const kAtom[4] = {"N", "CA", "C", "O"};
  int types[4];
  for (int k = 0; k < 4 && ok && mdl; ++k) {
    types[k] = kor_coordinates_atom_type_get(kor_model_coordinates_pt(mdl), kor_model_sequence_pt(mdl), k, s->libs,
                                             &ierr);
    /* Types count from 1; the name look-up from 0. */
    char *name = ierr == 0 && types[k] >= 1 ? kor_atom_name_from_type(types[k] - 1, s->libs, &ierr) : NULL;
    ok = ierr == 0 && name && g_ascii_toupper(name[0]) == kAtom[k][0];
    g_free(name);
  }
  ok = ok && mdl && types[0] != types[1] && types[1] != types[2] && types[2] != types[3];
  ok = ok && kor_atom_name_from_type(-1, s->libs, &ierr) == NULL && ierr == 1;
  kor_error_clear();
  ok = ok && kor_coordinates_atom_type_get(kor_model_coordinates_pt(mdl), kor_model_sequence_pt(mdl), 1 << 20, s->libs,
                                           &ierr) == 0 && ierr == 1;
  kor_error_clear();
  if (mdl) kor_model_free(mdl);

  /* The residue types are fixed once a topology is read: a library read
   * later is refused and the types stay. */
  kor_read_restyp_lib(s->libs, "${LIB}/restyp.lib", &ierr);
  ok = ok && ierr == 1 && slot_has("cannot be read once a topology") &&
       text_is(kor_residue_name_from_type(kor_residue_type_from_code("W", s->libs), s->libs), "TRP");
  kor_error_clear();

  /* 50 draws one at a time, or moved on by one step of 50. */
  kor_libraries_rand_seed_set(s->libs, -4321);
  for (int k = 0; k < 50; ++k) kor_random_number(s->libs);
  const float drawn = kor_random_number(s->libs);
  kor_libraries_rand_seed_set(s->libs, -4321);
  kor_random_perturb(s->libs, 1);
  ok = ok && kor_random_number(s->libs) == drawn;
  return ok ? 0 : 1;
}

/* An alignment entry of the model: its structure edited, dropped and read
 * again from its file, checked against the model (and against a model of
 * another protein, refused), and written as PDB records that read back as
 * the same atoms; residue numbers, chain identifiers and the residue range
 * of the model's records, set and found again. */
static int records(struct session *s) {
  void *mdl = read_d1lfma(s);
  if (!mdl) return 1;
  void *cd = kor_model_coordinates_pt(mdl), *seq = kor_model_sequence_pt(mdl);
  void *aln = kor_alignment_new(NULL);
  kor_alignment_append_model(aln, mdl, s->libs, KOR_TEST_DATA "/d1lfma_.pdb.gz", "d1lfma_");
  kor_alignment_append_sequence(aln, "GDVAKG", s->libs, &(int){0});
  int ierr = 1;
  kor_alnsequence_check_model(aln, 0, mdl, s->libs, &ierr);
  int ok = ierr == 0 && kor_alignment_alnsequence_get(aln, 0) && kor_alignment_alnsequence_get(aln, 2) == NULL;
  kor_error_clear();
  ok = ok && kor_alnsequence_has_structure(aln, 0) == 1 && kor_alnsequence_has_structure(aln, 1) == 0;
  /* The entry's structure changed in memory, dropped, and read again from
   * its file. */
  void *scd = kor_structure_coordinates_pt(kor_alignment_structure_get(aln, 0));
  kor_coordinates_resnum_set(scd, 0, "77");
  ok = ok && text_is(kor_coordinates_resnum_get(scd, 0), "77");
  kor_alnstructure_invalidate(aln, 0);
  kor_alnstructure_read(aln, 0, s->io, s->libs, &ierr);
  scd = kor_structure_coordinates_pt(kor_alignment_structure_get(aln, 0));
  ok = ok && ierr == 0 && text_is(kor_coordinates_resnum_get(scd, 0), "1") && atoms_of(scd) == atoms_of(cd);
  void *other = kor_model_new(NULL);
  kor_model_read(other, s->io, s->libs, KOR_TEST_DATA "/1znf.pdb", "PDB", "FIRST:@LAST: ", 7, &ierr);
  kor_alnsequence_check_model(aln, 0, other, s->libs, &ierr);
  ok = ok && ierr == 1;
  kor_error_clear();
  kor_alnstructure_read(aln, 2, s->io, s->libs, &ierr); /* no such entry */
  ok = ok && ierr == 1;
  kor_error_clear();

  char *file = in_dir(s, "entry.pdb");
  struct kor_file *fh = kor_file_open(file, "w");
  kor_alnstructure_write(scd, kor_alignment_sequence_get(aln, 0), fh, s->libs, &ierr);
  int cerr = ierr;
  kor_file_close(fh, &cerr);
  void *back = kor_model_new(NULL);
  if (ierr == 0 && cerr == 0) kor_model_read(back, s->io, s->libs, file, "PDB", "FIRST:@LAST: ", 7, &ierr);
  float rmsd = -1.0f;
  if (ierr == 0) kor_model_fast_rmsd(mdl, back, &rmsd, &ierr);
  ok = ok && cerr == 0 && ierr == 0 && natm_of(back) == atoms_of(cd) && rmsd >= 0.0f &&
       rmsd < 1e-3f;
  kor_alnstructure_write(scd, kor_alignment_sequence_get(aln, 0), NULL, s->libs, &ierr);
  ok = ok && ierr == 1;
  kor_error_clear();

  /* The model's own records. */
  ok = ok && kor_coordinates_find_residue(cd, seq, "10:A") == 10 && kor_coordinates_find_residue(cd, seq, "999:A") == 0;
  kor_coordinates_resnum_set(cd, 9, "10A");
  ok = ok && text_is(kor_coordinates_resnum_get(cd, 9), "10A") && kor_coordinates_find_residue(cd, seq, "10A:A") == 10;
  kor_sequence_segid_set(seq, 0, "Q");
  ok = ok && text_is(kor_sequence_segid_get(seq, 0), "Q") && kor_sequence_find_chain("Q", seq) == 1 &&
       kor_sequence_find_chain("A", seq) == 0;
  kor_sequence_rng_set(seq, 0, "5:Q");
  kor_sequence_rng_set(seq, 1, "20");
  ok = ok && text_is(kor_sequence_rng_get(seq, 0), "5:Q") && text_is(kor_sequence_rng_get(seq, 1), "20:");
  ok = ok && kor_sequence_rng_get(seq, 2) == NULL && slot_has("214");
  kor_error_clear();

  kor_model_free(back);
  kor_model_free(other);
  g_free(file);
  kor_alignment_free(aln);
  kor_model_free(mdl);
  return ok ? 0 : 1;
}

/* The dihedral angle of four positions, in degrees:
 * atan2(|b2| b1 . (b2 x b3), (b1 x b2) . (b2 x b3)). */
static float dihedral_of(const float a[3], const float b[3], const float c[3], const float d[3]) {
  float b1[3], b2[3], b3[3], n1[3], n2[3];
  for (int k = 0; k < 3; ++k) b1[k] = b[k] - a[k], b2[k] = c[k] - b[k], b3[k] = d[k] - c[k];
  n1[0] = b1[1] * b2[2] - b1[2] * b2[1], n1[1] = b1[2] * b2[0] - b1[0] * b2[2], n1[2] = b1[0] * b2[1] - b1[1] * b2[0];
  n2[0] = b2[1] * b3[2] - b2[2] * b3[1], n2[1] = b2[2] * b3[0] - b2[0] * b3[2], n2[2] = b2[0] * b3[1] - b2[1] * b3[0];
  const float len = sqrtf(b2[0] * b2[0] + b2[1] * b2[1] + b2[2] * b2[2]);
  const float y = len * (b1[0] * n2[0] + b1[1] * n2[1] + b1[2] * n2[2]);
  const float x = n1[0] * n2[0] + n1[1] * n2[1] + n1[2] * n2[2];
  return atan2f(y, x) * 57.29578f;
}

static float angle_gap(float a, float b) {
  float d = fabsf(a - b);
  return d > 180.0f ? 360.0f - d : d;
}

/* The phi, psi, omega and chi1 angles of Phe 10 of d1lfma_ (gemmi: -61.301,
 * -45.790, 179.895, 178.745 degrees); chi1's atoms by name, and the angle
 * they make here; the classes of chi1 in the library's classes (0-120,
 * 120-240, 240-360 degrees; undefined past them). A glycine has no chi1; a
 * residue past the chain is refused. */
static int dihedrals(struct session *s) {
  enum { kPhi = 2, kPsi = 3, kOmega = 4, kChi1 = 5, kPhe = 9 };
  static const struct {
    int type;
    float degrees;
  } kAngles[] = {{kPhi, -61.301f}, {kPsi, -45.790f}, {kOmega, 179.895f}, {kChi1, 178.745f}};
  void *mdl = read_d1lfma(s);
  if (!mdl) return 1;
  void *cd = kor_model_coordinates_pt(mdl), *seq = kor_model_sequence_pt(mdl);
  int ok = 1, ierr = 1;
  for (size_t k = 0; k < sizeof kAngles / sizeof kAngles[0] && ok; ++k) {
    const float got = kor_coordinates_dihedral_get(cd, seq, s->libs, kAngles[k].type, kPhe, &ierr);
    ok = ierr == 0 && angle_gap(got, kAngles[k].degrees) < 0.01f &&
         kor_coordinates_has_dihedral(cd, seq, s->libs, kAngles[k].type, kPhe, &ierr) == 1;
  }
  int *atoms = NULL, n = 0;
  kor_coordinates_dihatoms_get(cd, seq, s->libs, kChi1, kPhe, &atoms, &n, &ierr);
  static const char *const kChiAtoms[4] = {"N", "CA", "CB", "CG"};
  ok = ok && ierr == 0 && n == 4 && atoms;
  float r[4][3];
  for (int k = 0; k < 4 && ok; ++k) {
    ok = text_is(kor_coordinates_atmnam_get(cd, atoms[k] - 1), kChiAtoms[k]);
    position(mdl, atoms[k], r[k]);
  }
  ok = ok && angle_gap(dihedral_of(r[0], r[1], r[2], r[3]), 178.745f) < 0.01f;
  g_free(atoms);
  ok = ok && kor_coordinates_has_dihedral(cd, seq, s->libs, kChi1, 0, &ierr) == 0 && ierr == 0;

  static const struct {
    float degrees;
    int cls;
  } kClasses[] = {{60.0f, 1}, {178.745f, 2}, {-65.0f, 3}, {300.0f, 3}, {-999.0f, 4}};
  for (size_t k = 0; k < sizeof kClasses / sizeof kClasses[0]; ++k)
    ok = ok && kor_sequence_dihclass_get(seq, s->libs, kChi1, kClasses[k].degrees, kPhe) == kClasses[k].cls;

  const int past = nres_of(seq);
  ok = ok && kor_coordinates_has_dihedral(cd, seq, s->libs, kChi1, past, &ierr) == 0 && ierr == 1;
  kor_error_clear();
  atoms = NULL;
  kor_coordinates_dihatoms_get(cd, seq, s->libs, kChi1, past, &atoms, &n, &ierr);
  ok = ok && ierr == 1 && !atoms && n == 0;
  kor_error_clear();
  kor_model_free(mdl);
  return ok ? 0 : 1;
}

/* The derivatives of a distance are the unit vector between the atoms;
 * differences of angles are periodic; a pseudo atom at the centre of three
 * CA atoms follows them; excluded pairs are kept in order. An unknown
 * feature type, an update of a real atom and a pair past the count are
 * refused. */
static int features_and_pseudo_atoms(struct session *s) {
  void *mdl = read_d1lfma(s);
  if (!mdl) return 1;
  void *cd = kor_model_coordinates_pt(mdl), *seq = kor_model_sequence_pt(mdl);
  int ierr = 1;
  const int pair[2] = {kor_residue_find_atom(cd, seq, 0, "CA"), kor_residue_find_atom(cd, seq, 4, "CA")};
  float a[3], b[3];
  position(mdl, pair[0], a);
  position(mdl, pair[1], b);
  const float d = kor_feature_eval(mdl, pair, 2, 1, &ierr);
  float dx[2], dy[2], dz[2];
  kor_feature_deriv(mdl, pair, 2, 1, d, dx, dy, dz, &ierr);
  int ok = ierr == 0 && fabsf(dx[0] - (a[0] - b[0]) / d) < 1e-5f && fabsf(dy[0] - (a[1] - b[1]) / d) < 1e-5f &&
           fabsf(dz[0] - (a[2] - b[2]) / d) < 1e-5f && dx[1] == -dx[0] && dz[1] == -dz[0];
  kor_feature_deriv(mdl, pair, 2, 999, d, dx, dy, dz, &ierr);
  ok = ok && ierr == 1;
  kor_error_clear();

  static const struct {
    float v1, v2;
    int type;
    float delta;
  } kDeltas[] = {{5.0f, 3.5f, 1, 1.5f}, {3.0f, -3.0f, 3, 6.0f - 2.0f * 3.14159265f}, {0.5f, -0.25f, 2, 0.75f}};
  for (size_t k = 0; k < sizeof kDeltas / sizeof kDeltas[0]; ++k)
    ok = ok && fabsf(kor_feature_delta(kDeltas[k].v1, kDeltas[k].v2, kDeltas[k].type, &ierr) - kDeltas[k].delta) <
                   1e-5f && ierr == 0;
  kor_feature_delta(1.0f, 0.0f, 999, &ierr);
  ok = ok && ierr == 1;
  kor_error_clear();

  /* A gravity centre (type 1) of three CA atoms. */
  const int natm = atoms_of(cd);
  const int cas[3] = {pair[0], kor_residue_find_atom(cd, seq, 1, "CA"), kor_residue_find_atom(cd, seq, 2, "CA")};
  const int centre = kor_pseudo_atom_append(mdl, 1, cas, 3);
  int type = 0, *def = NULL, ndef = 0;
  kor_pseudo_atom_get(mdl, 0, &type, &def, &ndef);
  ok = ok && centre == natm + 1 && type == 1 && ndef == 3 && def && memcmp(def, cas, sizeof cas) == 0;
  g_free(def);
  const float shift[3] = {3.0f, 0.0f, 0.0f};
  kor_selection_translate(mdl, &cas[0], 1, shift);
  kor_pseudo_atom_update(mdl, centre, &ierr);
  float mean[3] = {0, 0, 0}, got[3];
  for (int k = 0; k < 3; ++k) {
    float r[3];
    position(mdl, cas[k], r);
    for (int j = 0; j < 3; ++j) mean[j] += r[j] / 3.0f;
  }
  position(mdl, centre, got);
  ok = ok && ierr == 0 && fabsf(got[0] - mean[0]) < 1e-4f && fabsf(got[1] - mean[1]) < 1e-4f &&
       fabsf(got[2] - mean[2]) < 1e-4f;
  kor_pseudo_atom_update(mdl, cas[0], &ierr);
  ok = ok && ierr == 1;
  kor_error_clear();
  def = NULL;
  kor_pseudo_atom_get(mdl, 1, &type, &def, &ndef);
  ok = ok && !def && ndef == 0 && slot_has("214");
  kor_error_clear();

  kor_model_nexcl_set(mdl, 2);
  const int p1[2] = {9, 3}, p2[2] = {1, 2};
  kor_excluded_pair_set(mdl, 0, p1);
  kor_excluded_pair_set(mdl, 1, p2);
  int *e = NULL, ne = 0;
  kor_excluded_pair_get(mdl, 0, &e, &ne);
  ok = ok && kor_model_nexcl_get(mdl) == 2 && ne == 2 && e && e[0] == 3 && e[1] == 9;
  g_free(e);
  e = NULL;
  kor_excluded_pair_get(mdl, 2, &e, &ne);
  ok = ok && !e && ne == 0;
  kor_model_nexcl_set(mdl, -1);
  ok = ok && kor_model_nexcl_get(mdl) == 2;
  kor_error_clear();
  kor_model_free(mdl);
  return ok ? 0 : 1;
}

/* The atoms of a PDB file whose B-factor (columns 61-66) is the text. */
static int atoms_with_b(const char *path, const char *b) {
  char *text = contents(path);
  int n = 0;
  gchar **lines = g_strsplit(text ? text : "", "\n", -1);
  for (gchar **l = lines; *l; ++l)
    n += g_str_has_prefix(*l, "ATOM") && strlen(*l) >= 66 && strncmp(*l + 60, b, 6) == 0;
  g_strfreev(lines);
  g_free(text);
  return n;
}

/* The atoms of a model read with hetero atoms and waters (1o6z_A: 2291
 * atoms of standard residues, 206 HETATM records, 160 of them waters, 44 of
 * a NAD and 2 of chloride ions) sorted by residue kind; a selection turned
 * about an axis, transformed by a matrix and unbuilt. */
static int selections_by_kind(struct session *s) {
  const int het = s->io->hetatm_io, water = s->io->water_io;
  s->io->hetatm_io = s->io->water_io = 1;
  void *mdl = kor_model_new(NULL);
  int ierr = 1;
  kor_model_read(mdl, s->io, s->libs, KOR_TEST_DATA "/1o6z_A.pdb.gz", "PDB", "FIRST:@LAST: ", 7, &ierr);
  s->io->hetatm_io = het;
  s->io->water_io = water;
  int n = 0, *all = all_atoms(mdl, &n), ok = ierr == 0 && n == 2291 + 206;
  static const struct {
    void (*select)(void *, const int *, int, int **, int *, void *);
    int count;
  } kKinds[] = {{kor_selection_std_residues, 2291},
                {kor_selection_het_residues, 206},
                {kor_selection_water_residues, 160},
                {kor_selection_no_topology, 46}};
  for (size_t k = 0; k < sizeof kKinds / sizeof kKinds[0] && ok; ++k) {
    int *out = NULL, m = -1;
    kKinds[k].select(mdl, all, n, &out, &m, s->libs);
    ok = m == kKinds[k].count;
    g_free(out);
  }

  /* The first two CA atoms turned by 90 degrees about the z axis through
   * the origin, then turned back by the matrix of -90 degrees; an undefined
   * angle turns nothing. */
  void *cd = kor_model_coordinates_pt(mdl), *seq = kor_model_sequence_pt(mdl);
  const int two[2] = {kor_residue_find_atom(cd, seq, 0, "CA"), kor_residue_find_atom(cd, seq, 1, "CA")};
  float a[3], a2[3], a3[3], a4[3];
  position(mdl, two[0], a);
  const float axis[3] = {0.0f, 0.0f, 2.0f};
  kor_selection_rotate_axis(mdl, two, 2, axis, 90.0f);
  position(mdl, two[0], a2);
  /* Counter-clockwise seen from the tip of the axis: (x, y) goes to (-y, x). */
  ok = ok && fabsf(a2[0] + a[1]) < 1e-3f && fabsf(a2[1] - a[0]) < 1e-3f && a2[2] == a[2];
  const float back[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1}; /* row by row */
  kor_selection_transform(mdl, two, 2, back);
  position(mdl, two[0], a3);
  ok = ok && fabsf(a3[0] - a[0]) < 1e-3f && fabsf(a3[1] - a[1]) < 1e-3f && a3[2] == a[2];
  kor_selection_rotate_axis(mdl, two, 2, axis, -999.0f);
  position(mdl, two[0], a4);
  ok = ok && a4[0] == a3[0] && a4[1] == a3[1] && a4[2] == a3[2] && slot_has("992");
  kor_error_clear();
  /* The two atoms unbuilt: undefined, the others kept. */
  kor_selection_unbuild(mdl, two, 2);
  int *defined = NULL, ndefined = -1;
  kor_selection_defined(mdl, all, n, &defined, &ndefined);
  ok = ok && ndefined == n - 2;
  g_free(defined);
  g_free(all);
  kor_model_free(mdl);
  return ok ? 0 : 1;
}

/* Editing the zinc finger 1znf: atoms and dihedrals found by residue name
 * (its first Phe is residue 10); atom names to the IUPAC convention, atoms
 * in the topology's order; a region of exposed atoms marked once the
 * accessibilities are known (refused before); residue numbers copied from a
 * renumbered copy along their alignment; the model coloured by an
 * alignment with a gap; a remark in its file; the cross-reference of residue numbers;
 * the consecutive residues whose template CA atoms are farther apart than a
 * cut-off (gemmi: of the 24 CA-CA steps 24 exceed 3.0 A, 4 exceed 3.85 A,
 * none 4.275 A); cavities; the older script's atom picking. */
static int model_editing(struct session *s) {
  static const char kFile[] = KOR_TEST_DATA "/1znf.pdb";
  void *mdl = kor_model_new(NULL), *copy = kor_model_new(NULL);
  int ierr = 1, jerr = 1;
  kor_model_read(mdl, s->io, s->libs, kFile, "PDB", "FIRST:@LAST: ", 7, &ierr);
  kor_model_read(copy, s->io, s->libs, kFile, "PDB", "FIRST:@LAST: ", 7, &jerr);
  int ok = ierr == 0 && jerr == 0;
  void *cd = kor_model_coordinates_pt(mdl), *seq = kor_model_sequence_pt(mdl);
  int found = -1, *atoms = NULL, count = 0;
  const int offsets[2] = {0, 0};
  kor_model_find_atoms(mdl, "PHE", "CA  CB  ", 4, 2, offsets, 2, 1, &found, &atoms, &count, s->libs);
  ok = ok && found == 10 && count == 2 && atoms && atoms[0] == kor_residue_find_atom(cd, seq, 9, "CA") &&
       atoms[1] == kor_residue_find_atom(cd, seq, 9, "CB");
  g_free(atoms);
  atoms = NULL;
  kor_model_find_dihedrals(mdl, "PHE", 5, 1, &found, &atoms, &count, s->libs);
  int *chi = NULL, nchi = 0;
  kor_coordinates_dihatoms_get(cd, seq, s->libs, 5, 9, &chi, &nchi, &ierr);
  ok = ok && found == 10 && count == 4 && nchi == 4 && memcmp(atoms, chi, 4 * sizeof(int)) == 0;
  g_free(atoms);
  g_free(chi);
  atoms = NULL;
  kor_model_find_atoms(mdl, "XYZ", "CA  ", 4, 1, offsets, 1, 1, &found, &atoms, &count, s->libs);
  ok = ok && found == 0;
  g_free(atoms);

  kor_model_to_iupac(mdl, s->libs, &ierr);
  ok = ok && ierr == 0;
  kor_model_reorder_atoms(mdl, s->libs, &ierr);
  ok = ok && ierr == 0 && text_is(kor_coordinates_atmnam_get(cd, 0), "N") &&
       text_is(kor_coordinates_atmnam_get(cd, 1), "CA");

  energy_data *edat = kor_energy_data_new();
  edat->radii_factor = 1.0f;
  kor_model_make_region(mdl, s->libs, 10.0f, 20, &ierr);
  ok = ok && ierr == 1 && slot_has("exposed enough");
  kor_error_clear();
  char *root = in_dir(s, "finger");
  kor_model_write_data(mdl, edat, s->libs, 2, 6.0f, 1, "PSA", root, 1.4f, 0.1f, "${LIB}/dnr_accpt.lib", &ierr);
  if (ierr == 0) kor_model_make_region(mdl, s->libs, 10.0f, 20, &ierr);
  kor_model_remark_set(mdl, "REMARK   1 MADE BY THE FRONT END");
  char *file = in_dir(s, "finger.pdb");
  struct kor_file *fh = kor_file_open(file, "w");
  kor_model_write(mdl, s->libs, NULL, 0, fh, "PDB", 0, 1, &jerr);
  int cerr = jerr;
  kor_file_close(fh, &cerr);
  char *text = contents(file);
  ok = ok && ierr == 0 && cerr == 0 && atoms_with_b(file, "  1.00") == 20 && atoms_with_b(file, "  0.00") == 207 - 20 &&
       text && strstr(text, "\nREMARK   1 MADE BY THE FRONT END\n");
  g_free(text);

  void *aln = kor_alignment_new(NULL);
  kor_alignment_append_model(aln, mdl, s->libs, kFile, "1znf");
  const int starts[1] = {101};
  kor_model_rename_segments(copy, "B", 1, 1, starts, 1, &ierr);
  kor_alignment_append_model(aln, copy, s->libs, kFile, "1znf_b");
  kor_model_res_num_from(mdl, copy, aln, s->libs, &ierr);
  ok = ok && ierr == 0 && text_is(kor_coordinates_resnum_get(cd, 0), "101") &&
       text_is(kor_coordinates_resnum_get(cd, 24), "125") && text_is(kor_sequence_segid_get(seq, 0), "B");
  /* Coloured by an alignment with a sequence that lacks residue 10: 2 for
   * the residue facing the gap, 1 for its neighbours, 0 elsewhere. */
  void *gapped = kor_alignment_new(NULL);
  kor_alignment_append_model(gapped, mdl, s->libs, kFile, "1znf");
  char *pir = scratch_file(s, "gapped.pir", ">P1;other\nsequence:other::::::::\nYKCGLCERS-VEKSALSRHQRVHKN*\n");
  int eof = 0;
  kor_alignment_read(gapped, s->io, s->libs, "all", 3, 1, NULL, 0, 0, pir, 0, "PIR", &eof, &ierr);
  if (ierr == 0) kor_model_color(mdl, gapped, &ierr);
  char *coloured = in_dir(s, "coloured.pdb");
  fh = kor_file_open(coloured, "w");
  kor_model_write(mdl, s->libs, NULL, 0, fh, "PDB", 0, 1, &jerr);
  cerr = jerr;
  kor_file_close(fh, &cerr);
  ok = ok && ierr == 0 && cerr == 0;
  text = contents(coloured);
  gchar **lines = g_strsplit(text ? text : "", "\n", -1);
  for (gchar **l = lines; *l && ok; ++l) {
    if (!g_str_has_prefix(*l, "ATOM") || strlen(*l) < 66) continue;
    const int number = atoi(*l + 22) - 100; /* residues numbered from 101 */
    const char *want = number == 10 ? "  2.00" : number == 9 || number == 11 ? "  1.00" : "  0.00";
    ok = strncmp(*l + 60, want, 6) == 0;
  }
  g_strfreev(lines);
  g_free(text);
  g_free(coloured);
  g_free(pir);
  kor_alignment_free(gapped);
  static const struct {
    float cutoff;
    int rows;
  } kSteps[] = {{3.0f, 24}, {3.85f, 4}, {4.275f, 0}};
  for (size_t k = 0; k < sizeof kSteps / sizeof kSteps[0]; ++k) {
    int rows = -1;
    kor_alignment_check_seqstruc(aln, s->io, s->libs, kSteps[k].cutoff, &rows, &ierr);
    ok = ok && ierr == 0 && rows == kSteps[k].rows;
  }
  void *one = kor_alignment_new(NULL);
  kor_alignment_append_model(one, mdl, s->libs, kFile, "1znf");
  kor_model_color(mdl, one, &ierr);
  ok = ok && ierr == 1;
  kor_error_clear();

  char *xref = in_dir(s, "finger.xref");
  kor_top_write_pdb_xref(copy, s->libs, xref, "FIRST:@LAST: ", 7, &ierr);
  text = contents(xref);
  ok = ok && ierr == 0 && text && strstr(text, "INT_RESNUM PDB_RESNUM RESNAM:      1  101:B  TYR") &&
       strstr(text, "Length [residues]                              :     25");
  g_free(text);

  char *cav = in_dir(s, "finger_cav");
  kor_volume_cavity(mdl, edat, s->libs, cav, "SURF", 1.0f, 1, 1.4f, 4.0f, 8.0f, 0.0f, 1.0f, 0, 0, &ierr);
  char *cav_file = g_strconcat(cav, ".cav", NULL);
  ok = ok && ierr == 0 && g_file_test(cav_file, G_FILE_TEST_EXISTS);
  kor_volume_cavity(mdl, edat, s->libs, cav, "SURF", 0.0f, 1, 1.4f, 4.0f, 8.0f, 0.0f, 1.0f, 0, 0, &ierr);
  ok = ok && ierr == 1;
  kor_error_clear();

  /* The CA atoms of the whole chain, picked by the older script's command. */
  const float slab[5] = {-1e30f, 1e30f, 0, 0, 0};
  const int widen[2] = {0, 0}, insertion[2] = {1, 100};
  int *picked = NULL, npicked = 0;
  kor_top_pick_atoms(mdl, NULL, s->libs, NULL, 0, &picked, &npicked, 0, 6.0f, slab, widen, insertion, "ALL", "CA",
                     "ATOM", "SEGMENT", "INITIALIZE", "ALL", "                    ", 10, "FIRST:@   LAST:     ", 10,
                     &ierr);
  ok = ok && ierr == 0 && npicked == 25;
  for (int k = 0; k < npicked && ok; ++k) ok = text_is(kor_coordinates_atmnam_get(cd, picked[k] - 1), "CA");
  g_free(picked);

  g_free(cav_file);
  g_free(cav);
  g_free(xref);
  kor_alignment_free(one);
  kor_alignment_free(aln);
  g_free(file);
  g_free(root);
  kor_energy_data_free(edat);
  kor_model_free(copy);
  kor_model_free(mdl);
  return ok ? 0 : 1;
}

const struct family kRecordFamilies[] = {
    {"residue types, atom names, random steps", residue_types_and_atoms},
    {"coordinate, sequence and alignment-entry records", records},
    {"dihedral angles and classes", dihedrals},
    {"feature derivatives and differences, pseudo atoms, excluded pairs", features_and_pseudo_atoms},
    {"selections by residue kind, rotation and transformation", selections_by_kind},
    {"model editing, regions, numbering, cross-references, cavities, picking", model_editing},
};
const size_t kRecordFamilyCount = sizeof kRecordFamilies / sizeof kRecordFamilies[0];
