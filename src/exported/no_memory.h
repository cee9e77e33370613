// An allocation that failed. Wherever the library cannot get the memory a
// request needs and has no status to return, it throws no_memory::failure:
// the exception names what the memory was for and how many bytes were asked
// for, climbs to the exported function, and the exported function turns it
// into the error flag and one catalogue message. Nothing else uses
// exceptions; a failed allocation is never the end of the process.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

namespace no_memory {

class failure : public std::bad_alloc {
 public:
  failure(std::string_view purpose, std::string bytes) : purpose_(purpose), bytes_(std::move(bytes)) {}
  const char* what() const noexcept override { return "no memory"; }
  // What the memory was for ("array x of alloc_coordinates").
  const std::string& purpose() const { return purpose_; }
  // The bytes asked for, as a whole decimal number (or the product of the
  // factors when it does not fit 128 bits).
  const std::string& bytes() const { return bytes_; }

 private:
  std::string purpose_;
  std::string bytes_;
};

// The product of the factors as a whole decimal number; when it would not
// fit 128 bits, the factors joined by " x ".
std::string product_text(std::initializer_list<size_t> factors);

// Throws the failure of a request for the product of the factors in bytes.
[[noreturn]] void raise(std::string_view purpose, std::initializer_list<size_t> factors);

// v.assign(n, x) for a work array whose size follows from the input: a
// failed allocation (or a size beyond what the container can hold) throws
// the failure with the bytes asked for.
template <class V>
void assign(V& v, size_t n, const typename V::value_type& x, std::string_view purpose) {
  try {
    v.assign(n, x);
  } catch (const std::bad_alloc&) {
    raise(purpose, {n, sizeof x});
  } catch (const std::length_error&) {
    raise(purpose, {n, sizeof x});
  }
}

}  // namespace no_memory
