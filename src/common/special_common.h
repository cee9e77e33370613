// Named global block special_common.
#pragma once

namespace special_common {

// False until start-up has fixed the installation directories and is about
// to read the fixed libraries; every constructor of a top-level object
// refuses to run while it is false.
inline bool korvanel_initialized = false;

}  // namespace special_common
