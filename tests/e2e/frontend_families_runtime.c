/* The families of the run-time layer that every front end stands on: the run
 * log and the error slot, versions and installation names, start-up and
 * shut-down, timers, serialization, the file layer (handles, names,
 * compressed files, file search) and the array accessors. Reference values
 * come from outside the library: the system's uname, the bytes a
 * little-endian encoding gives, gzip and bzip2 for compressed files. */
#include <glib/gstdio.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/utsname.h>
#include <time.h>

#include "frontend_families.h"

/* ---- the run log, collected ---------------------------------------------- */

static void collect(void *data, const char *text) { g_string_append((GString *)data, text); }
static int g_released = 0;
static void release(void *data) {
  (void)data;
  ++g_released;
}

/* Sends the run log of every level to text; stop_log puts back what the
 * front end runs with (standard output, every level off). */
static void start_log(GString *text) {
  kor_log_function_set(collect, release, text);
  for (int level = 0; level < 5; ++level) kor_log_set(level, 1);
}
static void stop_log(void) {
  kor_log_function_set(NULL, NULL, NULL);
  for (int level = 0; level < 5; ++level) kor_log_set(level, 0);
}

/* Each level's line reaches the front end's function only while its switch
 * is on; an error line also fills the error slot with its type code; the
 * slot takes and hands back an error of the front end's own. The release
 * function runs once when the log function is replaced. A level outside
 * 0..4 is never on and cannot be switched. */
static int run_log(struct session *s) {
  (void)s;
  GString *text = g_string_new("");
  g_released = 0;
  start_log(text);
  /* Output (level index 0) and note (1) lines, switched on and off. */
  static const struct {
    int level, on;
    const char *line;
  } cases[] = {{0, 1, "out 1"}, {1, 1, "note 2"}, {0, 0, ""}, {1, 0, ""}};
  int ok = kor_log_get(0) == 1 && kor_log_get(3) == 1 && kor_log_get(5) == 0 && kor_log_get(-1) == 0;
  for (size_t k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
    g_string_truncate(text, 0);
    kor_log_set(cases[k].level, cases[k].on);
    if (cases[k].level == 0) kor_logout("out %d", 1);
    else kor_lognote("note %d", 2);
    ok = ok && strcmp(text->str, cases[k].line) == 0;
    kor_log_set(cases[k].level, 1);
  }
  kor_log_set(7, 1); /* no such level: nothing switched */
  ok = ok && kor_log_get(7) == 0;
  g_string_truncate(text, 0);
  kor_log_write("as it is");
  kor_log_write(NULL);
  ok = ok && strcmp(text->str, "as it is") == 0;
  g_string_truncate(text, 0);
  kor_logwarning("frontend", "watch %s", "this");
  ok = ok && strcmp(text->str, "frontend___W> watch this\n") == 0;
  g_string_truncate(text, 0);
  kor_error_clear();
  kor_logerror("frontend", 10, "failed %d times", 3);
  GError *e = kor_error_get();
  ok = ok && strcmp(text->str, "frontend___E> failed 3 times\n") == 0 && e &&
       e->domain == g_quark_from_string("korvanel-error-quark") && e->domain == kor_error_quark() && e->code == 10 &&
       strcmp(e->message, text->str) == 0;
  if (e) g_error_free(e);
  GError *own = g_error_new_literal(kor_error_quark(), 4, "the front end's own");
  kor_error_set(own);
  g_error_free(own);
  e = kor_error_get();
  ok = ok && e && e->code == 4 && strcmp(e->message, "the front end's own") == 0;
  if (e) g_error_free(e);
  kor_error_set(NULL);
  ok = ok && kor_error_get() == NULL;
  stop_log();
  ok = ok && g_released == 1;
  g_string_free(text, TRUE);
  return ok ? 0 : 1;
}

/* ---- versions, installation names, the job name, commands ---------------- */

