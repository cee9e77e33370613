// Named global block mdt_dat_common.
#include "common/mdt_dat_common.h"

mdt_dat_common_t mdt_dat_common;
