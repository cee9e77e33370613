// Residue specifiers.
#include "routines/atom_residue_routines.h"

#include <charconv>
#include <cmath>
#include <string>

namespace atom_residue_routines {

namespace {

// The first number of the text (leading blanks skipped; a leading "+" and a
// Fortran "D" exponent accepted), or false.
bool leading_real(std::string_view t, double& value) {
  size_t i = 0;
  while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
  size_t j = i;
  while (j < t.size() && t[j] != ' ' && t[j] != '\t') ++j;
  std::string w(t.substr(i, j - i));
  if (!w.empty() && w[0] == '+') w.erase(0, 1);
  for (char& c : w)
    if (c == 'd' || c == 'D') c = 'e';
  if (w.empty()) return false;
  double v = 0;
  auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
  if (ec != std::errc() || end != w.data() + w.size() || !std::isfinite(v)) return false;
  value = v;
  return true;
}

}  // namespace

residue_spec split_residue_spec(std::string_view spec) {
  residue_spec r;
  size_t colon = spec.find(':');
  r.number = colon == std::string_view::npos ? spec : spec.substr(0, colon);
  r.chain = colon == std::string_view::npos ? std::string_view() : spec.substr(colon + 1);
  size_t dollar = r.number.find('$');
  if (dollar != std::string_view::npos) {
    double v = 0;
    if (leading_real(r.number.substr(dollar + 1), v) && std::fabs(v) < 2.0e9) r.offset = static_cast<int>(std::lround(v));
    r.number = r.number.substr(0, dollar);
  }
  return r;
}

bool residue_number_in(std::string_view text, std::string_view resnum) {
  std::string word;
  for (char c : resnum)
    if (c != ' ') word += c;
  if (word.empty()) return false;
  std::string_view t = kor::trim_right(text);
  for (size_t at = t.find(word); at != std::string_view::npos; at = t.find(word, at + 1)) {
    bool left = at == 0 || t[at - 1] == ' ';
    size_t end = at + word.size();
    bool right = end == t.size() || t[end] == ' ';
    if (left && right) return true;
  }
  return false;
}

}  // namespace atom_residue_routines