static int is_date_time(const char *t) {
  static const char kShape[] = "dddd/dd/dd dd:dd:dd";
  if (!t || strlen(t) != sizeof kShape - 1) return 0;
  for (size_t k = 0; kShape[k]; ++k)
    if (kShape[k] == 'd' ? !g_ascii_isdigit(t[k]) : t[k] != kShape[k]) return 0;
  return 1;
}

/* The version texts, build date and machine (the system's own uname), the
 * run header that holds them, the installation's directories (libs.lib and
 * the residue-type library in the library directory), the job name that
 * "$(JOB)" stands for, a command run through the shell: its output file,
 * and the exit code of a failing one (refused, in the error slot); the
 * host's byte order. */
static int versions_and_names(struct session *s) {
  char *shortv = kor_short_version_get(), *longv = kor_long_version_get(), *machine = kor_uname();
  struct utsname u;
  char *own = uname(&u) == 0 ? g_strdup_printf("%s %s %s %s", u.sysname, u.nodename, u.release, u.machine) : NULL;
  int ok = strcmp(shortv, "3v0") == 0 && g_str_has_prefix(longv, "KORVANEL 3v0") &&
           is_date_time(kor_build_date_get()) && *kor_exe_type_get() && own && strcmp(machine, own) == 0;
  GString *text = g_string_new("");
  start_log(text);
  kor_write_header();
  kor_top_pre();
  kor_top_post();
  stop_log();
  ok = ok && strstr(text->str, longv) && strstr(text->str, machine) && strstr(text->str, kor_build_date_get());

  char *restyp = g_build_filename(kor_libdir_get(), "restyp.lib", NULL);
  const char *surf = NULL, *pair = NULL;
  kor_pszlibs_get(&surf, &pair);
  char *bindir = kor_bindir_get(), *inifil = kor_inifil_get(), *incdir = kor_incdir_get(),
       *dynlibdir = kor_dynlibdir_get();
  ok = ok && kor_file_exists(restyp) && surf && pair && bindir && inifil && incdir && dynlibdir &&
       g_str_has_suffix(dynlibdir, kor_exe_type_get()) && kor_debug_get() == 0;

  char *job = g_strdup(kor_jobname_get());
  kor_jobname_set("frontend_job");
  char *log = kor_file_expand("$(JOB).log");
  ok = ok && strcmp(kor_jobname_get(), "frontend_job") == 0 && strcmp(log, "frontend_job.log") == 0;
  kor_jobname_set(strcmp(job, "(stdin)") == 0 ? NULL : job);
  ok = ok && strcmp(kor_jobname_get(), job) == 0;

  /* The installation variable is only read at start-up: naming a directory
   * now sets it for the processes to come, NULL changes nothing. */
  const char *var = "KORINSTALL3v0";
  char *before = g_strdup(g_getenv(var));
  kor_install_dir_set(s->dir);
  ok = ok && g_strcmp0(g_getenv(var), s->dir) == 0;
  kor_install_dir_set(NULL);
  ok = ok && g_strcmp0(g_getenv(var), s->dir) == 0;
  if (before) g_setenv(var, before, TRUE);
  else g_unsetenv(var);

  char *out = in_dir(s, "say.txt");
  int status = -1;
  kor_system("printf 'said\\n'", out, &status);
  char *said = contents(out);
  ok = ok && status == 0 && said && strcmp(said, "said\n") == 0;
  kor_system("exit 3", "", &status);
  ok = ok && status == 3 && slot_has("failed with code 3");
  kor_error_clear();
  const uint32_t one = 1;
  unsigned char first_byte;
  memcpy(&first_byte, &one, 1);
  ok = ok && kor_is_bigendian() == (first_byte == 0);

  g_free(said);
  g_free(out);
  g_free(before);
  g_free(log);
  g_free(job);
  g_free(bindir);
  g_free(inifil);
  g_free(incdir);
  g_free(dynlibdir);
  g_free(restyp);
  g_string_free(text, TRUE);
  g_free(own);
  g_free(machine);
  g_free(longv);
  g_free(shortv);
  return ok ? 0 : 1;
}

