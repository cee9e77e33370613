// Named global block special_common.
#pragma once

struct special_common_t {
  // False until start-up has fixed the installation directories and is about
  // to read the fixed libraries; every constructor of a top-level object
  // refuses to run while it is false.
  bool korvanel_initialized = false;
};

extern special_common_t special_common;
