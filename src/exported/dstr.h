// Dynamic strings (dstr_*: growable GString buffers) and null-terminated
// strings (cstring_*: owned strings held by records and handed to the front
// end), with every conversion to and from fixed-length text.
//
// Text leaving fixed-length form loses its trailing blanks and nothing else;
// text entering it is cut to the buffer and padded with blanks. A null holder
// reads as the empty string. Strings stored or returned here are new heap
// copies made with glib's allocator (release them with g_free or free).
#pragma once

#include <glib.h>

#include <string_view>

#include "exported/include/ftext.h"
#include "korvanel.h"

using kor::ftext;

// ---- null-terminated strings -------------------------------------------
void cstring_init(char*& holder);
void cstrvec_init(char**& holder);
// dstrndup_trim, dstr_append_path, dstr_strsubg, str_split_tokens and
// str_freev, which the front end may call too, are declared in korvanel.h.
char* cstring_from_fortran(std::string_view text);
// Copies s (n bytes, n < 0 or > strlen: all) into buf[0..len), blank-padded.
void cstring_to_fortran(const char* s, int n, char* buf, int len);
void cstring_to_fortran_(const char* holder, int n, ftext dest);
void cstring_assign(char*& holder, const char* source);
void cstring_assign_from_fortran(char*& holder, std::string_view text);
void cstring_assign_from_dstr(char*& holder, const GString* d);
void cstring_append_from_fortran(char*& holder, std::string_view text);
void cstring_free(char*& holder);
void cstrvec_free(char**& holder);
int cstring_length(const char* holder);
int cstring_compare(const char* a, const char* b);
char* cstring_duplicate(const char* holder);

// ---- dynamic strings ----------------------------------------------------
void dstr_new(GString*& handle);
void dstr_free(GString*& handle);
int dstr_length(const GString* d);
void dstr_truncate(GString* d, int n);
void dstr_append(GString* d, std::string_view text);
// Formatted appends: the format holds exactly one printf-style conversion of
// the matching kind (integer, floating, string), read at its full length.
void dstr_append_int(GString* d, std::string_view format, long long value);
void dstr_append_float(GString* d, std::string_view format, float value);
void dstr_append_str(GString* d, std::string_view format, std::string_view text);
// 0-based offset of the first occurrence of text (trailing blanks included), or -1.
int dstr_strstr(const GString* d, std::string_view text);
// Copies n bytes (n < 0: to the end) from 0-based start into dest, blank-padded.
void dstr_to_fortran(const GString* d, ftext dest, int start, int n);
// (dstr_append_path, dstr_strsubg: korvanel.h)

// ---- token vectors: str_split_tokens and str_freev (korvanel.h) ----------
// Every separator ends a token: adjacent separators give empty tokens, a
// final one a final empty token, an empty string one empty token.
