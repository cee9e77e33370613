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

// Negative sizes of an array are refused with a message in the error slot
// (814, after start-up has loaded the catalogue), never turned into an
// allocation, and the array keeps its shape; the host goes on.
TEST(E2eLengths, NegativeSizesAreRefused) {
  start();
  static Slot s;
  kor_float3_dimension(s.bytes, 2, 2, 2, 0);
  kor_float3_set(s.bytes, 1, 1, 1, 3.f);
  const int sizes[][3] = {{-1, 2, 2}, {2, -5, 2}, {2, 2, INT_MIN}};
  for (const auto& n : sizes) {
    kor_error_clear();
    kor_float3_dimension(s.bytes, n[0], n[1], n[2], 1);
    GError* e = kor_error_get();
    ASSERT_NE(e, nullptr) << n[0] << " " << n[1] << " " << n[2];
    EXPECT_NE(std::string(e->message).find("is negative; the array is left as it was"), std::string::npos)
        << e->message;
    g_error_free(e);
    EXPECT_EQ(kor_float3_get(s.bytes, 1, 1, 1), 3.f);
  }
}

// A count of arguments below two is the usage line and the end of the run
// (status 1).
TEST(E2eLengthsDeathTest, TooFewArgumentsEndTheRun) {
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* pattern;
  } cases[] = {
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
