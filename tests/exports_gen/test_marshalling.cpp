// The generated exported functions hand their arguments to the entry
// routines in the by-reference form: scalars by address, handles, arrays and
// output locations unchanged, text lengths last (strlen, 0 for NULL, block
// element lengths as given), doubles through aligned copies.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "exports_test.h"
#include "fake_entries.h"

namespace {
bool aligned8(const void* p) { return reinterpret_cast<std::uintptr_t>(p) % 8 == 0; }
}  // namespace

TEST(ExportsGenerator, ScalarsArraysAndOutputs) {
  g_received = {};
  int object = 0;
  int arr[3] = {1, 2, 3};
  const float ro[2] = {0.5f, 1.5f};
  unsigned char codes[2] = {7, 8};
  int nout = 0;
  float xout = 0;
  void* hout = nullptr;
  char* sout = nullptr;
  int ierr = -1;
  kor_test_scalars(&object, 41, 2.5f, arr, ro, codes, &nout, &xout, &hout, &sout, &ierr);
  const received& r = g_received;
  EXPECT_EQ(r.last, "kor_test_scalars_f");
  EXPECT_EQ(r.calls, 1);
  EXPECT_EQ(r.handle, &object);
  EXPECT_EQ(r.n, 41);
  EXPECT_EQ(r.x, 2.5f);
  EXPECT_EQ(r.arr, arr);
  EXPECT_EQ(r.ro, ro);
  EXPECT_EQ(r.codes, codes);
  EXPECT_EQ(r.nout, &nout);
  EXPECT_EQ(r.xout, &xout);
  EXPECT_EQ(r.hout, &hout);
  EXPECT_EQ(r.sout, &sout);
  EXPECT_EQ(r.ierr, &ierr);
  // What the entry routine wrote reaches the caller's variables.
  EXPECT_EQ(nout, 42);
  EXPECT_EQ(xout, 5.0f);
  EXPECT_EQ(hout, &object);
  ASSERT_NE(sout, nullptr);
  EXPECT_STREQ(sout, "out");
  std::free(sout);
  EXPECT_EQ(arr[0], 77);
  EXPECT_EQ(ierr, 3);
}

TEST(ExportsGenerator, TextLengthsTrailInOrder) {
  const char block[] = "ab\0cd\0ef";  // NUL bytes inside a block are characters
  struct Case {
    const char* a;
    const char* b;
    int blk_len;
    int blk2_len;
    int a_len, b_len;
  } cases[] = {
      {"hello", "xy", 3, 2, 5, 2},
      {nullptr, "", 3, 0, 0, 0},  // NULL and empty both give 0
      {"", nullptr, -2, 9, 0, 0},  // element lengths pass as given, also negative
      {"a b  ", "\t", 0, 1, 5, 1},  // trailing blanks count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a ? c.a : "(null)");
    g_received = {};
    int h = 0, ierr = -1;
    int ret = kor_test_texts(c.a, &h, block, c.blk_len, c.b, block + 3, c.blk2_len, &ierr);
    const received& r = g_received;
    EXPECT_EQ(r.last, "kor_test_texts_f");
    EXPECT_EQ(r.text[0], c.a);
    EXPECT_EQ(r.text[1], block);
    EXPECT_EQ(r.text[2], c.b);
    EXPECT_EQ(r.text[3], block + 3);
    EXPECT_EQ(r.handle, &h);
    EXPECT_EQ(r.ierr, &ierr);
    EXPECT_EQ(r.len[0], c.a_len);
    EXPECT_EQ(r.len[1], c.blk_len);
    EXPECT_EQ(r.len[2], c.b_len);
    EXPECT_EQ(r.len[3], c.blk2_len);
    EXPECT_EQ(ret, c.a_len + 10 * c.b_len);
    EXPECT_EQ(ierr, 0);
  }
}

TEST(ExportsGenerator, DoublesThroughAlignedCopies) {
  g_received = {};
  const double d1 = 1.0 / 3.0, d2 = -1.0e-300, d3 = 123456789.123456789;
  double darr[2] = {4.0, 5.0};
  int ierr = 0;
  kor_test_doubles(d1, 6, d2, "tt", d3, darr, &ierr);
  const received& r = g_received;
  EXPECT_EQ(r.last, "kor_test_doubles_f");
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(aligned8(r.d_addr[i])) << i;
  EXPECT_EQ(std::memcmp(&r.d[0], &d1, sizeof d1), 0);
  EXPECT_EQ(std::memcmp(&r.d[1], &d2, sizeof d2), 0);
  EXPECT_EQ(std::memcmp(&r.d[2], &d3, sizeof d3), 0);
  EXPECT_EQ(r.k, 6);
  EXPECT_EQ(r.len[0], 2);
  EXPECT_EQ(r.darr, darr);
  EXPECT_EQ(ierr, 1);
}

