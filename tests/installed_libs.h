// A libraries object holding the installation's per-environment libraries
// for tests (the file names through installed_libraries.h's InstalledNames).
#pragma once

#include <string>

#include "common/cmpcsr_common.h"
#include "common/dihlib_common.h"
#include "common/mdt_dat_common.h"
#include "common/mdt_mdt_common.h"
#include "common/radii_common.h"
#include "common/resgrp_common.h"
#include "common/sstruc_common.h"
#include "main/top_kor_routines.h"
#include "memory/memory_libraries.h"
#include "installed_libraries.h"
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
