// Growable arrays: resize by index with keep, fill values, column-major
// storage, text arrays, record arrays, failures and the memory sizes.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

#include "exported/finish.h"
#include "common/garray.h"
#include "exported/no_memory.h"
#include "memory/memory_array.h"
#include "test_support.h"

using kor::chr;
using kor::garray;
using namespace memory_array;

namespace {

// Death-test children send the run log to standard error, where the
// matchers look.
void log_to_stderr(void*, const char* t) { std::fprintf(stderr, "%s\n", t); }
// Called inside the death-test statement, so the log is redirected in the child process and the
// parent keeps its own setting.
void route_log_to_stderr() { kor_log_function_set(log_to_stderr, nullptr, nullptr); }

// Refuses each request, which makes any resize that needs a new block fail.
void* failing_alloc(size_t) { return nullptr; }
// Installs the refusing allocator for one scope and removes it in the destructor, so it is taken
// out even when a resize throws. The hook is shared by all growable arrays, so the scope should
// hold only the call meant to fail.
struct FailingStorage {
  FailingStorage() { kor::detail::set_storage_alloc(failing_alloc); }
  ~FailingStorage() { kor::detail::set_storage_alloc(nullptr); }
};

// A value per element type and index, never the fill value.
template <class T>
struct Val;
// 3 * i + 1 is not 0 for any whole i, so an old value cannot pass for the fill value. The indices
// in the table give at most 31, which fits int8_t. bool counts as an integral type and is left out
// here because it has its own version.
template <class T>
  requires std::is_integral_v<T> && (!std::is_same_v<T, bool>)
struct Val<T> {
  static garray<T, 1> make() { return {}; }
  static void put(garray<T, 1>& a, int i) { a(i) = static_cast<T>(3 * i + 1); }
  static bool is_old(const garray<T, 1>& a, int i) { return a(i) == static_cast<T>(3 * i + 1); }
  static bool is_fill(const garray<T, 1>& a, int i) { return a(i) == 0; }
};
// i + 0.25 is never 0, and for these small indices it is exact in float and double, so comparing
// with == is reliable.
template <class T>
  requires std::is_floating_point_v<T>
struct Val<T> {
  static garray<T, 1> make() { return {}; }
  static void put(garray<T, 1>& a, int i) { a(i) = static_cast<T>(i) + T(0.25); }
  static bool is_old(const garray<T, 1>& a, int i) { return a(i) == static_cast<T>(i) + T(0.25); }
  static bool is_fill(const garray<T, 1>& a, int i) { return a(i) == T(0); }
};
// With only two values, true marks an old element and false a filled one; a swap of two old
// elements would not show for this type.
template <>
struct Val<bool> {
  static garray<bool, 1> make() { return {}; }
  static void put(garray<bool, 1>& a, int i) { a(i) = true; }
  static bool is_old(const garray<bool, 1>& a, int i) { return a(i); }
  static bool is_fill(const garray<bool, 1>& a, int i) { return !a(i); }
};
template <>
struct Val<chr> {
  // The text width is a run-time property of the array, which is why each version of Val supplies
  // make() instead of relying on a default constructor.
  static garray<chr, 1> make() { return garray<chr, 1>(6); }
  static std::string text(int i) { return "v" + std::to_string(i); }
  static void put(garray<chr, 1>& a, int i) { a(i).assign(text(i)); }
  // Stored texts are padded to 6 characters, so index 10 reads as v10 and three blanks. text(i)
  // must not exceed 6 characters, or the unsigned blank count would wrap.
  static bool is_old(const garray<chr, 1>& a, int i) {
    return a(i) == std::string_view(text(i) + std::string(6 - text(i).size(), ' '));
  }
  static bool is_fill(const garray<chr, 1>& a, int i) { return a(i) == "      "; }
};

// Old bounds olo..ohi and new bounds nlo..nhi, all inclusive. The old ones are ignored when
// allocated is false.
struct Case1 {
  const char* what;
  bool allocated;
  int olo, ohi;
  int nlo, nhi;
  bool keep;
};

// Moving 1..10 to 6..15 with keep leaves 6..10 and fills 11..15. Without keep a change of bounds
// clears everything, but unchanged bounds leave the contents alone.
const Case1 kCases1[] = {
    {"not allocated, keep", false, 0, 0, 1, 5, true},
    {"not allocated, no keep", false, 0, 0, -2, 2, false},
    {"same bounds, no keep: unchanged", true, 1, 10, 1, 10, false},
    {"same bounds, keep", true, 1, 10, 1, 10, true},
    {"shrink keeps 1..4", true, 1, 10, 1, 4, true},
    {"move 1..10 to 6..15", true, 1, 10, 6, 15, true},
    {"move 1..5 to 8..9: no overlap", true, 1, 5, 8, 9, true},
    {"grow without keep", true, 1, 10, 1, 20, false},
    {"lower bound 0", true, 0, 7, 0, 12, true},
    {"negative bounds shift down", true, -3, 4, -9, 0, true},
    {"single element", true, 5, 5, 5, 6, true},
};

template <class T>
class Resize1 : public ::testing::Test {};
using ElementTypes = ::testing::Types<int32_t, int8_t, int64_t, float, double, bool, chr>;
// Runs the whole table of cases once for each element type.
TYPED_TEST_SUITE(Resize1, ElementTypes);

TYPED_TEST(Resize1, KeepsByIndexAndFillsTheRest) {
  using V = Val<TypeParam>;
  for (const Case1& c : kCases1) {
    SCOPED_TRACE(c.what);
    auto a = V::make();
    if (c.allocated) {
      a.resize({c.olo}, {c.ohi}, false, "test", "a");
      for (int i = c.olo; i <= c.ohi; ++i) V::put(a, i);
    }
    // Starts at -1 so that a 0 afterwards proves the resize wrote the status.
    int status = -1;
    a.resize({c.nlo}, {c.nhi}, c.keep, "test", "a", &status);
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(a.allocated());
    EXPECT_EQ(a.lb(), c.nlo);
    EXPECT_EQ(a.ub(), c.nhi);
    EXPECT_EQ(a.size(), c.nhi - c.nlo + 1);
    // Unchanged bounds preserve the values whatever keep says, so this condition stands beside
    // keep in the next test. For -3..4 moved to -9..0 with keep, -3..0 are old values and -9..-4
    // are filled.
    const bool same = c.allocated && c.olo == c.nlo && c.ohi == c.nhi;
    for (int i = c.nlo; i <= c.nhi; ++i) {
      const bool kept = c.allocated && (c.keep || same) && i >= c.olo && i <= c.ohi;
      if (kept)
        EXPECT_TRUE(V::is_old(a, i)) << "index " << i;
      else
        EXPECT_TRUE(V::is_fill(a, i)) << "index " << i;
    }
  }
}

TEST(Resize, SameBoundsReallocatesNothing) {
  garray<float, 2> a;
  alloc2real(a, 1, 3, 1, 4, false, "t", "a");
  a(2, 3) = 7.f;
  const float* p = a.data();
  alloc2real(a, 1, 3, 1, 4, false, "t", "a");
  EXPECT_EQ(a.data(), p);
  EXPECT_EQ(a(2, 3), 7.f);
  alloc2real(a, 1, 3, 1, 5, true, "t", "a");
  // The new block is obtained while the old one still holds the values to be copied, so the two
  // addresses differ.
  EXPECT_NE(a.data(), p);
  EXPECT_EQ(a(2, 3), 7.f);
}

// Two dimensions: (1..3, 1..4) to (0..5, 2..6) keeps (1..3, 2..4).
struct Case2 {
  const char* what;
  int ol1, ou1, ol2, ou2;
  int nl1, nu1, nl2, nu2;
  bool keep;
};
const Case2 kCases2[] = {
    {"overlap in both dimensions", 1, 3, 1, 4, 0, 5, 2, 6, true},
    {"same change without keep", 1, 3, 1, 4, 0, 5, 2, 6, false},
    {"second dimension grows (one run)", 1, 3, 1, 4, 1, 3, 1, 9, true},
    {"second dimension shifts", 1, 3, 1, 4, 1, 3, 3, 7, true},
    {"first dimension shrinks", 1, 5, 1, 3, 1, 2, 1, 3, true},
    {"first dimension shifts", 1, 5, 1, 3, 4, 9, 1, 3, true},
    {"no overlap in the second dimension", 1, 3, 1, 2, 1, 3, 5, 6, true},
};

TEST(Resize, TwoDimensionsKeepTheOverlapAtItsIndices) {
  for (const Case2& c : kCases2) {
    SCOPED_TRACE(c.what);
    garray<int, 2> a;
    alloc2int(a, c.ol1, c.ou1, c.ol2, c.ou2, false, "t", "a");
    for (int j = c.ol2; j <= c.ou2; ++j)
      for (int i = c.ol1; i <= c.ou1; ++i) a(i, j) = 100 * i + j + 1000;
    alloc2int(a, c.nl1, c.nu1, c.nl2, c.nu2, c.keep, "t", "a");
    EXPECT_EQ(a.lb(1), c.nl1);
    EXPECT_EQ(a.ub(1), c.nu1);
    EXPECT_EQ(a.lb(2), c.nl2);
    EXPECT_EQ(a.ub(2), c.nu2);
    for (int j = c.nl2; j <= c.nu2; ++j)
      for (int i = c.nl1; i <= c.nu1; ++i) {
        // No case here has unchanged bounds, so keep and the overlap alone decide. The value for
        // cell (2, 3) is 1203, and since no value is 0 a filled cell cannot be mistaken for an old
        // one.
        const bool kept = c.keep && i >= c.ol1 && i <= c.ou1 && j >= c.ol2 && j <= c.ou2;
        EXPECT_EQ(a(i, j), kept ? 100 * i + j + 1000 : 0) << i << "," << j;
      }
  }
}

TEST(Resize, ThreeAndFourDimensionsColumnMajor) {
  garray<double, 3> a;
  alloc3real8(a, 1, 2, 1, 3, 1, 4, false, "t", "a");
  for (int k = 1; k <= 4; ++k)
    for (int j = 1; j <= 3; ++j)
      for (int i = 1; i <= 2; ++i) a(i, j, k) = i + 10 * j + 100 * k;
  // The first index varies fastest.
  for (int k = 1; k <= 4; ++k)
    for (int j = 1; j <= 3; ++j)
      for (int i = 1; i <= 2; ++i) EXPECT_EQ(a.data()[(i - 1) + 2 * (j - 1) + 6 * (k - 1)], a(i, j, k));
  // The overlap is i 1..2, j 2..3 and k 3..4. The new j range lies wholly inside the old one, so
  // the expectation below tests only i and k.
  alloc3real8(a, 0, 2, 2, 3, 3, 6, true, "t", "a");
  for (int k = 3; k <= 6; ++k)
    for (int j = 2; j <= 3; ++j)
      for (int i = 0; i <= 2; ++i)
        EXPECT_EQ(a(i, j, k), (i >= 1 && k <= 4) ? i + 10 * j + 100 * k : 0.0) << i << j << k;
  // The extents are now 3, 2 and 4, giving strides of 1, 3 and 6. The distance is 1 + 3 + 12 = 16
  // elements.
  EXPECT_EQ(&a(1, 3, 5) - &a(0, 2, 3), 1 + 3 * 1 + 6 * 2);

  garray<float, 4> b;
  alloc4real(b, 1, 2, 1, 2, 1, 2, 1, 3, false, "t", "b");
  for (int l = 1; l <= 3; ++l)
    for (int k = 1; k <= 2; ++k)
      for (int j = 1; j <= 2; ++j)
        for (int i = 1; i <= 2; ++i) b(i, j, k, l) = float(i + 10 * j + 100 * k + 1000 * l);
  // Only k = 2 with l = 1..2 lies in both the old and the new bounds; k = 3 and l = 0 are new and
  // come out as 0.
  alloc4real(b, 1, 2, 1, 2, 2, 3, 0, 2, true, "t", "b");
  for (int l = 0; l <= 2; ++l)
    for (int k = 2; k <= 3; ++k)
      for (int j = 1; j <= 2; ++j)
        for (int i = 1; i <= 2; ++i)
          EXPECT_EQ(b(i, j, k, l), (k == 2 && l >= 1) ? float(i + 10 * j + 100 * k + 1000 * l) : 0.f);
  // data() points at the element with all lower bounds, here (1, 1, 2, 0), so one step in the last
  // index skips 2 * 2 * 2 = 8 elements.
  EXPECT_EQ(&b(1, 1, 2, 1) - b.data(), 2 * 2 * 2 * 1);
}

TEST(Resize, TextArraysKeepWholeTextsAndPadWithBlanks) {
  garray<chr, 2> t(4);
  alloc2chr(t, 1, 2, 1, 2, false, "t", "names");
  EXPECT_EQ(t(2, 2).view(), "    ");
  t(1, 1).assign("abcdef");  // cut to the width
  t(2, 1).assign("x");
  t(1, 2).assign("wxyz");
  EXPECT_EQ(t(1, 1).view(), "abcd");
  EXPECT_EQ(t(2, 1).view(), "x   ");
  // Column-major, elements end to end.
  EXPECT_EQ(std::string_view(t.data(), 12), "abcdx   wxyz");
  // One row is added and column 2 is dropped. In the old storage wxyz follows the text of (2, 1)
  // directly, so copying the block as it stands would put it into (3, 1), which must be blank.
  alloc2chr(t, 1, 3, 1, 1, true, "t", "names");
  EXPECT_EQ(t(1, 1).view(), "abcd");
  EXPECT_EQ(t(2, 1).view(), "x   ");
  EXPECT_EQ(t(3, 1).view(), "    ");
  EXPECT_EQ(t.elen(), 4);
  // Elements are laid out at the array's width, so the storage is given up before the width
  // changes from 4 to 10.
  t.release();
  t.set_elen(10);
  alloc2chr(t, 1, 1, 1, 1, true, "t", "names");
  EXPECT_EQ(t(1, 1).len, 10);
}

// A record that owns storage and counts its destructions.
int g_destroyed = 0;
// Declaring the move operations removes the copy ones, so a resize has to move these records.
// Moving takes v along and leaves the source without storage, and the destructor counts only
// records that still own some. Emptied shells discarded during a resize are therefore not counted.
struct rec {
  garray<int, 1> v;
  int tag = 0;
  rec() = default;
  rec(rec&&) = default;
  rec& operator=(rec&&) = default;
  ~rec() {
    if (v.allocated()) ++g_destroyed;
  }
};

TEST(Resize, RecordsMoveWholeAndDroppedOnesAreDestroyed) {
  garray<rec, 1> a;
  a.resize({1}, {3}, false, "t", "recs");
  // Indexed by record number, 1 to 3; slot 0 is unused.
  const int* storage[4] = {};
  for (int i = 1; i <= 3; ++i) {
    a(i).tag = i;
    alloc1int(a(i).v, 1, i, false, "t", "v");
    a(i).v(1) = 10 * i;
    storage[i] = a(i).v.data();
  }
  a.resize({1}, {5}, true, "t", "recs");
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(a(i).tag, i);
    EXPECT_EQ(a(i).v.data(), storage[i]);  // moved, not copied
    EXPECT_EQ(a(i).v(1), 10 * i);
  }
  EXPECT_FALSE(a(4).v.allocated());
  EXPECT_EQ(a(5).tag, 0);
  g_destroyed = 0;
  // Records 1 and 2 are moved out before the old array is destroyed, so just record 3 still owns
  // storage and is counted.
  a.resize({1}, {2}, true, "t", "recs");
  EXPECT_EQ(g_destroyed, 1);  // record 3 with its storage
  EXPECT_EQ(a(2).v.data(), storage[2]);
  // An empty range, where the grower accepts it, drops every record.
  g_destroyed = 0;
  // The final true allows the range 1..0. The result is an allocated array of size 0, which is not
  // the same as a released one.
  a.resize({1}, {0}, true, "t", "recs", nullptr, true);
  EXPECT_TRUE(a.allocated());
  EXPECT_EQ(a.size(), 0);
  EXPECT_EQ(g_destroyed, 2);
  // Growing from 1..0 leaves no overlap, so keep has nothing to carry over and record 1 is fresh.
  a.resize({1}, {1}, true, "t", "recs");
  EXPECT_EQ(a(1).tag, 0);
}

