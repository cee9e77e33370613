// Named global block lib_common.
#include "common/lib_common.h"

lib_common_t lib_common;
