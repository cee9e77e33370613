// Named global block restr_common.
#include "common/restr_common.h"

restr_common_t restr_common;
