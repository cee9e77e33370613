// Initialisation and release of a feature library (mdt_library of
// korvanel.h), whose storage the front end provides; the registry entries
// are managed by the feature-table code.
#pragma once

#include "korvanel.h"

namespace memory_mdt_library {

// An empty registry with the built-in feature types registered (88 entries),
// distance type 0, residue-group classification 1, distance atoms "CA", "CA".
void init_mdt_library(mdt_library& lib);
// Releases every registry entry and the registry (reference null); the
// entry count and capacity keep their values.
void dealloc_mdt_library(mdt_library& lib);

}  // namespace memory_mdt_library
