// Named global block restr_common.
#pragma once

#include <cstdint>

namespace restr_common {

// The number of physical restraint types, set when the installation's
// feature list is read at start-up; sizes the per-type scale table of every
// model's schedule.
inline int32_t maxphycns = 0;

}  // namespace restr_common