/* ---- start-up and shut-down in child processes --------------------------- */

static void child_collect(void *data, const char *text) {
  (void)data;
  fputs(text, stdout);
  fputc('\n', stdout);
}

/* The command line's start-up hands back the expanded library directory and
 * the directory of dynamic libraries. */
static void call_init_cmdline(void *arg) {
  (void)arg;
  char *libdir = NULL, *dynlibdir = NULL;
  int ierr = 1;
  kor_init_cmdline(2, &libdir, &dynlibdir, &ierr);
  char *dyn = kor_dynlibdir_get();
  int ok = ierr == 0 && libdir && strcmp(libdir, kor_libdir_get()) == 0 && dynlibdir && strcmp(dynlibdir, dyn) == 0;
  _exit(ok ? 0 : 9);
}
/* Without a script on its command line the start-up ends the run with its
 * usage line. */
static void call_init_no_script(void *arg) {
  (void)arg;
  char *libdir = NULL, *dynlibdir = NULL;
  int ierr = 0;
  kor_log_function_set(child_collect, NULL, NULL);
  kor_log_set(0, 1);
  kor_init_cmdline(1, &libdir, &dynlibdir, &ierr);
}
/* Shut-down writes the closing times and ends the run with status 0. */
static void call_end(void *arg) {
  (void)arg;
  kor_log_function_set(child_collect, NULL, NULL);
  kor_log_set(0, 1);
  kor_log_set(1, 1);
  kor_end();
}

/* The exit status and standard output of a child that makes the call. */
static int child_output(void (*call)(void *), const char *file, char **text) {
  fflush(NULL);
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (!freopen(file, "w", stdout)) _exit(8);
    call(NULL);
    _exit(7);
  }
  int st = 0;
  if (waitpid(pid, &st, 0) != pid || !WIFEXITED(st)) return -1;
  *text = contents(file);
  return WEXITSTATUS(st);
}

static int start_and_end(struct session *s) {
  int ok = child_status(call_init_cmdline, NULL) == 0;
  char *file = in_dir(s, "child.out"), *text = NULL;
  ok = ok && child_output(call_init_no_script, file, &text) == 1 && text && strstr(text, "usage: kor3v0 script");
  g_free(text);
  text = NULL;
  ok = ok && child_output(call_end, file, &text) == 0 && text && strstr(text, "Total CPU time");
  g_free(text);
  g_free(file);
  return ok ? 0 : 1;
}

/* ---- timers ---------------------------------------------------------------- */

/* Spends about the CPU seconds; the count of its steps. */
static double burn(double seconds) {
  const clock_t until = clock() + (clock_t)(seconds * CLOCKS_PER_SEC);
  double x = 0.0;
  while (clock() < until) x += 1.0;
  return x;
}

/* Today's date in the local time zone, "YYYY/MM/DD". */
static void local_date(char out[16]) {
  const time_t clock_now = time(NULL);
  struct tm local;
  if (!localtime_r(&clock_now, &local) || strftime(out, 16, "%Y/%m/%d", &local) == 0) strcpy(out, "?");
}

/* A timer counts CPU time only while it runs; a stopped one keeps its total;
 * marks before a start give 0. The date and time text has the shape
 * "YYYY/MM/DD HH:MM:SS" and today's date; the time mark reaches the log. */
