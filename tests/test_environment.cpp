// Installs the run log's handler once for the whole unit-test program, as
// start-up does for the library.
#include <gtest/gtest.h>

#include "exported/kor_log.h"

namespace {
struct LogHandlerEnvironment : ::testing::Environment {
  void SetUp() override { kor_set_log_handler(); }
};
const auto* g_env = ::testing::AddGlobalTestEnvironment(new LogHandlerEnvironment);
}  // namespace
