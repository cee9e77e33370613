// The readers of the assessment's pair and surface libraries. The first
// input byte chooses the reader and the table's dimensions (1 to 4 each, so
// that an input can fill a table); the rest is the file. A table read as
// good holds one finite value per data line of the file (the lines that do
// not start with "#"), in order, and was read from exactly that many lines:
// checked against an independent scan of the text, which takes lines and
// blanks as the reader defines them (assess_routines::is_blank).
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "routines/assessment/assess_routines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kor_fuzz::setup();
  if (size < 1) return 0;
  const int mode = data[0];
  const bool pair = mode & 1;
  const int d1 = 1 + ((mode >> 1) & 3), d2 = 1 + ((mode >> 3) & 3), d3 = 1 + ((mode >> 5) & 3);
  const std::string path = kor_fuzz::put_file("table.lib", data + 1, size - 1);
  const long n = pair ? static_cast<long>(d1) * d2 * d3 * 2 : static_cast<long>(d1) * d2;
  std::vector<double> table(static_cast<size_t>(n), 0.0);
  const int status = pair ? assess_routines::Read_MFP_Pair(path.c_str(), table.data(), d1, d2, d3, 2)
                          : assess_routines::Read_MFP_Surf(path.c_str(), table.data(), d1, d2);
  if (status != 0) return 0;
  // Independent scan: the last word of each data line, in order. Lines end
  // at LF, CRLF or CR, as the file layer reads them; words are separated by
  // the reader's own blanks.
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  long k = 0;
  size_t pos = 0;
  while (k < n) {
    if (pos >= text.size()) std::abort();  // read as good with too few lines
    const size_t end = text.find_first_of("\r\n", pos);
    std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = end == std::string::npos ? text.size() : end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    if (!line.empty() && line[0] == '#') continue;
    while (!line.empty() && assess_routines::is_blank(line.back())) line.pop_back();
    size_t word = std::string::npos;
    for (size_t i = line.size(); i-- > 0;)
      if (assess_routines::is_blank(line[i])) {
        word = i;
        break;
      }
    if (word == std::string::npos) std::abort();  // a data line without integers
    double v = std::strtod(line.c_str() + word + 1, nullptr);
    if (!std::isfinite(table[static_cast<size_t>(k)]) || (std::isfinite(v) && v != table[static_cast<size_t>(k)]))
      std::abort();
    ++k;
  }
  return 0;
}
