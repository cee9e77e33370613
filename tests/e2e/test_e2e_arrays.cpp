// The array element accessors through the shared library. No object hands
// out an array handle here, so the handle is the address of a zeroed array
// slot (a not-allocated array) that kor_float3_dimension allocates.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>

#include "korvanel.h"

namespace {

struct Slot {
  alignas(std::max_align_t) unsigned char bytes[256] = {};
  void* handle() { return bytes; }
};

TEST(E2eArrays, Float3AccessorsAndStorageAddress) {
  static Slot slot;  // the storage is never released: keep it reachable
  void* h = slot.handle();
  kor_float3_dimension(h, 2, 3, 4, 0);
  float* p = kor_float1_pt(h);
  ASSERT_NE(p, nullptr);
  for (int k = 0; k < 4; ++k)
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 2; ++i) EXPECT_EQ(p[i + 2 * j + 6 * k], 0.f);
  kor_float3_set(h, 1, 2, 3, 4.5f);
  EXPECT_EQ(p[1 + 2 * 2 + 6 * 3], 4.5f);  // first index fastest
  p[0] = -2.f;
  EXPECT_EQ(kor_float3_get(h, 0, 0, 0), -2.f);

  kor_float3_dimension(h, 2, 3, 4, 1);  // same bounds: same storage
  EXPECT_EQ(kor_float1_pt(h), p);
  kor_float3_dimension(h, 3, 3, 5, 1);  // grown with keep: values stay at their indices
  float* q = kor_float1_pt(h);
  EXPECT_EQ(kor_float3_get(h, 1, 2, 3), 4.5f);
  EXPECT_EQ(kor_float3_get(h, 0, 0, 0), -2.f);
  EXPECT_EQ(kor_float3_get(h, 2, 2, 4), 0.f);
  EXPECT_EQ(q[1 + 3 * 2 + 9 * 3], 4.5f);
  kor_float3_dimension(h, 3, 3, 4, 0);  // without keep: all zero
  EXPECT_EQ(kor_float3_get(h, 1, 2, 3), 0.f);
}

// A size of 0 leaves the array without storage; it can be sized again.
TEST(E2eArrays, AnEmptyDimensionEmptiesTheArray) {
  static Slot slot;
  void* h = slot.handle();
  kor_float3_dimension(h, 2, 2, 2, 0);
  ASSERT_NE(kor_float1_pt(h), nullptr);
  kor_float3_dimension(h, 1, 1, 0, 1);
  EXPECT_EQ(kor_float1_pt(h), nullptr);
  kor_float3_dimension(h, 1, 2, 1, 1);
  ASSERT_NE(kor_float1_pt(h), nullptr);
  EXPECT_EQ(kor_float3_get(h, 0, 1, 0), 0.f);
}

}  // namespace
