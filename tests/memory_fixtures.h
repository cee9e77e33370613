// Helpers of the data-model tests: the library's initialised flag and the
// run-log switches, set for one test and restored afterwards.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/special_common.h"
#include "korvanel.h"
#include "test_support.h"

namespace kortest {

// A fixed-length text as a string, padding included.
inline std::string txt(std::string_view v) { return std::string(v); }

// Marks the library initialised, as start-up does, for the guard's life.
struct Initialized {
  bool saved = special_common.korvanel_initialized;
  Initialized() { special_common.korvanel_initialized = true; }
  ~Initialized() { special_common.korvanel_initialized = saved; }
};

// Saves the five switches of the run log and restores them.
struct LogSwitches {
  int saved[5];
  LogSwitches() {
    for (int i = 0; i < 5; ++i) saved[i] = kor_log_get(i);
  }
  ~LogSwitches() {
    for (int i = 0; i < 5; ++i) kor_log_set(i, saved[i]);
  }
};

// The memory-level lines written while the capture runs with the memory
// switch at the given value.
struct MemoryLog {
  LogSwitches switches;
  LogCapture cap;
  explicit MemoryLog(int level = 1) { kor_log_set(4, level); }
  const std::vector<std::string>& lines() const { return cap.lines(); }
};

}  // namespace kortest
