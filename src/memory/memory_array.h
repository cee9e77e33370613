// The resize and size operations of the growable arrays, one member per
// element type and number of dimensions, named as the numerical code calls
// them (alloc2real, mem1int, ...). All are thin forms of kor::garray.
//
// Resize: array, lower and upper bound of each dimension in order, keep flag,
// routine name, label, and for one dimension an optional status (0 after
// success, the allocator's failure code after a failed allocation, the array
// then unchanged). See src/common/garray.h for the rules.
//
// Size: the bytes an array holds for the memory report, its element count
// times the element width (4 for 4-byte integers, reals and flags, 1, 2 and
// 8 for the other integers, 8 for 8-byte reals, the text width for texts);
// 0 when not allocated. Label and report level are accepted and unused: the
// size operations never write report rows.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/garray.h"

namespace memory_array {

using kor::chr;
using kor::garray;

// Element width counted by the memory report.
template <class T>
constexpr int report_width() {
  if constexpr (std::is_same_v<T, bool>)
    return 4;
  else
    return static_cast<int>(sizeof(T));
}

template <class T, int R>
int64_t array_bytes(const garray<T, R>& a) {
  static_assert(std::is_arithmetic_v<T> || std::is_same_v<T, chr>, "records count their own bytes");
  if (!a.allocated()) return 0;
  if constexpr (std::is_same_v<T, chr>)
    return a.size() * a.elen();
  else
    return a.size() * report_width<T>();
}

// ---- resize ----
inline void alloc1int(garray<int32_t, 1>& a, int l1, int u1, bool keep, std::string_view routine,
                      std::string_view label) {
  a.resize({l1}, {u1}, keep, routine, label);
}
inline void alloc1int(garray<int32_t, 1>& a, int l1, int u1, bool keep, std::string_view routine,
                      std::string_view label, int& status) {
  a.resize({l1}, {u1}, keep, routine, label, &status);
}
inline void alloc1int1(garray<int8_t, 1>& a, int l1, int u1, bool keep, std::string_view routine,
                       std::string_view label) {
  a.resize({l1}, {u1}, keep, routine, label);
}
inline void alloc1int1(garray<int8_t, 1>& a, int l1, int u1, bool keep, std::string_view routine,
                       std::string_view label, int& status) {
  a.resize({l1}, {u1}, keep, routine, label, &status);
}
inline void alloc1int8(garray<int64_t, 1>& a, int l1, int u1, bool keep, std::string_view routine,
                       std::string_view label) {
  a.resize({l1}, {u1}, keep, routine, label);
}
inline void alloc1int8(garray<int64_t, 1>& a, int l1, int u1, bool keep, std::string_view routine,
                       std::string_view label, int& status) {
  a.resize({l1}, {u1}, keep, routine, label, &status);
}
inline void alloc1real(garray<float, 1>& a, int l1, int u1, bool keep, std::string_view routine,
                       std::string_view label) {
  a.resize({l1}, {u1}, keep, routine, label);
}
inline void alloc1real(garray<float, 1>& a, int l1, int u1, bool keep, std::string_view routine,
                       std::string_view label, int& status) {
  a.resize({l1}, {u1}, keep, routine, label, &status);
}
inline void alloc1real8(garray<double, 1>& a, int l1, int u1, bool keep, std::string_view routine,
                        std::string_view label) {
  a.resize({l1}, {u1}, keep, routine, label);
}
inline void alloc1real8(garray<double, 1>& a, int l1, int u1, bool keep, std::string_view routine,
                        std::string_view label, int& status) {
  a.resize({l1}, {u1}, keep, routine, label, &status);
}
inline void alloc1chr(garray<chr, 1>& a, int l1, int u1, bool keep, std::string_view routine,
                      std::string_view label) {
  a.resize({l1}, {u1}, keep, routine, label);
}
inline void alloc1chr(garray<chr, 1>& a, int l1, int u1, bool keep, std::string_view routine,
                      std::string_view label, int& status) {
  a.resize({l1}, {u1}, keep, routine, label, &status);
}
inline void alloc1log(garray<bool, 1>& a, int l1, int u1, bool keep, std::string_view routine,
                      std::string_view label) {
  a.resize({l1}, {u1}, keep, routine, label);
}
inline void alloc1log(garray<bool, 1>& a, int l1, int u1, bool keep, std::string_view routine,
                      std::string_view label, int& status) {
  a.resize({l1}, {u1}, keep, routine, label, &status);
}
inline void alloc2int(garray<int32_t, 2>& a, int l1, int u1, int l2, int u2, bool keep,
                      std::string_view routine, std::string_view label) {
  a.resize({l1, l2}, {u1, u2}, keep, routine, label);
}
inline void alloc2int2(garray<int16_t, 2>& a, int l1, int u1, int l2, int u2, bool keep,
                       std::string_view routine, std::string_view label) {
  a.resize({l1, l2}, {u1, u2}, keep, routine, label);
}
inline void alloc2int8(garray<int64_t, 2>& a, int l1, int u1, int l2, int u2, bool keep,
                       std::string_view routine, std::string_view label) {
  a.resize({l1, l2}, {u1, u2}, keep, routine, label);
}
inline void alloc2real(garray<float, 2>& a, int l1, int u1, int l2, int u2, bool keep,
                       std::string_view routine, std::string_view label) {
  a.resize({l1, l2}, {u1, u2}, keep, routine, label);
}
inline void alloc2real8(garray<double, 2>& a, int l1, int u1, int l2, int u2, bool keep,
                        std::string_view routine, std::string_view label) {
  a.resize({l1, l2}, {u1, u2}, keep, routine, label);
}
inline void alloc2chr(garray<chr, 2>& a, int l1, int u1, int l2, int u2, bool keep, std::string_view routine,
                      std::string_view label) {
  a.resize({l1, l2}, {u1, u2}, keep, routine, label);
}
inline void alloc2log(garray<bool, 2>& a, int l1, int u1, int l2, int u2, bool keep, std::string_view routine,
                      std::string_view label) {
  a.resize({l1, l2}, {u1, u2}, keep, routine, label);
}
inline void alloc3int(garray<int32_t, 3>& a, int l1, int u1, int l2, int u2, int l3, int u3, bool keep,
                      std::string_view routine, std::string_view label) {
  a.resize({l1, l2, l3}, {u1, u2, u3}, keep, routine, label);
}
inline void alloc3real(garray<float, 3>& a, int l1, int u1, int l2, int u2, int l3, int u3, bool keep,
                       std::string_view routine, std::string_view label) {
  a.resize({l1, l2, l3}, {u1, u2, u3}, keep, routine, label);
}
inline void alloc3real8(garray<double, 3>& a, int l1, int u1, int l2, int u2, int l3, int u3, bool keep,
                        std::string_view routine, std::string_view label) {
  a.resize({l1, l2, l3}, {u1, u2, u3}, keep, routine, label);
}
inline void alloc3chr(garray<chr, 3>& a, int l1, int u1, int l2, int u2, int l3, int u3, bool keep,
                      std::string_view routine, std::string_view label) {
  a.resize({l1, l2, l3}, {u1, u2, u3}, keep, routine, label);
}
inline void alloc3log(garray<bool, 3>& a, int l1, int u1, int l2, int u2, int l3, int u3, bool keep,
                      std::string_view routine, std::string_view label) {
  a.resize({l1, l2, l3}, {u1, u2, u3}, keep, routine, label);
}
inline void alloc4real(garray<float, 4>& a, int l1, int u1, int l2, int u2, int l3, int u3, int l4, int u4,
                       bool keep, std::string_view routine, std::string_view label) {
  a.resize({l1, l2, l3, l4}, {u1, u2, u3, u4}, keep, routine, label);
}

// ---- size ----
inline int64_t mem1int(const garray<int32_t, 1>& a, std::string_view /*label*/, int /*level*/) {
  return array_bytes(a);
}
inline int64_t mem11int(const garray<int8_t, 1>& a, std::string_view /*label*/, int /*level*/) {
  return array_bytes(a);
}
inline int64_t mem2int(const garray<int32_t, 2>& a, std::string_view /*label*/, int /*level*/) {
  return array_bytes(a);
}
inline int64_t mem3int(const garray<int32_t, 3>& a, std::string_view /*label*/, int /*level*/) {
  return array_bytes(a);
}
inline int64_t mem1real(const garray<float, 1>& a, std::string_view /*label*/, int /*level*/) {
  return array_bytes(a);
}
inline int64_t mem1real8(const garray<double, 1>& a, std::string_view /*label*/, int /*level*/) {
  return array_bytes(a);
}
inline int64_t mem2real(const garray<float, 2>& a, std::string_view /*label*/, int /*level*/) {
  return array_bytes(a);
}
inline int64_t mem2real8(const garray<double, 2>& a, std::string_view /*label*/, int /*level*/) {
  return array_bytes(a);
}
inline int64_t mem3real(const garray<float, 3>& a, std::string_view /*label*/, int /*level*/) {
  return array_bytes(a);
}
inline int64_t mem4real(const garray<float, 4>& a, std::string_view /*label*/, int /*level*/) {
  return array_bytes(a);
}
inline int64_t mem1log(const garray<bool, 1>& a, std::string_view /*label*/, int /*level*/) {
  return array_bytes(a);
}
inline int64_t mem2log(const garray<bool, 2>& a, std::string_view /*label*/, int /*level*/) {
  return array_bytes(a);
}
inline int64_t mem3log(const garray<bool, 3>& a, std::string_view /*label*/, int /*level*/) {
  return array_bytes(a);
}
inline int64_t mem1chr(const garray<chr, 1>& a, std::string_view /*label*/, int /*level*/) {
  return array_bytes(a);
}
inline int64_t mem2chr(const garray<chr, 2>& a, std::string_view /*label*/, int /*level*/) {
  return array_bytes(a);
}
inline int64_t mem3chr(const garray<chr, 3>& a, std::string_view /*label*/, int /*level*/) {
  return array_bytes(a);
}

}  // namespace memory_array
