// Exported functions that take a length or a size: a negative one counts as 0
// or is refused, and never reaches memory.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "korvanel.h"

namespace {

void log_to_stderr(void*, const char* t) { std::fprintf(stderr, "%s\n", t); }

struct Slot {
  alignas(16) unsigned char bytes[256] = {};
};

void start() {
  int ierr = 0;
  kor_start(&ierr);
  if (ierr != 0) std::_Exit(8);
}

TEST(E2eLengths, NegativeLengthsCountAsZero) {
  kor_file* fh = kor_file_open_stream(nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(fh, nullptr);
  struct Case {
    const char* what;
    std::function<void(char*)> call;
  } cases[] = {
      {"kor_file_name_get -1", [&](char* b) { kor_file_name_get(fh, b, -1); }},
      {"kor_file_name_get INT_MIN", [&](char* b) { kor_file_name_get(fh, b, INT_MIN); }},
      {"kor_file_name_get 0", [&](char* b) { kor_file_name_get(fh, b, 0); }},
  };
  for (const Case& c : cases) {
    char buf[16];
    std::memset(buf, 'q', sizeof buf);
    c.call(buf + 8);
    EXPECT_EQ(std::string(buf, sizeof buf), std::string(16, 'q')) << c.what;
  }
  int ierr = 0;
  kor_file_close(fh, &ierr);
}

// Sizes that the array layer cannot take are refused with its message (215,
// after start-up has loaded the catalogue) and the end of the run (status 1),
// never turned into an allocation.
TEST(E2eLengthsDeathTest, NegativeSizesAreRefused) {
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* pattern;
  } cases[] = {
      {"kor_float3_dimension size1", [] { start(); static Slot s; kor_float3_dimension(s.bytes, -1, 2, 2, 0); }, "215.*ABNORMAL TERMINATION"},
      {"kor_float3_dimension size2", [] { start(); static Slot s; kor_float3_dimension(s.bytes, 2, -5, 2, 1); }, "215.*ABNORMAL TERMINATION"},
      {"kor_float3_dimension size3", [] { start(); static Slot s; kor_float3_dimension(s.bytes, 2, 2, INT_MIN, 0); }, "215.*ABNORMAL TERMINATION"},
      {"kor_init_cmdline argc", [] {
         char *lib = nullptr, *dyn = nullptr;
         int ierr = 0;
         kor_init_cmdline(-3, &lib, &dyn, &ierr);
       }, "usage: kor"},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          kor_log_function_set(log_to_stderr, nullptr, nullptr);
          c.call();
          std::fprintf(stderr, "returned\n");
          std::_Exit(7);
        },
        ::testing::ExitedWithCode(1), c.pattern)
        << c.what;
  }
}

}  // namespace
