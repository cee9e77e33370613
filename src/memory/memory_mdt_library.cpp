// Initialisation and release of feature libraries.
#include "memory/memory_mdt_library.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "memory/mdt_storage.h"

// The front end provides this record's storage.
static_assert(std::is_standard_layout_v<mdt_library>);
// The front end shares this memory, so a moved or resized field must stop the build. The two
// counts fill bytes 0 to 7, libfeatures 8 to 15, the two settings 16 to 23, and the two
// 4-character atom names bring the size to 24 + 8 = 32.
static_assert(offsetof(mdt_library, nlibfeat) == 0);
static_assert(offsetof(mdt_library, maxlibfeat) == 4);
static_assert(offsetof(mdt_library, libfeatures) == 8);
static_assert(offsetof(mdt_library, idisttype) == 16);
static_assert(offsetof(mdt_library, iresgrp) == 20);
static_assert(offsetof(mdt_library, distatm) == 24);
static_assert(sizeof(mdt_library) == 32);

namespace memory_mdt_library {

void init_mdt_library(mdt_library& lib) {
  mdt_libfeatures_init(lib);
  // Registration needs the empty registry that the call before it sets up.
  register_mdt_features(lib);
  lib.idisttype = 0;
  lib.iresgrp = 1;
  // Names are blank-padded to 4 characters and copied without a terminating null.
  std::memcpy(lib.distatm[0], "CA  ", 4);
  std::memcpy(lib.distatm[1], "CA  ", 4);
}

void dealloc_mdt_library(mdt_library& lib) { mdt_libfeatures_free(lib); }

}  // namespace memory_mdt_library
