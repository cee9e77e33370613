// Token readers: blank-separated values taken one at a time off a line held
// in a dynamic string, and whole data lines of exactly n values.
//
// A token is a maximal run of characters other than the blank (code 32; a
// tab is part of a token). The scan position is the caller's: the 0-based
// offset where the next search starts, -1 when no token is left. Each read
// moves it to the start of the next token, or to -1.
//
// Arrays of fixed-length texts are passed as n elements of elen bytes laid
// end to end.
#pragma once

#include <glib.h>

#include <cstdint>

#include "exported/kor_file.h"
#include "exported/include/ftext.h"

namespace token_routines {

// The next token, cut or blank-padded; an all-blank text when none is left.
void dstr_token(const GString* line, kor::ftext text, int& pos);
// As dstr_token, but no token is an error (the text is then unchanged).
void dstr_token_str(const GString* line, kor::ftext text, int& pos, int& ierr);
// The next token as a whole base-10 integer or real number; 0 when none.
int dstr_token_int(const GString* line, int& pos, int& ierr);
float dstr_token_float(const GString* line, int& pos, int& ierr);
// The next token as a double-precision number (read without rounding
// through single precision).
double dstr_token_double(const GString* line, int& pos, int& ierr);

// n values into values[0..n); stop at the first error.
void dstr_tokens_int(const GString* line, int* values, int n, int& pos, int& ierr);
void dstr_tokens_short(const GString* line, int16_t* values, int n, int& pos, int& ierr);
void dstr_tokens_float(const GString* line, float* values, int n, int& pos, int& ierr);
void dstr_tokens_str(const GString* line, char* texts, int elen, int n, int& pos, int& ierr);
// Counts the tokens left and stores the first n of them; never an error.
void dstr_tokens_str(const GString* line, char* texts, int elen, int n, int& pos, int& count, int& ierr);

// The next data line into line, which must hold exactly n values.
void dstr_readintsline(kor_file* fh, GString* line, int* values, int n, int& ierr);
void dstr_readshortsline(kor_file* fh, GString* line, int16_t* values, int n, int& ierr);
void dstr_readfloatsline(kor_file* fh, GString* line, float* values, int n, int& ierr);
void dstr_readstrsline(kor_file* fh, GString* line, char* texts, int elen, int n, int& ierr);

}  // namespace token_routines
