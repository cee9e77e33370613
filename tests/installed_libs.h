// A libraries object read from the installation's per-environment libraries
// (the names and helpers themselves are in installed_libraries.h).
#pragma once

#include "installed_libraries.h"
#include "main/top_kor_routines.h"
#include "memory/memory_libraries.h"
#include "memory_fixtures.h"
#include "test_support.h"

namespace kortest {

// A libraries object holding the installation's per-environment libraries
// (ierr 0 when they were read).
struct InstalledLibs {
  Initialized init;
  InstalledNames names;
  memory_libraries::libraries* libs = memory_libraries::new_libraries();
  int ierr = -1;
  InstalledLibs() { top_kor_routines::read_all_libs(*libs, korlib("restyp.lib"), ierr); }
  ~InstalledLibs() { memory_libraries::free_libraries(libs); }
  InstalledLibs(const InstalledLibs&) = delete;
  InstalledLibs& operator=(const InstalledLibs&) = delete;
  memory_libraries::libraries& operator*() { return *libs; }
};

}  // namespace kortest