TEST(Resize, MoveLeavesTheSourceNotAllocated) {
  garray<chr, 1> a(3);
  alloc1chr(a, 2, 4, false, "t", "a");
  a(3).assign("abc");
  garray<chr, 1> b = std::move(a);
  // The bounds, the width and the storage go over to b. The source reports an upper bound of 0.
  EXPECT_FALSE(a.allocated());
  EXPECT_EQ(a.ub(), 0);
  EXPECT_EQ(b.lb(), 2);
  EXPECT_EQ(b(3).view(), "abc");
  EXPECT_EQ(b.elen(), 3);
}

TEST(ResizeFailure, StatusReturnsAllocationFailureAndKeepsTheArray) {
  garray<int, 1> a;
  alloc1int(a, 1, 4, false, "t", "a");
  a(2) = 42;
  const int* p = a.data();
  int status = 0;
  {
    FailingStorage fail;
    alloc1int(a, 1, 100, true, "t", "a", status);
  }
  // A nonzero status is the caller's sole sign of failure here, as nothing is thrown. The same
  // address, bound and value show that the old block is not given up before a new one is in hand.
  EXPECT_NE(status, 0);
  EXPECT_EQ(a.data(), p);
  EXPECT_EQ(a.ub(), 4);
  EXPECT_EQ(a(2), 42);
  garray<double, 1> b;
  {
    FailingStorage fail;
    alloc1real8(b, 1, 3, true, "t", "b", status);
  }
  EXPECT_NE(status, 0);
  // An array that had no storage before the failure has none after it, so callers must look at the
  // status before indexing.
  EXPECT_FALSE(b.allocated());
  // Success after failure resets the status, also for unchanged bounds.
  alloc1int(a, 1, 4, true, "t", "a", status);
  EXPECT_EQ(status, 0);
}

