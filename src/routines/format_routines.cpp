// Placeholder implementation; replaced by the full formatter.
#include "routines/format_routines.h"

namespace format_routines {
std::string fformat(std::string_view, std::initializer_list<farg>) { return {}; }
std::string cformat_int(std::string_view, long long value) { return std::to_string(value); }
std::string cformat_float(std::string_view, double value) { return std::to_string(value); }
std::string cformat_str(std::string_view, std::string_view text) { return std::string(text); }
}  // namespace format_routines
