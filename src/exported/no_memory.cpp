// The failure of an allocation and the text of the bytes it asked for.
#include "exported/no_memory.h"

#include <algorithm>

namespace no_memory {

std::string product_text(std::initializer_list<size_t> factors) {
  using u128 = unsigned __int128;
  u128 p = 1;
  bool fits = true;
  for (size_t f : factors) {
    if (f != 0 && p > ~u128{0} / f) fits = false;
    p *= f;
  }
  if (!fits) {
    std::string s;
    for (size_t f : factors) s += (s.empty() ? "" : " x ") + std::to_string(f);
    return s;
  }
  std::string s;
  do {
    s += static_cast<char>('0' + static_cast<int>(p % 10));
    p /= 10;
  } while (p != 0);
  std::reverse(s.begin(), s.end());
  return s;
}

void raise(std::string_view purpose, std::initializer_list<size_t> factors) {
  throw failure(purpose, product_text(factors));
}

}  // namespace no_memory
