/* A front end written in C that keeps its own data in HDF5 files through the
 * library's HDF5 file routines and uses its string helpers, with the public
 * header and the shared library (and HDF5 itself, for the dataset it makes
 * extendable). For a plain name and a compressed one it creates a file with
 * kor_hdf_create, appends residues to an extendable dataset in two blocks,
 * writes the per-sequence datasets of a sequence database, closes the file,
 * reopens it read-only through the same record and reads everything back
 * (a dataset of the wrong shape is refused, a missing one reads as empty, a
 * record that still holds a file is refused); then it splits and
 * substitutes text with the string helpers and takes the map files' machine
 * stamp. Exits with 0 on success, else with the number of the failed check
 * (and a line on standard error). */
#include <glib.h>
#include <glib/gstdio.h>
#include <hdf5.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "korvanel.h"

static int fail(int code, const char *what) {
  fprintf(stderr, "frontend_hdf_strings: %s\n", what);
  return code;
}

/* 1 when the error slot holds an error whose text contains part. */
static int slot_holds(const char *part) {
  GError *e = kor_error_get();
  int found = e && strstr(e->message, part) != NULL;
  if (e) g_error_free(e);
  return found;
}

#define CODE_LENGTH 40

/* Writes the file under name and reads it back; 0 or the failed check. */
static int round_trip(const char *name, struct kor_file *fh) {
  int64_t file = kor_hdf_create(name, H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT, fh);
  if (file < 0) return fail(10, "kor_hdf_create");

  /* An extendable dataset of residues, appended to in two blocks. */
  hsize_t none = 0, unlimited = H5S_UNLIMITED, chunk = 16;
  hid_t space = H5Screate_simple(1, &none, &unlimited);
  hid_t props = H5Pcreate(H5P_DATASET_CREATE);
  H5Pset_chunk(props, 1, &chunk);
  hid_t seqdb = H5Dcreate2(file, "/seqdb", H5T_NATIVE_UCHAR, space, H5P_DEFAULT, props, H5P_DEFAULT);
  H5Pclose(props);
  H5Sclose(space);
  if (seqdb < 0) return fail(11, "H5Dcreate2");
  unsigned long long size = 0;
  if (kor_dataset_append_uchar(seqdb, &size, 3, (const unsigned char *)"ACD") != 0 || size != 3)
    return fail(12, "kor_dataset_append_uchar");
  if (kor_dataset_append(seqdb, &size, 5, H5T_NATIVE_UCHAR, "EFGHI") != 0 || size != 8)
    return fail(13, "kor_dataset_append");
  H5Dclose(seqdb);

  /* The per-sequence datasets of two sequences of 3 and 5 residues. */
  const int iseqdb[2] = {1, 4}, nseqdb[2] = {3, 5};
  const float resoldb[2] = {1.5f, -1.0f};
  char codes[2 * CODE_LENGTH];
  memset(codes, ' ', sizeof codes);
  memcpy(codes, "first", 5);
  memcpy(codes + CODE_LENGTH, "second", 6);
  if (kor_hdf_write_seqdb(file, 2, iseqdb, nseqdb, codes, resoldb, "XS", CODE_LENGTH) != 0)
    return fail(14, "kor_hdf_write_seqdb");
  if (kor_hdf_write_seqdb(file, 2, iseqdb, NULL, codes, resoldb, "XS", CODE_LENGTH) >= 0)
    return fail(26, "a missing array of the sequences is refused");
  if (kor_hdf_close(file, fh) != 0) return fail(15, "kor_hdf_close after writing");

  /* The same record serves again after its close. */
  file = kor_hdf_open(name, 0, H5P_DEFAULT, fh);
  if (file < 0) return fail(16, "kor_hdf_open");
  kor_error_clear();
  if (kor_hdf_open(name, 0, H5P_DEFAULT, fh) >= 0 || !slot_holds("file record already holds a file"))
    return fail(17, "a record that holds a file is refused");
  kor_error_clear();
  if (kor_hdf_open(name, 0, H5P_DEFAULT, NULL) >= 0 || !slot_holds("no file record given"))
    return fail(27, "a missing record is refused");
  unsigned long long dims[1] = {99};
  if (kor_dataset_get_ndsize(file, "/seqdb", 1, dims) != 0 || dims[0] != 8)
    return fail(18, "kor_dataset_get_ndsize of /seqdb");
  if (kor_dataset_get_ndsize(file, "/absent", 1, dims) != 0 || dims[0] != 0)
    return fail(19, "a missing dataset reads as empty");
  signed char residues[8];
  dims[0] = 8;
  if (kor_dataset_read_char(file, "/seqdb", 1, dims, residues) != 0 || memcmp(residues, "ACDEFGHI", 8) != 0)
    return fail(20, "kor_dataset_read_char");
  unsigned char bytes[8];
  if (kor_dataset_read(file, "/seqdb", 1, dims, H5T_NATIVE_UCHAR, bytes) != 0 || memcmp(bytes, "ACDEFGHI", 8) != 0)
    return fail(21, "kor_dataset_read");
  int ints[2] = {0, 0};
  dims[0] = 2;
  if (kor_dataset_read_int(file, "/nseqdb", 1, dims, ints) != 0 || ints[0] != 3 || ints[1] != 5)
    return fail(22, "kor_dataset_read_int");
  float floats[2] = {0, 0};
  double doubles[2] = {0, 0};
  if (kor_dataset_read_float(file, "/resoldb", 1, dims, floats) != 0 || floats[0] != 1.5f || floats[1] != -1.0f ||
      kor_dataset_read_double(file, "/resoldb", 1, dims, doubles) != 0 || doubles[0] != 1.5 || doubles[1] != -1.0)
    return fail(23, "kor_dataset_read_float and _double");
  kor_error_clear();
  dims[0] = 3;
  if (kor_dataset_read_int(file, "/iseqdb", 1, dims, ints) >= 0 || !slot_holds("Corrupt datafile"))
    return fail(24, "a dataset of the wrong shape is refused");
  if (kor_hdf_close(file, fh) != 0) return fail(25, "kor_hdf_close after reading");
  return 0;
}