using ResizeDeathTest = ::testing::Test;

// Each statement runs in a child process that has to exit with code 1 and print the given text to
// standard error. The parentheses around the lambda stop the macro from splitting it at its
// commas.
TEST_F(ResizeDeathTest, EmptyRangeEndsTheRunAbnormally) {
  EXPECT_EXIT(([] {
                route_log_to_stderr();
                garray<int, 1> a;
                alloc1int(a, 1, 0, true, "t", "a");
              }()),
              ::testing::ExitedWithCode(1), "ABNORMAL TERMINATION");
  EXPECT_EXIT(([] {
                route_log_to_stderr();
                garray<float, 3> a;
                alloc3real(a, 1, 2, 1, 2, 1, 2, true, "t", "a");
                // One empty dimension is enough: 5..4 has no elements although the other two hold
                // two each.
                alloc3real(a, 1, 2, 5, 4, 1, 2, true, "t", "a");
              }()),
              ::testing::ExitedWithCode(1), "ABNORMAL TERMINATION");
  // Even a grower that accepts an empty range refuses an inverted one, and
  // a status does not turn the bounds failure into a return.
  EXPECT_EXIT(([] {
                route_log_to_stderr();
                garray<rec, 1> a;
                int status = 0;
                // 1..0 is merely empty, with an extent of 0, while 1..-1 would have an extent of
                // -1.
                a.resize({1}, {-1}, true, "t", "recs", &status, true);
              }()),
              ::testing::ExitedWithCode(1), "ABNORMAL TERMINATION");
}

