// The array element accessors through their 0-based entry routines.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "api/array_accessors.h"
#include "memory/memory_array.h"
#include "test_support.h"

using kor::garray;
using namespace memory_array;

namespace {

// A handle is the address of the garray object itself, not of its data, and passing it as void
// pointer drops the type. The caller must therefore pick the routine whose element type and rank
// match the array behind the handle.
TEST(ArrayAccessors, ZeroBasedIndicesReachElementPlusOne) {
  garray<int, 1> i1;
  alloc1int(i1, 1, 5, false, "t", "i1");
  void* h = &i1;
  kor_int1_set_f(h, 0, 11);
  kor_int1_set_f(h, 4, 55);
  EXPECT_EQ(i1(1), 11);
  EXPECT_EQ(i1(5), 55);
  EXPECT_EQ(kor_int1_get_f(h, 4), 55);

  garray<float, 2> f2;
  alloc2real(f2, 1, 3, 1, 4, false, "t", "f2");
  h = &f2;
  kor_float2_set_f(h, 0, 1, 2.5f);  // element (1, 2)
  EXPECT_EQ(f2(1, 2), 2.5f);
  f2(3, 4) = -1.f;
  EXPECT_EQ(kor_float2_get_f(h, 2, 3), -1.f);

  garray<double, 2> d2;
  alloc2real8(d2, 1, 2, 1, 2, false, "t", "d2");
  h = &d2;
  // One third has no exact binary form, so a detour through float anywhere in set or get would
  // change the value and fail the exact comparisons.
  const double third = 1.0 / 3.0;
  kor_double2_set_f(h, 1, 0, third);
  EXPECT_EQ(d2(2, 1), third);  // all 64 bits
  EXPECT_EQ(kor_double2_get_f(h, 1, 0), third);

  garray<int, 3> i3;
  alloc3int(i3, 1, 2, 1, 3, 1, 4, false, "t", "i3");
  h = &i3;
  kor_int3_set_f(h, 1, 2, 3, 7);
  EXPECT_EQ(i3(2, 3, 4), 7);
  EXPECT_EQ(kor_int3_get_f(h, 1, 2, 3), 7);
  // This element was never written, so the check relies on a fresh allocation being zero-filled.
  EXPECT_EQ(kor_int3_get_f(h, 0, 0, 0), 0);

  garray<double, 1> d1;
  alloc1real8(d1, 1, 3, false, "t", "d1");
  h = &d1;
  // 1e300 is far beyond the range of float, so a narrowing step would not return it.
  kor_double1_set_f(h, 2, 1e300);
  EXPECT_EQ(kor_double1_get_f(h, 2), 1e300);
  garray<float, 1> f1;
  alloc1real(f1, 1, 3, false, "t", "f1");
  h = &f1;
  kor_float1_set_f(h, 1, 0.1f);
  EXPECT_EQ(kor_float1_get_f(h, 1), 0.1f);
}

// Every two-dimensional accessor on a 3 x 5 array of distinct values:
// (i, j) is element (i + 1, j + 1), never (j + 1, i + 1).
template <class T, class Alloc, class Get, class Set>
void check_2d(Alloc alloc, Get get, Set set) {
  garray<T, 2> a;
  alloc(a);
  // The tens digit holds i and the units digit j, so the values run from 11 to 35 without repeats,
  // and float holds them exactly.
  for (int j = 1; j <= 5; ++j)
    for (int i = 1; i <= 3; ++i) a(i, j) = static_cast<T>(10 * i + j);
  void* h = &a;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 5; ++j) EXPECT_EQ(get(h, i, j), static_cast<T>(10 * (i + 1) + (j + 1))) << i << "," << j;
  set(h, 2, 0, static_cast<T>(-1));  // element (3, 1)
  EXPECT_EQ(a(3, 1), static_cast<T>(-1));
  // A setter with swapped indices would have overwritten this element instead, so it must still
  // hold 13.
  EXPECT_EQ(a(1, 3), static_cast<T>(13));
}

TEST(ArrayAccessors, TwoDimensionalIndicesKeepTheirOrder) {
  check_2d<int32_t>([](garray<int32_t, 2>& a) { alloc2int(a, 1, 3, 1, 5, false, "t", "i2"); }, kor_int2_get_f,
                    kor_int2_set_f);
  check_2d<float>([](garray<float, 2>& a) { alloc2real(a, 1, 3, 1, 5, false, "t", "f2"); }, kor_float2_get_f,
                  kor_float2_set_f);
  check_2d<double>([](garray<double, 2>& a) { alloc2real8(a, 1, 3, 1, 5, false, "t", "d2"); }, kor_double2_get_f,
                   kor_double2_set_f);
}

