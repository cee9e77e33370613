// Shared helpers of the unit tests: capture of run-log lines and the test
// data directory.
#pragma once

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

inline std::string data_dir() { return KOR_TEST_DATA; }
inline std::string source_dir() { return KOR_SOURCE_DIR; }

}  // namespace kortest
