// Shared helpers of the unit tests: capture of run-log lines and the test
// data directory.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "korvanel.h"

namespace kortest {

// Collects every line that passes the run log's handler while alive.
class LogCapture {
 public:
  LogCapture() { kor_log_function_set(&LogCapture::receive, nullptr, this); }
  ~LogCapture() { kor_log_function_set(nullptr, nullptr, nullptr); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  const std::vector<std::string>& lines() const { return lines_; }
  std::string joined() const {
    std::string s;
    for (auto& l : lines_) s += l + "\n";
    return s;
  }
  void clear() { lines_.clear(); }

 private:
  static void receive(void* data, const char* text) { static_cast<LogCapture*>(data)->lines_.push_back(text); }
  std::vector<std::string> lines_;
};

inline std::string data_dir() {
  const char* d = std::getenv("KOR_TEST_DATA");
  return d ? d : "tests/data";
}
inline std::string source_dir() {
  const char* d = std::getenv("KOR_SOURCE_DIR");
  return d ? d : ".";
}

// For death tests: sends every run-log line to standard error, where the
// death test's pattern is matched (call it inside the dying statement).
inline void log_to_stderr() {
  kor_log_function_set([](void*, const char* text) { std::fprintf(stderr, "%s\n", text); }, nullptr, nullptr);
}

}  // namespace kortest

// The statement ends the run with status 1 and its run-log lines (fatal
// text and notice) match the pattern.
#define EXPECT_ABORT(stmt, pattern)  \
  EXPECT_EXIT(                       \
      {                              \
        ::kortest::log_to_stderr();  \
        stmt;                        \
      },                             \
      testing::ExitedWithCode(1), pattern)
