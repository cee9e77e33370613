// Named global block assess_common.
#include "common/assess_common.h"

assess_common_t assess_common;
