#include "common/special_common.h"

special_common_t special_common;