static int timers(struct session *s) {
  (void)s;
  kor_timer *t = kor_timer_new();
  double inc = -1.0, tot = -1.0;
  kor_timer_mark(t, &inc, &tot);
  int ok = inc == 0.0 && tot == 0.0;
  kor_timer_start(t);
  int ok_burn = burn(0.05) > 0.0;
  kor_timer_mark(t, &inc, &tot);
  ok = ok && tot > 0.0 && tot < 5.0 && inc == tot;
  kor_timer_stop(t);
  double stopped = tot;
  kor_timer_mark(t, &inc, &stopped);
  ok_burn = ok_burn && burn(0.03) > 0.0;
  double later = -1.0;
  kor_timer_mark(t, &inc, &later);
  ok = ok && ok_burn && later == stopped && inc == 0.0 && stopped >= tot;
  kor_timer_free(t);
  kor_timer_free(NULL);

  /* The date is taken before and after: midnight may pass in between. */
  char before[16], after[16];
  local_date(before);
  char *now = kor_current_time_get();
  GString *text = g_string_new("");
  start_log(text);
  kor_time_mark();
  stop_log();
  local_date(after);
  ok = ok && is_date_time(now) && (strncmp(now, before, 10) == 0 || strncmp(now, after, 10) == 0);
  ok = ok && strstr(text->str, "time_mark___> Total, incremental CPU time [sec]:") &&
       (strstr(text->str, before) || strstr(text->str, after));
  g_string_free(text, TRUE);
  g_free(now);
  return ok ? 0 : 1;
}

/* ---- serialization --------------------------------------------------------- */

/* Integers, reals and doubles written through a file handle are the
 * little-endian bytes of their values and read back the same; a read past
 * the end of the data is refused. */
static int serialization(struct session *s) {
  static const unsigned char kBytes[24] = {0x01, 0x00, 0x00, 0x00, 0xfe, 0xff, 0xff, 0xff, 0x04, 0x03, 0x02, 0x01,
                                           0x00, 0x00, 0xc0, 0x3f, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xd0, 0xbf};
  const int32_t ints[3] = {1, -2, 0x01020304};
  const float reals[1] = {1.5f};
  const double doubles[1] = {-0.25};
  char *file = in_dir(s, "values.bin");
  kor_serialize_setup();
  struct kor_file *fh = kor_file_open(file, "wb");
  int ierr = 1;
  int ok = fh && kor_serialize_int(fh, ints, 3, &ierr) && kor_serialize_float(fh, reals, 1, &ierr) &&
           kor_serialize_double(fh, doubles, 1, &ierr);
  int cerr = 0;
  kor_file_close(fh, &cerr);
  gchar *bytes = NULL;
  gsize n = 0;
  ok = ok && cerr == 0 && g_file_get_contents(file, &bytes, &n, NULL) && n == sizeof kBytes &&
       memcmp(bytes, kBytes, n) == 0;
  g_free(bytes);
  int32_t i[3] = {0};
  float f = 0.0f;
  double d = 0.0;
  fh = kor_file_open(file, "rb");
  ok = ok && fh && kor_unserialize_int(fh, i, 3, &ierr) && kor_unserialize_float(fh, &f, 1, &ierr) &&
       kor_unserialize_double(fh, &d, 1, &ierr) && memcmp(i, ints, sizeof ints) == 0 && f == 1.5f && d == -0.25;
  int32_t past = 99;
  ok = ok && kor_unserialize_int(fh, &past, 1, &ierr) == 0 && ierr == 1;
  kor_error_clear();
  cerr = 0;
  kor_file_close(fh, &cerr);
  g_free(file);
  return ok ? 0 : 1;
}

/* ---- the file layer -------------------------------------------------------- */

struct memory_stream {
  GString *bytes;
  size_t at;
  int closed;
};
static size_t stream_read(void *data, char *buffer, size_t length, int *ierr) {
  struct memory_stream *m = data;
  size_t n = m->bytes->len - m->at < length ? m->bytes->len - m->at : length;
  memcpy(buffer, m->bytes->str + m->at, n);
  m->at += n;
  *ierr = 0;
  return n;
}
static void stream_write(void *data, const char *buffer, size_t length, int *ierr) {
  g_string_append_len(((struct memory_stream *)data)->bytes, buffer, (gssize)length);
  *ierr = 0;
}
static void stream_close(void *data) { ((struct memory_stream *)data)->closed = 1; }

/* The output of a decompressing command run on file (NULL when it failed). */
static char *decompressed(const struct session *s, const char *command, const char *file) {
  char *quoted = g_shell_quote(file), *line = g_strdup_printf("%s %s", command, quoted);
  char *out = in_dir(s, "decompressed.txt");
  int status = -1;
  kor_system(line, out, &status);
  char *text = status == 0 ? contents(out) : NULL;
  g_remove(out);
  g_free(out);
  g_free(line);
  g_free(quoted);
  return text;
}

