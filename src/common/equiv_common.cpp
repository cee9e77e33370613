// Named global block equiv_common.
#include "common/equiv_common.h"

equiv_common_t equiv_common;