static int strings(void) {
  /* Every separator ends a token. */
  char **tokens = str_split_tokens("a::b:", ":");
  int ok = tokens && tokens[0] && strcmp(tokens[0], "a") == 0 && tokens[1] && strcmp(tokens[1], "") == 0 &&
           tokens[2] && strcmp(tokens[2], "b") == 0 && tokens[3] && strcmp(tokens[3], "") == 0 && !tokens[4];
  str_freev(tokens);
  if (!ok) return fail(40, "str_split_tokens");
  tokens = str_split_tokens("", ":");
  ok = tokens && tokens[0] && strcmp(tokens[0], "") == 0 && !tokens[1];
  str_freev(tokens);
  if (!ok) return fail(41, "str_split_tokens of an empty string");

  static const struct {
    const char *text, *search, *replacement, *expected;
  } subs[] = {
      {"${LIB}/models/${LIB}", "${LIB}", "/opt/lib", "/opt/lib/models//opt/lib"},
      {"x${LIB}y", "${LIB}", "<${LIB}>", "x<${LIB}>y"}, /* inserted once, not searched again */
      {"a\\nb\\n", "\\n", "\n", "a\nb\n"},
      {"keep", "${LIB}", NULL, "keep"},
      {"a${JOB}b", "${JOB}", NULL, "ab"}, /* a missing replacement is empty */
  };
  for (size_t i = 0; i < sizeof subs / sizeof subs[0]; ++i) {
    GString *d = g_string_new(subs[i].text);
    dstr_strsubg(d, subs[i].search, subs[i].replacement);
    ok = strcmp(d->str, subs[i].expected) == 0;
    g_string_free(d, TRUE);
    if (!ok) return fail(42, subs[i].text);
  }

  static const struct {
    const char *start, *component, *expected;
  } paths[] = {{"", "pdb", "pdb"}, {"lib/", "pdb", "lib/pdb"}, {"lib", "pdb", "lib/pdb"}};
  for (size_t i = 0; i < sizeof paths / sizeof paths[0]; ++i) {
    GString *d = g_string_new(paths[i].start);
    dstr_append_path(d, paths[i].component);
    ok = strcmp(d->str, paths[i].expected) == 0;
    g_string_free(d, TRUE);
    if (!ok) return fail(43, "dstr_append_path");
  }

  char *trimmed = dstrndup_trim("  ab  x", 6);
  ok = strcmp(trimmed, "  ab") == 0;
  free(trimmed);
  trimmed = dstrndup_trim(NULL, 4);
  ok = ok && strcmp(trimmed, "") == 0;
  free(trimmed);
  if (!ok) return fail(44, "dstrndup_trim");

  unsigned char stamp[4] = {1, 2, 3, 4};
  get_machine_stamp(stamp);
  const unsigned char mark = kor_is_bigendian() ? 0x11 : 0x44;
  if (stamp[0] != mark || stamp[1] != mark || stamp[2] != 0 || stamp[3] != 0) return fail(45, "get_machine_stamp");
  return 0;
}

static int run(void) {
  int ierr = 1;
  kor_start(&ierr);
  if (ierr != 0) return fail(2, "kor_start");
  for (int level = 0; level < 5; ++level) kor_log_set(level, 0);
  const char *tmp = g_getenv("TMPDIR");
  char *dir = g_build_filename(tmp && *tmp ? tmp : g_get_tmp_dir(), "frontend_hdf_XXXXXX", NULL);
  if (!g_mkdtemp(dir)) return fail(3, "a temporary directory");
  struct kor_file *fh = kor_file_open_stream(NULL, NULL, NULL, NULL);
  int status = 0;
  static const char *const names[] = {"db.hdf5", "db.hdf5.gz"};
  for (size_t i = 0; i < 2 && status == 0; ++i) {
    char *name = g_build_filename(dir, names[i], NULL);
    status = round_trip(name, fh);
    /* The compressed file is all that stays: its temporary copy has gone. */
    if (status == 0 && !g_file_test(name, G_FILE_TEST_IS_REGULAR)) status = fail(30, "the file stays after close");
    g_remove(name);
    g_free(name);
  }
  kor_file_close(fh, &ierr);
  if (status == 0 && g_rmdir(dir) != 0) status = fail(31, "only the files written stand in the directory");
  g_free(dir);

  /* With nothing on HDF5's error stack the error is a generic one. */
  kor_error_clear();
  H5Eclear2(H5E_DEFAULT);
  kor_hdf_handle_error();
  if (status == 0 && !slot_holds("Generic error in HDF5 library")) status = fail(32, "kor_hdf_handle_error");
  if (status == 0) status = strings();
  return status;
}

int main(void) { return run(); }
