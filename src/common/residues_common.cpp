// Named global block residues_common.
#include "common/residues_common.h"

residues_common_t residues_common;
