// Named global block sched_common: the optimization schedule library named in
// libs.lib, read by the script command that makes schedules.
#pragma once

#include "exported/include/ftext.h"

struct sched_common_t {
  kor::fchar<600> schlib;  // SCHED_LIB
};

extern sched_common_t sched_common;
