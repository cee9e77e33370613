// Named global block sstruc_common.
#include "common/sstruc_common.h"

sstruc_common_t sstruc_common;
