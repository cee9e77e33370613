// Prepares the whole unit-test program as start-up prepares the library:
// installs the run log's handler and loads the installation's message
// catalogue (korlib/messages.lib) into top_common, so that every routine
// under test can write its catalogue messages.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/top_common.h"
#include "exported/kor_log.h"
#include "common/io_routines.h"
#include "test_support.h"

namespace {
struct LibraryEnvironment : ::testing::Environment {
  void SetUp() override {
    kor_set_log_handler();
    const std::string catalogue = kortest::source_dir() + "/korlib/messages.lib";
    top_common.msglib = catalogue;
    int ierr = 0;
    io_routines::rdmsg(top_common.msglib, kor_maxmsg, kor_maxmsgchr, top_common.msg_level, top_common.msg_err_type,
                       top_common.msg_i1, top_common.msgs, top_common.msg_len, ierr);
    if (ierr != 0) std::fprintf(stderr, "the installation's message catalogue could not be read\n");
  }
};
const auto* g_env = ::testing::AddGlobalTestEnvironment(new LibraryEnvironment);
}  // namespace