TEST(ArrayAccessors, AddressSeesTheAccessorsAndMovesOnGrowth) {
  garray<int, 1> a;
  alloc1int(a, 1, 4, false, "t", "a");
  void* h = &a;
  int* p = kor_int1_pt_f(h);
  EXPECT_EQ(p, a.data());
  kor_int1_set_f(h, 2, 9);
  // The pointer starts at element 1, so p[2] is element 3, the one the setter reached with index
  // 2.
  EXPECT_EQ(p[2], 9);
  p[3] = 4;
  EXPECT_EQ(kor_int1_get_f(h, 3), 4);
  // Growing with the keep flag set carries the contents over, but p must not be dereferenced from
  // here on.
  alloc1int(a, 1, 40, true, "amaxmodel", "a");
  int* q = kor_int1_pt_f(h);
  EXPECT_NE(q, p);  // fetch again after a resize
  EXPECT_EQ(q[2], 9);

  // One-byte codes end to end, as a plain buffer.
  garray<int8_t, 1> codes;
  alloc1int1(codes, 1, 6, false, "t", "seqdb");
  std::memcpy(codes.data(), "ACDEFG", 6);
  EXPECT_EQ(std::memcmp(kor_uchar1_pt_f(&codes), "ACDEFG", 6), 0);
  // Arrays of more dimensions give their whole storage, column-major.
  garray<float, 3> f3;
  alloc3real(f3, 1, 2, 1, 3, 1, 2, false, "t", "f3");
  kor_float3_set_f(&f3, 1, 2, 1, 8.f);
  // The strides are 2 and 2 * 3 = 6, so element (2, 3, 2) lies at offset 1 + 4 + 6 = 11, the last
  // of 12.
  EXPECT_EQ(kor_float1_pt_f(&f3)[1 + 2 * 2 + 6 * 1], 8.f);
  garray<double, 2> d2;
  alloc2real8(d2, 1, 2, 1, 2, false, "t", "d2");
  d2(2, 2) = 3.0;
  EXPECT_EQ(kor_double1_pt_f(&d2)[3], 3.0);
  // No storage: no address.
  garray<double, 1> none;
  EXPECT_EQ(kor_double1_pt_f(&none), nullptr);
}

TEST(ArrayAccessors, Float3DimensionKeepsByIndex) {
  garray<float, 3> a;
  void* h = &a;
  kor_float3_dimension_f(h, 2, 2, 2, 0);
  EXPECT_EQ(a.ub(1), 2);
  kor_float3_set_f(h, 1, 1, 1, 5.f);
  kor_float3_set_f(h, 0, 0, 0, 1.f);
  const float* p = a.data();
  kor_float3_dimension_f(h, 2, 2, 2, 0);  // same bounds: nothing changes
  EXPECT_EQ(a.data(), p);
  EXPECT_EQ(kor_float3_get_f(h, 1, 1, 1), 5.f);
  // With the last argument 1, elements keep their indices although the strides change: (0, 0, 0)
  // stays 1, the 5 at (1, 1, 1) falls outside the new second bound, and new elements read 0.
  kor_float3_dimension_f(h, 3, 1, 4, 1);
  EXPECT_EQ(a.ub(1), 3);
  EXPECT_EQ(a.ub(2), 1);
  EXPECT_EQ(a.ub(3), 4);
  EXPECT_EQ(kor_float3_get_f(h, 0, 0, 0), 1.f);
  EXPECT_EQ(kor_float3_get_f(h, 2, 0, 3), 0.f);
  // With the last argument 0, a change of bounds discards the contents, so the 1 is gone.
  kor_float3_dimension_f(h, 3, 2, 4, 0);
  EXPECT_EQ(kor_float3_get_f(h, 0, 0, 0), 0.f);
}

// The sizes come from the front end: a size of 0 empties the array, a
// negative one is refused with message 814 and the array stays as it was;
// neither ends the run.
TEST(ArrayAccessors, Float3DimensionToZeroEmptiesAndRefusesNegativeSizes) {
  garray<float, 3> a;
  kor_float3_dimension_f(&a, 2, 2, 2, 0);
  kor_float3_set_f(&a, 1, 1, 1, 5.f);
  const struct {
    int s1, s2, s3;
  } negative[] = {{-1, 2, 2}, {2, -5, 2}, {2, 2, INT_MIN}};
  for (const auto& n : negative) {
    // A fresh capture for each round keeps the expected list at a single message.
    kortest::LogCapture cap;
    kor_float3_dimension_f(&a, n.s1, n.s2, n.s3, 0);
    EXPECT_EQ(kortest::message_numbers(cap, "kor_float3_dimension_f"), std::vector<int>{814});
    EXPECT_EQ(a.ub(1), 2);
    EXPECT_EQ(kor_float3_get_f(&a, 1, 1, 1), 5.f);
  }
  // One zero among the sizes is enough to empty the array, even when asked to keep the contents.
  for (const auto& zero : {std::array<int, 3>{0, 0, 0}, std::array<int, 3>{2, 0, 2}}) {
    // The previous round left the array empty, so storage is set up again first.
    kor_float3_dimension_f(&a, 2, 2, 2, 0);
    kor_float3_dimension_f(&a, zero[0], zero[1], zero[2], 1);
    EXPECT_FALSE(a.allocated());
    EXPECT_EQ(kor_float1_pt_f(&a), nullptr);
  }
  kor_float3_dimension_f(&a, 1, 1, 1, 1);  // and it grows again
  EXPECT_EQ(kor_float3_get_f(&a, 0, 0, 0), 0.f);
}

}  // namespace
