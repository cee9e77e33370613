#include "common/em_common.h"

em_common_t em_common;
