// Grow-only scratch storage of the hot evaluation paths. A routine that
// needs a work array per call keeps one kor::scratch<T> in static storage and
// asks it for n elements; the storage is obtained once, grows only when a
// larger n is asked for, and is never shrunk, so that the per-restraint and
// per-pair loops allocate nothing once they have run. Contents are not
// cleared between calls. Not re-entrant: each nesting level of a call chain
// keeps its own scratch object.
#pragma once

#include <cstddef>
#include <vector>

namespace kor {

template <class T>
class scratch {
 public:
  // At least n elements (at least one, so the pointer is never null).
  T* get(std::size_t n) {
    if (n > buf_.size()) buf_.resize(n < 16 ? 16 : n + n / 2);
    if (buf_.empty()) buf_.resize(16);
    return buf_.data();
  }
  T* get(int n) { return get(static_cast<std::size_t>(n > 0 ? n : 0)); }

 private:
  std::vector<T> buf_;
};

}  // namespace kor
