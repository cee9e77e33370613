// The one instance of the named global block top_common.
#include "common/top_common.h"

top_common_t top_common;
