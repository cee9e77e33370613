#include "memory/memory_vector.h"

namespace memory_vector {

kor::fchar<strvec_len> get1strvec(const strvec& v, int i) {
  kor::fchar<strvec_len> t;
  if (detail::inside(v, i)) t = v.data(i);
  return t;
}

std::vector<kor::fchar<strvec_len>> get11strvec(const strvec& v, int i1, int i2) {
  std::vector<kor::fchar<strvec_len>> out;
  if (i2 < i1) return out;
  out.reserve(size_t(int64_t(i2) - i1 + 1));
  for (int64_t i = i1; i <= i2; ++i) out.push_back(get1strvec(v, static_cast<int>(i)));
  return out;
}

}  // namespace memory_vector
