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
 * Array element accessors
 * An array handle is the address of one of the library's growable arrays,
 * as the accessors of the objects hand it out; it must be an array of the
 * function's element type and number of dimensions (uchar: the one-byte
 * integer arrays). Indices start at 0: index i reaches element i + 1 of a
 * dimension whose lower bound is 1. Indices are not checked.
 * The _pt functions return the address of the array's first element, the
 * library's own contiguous storage (first index fastest; arrays of more
 * dimensions give their whole storage), valid until the array is next
 * resized; never free it. NULL when the array has no storage.
 * kor_float3_dimension resizes to 1..size1 x 1..size2 x 1..size3; with keep
 * nonzero the elements both shapes share keep their values.
 * ------------------------------------------------------------------- */
KOR_API int kor_int1_get(void *array, int i);
KOR_API void kor_int1_set(void *array, int i, int value);
KOR_API int *kor_int1_pt(void *array);
KOR_API float kor_float1_get(void *array, int i);
KOR_API void kor_float1_set(void *array, int i, float value);
KOR_API float *kor_float1_pt(void *array);
KOR_API double kor_double1_get(void *array, int i);
KOR_API void kor_double1_set(void *array, int i, double value);
KOR_API double *kor_double1_pt(void *array);
KOR_API unsigned char *kor_uchar1_pt(void *array);
KOR_API int kor_int2_get(void *array, int i, int j);
KOR_API void kor_int2_set(void *array, int i, int j, int value);
KOR_API float kor_float2_get(void *array, int i, int j);
KOR_API void kor_float2_set(void *array, int i, int j, float value);
KOR_API double kor_double2_get(void *array, int i, int j);
KOR_API void kor_double2_set(void *array, int i, int j, double value);
KOR_API int kor_int3_get(void *array, int i, int j, int k);
KOR_API void kor_int3_set(void *array, int i, int j, int k, int value);
KOR_API float kor_float3_get(void *array, int i, int j, int k);
KOR_API void kor_float3_set(void *array, int i, int j, int k, float value);
KOR_API void kor_float3_dimension(void *array, int size1, int size2, int size3, int keep);

#ifdef __cplusplus
}
#endif

#endif /* KORVANEL_H */