// Without a status, exhausted memory throws the failure with the bytes asked
// for (the exported function turns it into the error flag); the array stays
// as it was.
TEST(ResizeFailure, WithoutStatusThrowsTheBytesAskedFor) {
  garray<float, 2> a;
  alloc2real(a, 1, 2, 1, 2, false, "t", "a");
  a(1, 2) = 3.0f;
  std::string bytes, purpose;
  {
    // The guard encloses the try block, so the refusing allocator stays in place until the
    // exception has been handled.
    FailingStorage fail;
    try {
      alloc2real(a, 1, 3, 1, 1000, false, "t", "a");
    } catch (const no_memory::failure& f) {
      bytes = f.bytes();
      purpose = f.purpose();
    }
  }
  // 3 * 1000 elements of 4 bytes each: the request covers the whole new array, not the growth from
  // its earlier 16 bytes.
  EXPECT_EQ(bytes, "12000");
  // The text is built from the last two names passed to the resize, the array's and the caller's.
  EXPECT_EQ(purpose, "array a of t");
  EXPECT_EQ(a.ub(2), 2);
  EXPECT_EQ(a(1, 2), 3.0f);
}

// Bounds whose byte count does not fit in memory's address range fail as an
// allocation, without asking the allocator for a short buffer.
int g_alloc_calls = 0;
// Counts its calls besides refusing them, so a test can tell a request that was refused from one
// that was not made.
void* counting_alloc(size_t) {
  ++g_alloc_calls;
  return nullptr;
}
TEST(ResizeFailure, OversizedBoundsFailWithoutAllocating) {
  kor::detail::set_storage_alloc(counting_alloc);
  g_alloc_calls = 0;
  garray<float, 4> a;
  std::string bytes;
  try {
    // The byte count lies just below 2^96. Wrapped to 64 bits it would become 51539607544, a size
    // an allocator might accept, so the overflow has to be noticed before any request is made.
    alloc4real(a, 1, INT_MAX, 1, INT_MAX, 1, INT_MAX, 1, 2, false, "t", "a");
  } catch (const no_memory::failure& f) {
    bytes = f.bytes();
  }
  // The hook is reset by hand here, before the checks.
  kor::detail::set_storage_alloc(nullptr);
  // 2147483647^3 x 2 x 4 bytes, whole.
  EXPECT_EQ(bytes, "79228162403583873202826248184");
  EXPECT_EQ(g_alloc_calls, 0);
  EXPECT_FALSE(a.allocated());
}

