// Named global block dihlib_common.
#include "common/dihlib_common.h"

dihlib_common_t dihlib_common;