/* A handle over the front end's own stream; a named handle's name and line
 * count; lines and whole files read from a stream; names expanded. */
static int file_handles(struct session *s) {
  struct memory_stream m = {g_string_new(""), 0, 0};
  struct kor_file *fh = kor_file_open_stream(stream_read, stream_write, stream_close, &m);
  int ierr = 1;
  char got[8] = {0};
  int ok = kor_file_write_buffer(fh, "abcdef", 6, &ierr) && ierr == 0 && strcmp(m.bytes->str, "abcdef") == 0 &&
           kor_file_read_buffer(fh, got, 4, &ierr) && strcmp(got, "abcd") == 0;
  ok = ok && kor_file_read_buffer(fh, got, 4, &ierr) == 0 && ierr == 1; /* 2 bytes left */
  kor_error_clear();
  kor_file_check_errors(fh, &ierr);
  ok = ok && ierr == 0;
  int cerr = 0;
  kor_file_close(fh, &cerr);
  ok = ok && m.closed && cerr == 0;
  g_string_free(m.bytes, TRUE);
  ok = ok && kor_file_write_buffer(NULL, "x", 1, &ierr) == 0 && ierr == 1 && slot_has("No open file");
  kor_error_clear();
  ok = ok && kor_file_open(KOR_TEST_DATA "/seqdb/small.pir", "a") == NULL && slot_has("Invalid file mode");
  kor_error_clear();

  /* The first entry of a PIR file read from a named handle. */
  const char *pir = KOR_TEST_DATA "/seqdb/small.pir";
  fh = kor_file_open(pir, "r");
  char name[64];
  if (fh) kor_file_name_get(fh, name, (int)sizeof name);
  const size_t len = strlen(pir);
  ok = ok && fh && memcmp(name, pir, len) == 0 && name[len] == ' ' && name[sizeof name - 1] == ' ';
  void *aln = kor_alignment_new(NULL);
  int eof = 0;
  if (fh) kor_alignment_read_one(aln, fh, s->io, s->libs, 0, "PIR", &eof, &ierr);
  /* Up to the first entry's sequence line: its comment, a blank, the code
   * and the description lines. */
  const int lines = fh ? kor_file_linenum_get(fh) : 0;
  ok = ok && ierr == 0 && lines >= 5 && lines <= 7;
  cerr = 0;
  if (fh) kor_file_close(fh, &cerr);
  kor_alignment_free(aln);

  FILE *fp = fopen(pir, "rb");
  GString *line = g_string_new("");
  int count = 0;
  eof = 0;
  while (fp && !eof) {
    kor_file_read_line(fp, line, &ierr, &eof);
    if (count == 2) ok = ok && strcmp(line->str, ">P1;1ejgA") == 0;
    count += !eof && ierr == 0;
    if (ierr) break;
  }
  char *whole = contents(pir), *read = NULL;
  size_t n = 0;
  if (fp) rewind(fp);
  if (fp) kor_file_read_contents(fp, &read, &n, &ierr);
  int newlines = 0;
  for (const char *c = whole; c && *c; ++c) newlines += *c == '\n';
  ok = ok && fp && count == newlines && ierr == 0 && read && whole && n == strlen(whole) && strcmp(read, whole) == 0;
  if (fp) fclose(fp);
  g_string_free(line, TRUE);
  g_free(read);
  g_free(whole);

  g_setenv("KOR_FRONTEND_VAR", "value", TRUE);
  char *lib = g_strconcat(kor_libdir_get(), "/x", NULL);
  const struct {
    const char *name, *expanded;
  } kExpand[] = {{"${KOR_FRONTEND_VAR}/a", "value/a"},
                 {"$(KOR_FRONTEND_VAR).b", "value.b"},
                 {"${LIB}/x", lib},
                 {"${KOR_FRONTEND_UNSET}c", "c"},
                 {"plain", "plain"}};
  for (size_t k = 0; k < sizeof kExpand / sizeof kExpand[0]; ++k) {
    char *e = kor_file_expand(kExpand[k].name);
    ok = ok && strcmp(e, kExpand[k].expanded) == 0;
    g_free(e);
  }
  g_unsetenv("KOR_FRONTEND_VAR");
  g_free(lib);
  return ok ? 0 : 1;
}

