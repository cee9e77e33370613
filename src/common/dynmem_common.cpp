/*
 * Defines the one dynmem_common object, whose list heads all start null.
 */
#include "common/dynmem_common.h"

dynmem_common_t dynmem_common;
