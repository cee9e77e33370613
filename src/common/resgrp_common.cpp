// Named global block resgrp_common.
#include "common/resgrp_common.h"

resgrp_common_t resgrp_common;
