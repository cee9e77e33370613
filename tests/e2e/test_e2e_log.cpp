// The error slot through the public interface only (the log lines need
// the handler that start-up installs; see the start-up tests).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korvanel.h"

namespace {
std::vector<std::string> g_lines;
void collect(void*, const char* t) { g_lines.push_back(t); }
}  // namespace

TEST(E2eLog, OwnLogFunctionLevelsAndSlot) {
  g_lines.clear();
  kor_log_function_set(collect, nullptr, nullptr);
  kor_log_set(1, 1);
  kor_lognote("note %d", 1);
  kor_log_set(1, 0);
  kor_lognote("hidden");
  kor_logerror("e2e", 10, "failed %s", "here");
  kor_log_function_set(nullptr, nullptr, nullptr);
  GError* e = kor_error_get();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->domain, kor_error_quark());
  EXPECT_EQ(e->code, 10);
  g_error_free(e);
  kor_error_clear();
  EXPECT_EQ(kor_error_get(), nullptr);
}