/* Files written compressed by their name's ending (gzip and bzip2 read them
 * back), found under their plain name and read through it; the compression
 * plan of a name, temporary names, the search along directories and
 * extensions, and deletion (a missing file refused). */
static int compressed_files(struct session *s) {
  static const char kText[] = "line one\nline two\n";
  static const struct {
    const char *name, *command;
    int format;
  } kCases[] = {{"c.txt.gz", "gzip -dc", KOR_COMPRESSION_GZ}, {"c.txt.bz2", "bzip2 -dc", KOR_COMPRESSION_BZ2}};
  int ok = 1, ierr = 1;
  for (size_t k = 0; k < sizeof kCases / sizeof kCases[0] && ok; ++k) {
    char *file = in_dir(s, kCases[k].name);
    char *plain = g_strndup(file, strlen(file) - strlen(strrchr(kCases[k].name, '.')));
    struct kor_file *fh = kor_file_open(file, "w");
    ok = fh && kor_file_write_buffer(fh, kText, strlen(kText), &ierr);
    int cerr = 0;
    kor_file_close(fh, &cerr);
    char *back = decompressed(s, kCases[k].command, file);
    const char *const plain_name[1] = {plain};
    ok = ok && cerr == 0 && back && strcmp(back, kText) == 0 && !kor_file_exists(plain) && kor_file_exists(file) &&
         kor_file_exists_z(plain) && kor_file_exists_z_(plain_name);
    int flag = -1;
    kor_inquire(file, &flag);
    ok = ok && flag == 1;
    /* Read through its plain name: the text as written. */
    char got[sizeof kText] = {0};
    fh = kor_file_open(plain, "r");
    ok = ok && fh && kor_file_read_buffer(fh, got, strlen(kText), &ierr) && strcmp(got, kText) == 0;
    cerr = 0;
    if (fh) kor_file_close(fh, &cerr);
    /* The plan for reading the plain name: a temporary copy of the
     * compressed file; for a name without an ending, the name itself. */
    char *open = NULL, *comp = NULL;
    int format = -1;
    ok = ok && kor_file_compression(plain, "r", NULL, &open, &comp, &format) == 1 && format == kCases[k].format &&
         comp && strcmp(comp, file) == 0 && open && kor_file_exists(open);
    if (open) g_remove(open);
    g_free(open);
    g_free(comp);
    open = comp = NULL;
    ok = ok && kor_file_compression(plain, "w", NULL, &open, &comp, &format) == 0 && format == KOR_COMPRESSION_NONE &&
         !comp && strcmp(open, plain) == 0;
    g_free(open);
    /* Prepared and finished by hand: what is written to the copy ends up
     * compressed under the name. */
    g_remove(file);
    int compressed = -1;
    char *copy = kor_file_prep(file, "w", &compressed, &ierr);
    ok = ok && ierr == 0 && compressed == 1 && copy && strcmp(copy, file) != 0 &&
         g_file_set_contents(copy, "by hand\n", -1, NULL);
    if (copy) kor_file_unprep(file, copy, "w", compressed, &ierr);
    g_free(back);
    back = decompressed(s, kCases[k].command, file);
    ok = ok && ierr == 0 && copy && !kor_file_exists(copy) && back && strcmp(back, "by hand\n") == 0;
    kor_file_delete(file, &ierr);
    ok = ok && ierr == 0 && !kor_file_exists_z(plain);
    g_free(copy);
    g_free(back);
    g_free(plain);
    g_free(file);
  }
  /* A missing file, in the session's own folder (never in the source tree). */
  char *absent = in_dir(s, "no_such_file.txt");
  kor_file_delete(absent, &ierr);
  ok = ok && ierr == -1;
  g_free(absent);
  kor_error_clear();

  char *tmp = kor_file_tmpname("some/dir/template.pdb", 17); /* "some/dir/template" */
  char *base = tmp ? g_path_get_basename(tmp) : NULL;
  GStatBuf st;
  ok = ok && tmp && g_str_has_prefix(base, "template.") && strlen(base) == strlen("template.XXXXXX") &&
       g_stat(tmp, &st) == 0 && st.st_size == 0;
  if (tmp) g_remove(tmp);
  g_free(base);
  g_free(tmp);

  /* The search along directories and extensions: the compressed structure
   * is found under its plain name, "pdb" is tried as a prefix. */
  const char *const dirs[3] = {"/no/such/dir", KOR_TEST_DATA, NULL};
  const char *const exts[3] = {"", ".pdb", NULL};
  char *found = kor_file_exists_z_path("d1lfma_", dirs, exts);
  char *prefixed = kor_fullfn("1znf", dirs, exts, &ierr);
  ok = ok && found && strcmp(found, KOR_TEST_DATA "/d1lfma_.pdb") == 0 && ierr == 0 && prefixed &&
       strcmp(prefixed, KOR_TEST_DATA "/1znf.pdb") == 0;
  char *missing = kor_fullfn("no_such_code", dirs, exts, &ierr);
  ok = ok && !missing && ierr == 1 && slot_has("File not found: no_such_code");
  kor_error_clear();
  g_free(prefixed);
  g_free(found);
  return ok ? 0 : 1;
}

