// Text formatting building blocks shared by every writer:
//  - the Fortran-style formatter for the edit descriptors the library uses
//    (a, i, f, e, g, x, l, /, literal texts, repeat counts and groups,
//    format reversion; asterisks when a number does not fit), for writing
//    and for reading records; its output matches a Fortran formatted WRITE;
//  - the single-field editors behind it (put_i, put_f, put_e, put_g, put_l)
//    for callers that write one number into a fixed field;
//  - single-conversion printf-style formatting of one value from a format
//    held in a text (dstr_append_int and relatives), done by our own code:
//    caller text never reaches the C printf family as a format.
//
// A malformed format, or a value that does not suit its edit descriptor or
// conversion, is a fault of the calling code: the run ends through
// finish_abort with a "fformat___E> " or "cformat___E> " line.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "exported/include/ftext.h"

namespace format_routines {

// One value handed to the Fortran-style formatter. Spans and text lists
// supply one item per element, consumed in order as the format asks for
// items. Texts are written at their full length (trim them first where
// trailing blanks are not wanted, as the a descriptor writes every byte).
using farg = std::variant<int, long long, float, double, bool, std::string_view, std::span<const int>,
                          std::span<const float>, std::span<const double>, std::span<const bool>,
                          std::span<const std::string_view>, kor::ftext_list>;

// Writes the values under the format (parenthesised or not). A format that
// asks for a new record ("/", or reversion when values remain at its end)
// starts a new line: records are separated by '\n', with no '\n' after the
// last one.
std::string fformat(std::string_view format, std::initializer_list<farg> values);
std::string fformat(std::string_view format, std::span<const farg> values);
// The same, appended to out (no allocation once out has room).
void fformat_append(std::string& out, std::string_view format, std::span<const farg> values);

// One destination of fread_record; spans and text arrays take one item per
// element.
using fout = std::variant<int*, float*, double*, bool*, kor::ftext, std::span<int>, std::span<float>,
                          std::span<double>, std::span<bool>, kor::ftext_array>;

// Reads one fixed-column record under the format: a, aN, iN, fW.D, eW.D, gW.D,
// lN, nx, repeat counts and groups. The line is taken as padded with blanks
// to any length the format reaches; blanks inside a numeric field are
// ignored and a blank numeric field reads as 0; a numeric field without a
// decimal point has its last D digits as decimals. Reading stops when every
// destination is filled. ierr: 0 on success; 1 when a field cannot be read
// (its destination and those after it keep their values); 2 when the format
// asks for a second record ("/" or reversion) before every destination is
// filled.
void fread_record(std::string_view format, std::string_view line, std::initializer_list<fout> outputs,
                  int& ierr);
void fread_record(std::string_view format, std::string_view line, std::span<const fout> outputs, int& ierr);

// Single-field editors: each fills field[0..w) exactly as the edit
// descriptor writes one value, w asterisks when the value does not fit.
// Iw (m < 0) or Iw.m:
void put_i(char* field, int w, long long value, int m = -1);
// Fw.d, Ew.d (d >= 1), Gw.d (d >= 1):
void put_f(char* field, int w, int d, double value);
void put_e(char* field, int w, int d, double value);
void put_g(char* field, int w, int d, double value);
// Lw:
void put_l(char* field, int w, bool value);

// printf-style formatting of one value; the format holds exactly one
// conversion of the matching kind, read at its full length; literal text
// around it is kept and "%%" writes "%". Integer conversions d i u o x X,
// floating f F e E g G, string s; flags - + space 0 #, a width and a
// precision (no "*"); length modifiers are accepted (hh and h narrow as C
// does; without l, ll, j, z or t the unsigned conversions take the value as
// a 32-bit unsigned integer).
std::string cformat_int(std::string_view format, long long value);
std::string cformat_float(std::string_view format, double value);
std::string cformat_str(std::string_view format, std::string_view text);

// Fast printf-style fields of single-precision values (formatted as double)
// and integers, appended to a text, for writers of large files: "%<w>d",
// "%<w>.<p>f", "%<w>.<p>g", and the shortest text that reads back as the
// value exactly, right-aligned in w columns. The *_reads_back tests say
// whether the "%.<p>f" or "%.<p>g" text of the value reads back as exactly
// that value (a file layout "holds" it).
void append_int(std::string& s, long long value, int width);
void append_fixed(std::string& s, float value, int width, int prec);
void append_general(std::string& s, float value, int width, int prec);
void append_exact(std::string& s, float value, int width);
bool fixed_reads_back(float value, int prec);
bool general_reads_back(float value, int prec);
// append_fixed and append_general that also say whether the text appended
// reads back as exactly the value.
bool append_fixed_held(std::string& s, float value, int width, int prec);
bool append_general_held(std::string& s, float value, int width, int prec);

}  // namespace format_routines
