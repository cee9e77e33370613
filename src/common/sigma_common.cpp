// Named global block sigma_common.
#include "common/sigma_common.h"

sigma_common_t sigma_common;
