// The installation's per-environment libraries for tests: the library
// file names of libs.lib pointed at the files of korlib/ for the life of an
// object (restored afterwards), and a libraries object read from them.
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
#include "memory_fixtures.h"
#include "test_support.h"

namespace kortest {

inline std::string korlib(const std::string& name) { return source_dir() + "/korlib/" + name; }

// The library file names of libs.lib, pointed at the installation's files
// for one test and restored afterwards.
struct InstalledNames {
  kor::fchar<600>* slots[10] = {&resgrp_common.grpfil,  &sstruc_common.sslib,     &dihlib_common.dihfnam,
                                &radii_common.vdwfnam,  &radii_common.vdwfnam14,  &mdt_mdt_common.fnwilmot,
                                &cmpcsr_common.mnchf,   &cmpcsr_common.mnchf1,    &cmpcsr_common.mnchf2,
                                &cmpcsr_common.mnchf3};
  kor::fchar<600> saved[10];
  kor::fchar<600> saved_rr = mdt_dat_common.rrfil;
  InstalledNames() {
    const char* files[10] = {"resgrp.lib", "sstruc.lib", "resdih.lib", "radii.lib", "radii14.lib",
                             "mnchdef.lib", "mnch.lib",  "mnch1.lib",  "mnch2.lib", "mnch3.lib"};
    for (int i = 0; i < 10; ++i) {
      saved[i] = *slots[i];
      *slots[i] = korlib(files[i]);
    }
    mdt_dat_common.rrfil = korlib("rr_mat.lib");
  }
  ~InstalledNames() {
    for (int i = 0; i < 10; ++i) *slots[i] = saved[i];
    mdt_dat_common.rrfil = saved_rr;
  }
};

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
