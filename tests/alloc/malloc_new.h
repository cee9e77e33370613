// The operator new and delete family of a test program that watches its
// allocations: every form asks admit(n), which the program defines, then
// takes its memory from malloc; a request that admit refuses fails as one
// beyond the memory there is (std::bad_alloc, or null for the nothrow
// forms). Every delete gives the memory back with free. Include this in one
// file of the program.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

bool admit(std::size_t n);

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  if (admit(n))
    if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  return admit(n) ? std::malloc(n ? n : 1) : nullptr;
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop
