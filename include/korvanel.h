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
 * Versions, timers, random numbers
 * Version texts, build date, executable type, the run header; CPU timers
 * and time marks; the serialised random-number state.
 * ------------------------------------------------------------------- */
typedef struct kor_timer kor_timer;

KOR_API void kor_install_dir_set(const char *directory);
KOR_API char *kor_short_version_get(void);
KOR_API char *kor_long_version_get(void);
KOR_API const char *kor_build_date_get(void);
KOR_API const char *kor_exe_type_get(void);
KOR_API void kor_write_header(void);
KOR_API char *kor_uname(void);
KOR_API void kor_top_pre(void);
KOR_API void kor_top_post(void);

KOR_API kor_timer *kor_timer_new(void);
KOR_API void kor_timer_free(kor_timer *timer);
KOR_API void kor_timer_start(kor_timer *timer);
KOR_API void kor_timer_stop(kor_timer *timer);
KOR_API void kor_timer_mark(kor_timer *timer, double *incremental, double *total);
KOR_API char *kor_current_time_get(void);
KOR_API void kor_time_mark(void);

/* ---------------------------------------------------------------------
 * Entry-routine layer: generated from src/exported/exports.tbl by
 * tools/gen_exports.py. Handles are object addresses; texts may be NULL
 * (read as empty); a block of texts is followed by its element length.
 * ------------------------------------------------------------------- */
/* BEGIN GENERATED EXPORTS (tools/gen_exports.py; do not edit by hand) */
/* END GENERATED EXPORTS */

#ifdef __cplusplus
}
#endif

#endif /* KORVANEL_H */
