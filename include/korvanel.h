/*
 * korvanel.h - the public C interface of libkorvanel.so.3.
 *
 * Every function that the library exports is declared here, and nothing else
 * is exported. Object handles are opaque addresses created by the *_new
 * functions; indices passed in are 0-based; strings returned as char * are
 * new strings that the caller frees with free(); failures come back through
 * the int error flag (0 = success) and the library's error slot
 * (kor_error_get).
 */
#ifndef KORVANEL_H
#define KORVANEL_H

#include <glib.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#if defined(__GNUC__)
#define KOR_API __attribute__((visibility("default")))
#define KOR_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define KOR_API
#define KOR_PRINTF(f, a)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------------
 * Run log
 * Levels: 0 fatal, 1 output, 2 note, 3 warning, 4 error, 5 memory.
 * The front end addresses the switches of levels 1..5 by index 0..4.
 * ------------------------------------------------------------------- */
typedef void (*kor_log_func)(void *data, const char *text);
typedef void (*kor_destroy_func)(void *data);

KOR_API void kor_log_function_set(kor_log_func function, kor_destroy_func destroy, void *data);
KOR_API int kor_log_get(int index);
KOR_API void kor_log_set(int index, int value);
KOR_API void kor_log_write(const char *text);
KOR_API void kor_logout(const char *format, ...) KOR_PRINTF(1, 2);
KOR_API void kor_lognote(const char *format, ...) KOR_PRINTF(1, 2);
KOR_API void kor_logwarning(const char *routine, const char *format, ...) KOR_PRINTF(2, 3);
KOR_API void kor_logerror(const char *routine, int code, const char *format, ...) KOR_PRINTF(3, 4);

/* ---------------------------------------------------------------------
 * Error slot: the last error the library reported (domain
 * "korvanel-error-quark", code = error type 0..10).
 * ------------------------------------------------------------------- */
KOR_API GQuark kor_error_quark(void);
KOR_API void kor_error_clear(void);
KOR_API GError *kor_error_get(void);
KOR_API void kor_error_set(const GError *error);

/* ---------------------------------------------------------------------
 * File layer
 * Installation names and job name (the getters hand out the stored
 * strings themselves: never free them), system commands, file handles,
 * name expansion ("${LIB}", "$(JOB)", "${VAR}", ...), compressed files
 * (".Z", ".gz", ".bz2" read and written, ".7z" read only; done in
 * process) and file search. Error flags are set to 0 or 1.
 * ------------------------------------------------------------------- */
struct kor_file;
typedef size_t (*kor_file_readfunc)(void *data, char *buffer, size_t length, int *ierr);
typedef void (*kor_file_writefunc)(void *data, const char *buffer, size_t length, int *ierr);
typedef void (*kor_file_closefunc)(void *data);

/* Compression formats, one per file-name ending. */
enum {
  KOR_COMPRESSION_NONE = 0,
  KOR_COMPRESSION_Z = 1,   /* ".Z": compress (LZW) data */
  KOR_COMPRESSION_GZ = 2,  /* ".gz" */
  KOR_COMPRESSION_BZ2 = 3, /* ".bz2" */
  KOR_COMPRESSION_7Z = 4   /* ".7z": read only */
};

KOR_API const char *kor_libdir_get(void);
KOR_API void kor_pszlibs_get(const char **surflib, const char **pairlib);
KOR_API int kor_debug_get(void);
KOR_API void kor_jobname_set(const char *name);
KOR_API const char *kor_jobname_get(void);
/* Runs the command line through the shell, standard output sent to outfile
 * unless it is empty; status: exit code, 1 after a signal, negative when the
 * command could not be started. Failures are logged. */
KOR_API void kor_system(const char *command, const char *outfile, int *status);
/* The stored bin directory and initialisation file, expanded (new strings). */
KOR_API char *kor_bindir_get(void);
KOR_API char *kor_inifil_get(void);

/* Modes "r", "rb", "w", "wb"; null on failure (logged, in the error slot). */
KOR_API struct kor_file *kor_file_open(const char *name, const char *mode);
KOR_API struct kor_file *kor_file_open_stream(kor_file_readfunc readfunc, kor_file_writefunc writefunc,
                                              kor_file_closefunc closefunc, void *data);
/* With *ierr nonzero on entry, closes silently and writes nothing back. */
KOR_API void kor_file_close(struct kor_file *fh, int *ierr);
KOR_API void kor_file_check_errors(struct kor_file *fh, int *ierr);
KOR_API int kor_file_read_buffer(struct kor_file *fh, char *buffer, size_t length, int *ierr);
KOR_API int kor_file_write_buffer(struct kor_file *fh, const char *buffer, size_t length, int *ierr);
KOR_API void kor_file_read_line(FILE *fp, GString *line, int *ierr, int *eof);
/* The rest of the stream as one new null-terminated block (free it). */
KOR_API void kor_file_read_contents(FILE *fp, char **text, size_t *length, int *ierr);
/* The name as passed to kor_file_open, into a blank-padded text of len bytes. */
KOR_API void kor_file_name_get(const struct kor_file *fh, char *text, int len);
KOR_API int kor_file_linenum_get(const struct kor_file *fh);

KOR_API char *kor_file_expand(const char *name);
KOR_API int kor_file_exists(const char *name);
KOR_API void kor_inquire(const char *name, int *flag);
KOR_API int kor_file_exists_z(const char *name);
KOR_API int kor_file_exists_z_(const char *const *name);
/* *ierr: 0 on success, -1 on failure. */
KOR_API void kor_file_delete(const char *name, int *ierr);
/* The compression plan of a name and mode: returns 1 when a compression
 * ending applies. openname receives the name to open (the temporary copy
 * when an ending applies; null when no temporary file could be made),
 * compname the compressed file (or null), format a KOR_COMPRESSION_ value.
 * A given tmpname is used instead of making a temporary file. */
KOR_API int kor_file_compression(const char *name, const char *mode, const char *tmpname, char **openname,
                                 char **compname, int *format);
/* A new empty temporary file named after the base name of name[0..len);
 * null (logged) when none of the temporary directories can hold it. */
KOR_API char *kor_file_tmpname(const char *name, size_t len);
KOR_API char *kor_file_prep(const char *name, const char *mode, int *compressed, int *ierr);
KOR_API void kor_file_unprep(const char *name, const char *realname, const char *mode, int compressed, int *ierr);
KOR_API char *kor_file_exists_z_path(const char *name, const char *const *dirs, const char *const *exts);
KOR_API char *kor_fullfn(const char *name, const char *const *dirs, const char *const *exts, int *ierr);

#ifdef __cplusplus
}
#endif

#endif /* KORVANEL_H */