TEST(ExportsGenerator, ConstructorsAndResults) {
  g_received = {};
  int front_end_value = 0;
  EXPECT_EQ(kor_test_object_new(&front_end_value), &g_received);
  EXPECT_EQ(g_received.value, &front_end_value);
  EXPECT_NE(g_received.value_addr, nullptr);
  EXPECT_EQ(kor_test_object_new(nullptr), &g_received);  // a null value is stored as such
  EXPECT_EQ(g_received.value, nullptr);
  EXPECT_EQ(kor_test_data_new(), &g_received.k);
  char* s = kor_test_string(-17);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s, "-17");
  std::free(s);
  g_received = {};
  kor_test_nothing();
  EXPECT_EQ(g_received.last, "kor_test_nothing_f");
}

TEST(ExportsGenerator, ShortenedEntryNames) {
  g_received = {};
  int opt = 0, ierr = 5;
  const float e = kor_state_optimizer_energy_only(&opt, &ierr);
  const float expected = 0.1f;
  EXPECT_EQ(std::memcmp(&e, &expected, sizeof e), 0);  // single precision, unchanged
  EXPECT_EQ(g_received.last, "kor_stateopt_energy_only_f");
  EXPECT_EQ(g_received.handle, &opt);
  EXPECT_EQ(ierr, 0);
  int rsr = 0;
  EXPECT_EQ(kor_restraints_unpick_redundant(&rsr), 42);
  EXPECT_EQ(g_received.last, "kor_rsr_unpick_redundant_f");
  EXPECT_EQ(g_received.handle, &rsr);
}

// An exception of the entry routine stops at the exported function: the
// handler gets the function's name and the caller's flag, and the function
// returns 0 or NULL.
TEST(ExportsGenerator, ExceptionsStopAtTheExportedFunction) {
  static int obj = 0;
  struct failing_call {
    const char* function;
    bool has_flag;
    bool (*call)(int* ierr);  // true when the result is 0 or NULL
  };
  const failing_call cases[] = {
      {"kor_test_scalars", true,
       [](int* e) {
         int arr[1] = {0}, nout = 0;
         float xout = 0;
         void* hout = nullptr;
         char* sout = nullptr;
         kor_test_scalars(&obj, 1, 1.0f, arr, nullptr, nullptr, &nout, &xout, &hout, &sout, e);
         return true;
       }},
      {"kor_test_texts", true, [](int* e) { return kor_test_texts("a", &obj, "", 0, "b", "", 0, e) == 0; }},
      {"kor_state_optimizer_energy_only", true,
       [](int* e) { return kor_state_optimizer_energy_only(&obj, e) == 0.0f; }},
      {"kor_test_object_new", false, [](int*) { return kor_test_object_new(&obj) == nullptr; }},
      {"kor_test_string", false, [](int*) { return kor_test_string(3) == nullptr; }},
      {"kor_restraints_unpick_redundant", false, [](int*) { return kor_restraints_unpick_redundant(&obj) == 0; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.function);
    g_received = {};
    g_received.fail = true;
    int ierr = 0;
    EXPECT_TRUE(c.call(&ierr));
    EXPECT_EQ(ierr, c.has_flag ? 1 : 0);
    EXPECT_EQ(g_received.caught, c.function);
  }
  g_received = {};
}

// A NULL object handle is refused before the entry routine runs: the check
// names the function and the argument, the flag is set and a result is 0
// or NULL; a destructor passes NULL on as nothing to free.
TEST(ExportsGenerator, NullHandlesAreRefusedBeforeTheCall) {
  static int obj = 0;
  const struct {
    const char* refused;
    bool has_flag;
    bool (*call)(int* ierr);  // true when the result is 0 or NULL
  } cases[] = {
      {"kor_test_scalars obj", true,
       [](int* e) {
         int arr[1] = {0}, nout = 0;
         float xout = 0;
         void* hout = nullptr;
         char* sout = nullptr;
         kor_test_scalars(nullptr, 1, 1.0f, arr, nullptr, nullptr, &nout, &xout, &hout, &sout, e);
         return true;
       }},
      {"kor_test_texts h", true, [](int* e) { return kor_test_texts("a", nullptr, "", 0, "b", "", 0, e) == 0; }},
      {"kor_state_optimizer_energy_only opt", true,
       [](int* e) { return kor_state_optimizer_energy_only(nullptr, e) == 0.0f; }},
      {"kor_restraints_unpick_redundant rsr", false,
       [](int*) { return kor_restraints_unpick_redundant(nullptr) == 0; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refused);
    g_received = {};
    int ierr = 0;
    EXPECT_TRUE(c.call(&ierr));
    EXPECT_EQ(g_received.calls, 0);
    EXPECT_EQ(g_received.refused, c.refused);
    EXPECT_EQ(ierr, c.has_flag ? 1 : 0);
  }
  g_received = {};
  kor_test_object_free(nullptr);
  EXPECT_EQ(g_received.last, "kor_test_object_free_f");
  EXPECT_EQ(g_received.refused, "");
  kor_test_object_free(&obj);
  EXPECT_EQ(g_received.handle, &obj);
}