#ifndef NDEBUG
TEST_F(ResizeDeathTest, DebugBuildsStopOnAnIndexOutsideTheBounds) {
  EXPECT_EXIT(([] {
                route_log_to_stderr();
                garray<int, 2> a;
                alloc2int(a, 1, 3, 1, 3, false, "t", "a");
                // The first index is valid and the second is one too high. Its offset would be 1 +
                // 3 * 3 = 10 in an array of 9 elements.
                a(2, 4) = 1;
              }()),
              ::testing::ExitedWithCode(1), "index 4 outside 1..3 of dimension 2");
}
#endif

TEST(ArraySizes, ElementCountTimesTheReportedWidth) {
  garray<int, 1> i1;
  // 0..9 holds ten elements, so a count taken from the upper bound alone would give 36 bytes
  // instead of 40.
  alloc1int(i1, 0, 9, false, "t", "");
  EXPECT_EQ(mem1int(i1, "", 0), 40);
  garray<int8_t, 1> b1;
  alloc1int1(b1, 0, 9, false, "t", "");
  EXPECT_EQ(mem11int(b1, "", 0), 10);
  garray<double, 1> d1;
  alloc1real8(d1, 0, 9, false, "t", "");
  EXPECT_EQ(mem1real8(d1, "", 0), 80);
  garray<float, 2> r2;
  alloc2real(r2, 1, 3, 1, 4, false, "t", "");
  EXPECT_EQ(mem2real(r2, "", 0), 48);
  garray<chr, 3> t3(4);
  alloc3chr(t3, 1, 2, 1, 3, 1, 5, false, "t", "");
  // Text counts its width in each element: 2 * 3 * 5 texts of 4 characters make 120 bytes.
  EXPECT_EQ(mem3chr(t3, "", 0), 120);
  garray<chr, 1> t1(80);
  alloc1chr(t1, -4, 5, false, "t", "");
  // The range -4..5 has ten elements of 80 characters.
  EXPECT_EQ(mem1chr(t1, "", 0), 800);
  garray<bool, 2> l2;  // flags count four bytes each
  alloc2log(l2, 1, 2, 1, 5, false, "t", "");
  EXPECT_EQ(mem2log(l2, "", 0), 40);
  garray<float, 4> r4;  // not allocated
  EXPECT_EQ(mem4real(r4, "", 0), 0);
}

}  // namespace
