// The library's start-up as the benchmark programs run it over the source
// tree: the run log's handler, the message catalogue korlib/messages.lib,
// the initialised flag, and the run-log levels each program keeps quiet.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>

#include "common/special_common.h"
#include "common/top_common.h"
#include "exported/kor_log.h"
#include "common/io_routines.h"

namespace bench_start {

// Switches off the run-log levels named in quiet and on those in loud
// (numbered as kor_log_set numbers them: 0 output, 1 notes, 2 warnings,
// 3 errors, 4 memory). False, with a line on standard error, when the
// catalogue cannot be read.
inline bool start_up(std::initializer_list<int> quiet = {}, std::initializer_list<int> loud = {}) {
  kor_set_log_handler();
  const std::string catalogue = std::string(KOR_SOURCE_DIR) + "/korlib/messages.lib";
  top_common.msglib = catalogue;
  int ierr = 0;
  io_routines::rdmsg(top_common.msglib, kor_maxmsg, kor_maxmsgchr, top_common.msg_level, top_common.msg_err_type,
                     top_common.msg_i1, top_common.msgs, top_common.msg_len, ierr);
  if (ierr != 0) {
    std::fprintf(stderr, "cannot read the message catalogue %s\n", catalogue.c_str());
    return false;
  }
  special_common.korvanel_initialized = true;
  for (int level : quiet) kor_log_set(level, 0);
  for (int level : loud) kor_log_set(level, 1);
  return true;
}

}  // namespace bench_start
