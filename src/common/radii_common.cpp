// Named global block radii_common.
#include "common/radii_common.h"

radii_common_t radii_common;
