// Named global block cmpcsr_common.
#include "common/cmpcsr_common.h"

cmpcsr_common_t cmpcsr_common;