/* ---- array accessors ------------------------------------------------------- */

/* An array handle is the address of one of the library's arrays; an all-zero
 * one is an array without storage. The 3-D real array is dimensioned by the
 * front end: elements first index fastest in the storage the 1-D address
 * gives, kept when it grows with keep, zero without. */
static int arrays(struct session *s) {
  (void)s;
  static union {
    unsigned char bytes[256];
    double align;
  } empty, slot; /* the storage is the library's: kept for the life of the process */
  int ok = kor_int1_pt(&empty) == NULL && kor_float1_pt(&empty) == NULL && kor_double1_pt(&empty) == NULL &&
           kor_uchar1_pt(&empty) == NULL;
  kor_float3_dimension(&slot, 2, 3, 4, 0);
  float *p = kor_float1_pt(&slot);
  kor_float3_set(&slot, 1, 2, 3, 4.5f);
  ok = ok && p && p[1 + 2 * 2 + 6 * 3] == 4.5f && kor_float3_get(&slot, 0, 0, 0) == 0.0f;
  p[0] = -2.0f;
  kor_float3_dimension(&slot, 3, 3, 5, 1);
  ok = ok && kor_float3_get(&slot, 1, 2, 3) == 4.5f && kor_float3_get(&slot, 0, 0, 0) == -2.0f &&
       kor_float3_get(&slot, 2, 2, 4) == 0.0f && kor_float1_pt(&slot)[1 + 3 * 2 + 9 * 3] == 4.5f;
  kor_float3_dimension(&slot, 3, 3, 4, 0);
  ok = ok && kor_float3_get(&slot, 1, 2, 3) == 0.0f && kor_float3_get(&slot, 0, 0, 0) == 0.0f;
  return ok ? 0 : 1;
}

const struct family kRuntimeFamilies[] = {
    {"run log and error slot", run_log},
    {"versions, installation names, job name, commands", versions_and_names},
    {"start-up and shut-down", start_and_end},
    {"timers and time marks", timers},
    {"serialization", serialization},
    {"file handles, lines, names", file_handles},
    {"compressed files, temporary names, file search", compressed_files},
    {"array accessors", arrays},
};
const size_t kRuntimeFamilyCount = sizeof kRuntimeFamilies / sizeof kRuntimeFamilies[0];
