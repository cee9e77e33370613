// Named global block mdt_mdt_common.
#include "common/mdt_mdt_common.h"

mdt_mdt_common_t mdt_mdt_common;
