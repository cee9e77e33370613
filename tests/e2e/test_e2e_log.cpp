// The run log and the error slot through the public interface only, after
// start-up has installed the log handler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korvanel.h"

namespace {
std::vector<std::string> g_lines;
void collect(void*, const char* t) { g_lines.push_back(t); }
}  // namespace

TEST(E2eLog, OwnLogFunctionLevelsAndSlot) {
  int ierr = -1;
  kor_start(&ierr);
  ASSERT_EQ(ierr, 0);
  g_lines.clear();
  kor_log_function_set(collect, nullptr, nullptr);
  kor_log_set(1, 1);
  kor_lognote("note %d", 1);
  kor_log_set(1, 0);
  kor_lognote("hidden");
  kor_logout("out %s", "put");
  kor_logerror("e2e", 10, "failed %s", "here");
  kor_log_function_set(nullptr, nullptr, nullptr);
  kor_logout("not collected");
  // The run-time layer's error lines end in a line feed of their own.
  const std::vector<std::string> want = {"note 1", "out put", "e2e________E> failed here\n"};
  EXPECT_EQ(g_lines, want);
  GError* e = kor_error_get();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->domain, kor_error_quark());
  EXPECT_EQ(e->code, 10);
  g_error_free(e);
  kor_error_clear();
  EXPECT_EQ(kor_error_get(), nullptr);
}
