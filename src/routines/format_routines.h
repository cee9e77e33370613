// Text formatting building blocks shared by every writer:
//  - the Fortran-style formatter for the edit descriptors the library uses
//    (a, i, f, e, g, x, l, /, repeat counts and groups; asterisks when a
//    number does not fit), for writing and for reading records;
//  - single-conversion printf-style formatting of one value from a format
//    held in a text (dstr_append_int and relatives), done by our own code:
//    caller text never reaches the C printf family as a format.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace format_routines {

// One value handed to the Fortran-style formatter. Spans supply one item per
// element, consumed in order as the format asks for items.
using farg = std::variant<int, long long, float, double, bool, std::string_view, std::span<const int>,
                          std::span<const float>, std::span<const double>, std::span<const std::string_view>>;

// Writes the values under the format (parenthesised or not) into one record.
std::string fformat(std::string_view format, std::initializer_list<farg> values);

// printf-style formatting of one value; the format holds exactly one
// conversion of the matching kind, literal text around it is kept.
std::string cformat_int(std::string_view format, long long value);
std::string cformat_float(std::string_view format, double value);
std::string cformat_str(std::string_view format, std::string_view text);

}  // namespace format_routines
