// Named global block sched_common.
#include "common/sched_common.h"

sched_common_t sched_common;
